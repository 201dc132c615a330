// Shared between the clock and the waiting primitives of the kernel area only.
#pragma once
#include <cstdint>

void plClockWaiterEnter(void);
void plClockWaiterLeave(void);
uint64_t plClockManualMs(void);
