// Cipher slots over the platform's block ciphers. Each code holds its context behind a shared
// pointer: a set-up builds a new context whole and swaps it in, so a transform on another thread
// uses either the old context or the new one, never one half made. A context's own lock keeps two
// threads from driving one library handle at once.
#include "runtime/net/ymcipher.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <mutex>

#include "platform/codecs/plcipher.h"
#include "platform/codecs/plhex.h"
#include "platform/store/plstore.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"

// A set-up code: the slot contexts and the keys of single sockets are both of this kind.
struct ymCipherKey_s {
    // Fixed when the context is built. s_KeyTransform branches on it and indexes s_slots with it,
    // so it must be a code that s_MakeContext accepted.
    int code;
    plCipher_t *cipher;   // null for codes 0 and 1
    uint32_t start;       // scrambler's starting value (code 1)
    // Held by s_KeyTransform around the library call; codes 0 and 1 return before that, having no
    // handle to protect.
    std::mutex lock;
    ~ymCipherKey_s() { plCipherClose(cipher); }
};
typedef ymCipherKey_t ymCipherCtx_t;

// The index is the cipher code, so the order of the rows matters. A null name marks a code that
// s_MakeContext refuses. Codes that share an algorithm still have a context each in s_ctx, so
// codes 4 and 5 can hold different keys.
static const ymCipherSlot_t s_slots[YM_CIPHER_COUNT] = {
    {"MemCopy", 0, 0, 0},
    {"StringCipherUnsecure", 0, 0, 0},
    {nullptr, 0, 0, 0},
    {nullptr, 0, 0, 0},
    {"BLOWFISH", PL_CIPHER_BLOWFISH, YM_WORKKEY_LEN, 8},
    {"BLOWFISH", PL_CIPHER_BLOWFISH, YM_WORKKEY_LEN, 8},
    {"BLOWFISH", PL_CIPHER_BLOWFISH, YM_WORKKEY_LEN, 8},
    {"BLOWFISH", PL_CIPHER_BLOWFISH, YM_WORKKEY_LEN, 8},
    {"3DES", PL_CIPHER_3DES, YM_WORKKEY_LEN, 8},
    {"3DES", PL_CIPHER_3DES, YM_WORKKEY_LEN, 8},
};

// Guards the pointers in s_ctx, not the contexts behind them; it is held just long enough to swap
// or copy one.
static std::mutex s_slotLock;
static std::shared_ptr<ymCipherCtx_t> s_ctx[YM_CIPHER_COUNT];

