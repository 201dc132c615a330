// Call recorder and fault injection of the software device.
#include "platform/device/pldevtrace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>

namespace {
struct Fault {
    plResult_t result;
    int count;
};
std::mutex s_lock;
std::atomic<bool> s_recording{false};
std::vector<std::string> s_record;
std::map<std::string, Fault> s_faults;
std::atomic<bool> s_anyFault{false};
}  // namespace

void plDevRecordStart(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    s_record.clear();
    s_recording = true;
}

void plDevRecordStop(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    s_recording = false;
}

std::vector<std::string> plDevRecordTake(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    std::vector<std::string> out;
    out.swap(s_record);
    return out;
}

void plDevFailCall(const char *call, plResult_t result, int count)
{
    std::lock_guard<std::mutex> g(s_lock);
    s_faults[call] = Fault{result, count};
    s_anyFault = true;
}

void plDevFailClear(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    s_faults.clear();
    s_anyFault = false;
}

plResult_t plDevTrace(const char *call, const char *fmt, ...)
{
    // The flags are read without the lock so that a draw call costs nothing while no test watches.
    if (!s_recording && !s_anyFault)
        return PL_OK;
    std::lock_guard<std::mutex> g(s_lock);
    if (s_recording) {
        char args[256];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(args, sizeof args, fmt, ap);
        va_end(ap);
        std::string line = call;
        if (args[0]) {
            line += ' ';
            line += args;
        }
        s_record.push_back(line);
    }
    auto it = s_faults.find(call);
    if (it == s_faults.end() || it->second.count == 0)
        return PL_OK;
    plResult_t r = it->second.result;
    if (it->second.count > 0)
        it->second.count--;
    return r;
}
