// Block ciphers (Blowfish, triple DES, ECB), sealing of secrets kept at rest (AES-256-GCM) and
// strong random bytes of the platform layer.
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

// Sealing: AES-256 in GCM mode under a fresh random nonce. A sealed text is the nonce, the
// ciphertext (as long as the plain text) and the tag. Opening it under another key, or after any
// byte of it or of the bound data changed, fails: it never gives other bytes back.
#define PL_SEAL_KEY_LEN 32
#define PL_SEAL_NONCE_LEN 12
#define PL_SEAL_TAG_LEN 16
#define PL_SEAL_OVERHEAD (PL_SEAL_NONCE_LEN + PL_SEAL_TAG_LEN)

// Seals len bytes of plain into out (len + PL_SEAL_OVERHEAD bytes). ad (adLen bytes, may be null
// when 0) is bound to the text without being stored in it: opening needs the same bytes.
// 0, or -1 on a library failure.
int plSeal(const uint8_t key[PL_SEAL_KEY_LEN], const void *ad, size_t adLen, const void *plain, size_t len,
           uint8_t *out);
// Opens a sealed text of len bytes into out (len - PL_SEAL_OVERHEAD bytes). 0; -1 when it is
// shorter than PL_SEAL_OVERHEAD, was sealed under another key or with other bound data, was
// changed, or the library fails (out then holds zeros).
int plUnseal(const uint8_t key[PL_SEAL_KEY_LEN], const void *ad, size_t adLen, const uint8_t *sealed, size_t len,
             void *out);