// This build's key blocks and scrambler constants: the defaults of their settings.
static std::mutex s_settingLock;
// Indexed by ymKeyBlockId_t and guarded by s_settingLock. Changing a block does not touch a
// context already built from it; the code has to be set up again.
static uint8_t s_keyBlocks[3][YM_KEYBLOCK_LEN] = {
    {0x10, 0x38, 0x0d, 0xa0, 0x0e, 0xe7, 0x16, 0x6e, 0x1a, 0x5f, 0x04, 0x96, 0x19, 0x1b, 0x12, 0x9b,
     0x1d, 0xc1, 0x0b, 0x6a, 0x0c, 0xac, 0x0f, 0x58, 0x17, 0x58, 0x06, 0x66, 0x08, 0xce, 0x14, 0x3f,
     0x13, 0x86, 0x03, 0x48, 0x00, 0xb8, 0x18, 0xb3, 0x1b, 0x1d, 0x11, 0x69, 0x1e, 0xad, 0x1c, 0x59,
     0x15, 0xb9, 0x1f, 0x2e, 0x07, 0x5d, 0x01, 0x03, 0x02, 0xa6, 0x0a, 0xba, 0x09, 0x87, 0x05, 0x86},
    {0x05, 0xe9, 0x04, 0xcf, 0x0a, 0xe2, 0x0e, 0x8b, 0x11, 0x9b, 0x1d, 0x83, 0x0f, 0xba, 0x00, 0xc0,
     0x03, 0xde, 0x06, 0x3e, 0x10, 0xae, 0x01, 0xb2, 0x1f, 0x85, 0x1b, 0xda, 0x16, 0x52, 0x0d, 0x56,
     0x0c, 0x7c, 0x1a, 0x61, 0x15, 0x0c, 0x08, 0x5d, 0x13, 0x7e, 0x18, 0x7f, 0x0b, 0x6d, 0x02, 0xf6,
     0x14, 0x75, 0x1e, 0x60, 0x12, 0x66, 0x1c, 0x51, 0x17, 0xd8, 0x09, 0xf5, 0x07, 0xa9, 0x19, 0x8d},
    {0x04, 0xfb, 0x0a, 0xc3, 0x07, 0x18, 0x1c, 0x5f, 0x1f, 0xdc, 0x0c, 0xca, 0x1e, 0x54, 0x1d, 0x70,
     0x09, 0x34, 0x05, 0x7a, 0x02, 0x44, 0x1b, 0xbc, 0x0b, 0xda, 0x19, 0x2e, 0x08, 0x9c, 0x18, 0x07,
     0x17, 0xb7, 0x16, 0x26, 0x03, 0x2d, 0x0d, 0x48, 0x00, 0x23, 0x1a, 0x40, 0x12, 0x8d, 0x15, 0x58,
     0x0f, 0x87, 0x13, 0xd3, 0x14, 0xb1, 0x01, 0x16, 0x11, 0x58, 0x0e, 0xe6, 0x06, 0x83, 0x10, 0x20},
};
// These two multiply and offset the running state in s_StringCipher. Text must be unscrambled with
// the pair it was scrambled with, or the states part after the first byte.
static uint16_t s_k1 = 0x34c1;
static uint16_t s_k2 = 0x301e;

// Codes 2 and 3 return an entry too, one with a null name, so a caller that wants a usable code
// must test the name as well.
const ymCipherSlot_t *ymCipherSlot(int code)
{
    return (code >= 0 && code < YM_CIPHER_COUNT) ? &s_slots[code] : nullptr;
}

int ymCipherIsKeyBlock(const uint8_t *block, int length)
{
    if (!block || length < YM_KEYBLOCK_LEN)
        return 0;
    // Bit v of seen records that value v has turned up. Thirty-two values, each below 32 and none
    // repeated, must be 0..31 once each, so nothing is left to check after the loop. If the even
    // bytes begin 5, 5, the second finds bit 5 set and the block is refused.
    uint32_t seen = 0;
    for (int i = 0; i < YM_WORKKEY_LEN; i++) {
        uint8_t v = block[2 * i];
        // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
        if (v >= YM_WORKKEY_LEN || (seen & (1u << v)))
            return 0;
        seen |= 1u << v;
    }
    return 1;
}

// Working key: byte block[2i] of it becomes block[63 - 2i]. Made on the stack, never kept.
static void s_ymCipherWorkKey(const uint8_t *block, uint8_t key[YM_WORKKEY_LEN])
{
    memset(key, 0, YM_WORKKEY_LEN);
    // The even bytes say where and the odd bytes, taken from the end, say what: with block[0] = 5,
    // key[5] takes block[63]; with block[2] = 0, key[0] takes block[61]. The block must have
    // passed ymCipherIsKeyBlock, or the index could run past the key.
    for (int i = 0; i < YM_WORKKEY_LEN; i++)
        key[block[2 * i]] = block[YM_KEYBLOCK_LEN - 1 - 2 * i];
}

