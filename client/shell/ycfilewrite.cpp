// Whole-file writes (see ycfilewrite.h).
#include "client/shell/ycfilewrite.h"

#include <cstdio>
#include <cstring>

#include "platform/kernel/plfile.h"

std::string ycFileFolder(const char *fileName)
{
    const char *slash = strrchr(fileName, '/');
    const char *back = strrchr(fileName, '\\');
    if (back && (!slash || back > slash))
        slash = back;
    return slash ? std::string(fileName, (size_t)(slash - fileName)) : std::string();
}

// Pushes the temp file's bytes to the disk before it is renamed into place: a rename the disk has
// and bytes it has not yet would leave an empty or partial file in place after a power cut.
static int s_Sync(const std::string &temp)
{
    FILE *fp = fopen(temp.c_str(), "r+b");
    if (!fp)
        return -1;
    int synced = plFileCommit(fp);
    return fclose(fp) == 0 && synced == 0 ? 0 : -1;
}

int ycFileWriteReplace(const char *fileName, const uint8_t *bytes, size_t len)
{
    std::string temp;
    plFile_t f = plFileTempCreate(ycFileFolder(fileName).c_str(), &temp);
    if (f == PL_FILE_NONE)
        return 1;
    long n = plFileWrite(f, bytes, len);
    int closed = plFileClose(f);
    if (n != (long)len || closed != 0 || s_Sync(temp) != 0 || plFileRename(temp.c_str(), fileName) != 0) {
        plFileDelete(temp.c_str());
        return 2;
    }
    return 0;
}
