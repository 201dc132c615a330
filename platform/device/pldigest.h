// The 64-bit running digest that the device's kept tiles and the engine's repeated frames fold their
// work into: a word, or a run of bytes, mixed into the sum so far. It tells a repeated scene from a
// changed one; it is no cryptographic hash.
//
// Call pattern: start from any fixed value, h = plDigestMix(h, word) or h = plDigestBytes(h, p, n)
// for each piece of work in order; equal sums mean (all but certainly) equal work.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint64_t plDigestMix(uint64_t h, uint64_t w)
{
    h ^= w * 0xC2B2AE3D27D4EB4FULL;
    h = (h << 31) | (h >> 33);
    return h * 0x9E3779B185EBCA87ULL + 0x27D4EB2F165667C5ULL;
}

// The bytes eight at a time, the last few zero-padded into one more word.
inline uint64_t plDigestBytes(uint64_t h, const void *bytes, size_t n)
{
    const uint8_t *p = (const uint8_t *)bytes;
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t w;
        memcpy(&w, p, 8);
        h = plDigestMix(h, w);
    }
    if (n) {
        uint64_t w = 0;
        memcpy(&w, p, n);
        h = plDigestMix(h, w);
    }
    return h;
}
