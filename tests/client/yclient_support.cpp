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
