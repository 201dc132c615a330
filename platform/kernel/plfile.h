// Files of the platform layer.
#pragma once
#include <cstdio>

// Pushes what the stream holds through to the disk (fflush, then fsync). 0, or -1 on failure.
int plFileCommit(FILE *fp);
