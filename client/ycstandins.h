// Stand-ins for the services of client modules that are not in the program yet. Each module that
// lands deletes its stand-ins here and takes their place in the tables of ycmain.cpp.
#pragma once
#include <cstdint>

#include "world/ygobject.h"

// The avatar selection's pick: nonzero when the actor was one of its avatars.
int ycAvatarSelectPick(ygObject_t *actor);

// The Leasing Manager's and the build mode's states as the map view asks them: the wizard is not
// running and build mode is off.
int ycLeaseMgrIsInactive(void);
int ycConstructGUIIsActive(void);
