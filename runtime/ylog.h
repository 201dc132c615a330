// Levelled log: time-stamped entries from any thread into one text file that the client never
// creates. Nothing written here may carry a password or key material.
#pragma once
#include <cstdarg>

typedef enum {
    YL_NONE = 0,
    YL_ERROR = 1,
    YL_WARNING = 2,
    YL_INFO = 3,
    YL_DEBUG = 4,
    YL_APP_5 = 5,
    YL_APP_6 = 6,
    YL_APP_7 = 7,
    YL_APP_8 = 8,
    YL_LIB_DEBUG = 9
} ylLogLevel_t;

#define YL_LOG_MUTEX_ID 108

// 0 when the log is open, -1 when logging stays off. A null or empty name logs to stderr.
int ylLogOpen(int levelCap, const char *fileName);
void ylLogWrite(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void ylLogWriteV(int level, const char *fmt, va_list ap);

// For tests and shutdown: closes the stream and turns logging off.
void ylLogReset(void);
// For tests: 1 when the open used the commit mode ("WinFlush.log" present).
int ylLogCommitMode(void);
