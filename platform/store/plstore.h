// The settings store that stands in place of the registry. Per-user values live under
// $XDG_CONFIG_HOME/yaro/ (or ~/.config/yaro/), machine values in the program folder under "settings/";
// each key path ("Software\Yaro\YaroSpace\Preferences") is one file of name/value pairs. Value names
// compare without regard to case. Every write replaces the file atomically (temp file, fsync, rename)
// with mode 0600, so a crash never leaves half a file.
#pragma once
#include <cstddef>

typedef enum { PL_STORE_USER = 0, PL_STORE_MACHINE = 1 } plStoreRoot_t;

// Reads a value into buf (always terminated; a value longer than size - 1 is cut).
// Returns the length of the whole stored value, or -1 when the key or the value is missing.
int plStoreGet(plStoreRoot_t root, const char *keyPath, const char *name, char *buf, size_t size);
// Writes a value, creating the key as needed. 0, or -1 when it could not be written (the old value stays).
int plStoreSet(plStoreRoot_t root, const char *keyPath, const char *name, const char *value);
// Removes a value. 0 when it was there and is gone, -1 otherwise.
int plStoreDelete(plStoreRoot_t root, const char *keyPath, const char *name);

// For tests: the folder of the per-user values (default from XDG_CONFIG_HOME, then HOME).
void plStoreSetUserDir(const char *dir);
// For tests: the next write stops after writing part of its temp file, as a crash would.
void plStoreFailNextWrite(void);
