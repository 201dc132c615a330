// Stand-ins for the services of client modules that are not in the program yet. Each module that
// lands deletes its stand-ins here and takes their place in the tables of ycmain.cpp.
#pragma once
#include <cstdint>

#include "world/ygobject.h"

// The avatar layer joins the area room chosen in the find menus when the user arrives.
void ycAvatarSetPendingChat(const char *name, uint32_t number);
// The avatar layer's popup menu of a friend's or chat member's avatar: nonzero when the actor was
// one and its menu opened.
int ycAvatarPopupMenu(ygObject_t *actor, int x, int y);
// The avatar selection's pick: nonzero when the actor was one of its avatars.
int ycAvatarSelectPick(ygObject_t *actor);
