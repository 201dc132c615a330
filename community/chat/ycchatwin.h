// The chat window's model: title and topic, the output pane's text with its coloured lines, the
// input line, the member list with its selection and the mute list, the Enter send of a typed
// line, closing, the member and operator menus with their enable and check states, the prompts
// and the Room Settings dialog. Tests drive it without a display; a view (ycChatView_t, installed
// by the program) draws it in a native window and reports the user's acts back through the
// functions below. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Line colours: 0 black, 1 green, 2 red, 3 blue.
#define YC_CHAT_BLACK 0
#define YC_CHAT_GREEN 1
#define YC_CHAT_RED 2
#define YC_CHAT_BLUE 3
#define YC_CHAT_OUTPUT_LIMIT 31000
#define YC_CHAT_OUTPUT_TRIM 3000
#define YC_CHAT_INPUT_MAX 255
#define YC_CHAT_SEND_MAX 199
#define YC_CHAT_MUTES 50

// Menus and their commands.
#define YC_MENU_MEMBERS 111
#define YC_MENU_MEMBERS_OPS 123
#define YC_MENU_CHAT_OPS 122
#define YC_MENU_OUTPUT 195
#define YC_CMD_LEAD 40001
#define YC_CMD_SEND_FILE 40002
#define YC_CMD_GET_INFO 40004
#define YC_CMD_PING 40009
#define YC_CMD_MESSAGE 40010
#define YC_CMD_MAKE_FRIEND 40012
#define YC_CMD_MUTE 40014
#define YC_CMD_CHANGE_TOPIC 40020
#define YC_CMD_ROOM_SETTINGS 40021
#define YC_CMD_CLOSE_ROOM 40023
#define YC_CMD_SET_LIMIT 40024
#define YC_CMD_KICK 40026
#define YC_CMD_BAN 40027
#define YC_CMD_GRANT_VOICE 40028
#define YC_CMD_OPS 40029
#define YC_CMD_REQUEST_VOICE 40030
#define YC_CMD_COPY 40036
#define YC_CMD_SEND 1124

typedef struct {
    size_t start, length;
    int colour;
} ycChatRange_t;

// What the native window does for the model; every entry may be null (no window).
typedef struct {
    int (*create)(void);     // 0, or nonzero when the window cannot be made
    void (*destroy)(void);
    void (*refresh)(void);   // redraw from the model
    void (*show)(int show);  // shows without taking the focus, or hides
    void (*place)(int top, int left, int right, int bottom);
    int (*getRect)(int *top, int *left, int *right, int *bottom);   // 0, or -1 unreadable
    void (*screenSize)(int *width, int *height);
    void (*beep)(void);
    int (*askYesNo)(const char *question, const char *caption);   // 1 yes
    void (*copyText)(const char *text);
    // Opens a prompt (topic, limit) or the Room Settings dialog; the view answers through
    // ycChatPromptOK and ycChatRoomSettingsOK.
    void (*openPrompt)(int command);
} ycChatView_t;
void ycChatSetView(const ycChatView_t *view);

int ycChatWindowCreate(void);
void ycChatWindowDestroy(void);
void ycChatWindowPlace(int top, int left, int right, int bottom);
int ycChatWindowGetRect(int *top, int *left, int *right, int *bottom, int *visible);
// Shows or hides. Before a login, with no room and no line to show, a show waits for the login
// (ycChatWindowLoggedIn); the window still counts as shown for the stored preference.
void ycChatShowWindow(int flag);
// The user's toggle: shows or hides at once.
void ycChatToggleWindow(void);
// The user has logged in: a show that waited for it happens now.
void ycChatWindowLoggedIn(void);
int ycChatWindowVisible(void);
void ycChatPrint(const char *text, int colour);
// A name or text that another user sent, made one line for the transcript: its line breaks and
// other control characters become spaces, so that it cannot start lines that seem to be another
// member's or the client's own.
void ycChatOneLine(char *text);
void ycChatSetTitle(const char *text);
void ycChatSetTopicText(const char *text);
void ycChatMemberListAdd(const char *name);
void ycChatMemberListRemove(const char *name);
void ycChatWindowReset(void);
void ycChatWindowRedraw(void);
void ycChatSetRoomShown(int flag);
int ycChatIsOperator(void);
int ycChatIsOwner(void);
int ycChatIsMuted(const char *name);
void ycChatMute(const char *name);
void ycChatUnmute(const char *name);
void ycChatClearMutes(void);

// What the view reads.
const std::string &ycChatTitle(void);
const std::string &ycChatTopic(void);
const std::string &ycChatOutput(void);
const std::vector<ycChatRange_t> &ycChatOutputRanges(void);
int ycChatListCount(void);
// One entry of the member list as drawn: 0, or -1 beyond the member count (logged).
typedef struct {
    char name[32];
    uint32_t nameRgb;   // 0xRRGGBB
    int selected;
    int awayIcon;       // bitmap 116 at the right edge
    int mutedIcon;      // bitmap 124 left of it (or at the edge)
} ycChatEntry_t;
int ycChatListEntry(int index, ycChatEntry_t *out);

// The input line: a typed character (refused with a beep once 255 are there, backspace always
// taken); the text; Enter's send (command 1124).
int ycChatInputChar(int ch);
void ycChatInputSet(const char *text);
const std::string &ycChatInputText(void);
void ycChatSendLine(void);
// The caption's close box or Escape.
void ycChatWindowClose(void);
// Runs before every message the window handles: resets the display of a room the protocol left.
void ycChatWindowCheck(void);

// Member list selection by list index.
void ycChatListClick(int index);               // left click: outside every entry (-1) clears
void ycChatListSelect(int index, int on);      // multiple selection
void ycChatListDoubleClick(int index);
// Right click on an entry: selects only it and gives the menu to open (111 or 123), 0 for none.
int ycChatListRightClick(int index);
// Right click on the window at y pixels below the client top: 122 or 0. In the output pane with a
// selection: 195 or 0.
int ycChatWindowRightClick(int y);
int ycChatOutputRightClick(const char *selection);

// Menu item states for the first selected member (or the room menus).
typedef struct {
    int command;
    int enabled, checked;
    char text[64];
} ycChatMenuItem_t;
// Fills the items of a menu; their count.
int ycChatMenuState(int menu, ycChatMenuItem_t *items, int max);
void ycChatMenuCommand(int command);

// Prompts: OK with the edit's text; 1 when the prompt closes, 0 when it stays (after a beep).
int ycChatPromptOK(int command, const char *text);
// The Set Password prompt (modal): 1 positive answer, 0 stays open.
int ycChatPasswordOK(const char *text);

typedef struct {
    int subscription;           // else public
    int moderated, passwordProtected;
    int protectedEnabled, setPasswordEnabled;
    int passwordTyped;
} ycChatRoomSettings_t;
void ycChatRoomSettingsOpen(ycChatRoomSettings_t *s);
void ycChatRoomSettingsChoose(ycChatRoomSettings_t *s, int subscription);
void ycChatRoomSettingsOK(const ycChatRoomSettings_t *s);
