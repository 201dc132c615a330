// Shared by the client tests: the log of a scratch folder, read back line by line.
#include "tests/client/yclient_support.h"

#include "runtime/ylog.h"
#include "runtime/ythread.h"

ClientLog::ClientLog()
{
    ytInit();
    dir.write("ylerror.log", "");
    ylLogOpen(YL_DEBUG, "ylerror.log");
}

ClientLog::~ClientLog()
{
    ylLogReset();
    ytDestroy();
}

std::string ClientLog::lines()
{
    std::string s = dir.read("ylerror.log"), out;
    size_t at = seen;
    seen = s.size();
    while ((at = s.find(" - ", at)) != std::string::npos) {
        size_t colon = s.find(": ", at);
        if (colon == std::string::npos)
            break;
        at = colon + 2;
        size_t end = s.find('\n', at);
        out += s.substr(at, end - at) + "|";
    }
    return out;
}

static void s_Put(std::string &s, size_t at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        s[at + i] = (char)((v >> (8 * i)) & 0xff);
}

std::string ClientBitmap(int width, int height, uint32_t rgb, int infoSize)
{
    int stride = (width * 3 + 3) & ~3;
    size_t offset = 14 + (size_t)infoSize;
    std::string s(offset + (size_t)stride * height, '\0');
    s[0] = 'B';
    s[1] = 'M';
    s_Put(s, 2, (uint32_t)s.size(), 4);
    s_Put(s, 10, (uint32_t)offset, 4);
    s_Put(s, 14, (uint32_t)infoSize, 4);
    if (infoSize == 12) {
        s_Put(s, 18, (uint32_t)width, 2);
        s_Put(s, 20, (uint32_t)height, 2);
        s_Put(s, 22, 1, 2);
        s_Put(s, 24, 24, 2);
    } else {
        s_Put(s, 18, (uint32_t)width, 4);
        s_Put(s, 22, (uint32_t)height, 4);
        s_Put(s, 26, 1, 2);
        s_Put(s, 28, 24, 2);
    }
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            size_t p = offset + (size_t)y * stride + (size_t)x * 3;
            s[p] = (char)(rgb & 0xff);
            s[p + 1] = (char)((rgb >> 8) & 0xff);
            s[p + 2] = (char)((rgb >> 16) & 0xff);
        }
    return s;
}
