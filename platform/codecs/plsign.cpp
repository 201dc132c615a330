// Ed25519 file signatures over libgcrypt. The file is hashed as a stream, so a large download is
// never held in memory; the 64-byte digest is the message that is signed.
#include "platform/codecs/plsign.h"

#include <gcrypt.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/codecs/plhex.h"
#include "platform/kernel/plfile.h"

// Makes Ed25519 keys, signs files and checks signatures. Signing and verifying both parse the key
// text first, then reduce the file to a SHA-512 digest, and last hand key and digest to libgcrypt
// as s-expressions. The two must build the same data expression, or a signature made here would
// not verify here. Since the key is read before the file, a malformed key is reported even when
// the file is missing too.
static std::once_flag s_once;
static int s_ready;

static int s_Start(void)
{
    std::call_once(s_once, [] {
        // Other code in the process may have started libgcrypt already; the version check and the
        // settings are then left out, because they belong before initialisation is finished.
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            if (!gcry_check_version(GCRYPT_VERSION))
                return;
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
        s_ready = 1;
    });
    return s_ready;
}

// 32 bytes from exactly 64 hex digits (white space around them is skipped). 0, or -1.
static int s_KeyFromHex(const char *text, uint8_t out[32])
{
    if (!text)
        return -1;
    while (isspace((unsigned char)*text))
        text++;
    size_t n = strnlen(text, PL_SIGN_KEY_HEX + 1);
    if (n < PL_SIGN_KEY_HEX)
        return -1;
    // What follows the 64 digits may only be white space: a trailing newline passes, a 65th digit
    // is refused.
    for (const char *p = text + PL_SIGN_KEY_HEX; *p; p++)
        if (!isspace((unsigned char)*p))
            return -1;
    char digits[PL_SIGN_KEY_HEX + 1];
    memcpy(digits, text, PL_SIGN_KEY_HEX);
    digits[PL_SIGN_KEY_HEX] = 0;
    int ok = plHexToBytes(digits, out, 32);
    volatile char *wipe = digits;   // a secret key's digits do not stay on the stack
    for (size_t i = 0; i < sizeof digits; i++)
        wipe[i] = 0;
    return ok ? 0 : -1;
}

// SHA-512 of the file's bytes. 0, or PL_SIGN_NO_FILE / PL_SIGN_FAILED.
static int s_Digest(const char *fileName, uint8_t out[64])
{
    plFile_t f = plFileOpen(fileName ? fileName : "", PL_OPEN_READ);
    if (f == PL_FILE_NONE)
        return PL_SIGN_NO_FILE;
    gcry_md_hd_t md;
    if (gcry_md_open(&md, GCRY_MD_SHA512, 0) != 0) {
        plFileClose(f);
        return PL_SIGN_FAILED;
    }
    static const size_t chunk = 1 << 16;
    std::string buf(chunk, '\0');
    int rc = 0;
    for (;;) {
        // A read of 0 bytes ends the file and a negative count is an error. With full reads, a
        // file of 150000 bytes arrives as 65536, 65536 and 18928 bytes, then 0.
        long n = plFileRead(f, buf.data(), chunk);
        if (n < 0) {
            rc = PL_SIGN_NO_FILE;
            break;
        }
        if (n == 0)
            break;
        gcry_md_write(md, buf.data(), (size_t)n);
    }
    plFileClose(f);
    // gcry_md_read finishes the hash and returns a pointer into md, so the digest is copied out
    // before md is closed.
    if (rc == 0)
        memcpy(out, gcry_md_read(md, GCRY_MD_SHA512), 64);
    gcry_md_close(md);
    return rc;
}

// The bytes of token name inside an s-expression, left-padded to want bytes. 0, or -1.
static int s_Token(gcry_sexp_t sexp, const char *name, uint8_t *out, size_t want)
{
    gcry_sexp_t tok = gcry_sexp_find_token(sexp, name, 0);
    if (!tok)
        return -1;
    size_t len = 0;
    // data points into tok, so it has to be copied before tok is released.
    const char *data = gcry_sexp_nth_data(tok, 1, &len);
    int rc = -1;
    // A point may come with its 0x40 prefix of the compact form.
    if (data && len == want + 1 && (uint8_t)data[0] == 0x40) {
        data++;
        len--;
    }
    if (data && len <= want) {
        // A value of 31 bytes with want 32 gets one zero byte in front; a longer one leaves rc at
        // -1.
        memset(out, 0, want - len);
        memcpy(out + want - len, data, len);
        rc = 0;
    }
    gcry_sexp_release(tok);
    return rc;
}

