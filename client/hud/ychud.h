// Heads-up display: the panel at the top centre of the 3D view, just below the interface bar, with
// a title line, a second line of up to three lines, the dark red area line and the URL field
// "urltemp" of the configured interface. The terrain view, picking, the Leasing Manager and the
// console write into it; with auto-hide on it hides itself while both text lines are empty.
//
// Call pattern: ycHUDCreate once after the GUI configuration was read (ycInterfaceInit does it),
// then ycHUDSetMessage ("Title\nmore", url) or ycHUDSetText (title, second, url). Without the
// images "hud_topleft", "hud_top" and "hud_topright" there is no HUD and every call does nothing.
// The widgets go with the GUI. Main thread only.
#pragma once

#include "gui/ycguiwidget.h"

#define YC_HUD_LINE_WIDTH 350
#define YC_HUD_TOP 72

// 1 when the panel was built, 0 when there is no HUD.
int ycHUDCreate(void);
// Null empties a line; the URL field shows exactly when a URL is given and URL display is on.
void ycHUDSetText(const char *title, const char *second, const char *url);
void ycHUDClear(void);
// One text split into the title and the second line at its first newline, or else at its first
// backslash-n pair; without either the whole text is the second line. Backquotes are shown as
// apostrophes (the caller's text is left as it is).
void ycHUDSetMessage(const char *text, const char *url);
void ycHUDSetAreaName(const char *text);
// Nonzero when the HUD hides itself while empty. Setting it stores the preference HUDAlwaysOn.
int ycHUDGetAutoHide(void);
void ycHUDSetAutoHide(int on);
// The URL display switch (the GUI action "url").
void ycHUDShowURLField(int on);

// The panel and its lines (0 without a HUD), for the interface bar and tests.
ycGUIWidget_t *ycHUDPanel(void);
ycGUIWidget_t *ycHUDTitle(void);
ycGUIWidget_t *ycHUDSecond(void);
ycGUIWidget_t *ycHUDArea(void);

// The text of a static text, an edit field or a combo box (null for other kinds), and setting it.
const char *ycWidgetGetText(ycGUIWidget_t *widget);
void ycWidgetSetText(ycGUIWidget_t *widget, const char *text);
