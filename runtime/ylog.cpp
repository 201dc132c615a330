// Levelled log. Each entry is "(thread) <time text> - LEVEL: text\n", written whole under the log
// mutex (id 108) and flushed before the mutex is let go, so entries of threads never interleave.
// An entry of any length is written whole: the text is formatted into a buffer of its own size.
#include "runtime/ylog.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/kernel/plclock.h"
#include "platform/kernel/plfile.h"
#include "platform/kernel/plpath.h"
#include "platform/kernel/plthread.h"
#include "runtime/ythread.h"

static const char *const s_levelNames[10] = {"",      "ERROR", "WARNING", "INFO",  "DEBUG",
                                             "APP_5", "APP_6", "APP_7",   "APP_8", "LIB_DEBUG"};

static FILE *s_stream;
static bool s_isStderr;
static int s_cap;
static int s_commit;
static ytMutex_t s_mutex;
static std::atomic<int> s_lost{0};

static int s_FileExists(const std::string &path)
{
    FILE *fp = fopen(path.c_str(), "r");
    if (!fp)
        return 0;
    fclose(fp);
    return 1;
}

static void s_Flush(void)
{
    if (s_commit && !s_isStderr)
        plFileCommit(s_stream);
    else
        fflush(s_stream);
}

static void s_Off(void)
{
    if (s_stream && !s_isStderr)
        fclose(s_stream);
    s_stream = nullptr;
    s_isStderr = false;
}

int ylLogOpen(int levelCap, const char *fileName)
{
    ylLogReset();
    s_cap = levelCap > 10 ? 10 : levelCap;
    // "WinFlush.log" asks for commit mode: every flush is pushed to the disk.
    s_commit = s_FileExists(plPathResolve("WinFlush.log"));
    if (!fileName || !*fileName) {
        s_stream = stderr;
        s_isStderr = true;
    } else {
        std::string path = plPathResolve(fileName);
        if (!s_FileExists(path))
            return -1;   // never created by us: no file, no log
        // Switched on by a file in either place, written in the user's folder.
        s_stream = fopen(plPathResolveWrite(fileName).c_str(), "w");
        if (!s_stream)
            return -1;
    }
    fputs("Beginning Log!\n", s_stream);
    s_Flush();
    s_mutex = ytCreateMutex(YL_LOG_MUTEX_ID);
    if (!s_mutex) {
        fputs("Unable to get Log Mutex", s_stream);
        s_Flush();
        s_Off();
        return -1;
    }
    return 0;
}

void ylLogReset(void)
{
    s_Off();
    s_mutex = nullptr;
    s_commit = 0;
    s_lost.store(0);
}

int ylLogCommitMode(void)
{
    return s_commit;
}

void ylLogWriteV(int level, const char *fmt, va_list ap)
{
    if (!s_stream || level > s_cap || level < 0)
        return;
    if (ytLockMutex(s_mutex, 500) != 0) {
        s_lost.fetch_add(1);
        return;
    }
    if (!s_stream) {   // turned off while we waited
        ytUnlockMutex(s_mutex);
        return;
    }
    int lost = s_lost.exchange(0);
    if (lost > 0)
        fprintf(s_stream, "********** %d lost messages **********", lost);

    char timeText[32];
    if (!plClockTimeText(plClockWallSeconds(), timeText))
        timeText[0] = 0;
    std::string text;
    va_list cp;
    va_copy(cp, ap);
    int n = vsnprintf(nullptr, 0, fmt ? fmt : "", cp);
    va_end(cp);
    if (n > 0) {
        text.resize((size_t)n + 1);
        vsnprintf(text.data(), text.size(), fmt, ap);
        text.resize((size_t)n);
    }
    fprintf(s_stream, "(%u) %s - %s: ", (unsigned)plThreadCurrentId(), timeText,
            s_levelNames[level > 9 ? 0 : level]);
    fwrite(text.data(), 1, text.size(), s_stream);
    fputc('\n', s_stream);
    s_Flush();
    ytUnlockMutex(s_mutex);
}

void ylLogWrite(int level, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    ylLogWriteV(level, fmt, ap);
    va_end(ap);
}
