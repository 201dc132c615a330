// Test aids of the software device: a recorder that keeps every device call with its arguments,
// and fault injection that makes named calls fail with a chosen result.
#pragma once
#include <string>
#include <vector>

#include "platform/device/plsurface.h"

// Starts recording (and empties the record), stops it, and hands out what was recorded: one line
// per call, the call's name then its arguments ("SetRenderState 14 1").
void plDevRecordStart(void);
void plDevRecordStop(void);
std::vector<std::string> plDevRecordTake(void);

// The next `count` calls of `call` (its name as recorded) return `result` without doing anything;
// count -1 fails every call until cleared.
void plDevFailCall(const char *call, plResult_t result, int count);
void plDevFailClear(void);

// Inside the device: records the call when recording (printf-style arguments) and gives the
// injected result for it, PL_OK when none.
plResult_t plDevTrace(const char *call, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
