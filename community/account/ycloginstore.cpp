// Stored logins over the preference store, with the saved passwords in the keyring or enciphered.
#include "community/account/ycloginstore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/shell/ycconfig.h"
#include "platform/codecs/plcipher.h"
#include "platform/codecs/plhex.h"
#include "platform/keyring/plkeyring.h"
#include "platform/store/plstore.h"
#include "runtime/net/ymcipher.h"
#include "runtime/ylog.h"

#define S_KEYS_KEY "Software\\Yaro\\YaroSpace\\Keys"
#define S_SEAL_KEY_VALUE "PasswordKey"
#define S_OLD_KEY_VALUE "LoginKeyBlock"
#define S_KEYRING_MARK "keyring"
#define S_KEYRING_KEY "login"
// A saved password is kept as hex text of: the form byte, then the password sealed under this
// user's key with the form byte bound to it. Anything else that is not the keyring marker is the
// old form (the password and its terminator through cipher code 1, every byte with its top bit
// set), read once and written again in the sealed form.
#define S_SEALED_FORM 2
// Longest password sealed (longer ones save "no password"); reads stop at YC_LOGIN_PASSWORD_SIZE - 1.
#define S_SEAL_MAX 255
#define S_SEALED_HEX_LEN(n) (2 * (1 + PL_SEAL_OVERHEAD + (n)))
// A stored value that can hold a readable password in either form, plus one byte to tell a longer one.
#define S_STORED_READ_SIZE (S_SEALED_HEX_LEN(YC_LOGIN_PASSWORD_SIZE - 1) + 2)

static uint8_t s_sealKey[PL_SEAL_KEY_LEN];
static int s_sealReady;
static int s_oldKeyReady;

void ycLoginWipe(void *buf, size_t size)
{
    volatile unsigned char *p = (volatile unsigned char *)buf;
    while (size--)
        *p++ = 0;
}

// Reads n bytes kept as hex under a value of the key store; 0 when missing or not n bytes.
static int s_ReadKey(const char *value, uint8_t *out, size_t n)
{
    char text[2 * YM_KEYBLOCK_LEN + 2];
    int len = plStoreGet(PL_STORE_USER, S_KEYS_KEY, value, text, sizeof text);
    int ok = len >= 0 && (size_t)len == 2 * n && plHexToBytes(text, out, n);
    ycLoginWipe(text, sizeof text);
    return ok;
}

// The key block of cipher code 1 that enciphered passwords in the old form, where this user has
// one: it is only read, so that such a password can be moved to the sealed form.
static void s_LoadOldKey(void)
{
    uint8_t block[YM_KEYBLOCK_LEN];
    s_oldKeyReady = s_ReadKey(S_OLD_KEY_VALUE, block, sizeof block) && ymCipherIsKeyBlock(block, YM_KEYBLOCK_LEN) &&
                    ymCipherSetKey(YM_CIPHER_STRING, block, YM_KEYBLOCK_LEN) == 0;
    ycLoginWipe(block, sizeof block);
}

int ycLoginStoreInit(void)
{
    ycLoginWipe(s_sealKey, sizeof s_sealKey);
    s_sealReady = 0;
    s_LoadOldKey();
    if (!s_ReadKey(S_SEAL_KEY_VALUE, s_sealKey, sizeof s_sealKey)) {
        char text[2 * PL_SEAL_KEY_LEN + 1];
        int rc = plRandomBytes(s_sealKey, sizeof s_sealKey);
        if (rc == 0) {
            plHexFromBytes(s_sealKey, sizeof s_sealKey, text);
            rc = plStoreSet(PL_STORE_USER, S_KEYS_KEY, S_SEAL_KEY_VALUE, text);
        }
        ycLoginWipe(text, sizeof text);
        if (rc != 0) {
            ycLoginWipe(s_sealKey, sizeof s_sealKey);
            ylLogWrite(1, "ycLoginStoreInit: no key for saved passwords");
            return -1;
        }
        ylLogWrite(4, "ycLoginStoreInit: made this user's key for saved passwords");
    }
    s_sealReady = 1;
    return 0;
}

static int s_ValidSlot(int slot)
{
    return slot >= 1 && slot <= YC_LOGIN_SLOTS;
}

// Reads a value that must fit in buf; 0 when it is missing or too long (buf is then empty).
static int s_Get(const char *name, char *buf, size_t size)
{
    int n = plStoreGet(PL_STORE_USER, YC_PREFS_KEY, name, buf, size);
    if (n < 0 || (size_t)n >= size) {
        ycLoginWipe(buf, size);
        return 0;
    }
    return 1;
}

static void s_SlotName(char *out, size_t size, const char *what, int slot)
{
    snprintf(out, size, "%s%d", what, slot);
}

int ycLoginGetLastSlot(void)
{
    char buf[32];
    if (!s_Get("Last", buf, sizeof buf))
        return 0;
    return atoi(buf);
}

void ycLoginSetLastSlot(int slot)
{
    char buf[16];
    snprintf(buf, sizeof buf, "%d", slot);
    ycPrefsSetValue("Last", buf);
}