int plSignVerifyFile(const char *fileName, const uint8_t *sig, size_t sigLen, const char *publicKeyHex)
{
    uint8_t q[32];
    if (s_KeyFromHex(publicKeyHex, q) != 0)
        return PL_SIGN_BAD_KEY;
    if (!sig || sigLen != PL_SIGN_SIG_LEN)
        return PL_SIGN_BAD_SIG;
    if (!s_Start())
        return PL_SIGN_FAILED;
    uint8_t digest[64];
    int rc = s_Digest(fileName, digest);
    if (rc != 0)
        return rc;
    gcry_sexp_t key = nullptr, data = nullptr, sv = nullptr;
    if (gcry_sexp_build(&key, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))", 32, q) != 0)
        return PL_SIGN_FAILED;
    if (gcry_pk_testkey(key) != 0 && gcry_pk_get_nbits(key) == 0) {
        gcry_sexp_release(key);
        return PL_SIGN_BAD_KEY;
    }
    // Stands if either expression below cannot be built; once gcry_pk_verify has run, its answer
    // replaces it.
    rc = PL_SIGN_FAILED;
    if (gcry_sexp_build(&data, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))", 64, digest) == 0 &&
        gcry_sexp_build(&sv, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, sig, 32, sig + 32) == 0) {
        gcry_error_t e = gcry_pk_verify(sv, data, key);
        if (e == 0)
            rc = PL_SIGN_OK;
        else if (gcry_err_code(e) == GPG_ERR_BAD_SIGNATURE)
            rc = PL_SIGN_BAD;
        else if (gcry_err_code(e) == GPG_ERR_INV_OBJ || gcry_err_code(e) == GPG_ERR_BROKEN_PUBKEY)
            rc = PL_SIGN_BAD_KEY;
        else
            rc = PL_SIGN_BAD;
    }
    // Releasing a null s-expression does nothing, so this cleanup also serves the paths where data
    // or sv was not built.
    gcry_sexp_release(sv);
    gcry_sexp_release(data);
    gcry_sexp_release(key);
    return rc;
}

int plSignGenerateKey(char *secretHex, char *publicHex)
{
    if (!secretHex || !publicHex || !s_Start())
        return PL_SIGN_FAILED;
    gcry_sexp_t parms = nullptr, pair = nullptr;
    if (gcry_sexp_build(&parms, nullptr, "(genkey (ecc (curve Ed25519) (flags eddsa)))") != 0)
        return PL_SIGN_FAILED;
    int rc = PL_SIGN_FAILED;
    if (gcry_pk_genkey(&pair, parms) == 0) {
        uint8_t d[32], q[32];
        // d is the 32-byte secret seed and q the public point; the texts are written when both
        // were found.
        if (s_Token(pair, "d", d, 32) == 0 && s_Token(pair, "q", q, 32) == 0) {
            plHexFromBytes(d, 32, secretHex);
            plHexFromBytes(q, 32, publicHex);
            rc = PL_SIGN_OK;
        }
        memset(d, 0, sizeof d);
    }
    gcry_sexp_release(pair);
    gcry_sexp_release(parms);
    return rc;
}

int plSignFile(const char *fileName, const char *secretHex, uint8_t *sig)
{
    uint8_t d[32];
    if (s_KeyFromHex(secretHex, d) != 0)
        return PL_SIGN_BAD_KEY;
    if (!sig || !s_Start())
        return PL_SIGN_FAILED;
    uint8_t digest[64];
    int rc = s_Digest(fileName, digest);
    if (rc != 0)
        return rc;
    gcry_sexp_t key = nullptr, data = nullptr, sv = nullptr;
    rc = PL_SIGN_FAILED;
    // Each step runs only if the one before it worked. The signature is r in bytes 0 to 31 and s
    // in bytes 32 to 63, the halves plSignVerifyFile takes apart again. A failure at s leaves r
    // already written, so sig counts only with PL_SIGN_OK.
    if (gcry_sexp_build(&key, nullptr, "(private-key (ecc (curve Ed25519) (flags eddsa) (d %b)))", 32, d) == 0 &&
        gcry_sexp_build(&data, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))", 64, digest) == 0 &&
        gcry_pk_sign(&sv, data, key) == 0 && s_Token(sv, "r", sig, 32) == 0 && s_Token(sv, "s", sig + 32, 32) == 0)
        rc = PL_SIGN_OK;
    memset(d, 0, sizeof d);
    gcry_sexp_release(sv);
    gcry_sexp_release(data);
    gcry_sexp_release(key);
    return rc;
}
