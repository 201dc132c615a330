// Shared by the client tests: a scratch program folder with the log open at level 4 in it.
#pragma once
#include <cstdint>
#include <string>

#include "tests/support/ytestsupport.h"

class ClientLog {
public:
    ClientLog();
    ~ClientLog();
    // The texts logged since the last call (every level), each followed by "|".
    std::string lines();
    ScratchDir dir;

private:
    size_t seen = 0;
};

// A 24-bit picture file of one colour (0xRRGGBB) with an information header of infoSize bytes
// (40 is the usual one; 12 the old short form).
std::string ClientBitmap(int width, int height, uint32_t rgb, int infoSize = 40);