// Builds a context for a code from a key block; null when the code or the block is refused.
static ymCipherCtx_t *s_MakeContext(int code, const uint8_t *block, int length)
{
    const ymCipherSlot_t *slot = ymCipherSlot(code);
    if (!slot || !slot->name)
        return nullptr;
    uint8_t key[YM_WORKKEY_LEN];
    // Codes 0, 8 and 9 never look at the block, so even a null one is accepted for them.
    int needsKey = (code == YM_CIPHER_STRING || slot->algo == PL_CIPHER_BLOWFISH);
    if (needsKey) {
        if (!ymCipherIsKeyBlock(block, length))
            return nullptr;
        s_ymCipherWorkKey(block, key);
    }
    ymCipherCtx_t *ctx = new (std::nothrow) ymCipherCtx_t;
    if (!ctx)
        return nullptr;
    // The new expression leaves these fields uninitialised, and the destructor hands cipher to
    // plCipherClose, so they are set before any path can delete the context.
    ctx->code = code;
    ctx->cipher = nullptr;
    ctx->start = 0;
    int rc = 0;
    if (code == YM_CIPHER_STRING) {
        ctx->start = ybGetU32(key);
    } else if (slot->algo == PL_CIPHER_BLOWFISH) {
        ctx->cipher = plCipherOpen(PL_CIPHER_BLOWFISH);
        rc = ctx->cipher ? plCipherSetKey(ctx->cipher, key, YM_WORKKEY_LEN, 0) : -1;
    } else if (slot->algo == PL_CIPHER_3DES) {
        // Peers run triple DES with every round subkey zero whatever key block they were given;
        // an all-zero key yields exactly those subkeys.
        uint8_t zero[24] = {0};
        ctx->cipher = plCipherOpen(PL_CIPHER_3DES);
        rc = ctx->cipher ? plCipherSetKey(ctx->cipher, zero, sizeof zero, 1) : -1;
    }
    if (needsKey)
        memset(key, 0, sizeof key);
    if (rc != 0) {
        // The destructor closes a handle that was opened before the key was refused.
        delete ctx;
        return nullptr;
    }
    return ctx;
}

int ymCipherSetKey(int code, const uint8_t *block, int length)
{
    // Built before s_slotLock is taken, so transforms are not held up while the library prepares
    // the key.
    ymCipherCtx_t *ctx = s_MakeContext(code, block, length);
    if (!ctx)
        return -1;   // the code keeps its old context
    std::shared_ptr<ymCipherCtx_t> p(ctx);
    std::lock_guard<std::mutex> g(s_slotLock);
    // The index is in range because s_MakeContext has already refused other codes. The old context
    // lives on until the last transform using it lets go.
    s_ctx[code] = std::move(p);
    return 0;
}

ymCipherKey_t *ymCipherKeyNew(int code, const uint8_t *block, int length)
{
    // The caller owns the result and must not free it while a transform on it is running: unlike
    // the slots, nothing counts its users.
    return s_MakeContext(code, block, length);
}

void ymCipherKeyFree(ymCipherKey_t *key)
{
    delete key;
}

int ymCipherRandomKeyBlock(uint8_t out[YM_KEYBLOCK_LEN])
{
    // The first 64 bytes supply the key through their odd positions; the last 32 drive the
    // shuffle.
    uint8_t rnd[YM_KEYBLOCK_LEN + YM_WORKKEY_LEN];
    if (!out || plRandomBytes(rnd, sizeof rnd) != 0)
        return -1;
    // Even bytes: a random order of 0..31 (Fisher-Yates over fresh bytes); odd bytes: the key.
    uint8_t perm[YM_WORKKEY_LEN];
    for (int i = 0; i < YM_WORKKEY_LEN; i++)
        perm[i] = (uint8_t)i;
    // The swap partner comes from 0..i: for i = 31 it is rnd[95] % 32, for i = 1 it is rnd[65] %
    // 2. Swaps keep perm a permutation, so the finished block passes ymCipherIsKeyBlock.
    for (int i = YM_WORKKEY_LEN - 1; i > 0; i--) {
        int j = rnd[YM_KEYBLOCK_LEN + i] % (i + 1);
        uint8_t t = perm[i];
        perm[i] = perm[j];
        perm[j] = t;
    }
    for (int i = 0; i < YM_WORKKEY_LEN; i++) {
        out[2 * i] = perm[i];
        out[2 * i + 1] = rnd[2 * i + 1];
    }
    memset(rnd, 0, sizeof rnd);
    return 0;
}

