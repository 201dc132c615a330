// The program's binding of the page viewer library (see ycweblib.h).
#pragma once

// Hands the linked library's ten imports and the other modules' services to the binding.
void ycWebLibInstall(void);
