// Shared by the client tests: a scratch program folder with the log open at level 4 in it.
#pragma once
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
