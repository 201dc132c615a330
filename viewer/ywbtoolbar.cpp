// The viewer toolbar's button table.
#include "viewer/ywbtoolbar.h"

// Holds the toolbar's fixed button rows and looks them up by command id. Row order is also the
// image order in the strips, so moving a row means moving its image in all three. The last two
// values of a row are dropDown and startsEnabled.
static const ywbButton_t s_buttons[YWB_TOOLBAR_BUTTONS] = {
    {YWB_CMD_BACK, "Back", "Go to previous web page.", true, false},
    {YWB_CMD_FORWARD, "Forward", "Go to next web page.", true, false},
    {YWB_CMD_STOP, "Stop", "Stop Navigating.", false, true},
    {YWB_CMD_REFRESH, "Refresh", "Reload the current web page.", false, true},
    {YWB_CMD_SYNC, "Sync to primary location", "Synchronize the Yaro world to the current web page.",
     false, true},
    {YWB_CMD_PRINT, "Print", "Print the current web page.", false, true},
    {YWB_CMD_PRINT_SETUP, "Print Setup", "Set printer options.", false, true},
    {YWB_CMD_ADD_FAVORITES, "Add Favorites", "Add current web page to Favorites List.", false, true},
};

const ywbButton_t *ywbToolbarButtons(void)
{
    return s_buttons;
}

// A linear search over the table: YWB_CMD_REFRESH is in the fourth row and gives 3.
int ywbToolbarIndex(int id)
{
    for (int i = 0; i < YWB_TOOLBAR_BUTTONS; i++) {
        if (s_buttons[i].id == id)
            return i;
    }
    return -1;
}

const ywbButton_t *ywbToolbarFind(int id)
{
    int i = ywbToolbarIndex(id);
    return i < 0 ? nullptr : &s_buttons[i];
}
