// Update-data processor: applies one finished update file of the site update (the control-code
// stream whose payloads become files under the updates folder).
#pragma once
#include <cstdio>

// The stream is open for binary reading at its start. Nonzero on success, 0 on failure. Runs on
// the site-update thread.
int yudProcess(FILE *stream);