static std::shared_ptr<ymCipherCtx_t> s_Context(int code)
{
    if (code < 0 || code >= YM_CIPHER_COUNT)
        return nullptr;
    std::lock_guard<std::mutex> g(s_slotLock);
    // The returned copy keeps the context alive after the lock is dropped, even if ymCipherSetKey
    // replaces it meanwhile. Null means the code has not been set up.
    return s_ctx[code];
}

// Code 1 over length bytes; `terminate` writes a NUL after them, for the text callers only.
static void s_StringCipher(uint32_t start, uint16_t k1, uint16_t k2, uint8_t *out, const uint8_t *in, int length, int enc,
                           int terminate)
{
    uint16_t s = (uint16_t)start;
    // With state 0x1234 the byte 0x41 becomes (0x41 ^ 0x12) | 0x80 = 0xd3, and decoding gives 0x53
    // ^ 0x12 = 0x41 again. The forced top bit keeps NUL out of scrambled text, at the price that
    // input bytes above 0x7f lose theirs.
    for (int i = 0; i < length; i++) {
        uint8_t c, p;
        if (enc) {
            p = in[i];
            c = (uint8_t)((p ^ (s >> 8)) | 0x80);
            out[i] = c;
        } else {
            c = in[i];
            p = (uint8_t)((c & 0x7f) ^ ((s >> 8) & 0x7f));
            out[i] = p;
        }
        // The state is fed with the scrambled byte in both directions, which keeps encoder and
        // decoder in step.
        s = (uint16_t)((uint16_t)(c + s) * k1 + k2);
    }
    if (terminate)
        out[length] = 0;
}

static int s_KeyTransform(ymCipherCtx_t *ctx, void *out, const void *in, int length, int enc, int terminate)
{
    if (!ctx || !out || !in)
        return -1;
    int code = ctx->code;
    if (code == YM_CIPHER_MEMCOPY) {
        if (length > 0 && out != in)
            memmove(out, in, (size_t)length);
        return 0;
    }
    if (code == YM_CIPHER_STRING) {
        if (length < 0)
            return -1;
        // Both constants are fetched once per call, so a change made during a run cannot split it
        // between two pairs.
        uint16_t k1, k2;
        ymCipherGetScramblerKeys(&k1, &k2);
        s_StringCipher(ctx->start, k1, k2, (uint8_t *)out, (const uint8_t *)in, length, enc, terminate);
        return 0;
    }
    if (length <= 0)
        return enc ? -1 : 0;
    // A length of 20 leaves 4 over and is refused; 24 passes. The divisor is not zero here,
    // because codes 0 and 1 have returned and codes 2 and 3 never get a context.
    if (length % s_slots[code].blockSize != 0)
        return -1;
    std::lock_guard<std::mutex> g(ctx->lock);
    return enc ? plCipherEncrypt(ctx->cipher, (uint8_t *)out, (const uint8_t *)in, (size_t)length)
               : plCipherDecrypt(ctx->cipher, (uint8_t *)out, (const uint8_t *)in, (size_t)length);
}

static int s_Transform(int code, void *out, const void *in, int length, int enc, int terminate)
{
    std::shared_ptr<ymCipherCtx_t> ctx = s_Context(code);
    return s_KeyTransform(ctx.get(), out, in, length, enc, terminate);
}

int ymCipherKeyEncrypt(ymCipherKey_t *key, void *out, const void *in, int length)
{
    return s_KeyTransform(key, out, in, length, 1, 0);
}

int ymCipherKeyDecrypt(ymCipherKey_t *key, void *out, const void *in, int length)
{
    return s_KeyTransform(key, out, in, length, 0, 0);
}

int ymCipherEncrypt(int code, void *out, const void *in, int length)
{
    return s_Transform(code, out, in, length, 1, 1);
}

