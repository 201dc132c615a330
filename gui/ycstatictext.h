// Static texts (kind 20): word-wrapped text in the GUI default font with its own colours,
// alignment and height limits. The text wraps at the widget's width; the widget's height follows
// the text's (line height x lines) within [minHeight, maxHeight]. Height 0 at creation gives a
// text exactly as high as its lines; the default maximum is 2000.
#pragma once
#include <cstdint>

#include "gui/yctextblock.h"
#include "gui/ycguiwidget.h"

typedef struct {
    ycTextBlock_t *text;          // wrap width = the widget's width
    uint8_t colour[4];            // RGBA, default black
    uint8_t disabledColour[4];    // default (128, 128, 128, 255)
    uint16_t minHeight, maxHeight;
    uint32_t alignX, alignY;      // ycGUIAlign_t, default left and top
} ycStaticText_t;

// Parent 0: the pictures layer. The width is required.
ycGUIWidget_t *ycStaticTextCreate(ycGUIWidget_t *parent, const char *name, const char *text, int width, int height);
void ycStaticTextSetText(ycGUIWidget_t *widget, const char *text);
// Ignored for a null font or the current one.
void ycStaticTextSetFont(ycGUIWidget_t *widget, Y3DFONT *font);
void ycStaticTextSetMinHeight(ycGUIWidget_t *widget, int height);
void ycStaticTextSetMaxHeight(ycGUIWidget_t *widget, int height);
void ycStaticTextSetAlignX(ycGUIWidget_t *widget, uint32_t align);
void ycStaticTextSetAlignY(ycGUIWidget_t *widget, uint32_t align);
void ycStaticTextSetColor(ycGUIWidget_t *widget, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void ycStaticTextSetDisabledColor(ycGUIWidget_t *widget, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// The text's own height: line height x lines.
int ycStaticTextGetTextHeight(ycGUIWidget_t *widget);
ycTextBlock_t *ycStaticTextGetBlock(ycGUIWidget_t *widget);
