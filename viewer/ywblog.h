// The page viewer library's own log: "ywbErrorLog.txt", written only when the user created it.
// Like the program's log without the lock and the thread prefix; main thread only.
#pragma once

#define YWB_LOG_LINE_MAX 1000

// 0 when the log is open, -1 when logging stays off. A null or empty name logs to stderr.
int ywbLogOpen(int cap, const char *name);
// One line "<time text>\n - LEVEL: <text>\n"; a line longer than YWB_LOG_LINE_MAX is cut.
int ywbLogWrite(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Closes the stream (tests and unloading).
void ywbLogClose(void);
