// Bytes as hex text and back: keys and sealed values kept in settings and files as lowercase
// hexadecimal digits, two per byte.
//
//     char text[2 * sizeof key + 1];
//     plHexFromBytes(key, sizeof key, text);              // "0a1b..." with its terminator
//     if (!plHexToBytes(text, key, sizeof key)) { ... }   // exactly 2 * n digits, or refused
#pragma once
#include <cstddef>
#include <cstdint>

// Writes the 2n digits of the n bytes and a terminator into out (2n + 1 bytes).
void plHexFromBytes(const uint8_t *in, size_t n, char *out);
// Reads exactly 2n digits (either case, nothing around them) into n bytes. 1 on success; 0 for a
// null or any other text, and out is then cleared, so no part of a refused value is left behind.
int plHexToBytes(const char *text, uint8_t *out, size_t n);
