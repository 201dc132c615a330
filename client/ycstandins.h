// Stand-ins for the services of client modules that are not in the program yet. Each module that
// lands deletes its stand-ins here and takes their place in the tables of ycmain.cpp.
#pragma once
#include <cstdint>

// The map view and the Leasing Manager's overlay mark, which build mode calls.
int ycMapViewIsShown(void);
void ycMapViewShow(int show);
void ycLeaseMgrMarkSelection(uint32_t location, int size, uint8_t r, uint8_t g, uint8_t b);
