// GUI configuration file and named actions. The configured part of the interface (tool bar
// buttons, menus, the URL field, pictures and texts) is built from a text file, "ycgui.cfg": one
// keyword a line with its words ("#" starts a comment, a double-quoted run is one word, at most 31
// words), keywords compared without regard to case. Each line creates, names, places, groups or
// reparents widgets, loads image atlases, sets tooltips or binds a control to one of eighteen
// named actions, which call the client shell, community and building through the shell table
// (gui/ycguishell.h).
//
// Images of a line are found by name: a registered image (from an atlas that a loadimage line
// listed) by its bare name first, else a texture of that name, else one in the image directory
// ("Interface" at start, a name the file manager resolves through the updates folder and the
// packs; a directory line sets another). Suffixes ("_over", "_down", "_dis", ...) go before the
// name's extension when it has one.
//
// Every failure is one level-1 line of the handler ("ycGUIConfigButton: image [x] not found")
// followed by one of the reader naming the line ("ycGUIConfig: line 7: button definition
// failed"); the reader goes on with the next line, so a bad line costs only its own widget.
//
// Call pattern: after ycGUIInit and ycGUIResize, ycGUIConfig (0) once at start; then
// ycGUIWidgetFind ("url", 0) and the like find the configured widgets.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "gui/ycguiwidget.h"

typedef struct {
    const char *name;
    ycGUICallback_t callback;
} ycGUIAction_t;

// Reads the file at path when it is given and exists, else "ycgui.cfg" in the program folder, and
// runs every line. 0 when the file was read, 1 when it could not be opened (logged).
int ycGUIConfig(const char *path);
// What kept the last ycGUIConfig from building the whole interface, in words for the user: the file
// missing or unreadable, or its first line that failed (with what went wrong there: a definition,
// an image, pictures that could not be loaded) and how many more failed. Empty when every line ran,
// and before the first reading.
const char *ycGUIConfigProblem(void);
// The callback of the named action (any case), or 0.
ycGUICallback_t ycGUIFindAction(const char *name);

// One handler per keyword: the line's words (keyword first) and their count; 1 on success, 0
// after logging why.
int ycGUIConfigLoadImage(char **words, int count);
int ycGUIConfigButton(char **words, int count);
int ycGUIConfigMenuButton(char **words, int count);
int ycGUIConfigCheckbox(char **words, int count);
int ycGUIConfigRadioButton(char **words, int count);
int ycGUIConfigMenu(char **words, int count);
int ycGUIConfigSubMenu(char **words, int count);
int ycGUIConfigMenuItem(char **words, int count);
int ycGUIConfigGroup(char **words, int count);
int ycGUIConfigPlace(char **words, int count);
int ycGUIConfigAnchor(char **words, int count);
int ycGUIConfigTooltip(char **words, int count);
int ycGUIConfigParent(char **words, int count);
int ycGUIConfigPicture(char **words, int count);
int ycGUIConfigPictureScaled(char **words, int count);
int ycGUIConfigColor(char **words, int count);
int ycGUIConfigCompass(char **words, int count);
int ycGUIConfigText(char **words, int count);
int ycGUIConfigEditText(char **words, int count);
int ycGUIConfigScrollingText(char **words, int count);
int ycGUIConfigListbox(char **words, int count);
int ycGUIConfigCombo(char **words, int count);
