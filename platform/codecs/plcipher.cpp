// Block ciphers, sealing and random bytes over libgcrypt. The library is started once, on first use.
#include "platform/codecs/plcipher.h"

#include <gcrypt.h>

#include <cstring>
#include <mutex>

// Wraps libgcrypt handles for two ECB block ciphers, and seals or opens whole texts with
// AES-256-GCM on a handle that lives for one call. A block cipher is opened, keyed and then used:
// keyed stays 0 until a key is accepted, and both directions refuse to run before that. Opening a
// handle and drawing random bytes go through s_Start first, which starts the library once.
struct plCipher_s {
    gcry_cipher_hd_t hd;
    int algo;
    int keyed;
};

static std::once_flag s_once;
static int s_ready;

static int s_Start(void)
{
    // Threads that arrive together wait here until one has run the start. An early return from the
    // lambda still counts as done, so a failed version check is not tried again and s_ready stays
    // 0.
    std::call_once(s_once, [] {
        // libgcrypt is thread-safe from 1.6 on; the version check is what initialises it.
        if (!gcry_check_version(GCRYPT_VERSION))
            return;
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        s_ready = 1;
    });
    return s_ready;
}

static int s_GcryAlgo(int algo)
{
    switch (algo) {
    case PL_CIPHER_3DES:
        return GCRY_CIPHER_3DES;
    case PL_CIPHER_BLOWFISH:
        return GCRY_CIPHER_BLOWFISH;
    default:
        return 0;
    }
}

plCipher_t *plCipherOpen(int algo)
{
    int ga = s_GcryAlgo(algo);
    if (!ga || !s_Start())
        return nullptr;
    gcry_cipher_hd_t hd;
    if (gcry_cipher_open(&hd, ga, GCRY_CIPHER_MODE_ECB, 0) != 0)
        return nullptr;
    plCipher_t *c = new (std::nothrow) plCipher_t{hd, algo, 0};
    if (!c)
        gcry_cipher_close(hd);
    return c;
}

void plCipherClose(plCipher_t *c)
{
    if (!c)
        return;
    gcry_cipher_close(c->hd);
    delete c;
}

size_t plCipherBlockSize(int algo)
{
    int ga = s_GcryAlgo(algo);
    return ga ? gcry_cipher_get_algo_blklen(ga) : 0;
}

size_t plCipherKeyLength(int algo)
{
    int ga = s_GcryAlgo(algo);
    return ga ? gcry_cipher_get_algo_keylen(ga) : 0;
}

int plCipherSetKey(plCipher_t *c, const uint8_t *key, size_t len, int allowWeak)
{
    if (!c || !key)
        return -1;
    if (allowWeak && gcry_cipher_ctl(c->hd, GCRYCTL_SET_ALLOW_WEAK_KEY, nullptr, 1) != 0)
        return -1;
    gcry_error_t err = gcry_cipher_setkey(c->hd, key, len);
    // With weak keys allowed the library still reports the weak key, but the key is set.
    if (err != 0 && !(allowWeak && gcry_err_code(err) == GPG_ERR_WEAK_KEY)) {
        // A refused key also switches off a key set earlier, so later transforms fail instead of
        // running on an uncertain key.
        c->keyed = 0;
        return -1;
    }
    c->keyed = 1;
    return 0;
}

static int s_Transform(plCipher_t *c, uint8_t *out, const uint8_t *in, size_t len, int enc)
{
    if (!c || !c->keyed || !out || !in)
        return -1;
    // Both ciphers have 8-byte blocks, so 16 bytes pass and 12 are refused (12 % 8 is 4). Zero
    // bytes succeed without calling the library, but still need a key.
    size_t bs = plCipherBlockSize(c->algo);
    if (bs == 0 || len % bs != 0)
        return -1;
    if (len == 0)
        return 0;
    gcry_error_t err;
    // libgcrypt takes in-place work as a null input of length 0.
    if (out == in)
        err = enc ? gcry_cipher_encrypt(c->hd, out, len, nullptr, 0) : gcry_cipher_decrypt(c->hd, out, len, nullptr, 0);
    else
        err = enc ? gcry_cipher_encrypt(c->hd, out, len, in, len) : gcry_cipher_decrypt(c->hd, out, len, in, len);
    return err == 0 ? 0 : -1;
}

