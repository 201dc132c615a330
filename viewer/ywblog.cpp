// The library log. The caller's format is expanded with its arguments into the line's own buffer,
// never used as a format of another call, and a line that does not fit is cut.
#include "viewer/ywblog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/kernel/plclock.h"
#include "platform/kernel/plfile.h"
#include "platform/kernel/plpath.h"

static const char *const s_levelNames[10] = {"",      "ERROR", "WARNING", "INFO",  "DEBUG",
                                             "APP_5", "APP_6", "APP_7",   "APP_8", "LIB_DEBUG"};
static FILE *s_stream;
static bool s_isStderr;
static bool s_commit;
static int s_cap;

static bool s_Exists(const std::string &path)
{
    FILE *fp = fopen(path.c_str(), "r");
    if (!fp)
        return false;
    fclose(fp);
    return true;
}

static void s_Flush(void)
{
    if (s_commit && !s_isStderr)
        plFileCommit(s_stream);
    else
        fflush(s_stream);
}

void ywbLogClose(void)
{
    if (s_stream && !s_isStderr)
        fclose(s_stream);
    s_stream = nullptr;
    s_isStderr = false;
}

int ywbLogOpen(int cap, const char *name)
{
    ywbLogClose();
    s_cap = cap > 10 ? 10 : cap;
    s_commit = s_Exists(plPathResolve("WinFlush.log"));
    if (!name || !*name) {
        s_stream = stderr;
        s_isStderr = true;
    } else {
        std::string path = plPathResolve(name);
        if (!s_Exists(path))
            return -1;   // the user turns the log on by creating the file
        // Switched on by a file in either place, written in the user's folder.
        s_stream = fopen(plPathResolveWrite(name).c_str(), "w");
        if (!s_stream)
            return -1;
    }
    fputs("Beginning Log!\n", s_stream);
    s_Flush();
    return 0;
}

int ywbLogWrite(int level, const char *format, ...)
{
    if (!s_stream || level < 0 || level > s_cap || !format)
        return 0;
    char timeText[32];
    if (!plClockTimeText(plClockWallSeconds(), timeText))
        timeText[0] = 0;
    char line[YWB_LOG_LINE_MAX + 1];
    int n = snprintf(line, sizeof line, "%s - %s: ", timeText, s_levelNames[level > 9 ? 0 : level]);
    if (n < 0)
        return 0;
    size_t used = (size_t)n < sizeof line ? (size_t)n : sizeof line - 1;
    // Keep one byte for the newline that ends every line.
    if (used < sizeof line - 1) {
        va_list ap;
        va_start(ap, format);
        int m = vsnprintf(line + used, sizeof line - 1 - used, format, ap);
        va_end(ap);
        if (m > 0)
            used += (size_t)m < sizeof line - 1 - used ? (size_t)m : sizeof line - 2 - used;
    }
    line[used++] = '\n';
    fwrite(line, 1, used, s_stream);
    s_Flush();
    return 1;
}
