// Little-endian fields of files and wire records, read and written byte by byte at their exact
// widths, so that the host's byte order and alignment never matter.
#pragma once
#include <cstdint>
#include <cstring>

inline uint16_t ybGetU16(const uint8_t *p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

inline uint32_t ybGetU32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

inline int32_t ybGetI32(const uint8_t *p)
{
    return (int32_t)ybGetU32(p);
}

inline float ybGetF32(const uint8_t *p)
{
    uint32_t u = ybGetU32(p);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// n floats stored one after another.
inline void ybGetF32s(const uint8_t *p, float *out, int n)
{
    for (int i = 0; i < n; i++)
        out[i] = ybGetF32(p + 4 * i);
}

inline void ybPutU16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

inline void ybPutU32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

inline void ybPutF32(uint8_t *p, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    ybPutU32(p, u);
}

// Appending to a growing record: Bytes is a std::vector<uint8_t> or a std::string.
template <typename Bytes> inline void ybAppendU16(Bytes &out, uint16_t v)
{
    uint8_t b[2];
    ybPutU16(b, v);
    out.insert(out.end(), b, b + 2);
}

template <typename Bytes> inline void ybAppendU32(Bytes &out, uint32_t v)
{
    uint8_t b[4];
    ybPutU32(b, v);
    out.insert(out.end(), b, b + 4);
}

template <typename Bytes> inline void ybAppendF32(Bytes &out, float f)
{
    uint8_t b[4];
    ybPutF32(b, f);
    out.insert(out.end(), b, b + 4);
}
