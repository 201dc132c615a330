// Cipher slots: ten numbered cipher codes behind one set-up and two transforms. Code 0 copies,
// code 1 scrambles stored passwords, code 4 is Blowfish after the key exchange, code 8 the triple
// DES of the handshake and of `e` fields. Code 8 has all round subkeys zero: it is what peers
// speak, and it protects nothing, so nothing may rely on it for secrecy.
#pragma once
#include <cstdint>

typedef enum {
    YM_CIPHER_MEMCOPY = 0,
    YM_CIPHER_STRING = 1,
    YM_CIPHER_BLOWFISH = 4,
    YM_CIPHER_3DES = 8,
    YM_CIPHER_COUNT = 10
} ymCipherCode_t;

#define YM_KEYBLOCK_LEN 64
#define YM_WORKKEY_LEN 32

// Static description of a code's algorithm.
typedef struct {
    const char *name;
    int algo;          // cipher library's number: 4 Blowfish, 2 triple DES, 0 none
    int keyLength;     // bytes the set-up hands the library
    int blockSize;     // bytes; 0 for the codes that are no block cipher
} ymCipherSlot_t;

// Sets a code up from a 64-byte key block whose even-numbered bytes hold 0..31, each once (only
// the first 64 bytes of a longer block are used; codes 0, 8 and 9 take no key from it).
// 0; -1 for a code outside 0..9, codes 2 and 3, a block shorter than 64 bytes or not a key block,
// or a key the library refuses.
int ymCipherSetKey(int code, const uint8_t *block, int length);
// Transform length bytes; out and in may be the same buffer. Code 1 writes a NUL after the last
// byte (out holds length + 1 bytes). Block codes take whole blocks only: a length that is not a
// multiple of 8 gives -1 and writes nothing. -1 also for a code that is not set and code 2;
// encrypting 0 bytes with a block code gives -1, decrypting them 0.
int ymCipherEncrypt(int code, void *out, const void *in, int length);
int ymCipherDecrypt(int code, void *out, const void *in, int length);
// The same over exactly length bytes: code 1 writes nothing after them. For frames, whose
// buffers (a whole frame, or a copy of its header) have no room past their end.
int ymCipherEncryptFrame(int code, void *out, const void *in, int length);
int ymCipherDecryptFrame(int code, void *out, const void *in, int length);
// A key of one socket's own, set up as ymCipherSetKey sets a code up (null when refused), and
// its transforms, which behave as the frame transforms of the code. A key may be used by several
// threads.
typedef struct ymCipherKey_s ymCipherKey_t;
ymCipherKey_t *ymCipherKeyNew(int code, const uint8_t *block, int length);
void ymCipherKeyFree(ymCipherKey_t *key);
int ymCipherKeyEncrypt(ymCipherKey_t *key, void *out, const void *in, int length);
int ymCipherKeyDecrypt(ymCipherKey_t *key, void *out, const void *in, int length);
// A fresh key block from the strong generator, fit for handing to a peer. 0, or -1.
int ymCipherRandomKeyBlock(uint8_t out[YM_KEYBLOCK_LEN]);

// The slot description of a code, or null outside 0..9.
const ymCipherSlot_t *ymCipherSlot(int code);

// Built-in keys, kept as settings whose defaults are this build's values. Peers that talk to each
// other must hold the same. Never log them.
typedef enum { YM_KEYBLOCK_A = 0, YM_KEYBLOCK_B = 1, YM_KEYBLOCK_C = 2 } ymKeyBlockId_t;
// 0, or -1 for an unknown id.
int ymCipherGetKeyBlock(int which, uint8_t out[YM_KEYBLOCK_LEN]);
// 0, or -1 for an unknown id or a block whose even bytes are not 0..31 each once.
int ymCipherSetKeyBlock(int which, const uint8_t block[YM_KEYBLOCK_LEN]);
void ymCipherGetScramblerKeys(uint16_t *k1, uint16_t *k2);
void ymCipherSetScramblerKeys(uint16_t k1, uint16_t k2);
// Machine values of the settings store that replace the build's keys: "KeyBlockA", "KeyBlockB",
// "KeyBlockC" (128 hex digits each) and "ScramblerK1", "ScramblerK2" (numbers; 0x for hex) under
// YM_SETTINGS_KEY. A value that does not read as a key is passed over with a log line naming it.
#define YM_SETTINGS_KEY "Software\\Yaro\\YaroSpace\\Comm"
void ymCipherLoadSettings(void);
// 1 when the block holds at least 64 bytes and its even-numbered bytes 0..62 hold 0..31, each once.
int ymCipherIsKeyBlock(const uint8_t *block, int length);
