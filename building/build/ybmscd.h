// The site file (".scd"): little-endian, no gaps. version u32 (1), extent u32, origin 3 f32, 64
// table entries (u32 n, n bytes), 64 element records (position 3 f32, rotation f32, box min 3 f32,
// box max 3 f32, spare 2 f32, object name, element file name, new-logo name (each u32 n, n bytes),
// new-logo size u32). n counts the terminating zero ("  " is n = 3); table entries hold at most 64
// bytes, names 128. The reader refuses lengths of 0, lengths larger than their field and lengths
// that run past the end; at a version other than 1 it reads nothing further. Pure functions over
// bytes: the file's reading and writing is ybmfiles.h's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "building/build/ybmsite.h"

#define YBM_TABLE_FIELD 64

// The content of a site file.
typedef struct {
    uint32_t version;
    uint32_t extent;
    float origin[3];
    char table[N_SITE_ELEMENTS][YBM_NAME_SIZE];
    ybmSiteElement_t elements[N_SITE_ELEMENTS];   // actors always null
} ybmSiteFile_t;

// 0 and the content (free slots and the table as "  " where the file stops at a version other than
// 1), or 1 with the reason in *why.
int ybmSiteFileParse(const uint8_t *bytes, size_t len, ybmSiteFile_t *out, std::string *why);
std::string ybmSiteFileBytes(const ybmSiteFile_t *file);

