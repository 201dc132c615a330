// The friends dialogs' model: what each received message, offer, request and answer shows (caption,
// text, buttons), what the buttons send, the 10-pixel cascade of the dialogs that pop up, the
// compose and reply sends, the file offer kept for accepting and the receive displays with their
// progress texts. The program's view (client/shell/ycfriendshooks.h) draws each dialog and reports
// its buttons back through yfrDialogPress; the model keeps the dialogs open until a press closes
// them. The model calls its neighbours directly: the chat window, the panel's beep, the save-file
// dialog, the peer transfer, the avatar selection, the platform's wall clock.
#pragma once
#include <cstdint>

#include "community/friends/yfractivate.h"

#define YFR_DLG_NOTICE 103
#define YFR_DLG_PROMPT 104
#define YFR_DLG_MESSAGE 105
#define YFR_DLG_COMPOSE 107
#define YFR_DLG_REPLY 108
#define YFR_DLG_COMPOSE_HELD 109
#define YFR_DLG_RECEIVING 112
#define YFR_DLG_CARD 113
#define YFR_DLG_MAX 32
#define YFR_CASCADE_STEP 10
#define YFR_CASCADE_MAX 10

#define YFR_PRESS_OK 1
#define YFR_PRESS_CANCEL 2

typedef struct {
    int id;           // 1 and up; 0 for a free slot
    int resource;     // YFR_DLG_*
    char caption[96];
    char text[640];
    char status[96];
    char okText[16];       // the OK button's text
    char cancelText[16];   // "" hides Cancel
    int dx, dy;            // the cascade offset from the dialog's own place
    char name[YF_NAME_LEN];   // the other user
    uint32_t kind;            // the message kind it shows
    int answer;               // for an answer (kind 9): the answered kind
    double receivedKb, sizeKb;   // a receive display's progress bar: kB received of the file's size
                                 // (a file offer's: the size offered)
    char offerPath[256];         // a file offer's: the path the sender offered
} yfrDialog_t;

// Closes every dialog and forgets the offers and displays (program end, tests).
void yfrDialogReset(void);
// The session they belong to ended (logout, another member or personality): every dialog closes
// and a save chooser still up accepts nothing, so that no answer, message or acceptance goes out
// later in the name of the next session. The folder last saved in is kept.
void yfrDialogSessionEnded(void);

// A received message (message 33 or 29) as the handlers give it.
void yfrDialogShowMessage(const yfrIncoming_t *m);
// A notice with its title; OK closes it.
int yfrDialogNotice(const char *title, const char *text);
// The compose dialog to a name; its Send with yfrDialogPress.
int yfrDialogCompose(const char *name);
int yfrDialogAddFriend(void);
// Message to Multiple: the dialog's Send keeps the text and the friends window sends it.
int yfrDialogMessageMultiple(void);
int yfrDialogCallingCard(const yfCallingCard_t *card);
// A button of an open dialog, with the text of its edit (compose, reply, prompt); closes it.
void yfrDialogPress(int id, int button, const char *editText);
// The save dialog's answer: the chosen path, or null/empty when cancelled.
void yfrDialogSaveDone(const char *path);
// A file chunk (message 19) for the receive displays.
void yfrDialogFileData(int32_t socketWord, const void *record, int recordLen);
// A receive from sender ended before the end of the file without the sender's abort: its dialog
// says so ("Transfer Cut Off" when the sender's connection was lost or went silent, "Transfer
// Failed" when this side could not take the file) and stays for the user to close; the avatar
// layer's receive display goes. Nothing once the dialog shows the end already.
void yfrDialogReceiveEnded(const char *sender, int failedHere);

int yfrDialogCount(void);
const yfrDialog_t *yfrDialogAt(int index);   // in the order they opened
const yfrDialog_t *yfrDialogById(int id);
int yfrDialogCascade(void);

// The offered file's name as shown: after the last backslash, or the whole path.
const char *yfrOfferedFileName(const char *path);
// The name proposed for saving an offered file: the base name after the last "\" or "/";
// empty, ".", "..", a leading dot or a control character give "received file".
void yfrSafeSaveName(const char *offered, char *out, int size);
// The folder a received file is first proposed in, so that it never lands among the program's own
// files: the user's download folder as the desktop names it (XDG_DOWNLOAD_DIR in the user-dirs.dirs
// of $XDG_CONFIG_HOME, else of $HOME/.config), else $HOME/Downloads; made when missing (its parent
// must exist), the home folder when it cannot be. 0, or -1 without a home folder (out empty).
int yfrDownloadFolder(char *out, int size);
