// The avatar layer in the program: installs its services (world, terrain view, movements,
// interface bar, chat, labels).
#pragma once

void ycAvatarUseProgramServices(void);
