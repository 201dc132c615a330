// The avatar layer in the program: installs its services (world, terrain view, movements,
// interface bar, chat, labels) and the actor comparison of its menus.
#pragma once

void ycAvatarUseProgramServices(void);