int plCipherEncrypt(plCipher_t *c, uint8_t *out, const uint8_t *in, size_t len)
{
    return s_Transform(c, out, in, len, 1);
}

int plCipherDecrypt(plCipher_t *c, uint8_t *out, const uint8_t *in, size_t len)
{
    return s_Transform(c, out, in, len, 0);
}

int plRandomBytes(void *out, size_t n)
{
    if (!out || !s_Start())
        return -1;
    gcry_randomize(out, n, GCRY_STRONG_RANDOM);
    return 0;
}

// Opens an AES-256-GCM handle keyed and set to the nonce, with the bound data fed in.
static int s_GcmStart(gcry_cipher_hd_t *hd, const uint8_t *key, const uint8_t *nonce, const void *ad, size_t adLen)
{
    if (!s_Start() || gcry_cipher_open(hd, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_GCM, 0) != 0)
        return -1;
    // GCM needs this order: key, nonce, then bound data, all before any text. The handle is closed
    // here on failure, so callers close it only after a 0.
    if (gcry_cipher_setkey(*hd, key, PL_SEAL_KEY_LEN) != 0 || gcry_cipher_setiv(*hd, nonce, PL_SEAL_NONCE_LEN) != 0 ||
        (adLen > 0 && gcry_cipher_authenticate(*hd, ad, adLen) != 0)) {
        gcry_cipher_close(*hd);
        return -1;
    }
    return 0;
}

int plSeal(const uint8_t key[PL_SEAL_KEY_LEN], const void *ad, size_t adLen, const void *plain, size_t len,
           uint8_t *out)
{
    if (!key || !out || (len > 0 && !plain) || (adLen > 0 && !ad))
        return -1;
    // A nonce never repeats under one key in practice: 96 random bits per sealed text.
    if (plRandomBytes(out, PL_SEAL_NONCE_LEN) != 0)
        return -1;
    gcry_cipher_hd_t hd;
    if (s_GcmStart(&hd, key, out, ad, adLen) != 0)
        return -1;
    // A 5-byte text takes 33 bytes: nonce at 0 to 11, ciphertext at 12 to 16, tag at 17 to 32.
    uint8_t *body = out + PL_SEAL_NONCE_LEN;
    int ok = gcry_cipher_final(hd) == 0 && (len == 0 || gcry_cipher_encrypt(hd, body, len, plain, len) == 0) &&
             gcry_cipher_gettag(hd, body + len, PL_SEAL_TAG_LEN) == 0;
    gcry_cipher_close(hd);
    return ok ? 0 : -1;
}

int plUnseal(const uint8_t key[PL_SEAL_KEY_LEN], const void *ad, size_t adLen, const uint8_t *sealed, size_t len,
             void *out)
{
    if (!key || !sealed || len < PL_SEAL_OVERHEAD || (adLen > 0 && !ad) || (len > PL_SEAL_OVERHEAD && !out))
        return -1;
    // Cannot wrap, as shorter input was refused above: 33 sealed bytes give 5 of text, and 28 give
    // none, leaving just the tag to check.
    size_t n = len - PL_SEAL_OVERHEAD;
    gcry_cipher_hd_t hd;
    if (s_GcmStart(&hd, key, sealed, ad, adLen) != 0) {
        if (n > 0)
            memset(out, 0, n);
        return -1;
    }
    const uint8_t *body = sealed + PL_SEAL_NONCE_LEN;
    // Decryption writes out before the tag is compared, which is why a mismatch has to wipe it
    // afterwards.
    int ok = gcry_cipher_final(hd) == 0 && (n == 0 || gcry_cipher_decrypt(hd, out, n, body, n) == 0) &&
             gcry_cipher_checktag(hd, body + n, PL_SEAL_TAG_LEN) == 0;
    gcry_cipher_close(hd);
    if (!ok && n > 0)
        memset(out, 0, n);   // nothing of a text that failed its tag is handed on
    return ok ? 0 : -1;
}
