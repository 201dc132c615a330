// Avatar popup menus: a right click on another user's avatar in the 3D view, or on its name label,
// opens a menu of what the user can do with that person: the friend menu (14 items) for a shown
// friend, the chat-member menu (5 items) for a shown chat member. Also the instant-message dialog
// and the delete-friend confirmation. Menus and dialogs are GUI widgets made once at start; each
// opening rewrites the texts and enabled states. Main thread only.
#pragma once
#include <cstdint>

#include "gui/ycguiwidget.h"
#include "world/ygobject.h"

// Friend menu items.
enum {
    YC_AVM_MESSAGE = 1,
    YC_AVM_LEAD,
    YC_AVM_STOP_LEADING,
    YC_AVM_FOLLOW,
    YC_AVM_STOP_FOLLOWING,
    YC_AVM_BE,
    YC_AVM_STOP_BEING,
    YC_AVM_SEND_FILE,
    YC_AVM_MUTE,
    YC_AVM_STOP_MUTING,
    YC_AVM_DELETE,
    YC_AVM_GET_INFO,
    YC_AVM_GO,
    YC_AVM_PING,
    YC_AVM_FRIEND_ITEMS = YC_AVM_PING
};
// Chat member menu items.
enum { YC_AVC_MUTE = 1, YC_AVC_STOP_MUTING, YC_AVC_MAKE_FRIEND, YC_AVC_GET_INFO, YC_AVC_PING, YC_AVC_ITEMS = YC_AVC_PING };

// Makes the menus and dialogs (after the GUI is up): 0, or 1 when a widget could not be made.
int ycAvatarMenuInit(void);
// Destroys them and empties the menu user (before the GUI goes).
void ycAvatarMenuDestroy(void);

// The 3D view's right click with the actor under the pointer: 1 when it is a shown friend's or
// chat member's actor, else 0. With x below 0 it only answers; otherwise it opens that menu at x, y.
int ycAvatarPopupMenu(ygObject_t *actor, int x, int y);
// An actor is an avatar's when it has the same object name as the avatar's actor.

uint32_t ycAvatarLabelCB(ycGUIWidget_t *widget, uint32_t kind, uint32_t message, void *payload);
void ycAvatarFriendMenuUpdate(const char *name);
void ycAvatarChatMenuUpdate(const char *name);
uint32_t ycAvatarFriendMenuCB(ycGUIWidget_t *widget, uint32_t kind, uint32_t message, void *payload);
uint32_t ycAvatarChatMenuCB(ycGUIWidget_t *widget, uint32_t kind, uint32_t message, void *payload);
uint32_t ycAvatarMessageCB(ycGUIWidget_t *widget, uint32_t kind, uint32_t message, void *payload);
uint32_t ycAvatarDeleteFriendCB(ycGUIWidget_t *widget, uint32_t kind, uint32_t message, void *payload);

// The widgets and the menu user, for the program and tests.
ycGUIWidget_t *ycAvatarFriendMenu(void);
ycGUIWidget_t *ycAvatarChatMenu(void);
ycGUIWidget_t *ycAvatarMessageDialog(void);
ycGUIWidget_t *ycAvatarMessageEdit(void);
ycGUIWidget_t *ycAvatarDeleteDialog(void);
ycGUIWidget_t *ycAvatarDeleteText(void);
const char *ycAvatarMenuUser(void);
