// Field-by-field reading and buffered writing of little-endian type data, shared by the object
// types' readers and writers. A reader stops at the first short read; a writer gathers the bytes
// and puts them in the file in one go.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/ybyteorder.h"
#include "runtime/yfile.h"

// 1 when exactly n bytes were read (n = 0 always succeeds).
inline int ygDataRead(yfFile_t *f, void *buf, size_t n)
{
    return n == 0 || (f && yfFileIORead(f, buf, n) == (long)n);
}
inline int ygDataReadU8(yfFile_t *f, uint8_t *v)
{
    return ygDataRead(f, v, 1);
}
inline int ygDataReadU16(yfFile_t *f, uint16_t *v)
{
    uint8_t b[2];
    if (!ygDataRead(f, b, 2))
        return 0;
    *v = ybGetU16(b);
    return 1;
}
inline int ygDataReadU32(yfFile_t *f, uint32_t *v)
{
    uint8_t b[4];
    if (!ygDataRead(f, b, 4))
        return 0;
    *v = ybGetU32(b);
    return 1;
}
inline int ygDataReadF32s(yfFile_t *f, float *out, int n)
{
    uint8_t b[64];
    for (int done = 0; done < n; done += 16) {
        int k = n - done < 16 ? n - done : 16;
        if (!ygDataRead(f, b, (size_t)k * 4))
            return 0;
        ybGetF32s(b, out + done, k);
    }
    return 1;
}
// A name of length bytes (at most max) into a new zero-ended text; null when it is too long, the
// bytes are missing or no memory can be had. *tooLong tells the first case apart.
char *ygDataReadName(yfFile_t *f, long length, long max, int *tooLong);

// Writing: the record's bytes are gathered in a std::string with ybAppendU16, ybAppendU32 and
// ybAppendF32 (runtime/ybyteorder.h) and written whole. 1 when all went out.
inline int ygDataFlush(yfFile_t *f, const std::string &bytes)
{
    return bytes.empty() || (f && yfFileWrite(f, bytes.data(), bytes.size()) == (long)bytes.size());
}
inline void ygDataAppendF32s(std::string &out, const float *v, int n)
{
    for (int i = 0; i < n; i++)
        ybAppendF32(out, v[i]);
}

// Reads a file found through the file manager (updates folder, then packs) whole into *out.
// 1 read, 0 not found, -1 found but not read.
int ygDataReadFile(const char *name, std::string *out);
