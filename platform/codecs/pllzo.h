// LZO1X decompression of the platform layer (the checked decompressor only).
#pragma once
#include <cstddef>
#include <cstdint>

// Unpacks in[0..inLen) into out, which has room for outCap bytes; the count made goes to *outLen.
// 0 when the stream was whole and fitted; -1 for a damaged or cut stream, output that would not
// fit, or a library that cannot start. Never reads or writes outside the two buffers.
int plLzoDecompress(const uint8_t *in, size_t inLen, uint8_t *out, size_t outCap, size_t *outLen);
