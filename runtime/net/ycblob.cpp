// Checking a published blob's record before a server keeps it.
#include "runtime/net/ycblob.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "runtime/ybyteorder.h"

#define S_KIND_LOGO 1
#define S_TYPE_IMAGE 5
#define S_TYPE_SITE 10

bool ycBlobValid(const uint8_t *b, size_t n, uint32_t kind, uint32_t blobNo, const std::string &ext)
{
    if (!b || n < 7)
        return false;
    uint32_t type = ybGetU16(b);
    size_t nameLen = b[2];
    if (nameLen < 2 || 3 + nameLen + 4 > n || b[3 + nameLen - 1] != 0)
        return false;
    std::string name((const char *)b + 3, nameLen - 1);
    if (name.size() != strlen(name.c_str()) || 3 + nameLen + 4 + ybGetU32(b + 3 + nameLen) != n)
        return false;
    if (kind == S_KIND_LOGO) {
        // The extension is what follows the first '.' of the logo's file name, so it may hold dots.
        bool extOk = !ext.empty() && ext.size() <= 7 && ext[0] != '.' && ext.find("..") == std::string::npos &&
                     std::all_of(ext.begin(), ext.end(), [](char c) { return isalnum((unsigned char)c) || c == '.'; });
        return type == S_TYPE_IMAGE && extOk && name == std::to_string(blobNo) + "." + ext;
    }
    return type == S_TYPE_SITE && name.size() == 13 && name.compare(9, 4, ".yai") == 0 &&
           std::all_of(name.begin(), name.begin() + 9, [](char c) { return c >= '0' && c <= '9'; });
}
