// Whole-file writes (see ycfilewrite.h).
#include "client/ycfilewrite.h"

#include <cstring>

#include "platform/kernel/plfile.h"

// Replaces a file by filling a temporary one in the target's own folder and renaming it over the
// target, so a failed write leaves the old contents alone.
std::string ycFileFolder(const char *fileName)
{
    const char *slash = strrchr(fileName, '/');
    const char *back = strrchr(fileName, '\\');
    // The later separator wins: "a/b\c.txt" gives "a/b".
    if (back && (!slash || back > slash))
        slash = back;
    return slash ? std::string(fileName, (size_t)(slash - fileName)) : std::string();
}

int ycFileWriteReplace(const char *fileName, const uint8_t *bytes, size_t len)
{
    std::string temp;
    plFile_t f = plFileTempCreate(ycFileFolder(fileName).c_str(), &temp);
    if (f == PL_FILE_NONE)
        return 1;
    long n = plFileWrite(f, bytes, len);
    int closed = plFileClose(f);
    // Short write, failed close or failed rename: the temporary is removed.
    if (n != (long)len || closed != 0 || plFileRename(temp.c_str(), fileName) != 0) {
        plFileDelete(temp.c_str());
        return 2;
    }
    return 0;
}
