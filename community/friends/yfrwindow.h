// The friends window's model: the selection over the window's list (community/friends/yfractivate.h), which
// picture buttons are allowed, which items of the "Friend" menu are enabled for the friend at the
// caret, and what each command of the window does. A view draws the list and the buttons from it
// and hands clicks, keys and menu choices to yfrWinCommand.
#pragma once
#include <cstdint>

#include "community/friends/yfractivate.h"

// Commands (menu items and buttons).
#define YFR_CMD_LEAD 40001
#define YFR_CMD_SEND_FILE 40002
#define YFR_CMD_DELETE 40003
#define YFR_CMD_GET_INFO 40004
#define YFR_CMD_GO 40006
#define YFR_CMD_PING 40009
#define YFR_CMD_MESSAGE 40010
#define YFR_CMD_FOLLOW 40011
#define YFR_CMD_MUTE 40014
#define YFR_CMD_BE 40015
#define YFR_CMD_CHAT 40018
#define YFR_CMD_AWAY 40019
#define YFR_CMD_PERSONALITY 40041
#define YFR_CMD_STOP_LEADING 40042
#define YFR_CMD_STOP_FOLLOWING 40043
#define YFR_CMD_STOP_BEING 40044
#define YFR_CMD_STOP_MUTING 40045
#define YFR_CMD_ADD 1047
#define YFR_CMD_CLOSE 2

void yfrWinSelect(int index, int selected);
void yfrWinSelectOnly(int index);
void yfrWinClearSelection(void);
// The session ended: no selection, and an open-file chooser still up offers its file to nobody.
void yfrWinSessionEnded(void);
int yfrWinIsSelected(int index);
int yfrWinCaret(void);   // -1 when none

// 1 when the button may be pressed (message, chat, lead, send file, go, add).
int yfrWinButtonAllowed(int command);
// Enabled (1) or greyed (0) for an item of the "Friend" menu, for the friend at the caret.
int yfrWinMenuEnabled(int command);
// The item's text with the caret friend's name ("Lead %s", "Follow %s", "Be %s").
void yfrWinMenuText(int command, char *out, int size);

void yfrWinCommand(int command);
// A file offer to one friend (from the chat window): nothing unless it is on line with an open
// session; a transfer with it already running gives a notice.
void ycFriendsSendFileTo(const char *name);
// The names selected in the list, in list order; the count.
int yfrWinSelectedNames(char names[][YF_NAME_LEN], int max);
// The open-file dialog's answer: the chosen path, or null when cancelled.
void yfrWinFileChosen(const char *path);
// Message to Multiple's Send: the text to each selected friend on line.
void yfrWinSendMultiple(const char *text);
// Key releases in the list (window layer key codes): the Delete key runs Delete.
void yfrWinKeyUp(int key);
