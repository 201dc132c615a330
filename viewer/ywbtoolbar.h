// The viewer toolbar's model: its eight buttons in order with their command ids, tips and status
// texts, the button and image sizes, and the names of the three image strips the backend loads.
#pragma once

enum {
    YWB_CMD_BACK = 32772,
    YWB_CMD_FORWARD = 32774,
    YWB_CMD_STOP = 32780,
    YWB_CMD_REFRESH = 32778,
    YWB_CMD_SYNC = 32831,
    YWB_CMD_PRINT = 57607,
    YWB_CMD_PRINT_SETUP = 57608,
    YWB_CMD_ADD_FAVORITES = 32838
};

#define YWB_TOOLBAR_BUTTONS 8
#define YWB_IMAGE_WIDTH 48
#define YWB_IMAGE_HEIGHT 24
#define YWB_BUTTON_WIDTH 56
#define YWB_BUTTON_HEIGHT 30
// Back and Forward carry a drop-down arrow this much wider.
#define YWB_DROPDOWN_EXTRA 18

typedef struct {
    int id;
    const char *tip;          // Back and Forward ask the history first
    const char *statusText;
    bool dropDown;
    bool startsEnabled;
} ywbButton_t;

// Image strips of 384 x 24 in the resource folder: normal, under the mouse, disabled.
#define YWB_STRIP_NORMAL "art/ywbToolbar1028.bmp"
#define YWB_STRIP_HOT "art/ywbToolbar1029.bmp"
#define YWB_STRIP_DISABLED "art/ywbToolbar1030.bmp"
// The viewer frame's icon.
#define YWB_ICON "art/ywbIcon126.bmp"

// The buttons in toolbar order; image i of each strip belongs to button i.
const ywbButton_t *ywbToolbarButtons(void);
// The button of a command id, or null.
const ywbButton_t *ywbToolbarFind(int id);
// Its position in the toolbar, or -1.
int ywbToolbarIndex(int id);
