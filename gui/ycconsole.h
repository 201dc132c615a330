// Scrolling texts (kind 18) and consoles (kind 8).
//
// A scrolling text is a read-only, word-wrapped text in the edit field's frame with the shared
// scroll bar; it can be replaced (the view goes to the top) or appended to (the view goes to the
// end). With a marker character set, the lines that begin with it are drawn in the marker colour.
// Up, Down, Page Up and Page Down scroll it while it holds the key focus.
//
// A console is a scrolling text (the history) above a one-line edit field (the command line). An
// entered line is echoed into the history after "> " (drawn in the marker colour) and handed to
// the console's listener as GUI_MSG_NOTIFY with a ycEditTextEvent_t {text}.
//
// Call pattern: c = ycConsoleCreate (0, "console", 400, 10, 200, listener); ycConsoleAppend (c,
// "reply"); ycConsoleClear (c).
//
// Main thread only.
#pragma once
#include <cstdint>

#include "gui/ycguiwidget.h"
#include "gui/ycscroll.h"
#include "gui/yctextblock.h"

typedef struct {
    ycTextBlock_t *block;     // no limit
    ycScrollInfo_t *scroll;
    uint8_t colour[4];        // (0, 0, 0, 255)
    uint8_t marker;           // 0 = none
    uint8_t markerColour[4];
} ycScrollingText_t;

typedef struct {
    ycGUIWidget_t *history;       // scrolling text
    ycGUIWidget_t *commandLine;   // one-line edit field
} ycConsole_t;

// The text is required and lines must be at least 2; without a parent the widget goes into the
// controls layer.
ycGUIWidget_t *ycScrollingTextCreate(ycGUIWidget_t *parent, const char *name, const char *text, uint16_t width,
                                     int lines);
// Null empties the text.
void ycScrollingTextSetText(ycGUIWidget_t *widget, const char *text);
void ycScrollingTextAppend(ycGUIWidget_t *widget, const char *text);
void ycScrollingTextSetMarker(ycGUIWidget_t *widget, uint8_t character, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// Listener, width, lines and chars are required.
ycGUIWidget_t *ycConsoleCreate(ycGUIWidget_t *parent, const char *name, int width, int lines, int chars,
                               ycGUICallback_t listener);
// Appends a new line holding the text to the history.
void ycConsoleAppend(ycGUIWidget_t *console, const char *text);
void ycConsoleClear(ycGUIWidget_t *console);
