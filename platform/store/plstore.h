// The settings store that stands in place of the registry. Per-user values live under
// $XDG_CONFIG_HOME/yaro/ (or ~/.config/yaro/), machine values in the program folder under "settings/";
// each key path ("Software\Yaro\YaroSpace\Preferences") is one file of name/value pairs. Value names
// compare without regard to case. Every write replaces the file atomically (temp file, fsync, rename)
// with mode 0600, so a crash never leaves half a file. Values are kept in memory once read; a file
// is read again only when another process changed it. Only names and values this store could have
// written are read back (no control characters, bounded in size and count), so the junk
// of a damaged file is dropped and never written back.
#pragma once
#include <cstddef>
#include <string>

typedef enum { PL_STORE_USER = 0, PL_STORE_MACHINE = 1 } plStoreRoot_t;

// Reads a value into buf (always terminated; a value longer than size - 1 is cut).
// Returns the length of the whole stored value, or -1 when the key or the value is missing.
int plStoreGet(plStoreRoot_t root, const char *keyPath, const char *name, char *buf, size_t size);
// Writes a value, creating the key as needed. 0, or -1 when it could not be written (the old value stays)
// or is refused: a name of 1..255 printable ASCII characters, a value of up to 64 KiB of UTF-8 text
// (or of raw bytes all from 0x80 up) without control characters but tabs and line ends.
int plStoreSet(plStoreRoot_t root, const char *keyPath, const char *name, const char *value);
// Removes a value. 0 when it was there and is gone, -1 otherwise.
int plStoreDelete(plStoreRoot_t root, const char *keyPath, const char *name);

// Gathers this thread's sets and deletes that follow into one atomic write per key file, made at
// plStoreCommit, so that a crash leaves all of them or none. Gets in between see them. Pairs nest.
void plStoreBegin(void);
// Writes what the batch changed. 0, or -1 when a key file could not be written (its values stay as
// they were on disk) with the first reason ("<file>: Is a directory") in *why.
int plStoreCommit(std::string *why);

// For tests: the folder of the per-user values (default from XDG_CONFIG_HOME, then HOME).
void plStoreSetUserDir(const char *dir);
// For tests: the next write stops after writing part of its temp file, as a crash would.
void plStoreFailNextWrite(void);