uint32_t ycLoginGetAnonAccount(void)
{
    char buf[32];
    if (!s_Get("AnonAcctno", buf, sizeof buf))
        return 0;
    char *end = nullptr;
    unsigned long long v = strtoull(buf, &end, 10);
    if (end == buf || *end || v > 0xffffffffull || v < YC_LOGIN_ANON_MIN) {
        if (strcmp(buf, "0") != 0)
            ycPrefsSetValue("AnonAcctno", "0");
        return 0;
    }
    return (uint32_t)v;
}

void ycLoginSetAnonAccount(uint32_t account)
{
    char buf[16];
    snprintf(buf, sizeof buf, "%u", account >= YC_LOGIN_ANON_MIN ? account : 0u);
    ycPrefsSetValue("AnonAcctno", buf);
}

int ycLoginReadName(int slot, char out[YC_LOGIN_NAME_SIZE])
{
    out[0] = 0;
    char name[24];
    if (!s_ValidSlot(slot))
        return 0;
    s_SlotName(name, sizeof name, "Login", slot);
    return s_Get(name, out, YC_LOGIN_NAME_SIZE) && out[0];
}

// Opens a value in the sealed form into out. 1 for a password, 0 for the sealed empty text; -1
// when it is not in the sealed form or does not open under this user's key (another user's,
// a damaged value): that is told, never guessed.
static int s_Open(const char *stored, char out[YC_LOGIN_PASSWORD_SIZE])
{
    uint8_t sealed[S_SEALED_HEX_LEN(YC_LOGIN_PASSWORD_SIZE - 1) / 2];
    char plain[YC_LOGIN_PASSWORD_SIZE];
    size_t len = strlen(stored);
    if (!s_sealReady || len % 2 || len < S_SEALED_HEX_LEN(0) || len > S_SEALED_HEX_LEN(YC_LOGIN_PASSWORD_SIZE - 1) ||
        !plHexToBytes(stored, sealed, len / 2) || sealed[0] != S_SEALED_FORM)
        return -1;
    size_t n = len / 2 - 1 - PL_SEAL_OVERHEAD;
    int rc = plUnseal(s_sealKey, sealed, 1, sealed + 1, len / 2 - 1, plain) == 0 && !memchr(plain, 0, n) ? 0 : -1;
    if (rc == 0) {
        memcpy(out, plain, n);
        out[n] = 0;
        rc = n > 0;
    }
    ycLoginWipe(plain, sizeof plain);
    ycLoginWipe(sealed, sizeof sealed);
    return rc;
}

// Deciphers a value in the old form into out. 1 for a password, 0 for the empty one, -1 when it
// does not decipher into a text. Nothing in that form tells a wrong key: a text of printable
// characters ending in its terminator is taken as the password.
static int s_DecipherOld(const char *stored, char out[YC_LOGIN_PASSWORD_SIZE])
{
    size_t n = strlen(stored);
    if (!s_oldKeyReady || n == 0 || n > YC_LOGIN_PASSWORD_SIZE)
        return -1;
    for (size_t i = 0; i < n; i++)
        if (!((unsigned char)stored[i] & 0x80))
            return -1;
    char plain[YC_LOGIN_PASSWORD_SIZE + 1];
    int ok = ymCipherDecrypt(YM_CIPHER_STRING, plain, stored, (int)n) == 0 && plain[n - 1] == 0;
    for (size_t i = 0; ok && i + 1 < n; i++)
        ok = plain[i] >= 0x20 && plain[i] < 0x7f;
    if (ok)
        memcpy(out, plain, n);
    ycLoginWipe(plain, sizeof plain);
    return ok ? out[0] != 0 : -1;
}

int ycLoginReadPassword(int slot, char out[YC_LOGIN_PASSWORD_SIZE])
{
    out[0] = 0;
    if (!s_ValidSlot(slot))
        return 0;
    char name[24];
    char stored[S_STORED_READ_SIZE];
    s_SlotName(name, sizeof name, "MemPassword", slot);
    int ok = 0;
    if (s_Get(name, stored, sizeof stored)) {
        if (strcmp(stored, S_KEYRING_MARK) == 0)
            ok = plKeyringLookup(S_KEYRING_KEY, slot, out, YC_LOGIN_PASSWORD_SIZE) > 0;
        else if (s_Open(stored, out) >= 0)
            ok = out[0] != 0;
        else {
            int rc = s_DecipherOld(stored, out);
            if (rc >= 0) {
                // Written again at once in the sealed form (or to the keyring): the old form is read once.
                ycLoginWritePassword(slot, out);
                ylLogWrite(4, "ycLoginReadPassword: the saved password of slot %d moved to the sealed form", slot);
            }
            ok = rc > 0;
        }
    }
    ycLoginWipe(stored, sizeof stored);
    if (!ok)
        ycLoginWipe(out, YC_LOGIN_PASSWORD_SIZE);
    return ok;
}

