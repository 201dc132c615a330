// The program's binding of the page viewer library (see ycweblib.h).
#pragma once

// Hands the linked library's imports to the binding.
void ycWebLibInstall(void);