int ymCipherDecrypt(int code, void *out, const void *in, int length)
{
    return s_Transform(code, out, in, length, 0, 1);
}

int ymCipherEncryptFrame(int code, void *out, const void *in, int length)
{
    return s_Transform(code, out, in, length, 1, 0);
}

int ymCipherDecryptFrame(int code, void *out, const void *in, int length)
{
    return s_Transform(code, out, in, length, 0, 0);
}

int ymCipherGetKeyBlock(int which, uint8_t out[YM_KEYBLOCK_LEN])
{
    if (which < YM_KEYBLOCK_A || which > YM_KEYBLOCK_C || !out)
        return -1;
    std::lock_guard<std::mutex> g(s_settingLock);
    memcpy(out, s_keyBlocks[which], YM_KEYBLOCK_LEN);
    return 0;
}

int ymCipherSetKeyBlock(int which, const uint8_t block[YM_KEYBLOCK_LEN])
{
    // The block test also turns away a null pointer, so memcpy gets a complete block.
    if (which < YM_KEYBLOCK_A || which > YM_KEYBLOCK_C || !ymCipherIsKeyBlock(block, YM_KEYBLOCK_LEN))
        return -1;
    std::lock_guard<std::mutex> g(s_settingLock);
    memcpy(s_keyBlocks[which], block, YM_KEYBLOCK_LEN);
    return 0;
}

void ymCipherGetScramblerKeys(uint16_t *k1, uint16_t *k2)
{
    std::lock_guard<std::mutex> g(s_settingLock);
    if (k1)
        *k1 = s_k1;
    if (k2)
        *k2 = s_k2;
}

void ymCipherSetScramblerKeys(uint16_t k1, uint16_t k2)
{
    std::lock_guard<std::mutex> g(s_settingLock);
    s_k1 = k1;
    s_k2 = k2;
}

void ymCipherLoadSettings(void)
{
    // The order must match ymKeyBlockId_t, since the loop index is passed on as the block id.
    static const char *const names[3] = {"KeyBlockA", "KeyBlockB", "KeyBlockC"};
    char text[2 * YM_KEYBLOCK_LEN + 8];
    for (int w = 0; w < 3; w++) {
        int n = plStoreGet(PL_STORE_MACHINE, YM_SETTINGS_KEY, names[w], text, sizeof text);
        if (n < 0)
            continue;
        uint8_t block[YM_KEYBLOCK_LEN];
        int ok = n == 2 * YM_KEYBLOCK_LEN && plHexToBytes(text, block, YM_KEYBLOCK_LEN);
        if (!ok || ymCipherSetKeyBlock(w, block) != 0)
            ylLogWrite(1, "ymCipherLoadSettings: %s is not a key block, the built-in one stays", names[w]);
        memset(block, 0, sizeof block);
        memset(text, 0, sizeof text);
    }
    // Starts from the values in force, so a setting that is missing or unreadable leaves its own
    // constant alone while the other can still change.
    uint16_t k[2];
    ymCipherGetScramblerKeys(&k[0], &k[1]);
    static const char *const knames[2] = {"ScramblerK1", "ScramblerK2"};
    for (int i = 0; i < 2; i++) {
        if (plStoreGet(PL_STORE_MACHINE, YM_SETTINGS_KEY, knames[i], text, sizeof text) < 0)
            continue;
        char *end = nullptr;
        // Base 0 takes the base from the prefix: "0x10" reads as 16, "10" as ten and "010" as
        // octal 8. Text without digits, trailing characters as in "12x", and 65536 or more are
        // refused below.
        unsigned long v = strtoul(text, &end, 0);
        if (end == text || *end != 0 || v > 0xffff)
            ylLogWrite(1, "ymCipherLoadSettings: %s is not a 16-bit number, the built-in one stays", knames[i]);
        else
            k[i] = (uint16_t)v;
    }
    ymCipherSetScramblerKeys(k[0], k[1]);
}
