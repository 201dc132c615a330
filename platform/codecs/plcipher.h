// Block ciphers (Blowfish, triple DES, ECB) and strong random bytes of the platform layer.
#pragma once
#include <cstddef>
#include <cstdint>

// Algorithm numbers, as the cipher slots of the message layer name them.
#define PL_CIPHER_3DES 2
#define PL_CIPHER_BLOWFISH 4

typedef struct plCipher_s plCipher_t;

// A cipher in ECB mode with no key yet, or null for an unknown algorithm or a library failure.
plCipher_t *plCipherOpen(int algo);
void plCipherClose(plCipher_t *c);
// Block size of the algorithm in bytes (8 for both), 0 for an unknown one.
size_t plCipherBlockSize(int algo);
// Key length the algorithm takes by default (Blowfish 16, triple DES 24), 0 for an unknown one.
size_t plCipherKeyLength(int algo);
// Sets the key. allowWeak lets a triple-DES key the library counts as weak stand (an all-zero key
// gives round subkeys that are all zero). 0, or -1 when the library refuses the key.
int plCipherSetKey(plCipher_t *c, const uint8_t *key, size_t len, int allowWeak);
// Transform len bytes, a multiple of the block size; out and in may be the same buffer.
// 0, or -1 for a length that is not a whole number of blocks, a missing key or a library failure.
int plCipherEncrypt(plCipher_t *c, uint8_t *out, const uint8_t *in, size_t len);
int plCipherDecrypt(plCipher_t *c, uint8_t *out, const uint8_t *in, size_t len);

// Fills out with n bytes from the library's strong generator. 0, or -1 when the library cannot start.
int plRandomBytes(void *out, size_t n);
