// Whole-file writes of the client's own files: the bytes go to a temp file beside the target that
// is then pushed to the disk (fsync) and renamed into place, so neither a failed write nor a crash
// or power cut after it leaves half a file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The folder part of a file name ("" for a bare name), where its temp file goes.
std::string ycFileFolder(const char *fileName);
// 0, 1 when the temp file cannot be made, 2 when writing or the rename failed (the target is then
// untouched).
int ycFileWriteReplace(const char *fileName, const uint8_t *bytes, size_t len);