int ycLoginReadProfile(int slot, int *out)
{
    char name[24], buf[32];
    if (!s_ValidSlot(slot) || !out)
        return 0;
    s_SlotName(name, sizeof name, "LastProfileNum", slot);
    if (!s_Get(name, buf, sizeof buf))
        return 0;
    char *end = nullptr;
    long v = strtol(buf, &end, 10);
    if (end == buf || *end)
        return 0;
    *out = (int)v;
    return 1;
}

void ycLoginWriteName(int slot, const char *login)
{
    char name[24];
    if (!s_ValidSlot(slot) || !login)
        return;
    s_SlotName(name, sizeof name, "Login", slot);
    ycPrefsSetValue(name, login);
}

// The sealed form of a password as hex text into out (S_SEALED_HEX_LEN (S_SEAL_MAX) + 1 bytes).
// 0, or -1 when there is no key, the password is longer than S_SEAL_MAX or sealing fails.
static int s_Seal(const char *password, char *out)
{
    size_t n = strlen(password);
    uint8_t sealed[1 + PL_SEAL_OVERHEAD + S_SEAL_MAX];
    if (!s_sealReady || n > S_SEAL_MAX)
        return -1;
    sealed[0] = S_SEALED_FORM;
    int rc = plSeal(s_sealKey, sealed, 1, password, n, sealed + 1);
    if (rc == 0)
        plHexFromBytes(sealed, 1 + PL_SEAL_OVERHEAD + n, out);
    ycLoginWipe(sealed, sizeof sealed);
    return rc;
}

void ycLoginWritePassword(int slot, const char *password)
{
    if (!s_ValidSlot(slot) || !password)
        return;
    char name[24], login[YC_LOGIN_NAME_SIZE], label[64];
    s_SlotName(name, sizeof name, "MemPassword", slot);
    if (password[0] && plKeyringAvailable()) {
        ycLoginReadName(slot, login);
        snprintf(label, sizeof label, "Yaro login %s", login);
        if (plKeyringStore(S_KEYRING_KEY, slot, label, password) == 0) {
            ycPrefsSetValue(name, S_KEYRING_MARK);
            return;
        }
    }
    plKeyringClear(S_KEYRING_KEY, slot);
    char stored[S_SEALED_HEX_LEN(S_SEAL_MAX) + 1];
    if (s_Seal(password, stored) == 0)
        ycPrefsSetValue(name, stored);
    else {
        // Nothing saved: an older password of the slot must not stay behind in its place.
        if (s_Seal("", stored) == 0)
            ycPrefsSetValue(name, stored);
        if (password[0])
            ylLogWrite(2, "ycLoginWritePassword: the password of slot %d was not saved", slot);
    }
    ycLoginWipe(stored, sizeof stored);
}

void ycLoginWriteProfile(int slot, int profile)
{
    char name[24], buf[16];
    if (!s_ValidSlot(slot))
        return;
    s_SlotName(name, sizeof name, "LastProfileNum", slot);
    snprintf(buf, sizeof buf, "%d", profile);
    ycPrefsSetValue(name, buf);
}

int ycLoginFindSlot(const char *login)
{
    if (!login || !*login)
        return 0;
    char buf[YC_LOGIN_NAME_SIZE];
    for (int slot = 1; slot <= YC_LOGIN_SLOTS; slot++)
        if (ycLoginReadName(slot, buf) && strcasecmp(buf, login) == 0)
            return slot;
    return 0;
}

int ycLoginCountSlots(int group)
{
    int first = group ? 11 : 1, last = group ? YC_LOGIN_SLOTS : 10;
    char buf[YC_LOGIN_NAME_SIZE];
    int n = 0;
    while (first + n <= last && ycLoginReadName(first + n, buf))
        n++;
    return n;
}

// Moves the whole entry of slot from to slot to (name, saved password, profile number).
static void s_MoveSlot(int from, int to)
{
    char login[YC_LOGIN_NAME_SIZE], password[YC_LOGIN_PASSWORD_SIZE];
    int profile = 0;
    ycLoginReadName(from, login);
    ycLoginWriteName(to, login);
    ycLoginReadPassword(from, password);
    ycLoginWritePassword(to, password);
    ycLoginWipe(password, sizeof password);
    if (ycLoginReadProfile(from, &profile))
        ycLoginWriteProfile(to, profile);
    else {
        char name[24];
        s_SlotName(name, sizeof name, "LastProfileNum", to);
        ycPrefsSetValue(name, "0");
    }
}

void ycLoginStoreNew(const char *login, const char *password, int group)
{
    if (!login || !*login)
        return;
    int n = ycLoginCountSlots(group);
    int slot = group ? n + 11 : n + 1;
    if (n < 10 && slot <= YC_LOGIN_SLOTS) {
        ycLoginWriteName(slot, login);
        ycLoginWritePassword(slot, password ? password : "");
        return;
    }
    if (!group)
        return;
    char buf[YC_LOGIN_NAME_SIZE];
    for (int from = 12; from <= YC_LOGIN_SLOTS && ycLoginReadName(from, buf); from++)
        s_MoveSlot(from, from - 1);
    ycLoginWriteName(YC_LOGIN_SLOTS, login);
}
