// Stand-ins for the services of client modules that are not in the program yet. Each module that
// lands deletes its stand-ins here and takes their place in the tables of ycmain.cpp.
#pragma once

#include <cstdint>

// Map view, upgrade dialog, URL history and build manager services of modules not in the program yet.
int ycMapViewIsShown(void);
void ycMapViewShow(int on);
void ycLoginShowUpgrade(void);
int ycUrlHistoryNoRelocate(void);
void ycBuildSetPendingProperty(const char *name, uint32_t location);
int ycBuildAtProperty(int extent);
