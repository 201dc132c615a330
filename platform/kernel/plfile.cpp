// Files of the platform layer over stdio and POSIX.
#include "platform/kernel/plfile.h"

#include <unistd.h>

int plFileCommit(FILE *fp)
{
    if (!fp || fflush(fp) != 0)
        return -1;
    return fsync(fileno(fp)) == 0 ? 0 : -1;
}
