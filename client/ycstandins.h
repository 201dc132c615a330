// Stand-ins for the services of client modules that are not in the program yet. Each module that
// lands deletes its stand-ins here and takes their place in the tables of ycmain.cpp.
#pragma once
#include <cstdint>

// The map view, which build mode and the Leasing Manager call.
int ycMapViewIsShown(void);
void ycMapViewShow(int show);
