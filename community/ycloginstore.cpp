// Stored logins over the preference store, with the saved passwords in the keyring or enciphered.
#include "community/ycloginstore.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/ycconfig.h"
#include "platform/keyring/plkeyring.h"
#include "platform/store/plstore.h"
#include "runtime/net/ymcipher.h"
#include "runtime/ylog.h"

// Remembers logins as numbered slots in the user's preferences, each slot spread over a name, a
// saved password and a profile number. ycLoginStoreInit has to succeed before passwords can be
// enciphered or deciphered, since it hands the user's key to the string cipher and sets
// s_keyReady. A password goes to the keyring when that takes it, leaving only a mark in the
// preferences, and is otherwise enciphered into the preference itself. Slots 1 to 10 and the slots
// from 11 up form two groups that fill separately.
#define S_KEYS_KEY "Software\\Yaro\\YaroSpace\\Keys"
#define S_KEY_VALUE "LoginKeyBlock"
// Stands in the password preference when the real password lies in the keyring. Its bytes are
// plain ASCII and s_Decipher accepts only bytes with the top bit set, so the two forms cannot be
// confused.
#define S_KEYRING_MARK "keyring"
#define S_KEYRING_KEY "login"
// The enciphered form of a 32-character password and its terminator, plus the read terminator.
#define S_STORED_PASSWORD_SIZE (YC_LOGIN_PASSWORD_SIZE + 1)

// Nonzero once the cipher has taken the key; s_Encipher and s_Decipher refuse to work while it is
// 0.
static int s_keyReady;

// The volatile pointer keeps the compiler from dropping these writes, as it may with a plain
// memset on a buffer that is not read again.
void ycLoginWipe(void *buf, size_t size)
{
    volatile unsigned char *p = (volatile unsigned char *)buf;
    while (size--)
        *p++ = 0;
}

static int s_Hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // The cast matters because tolower is undefined for a negative char.
    c = (char)tolower((unsigned char)c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Accepts only a value of exactly two hex digits per key byte that the cipher also recognises as a
// key block. After a 0 the block may be partly filled and must not be used.
static int s_ReadKeyBlock(uint8_t block[YM_KEYBLOCK_LEN])
{
    char text[2 * YM_KEYBLOCK_LEN + 2];
    int n = plStoreGet(PL_STORE_USER, S_KEYS_KEY, S_KEY_VALUE, text, sizeof text);
    int ok = n == 2 * YM_KEYBLOCK_LEN;
    for (int i = 0; ok && i < YM_KEYBLOCK_LEN; i++) {
        int hi = s_Hex(text[2 * i]), lo = s_Hex(text[2 * i + 1]);
        ok = hi >= 0 && lo >= 0;
        block[i] = (uint8_t)(hi * 16 + lo);
    }
    ycLoginWipe(text, sizeof text);
    // The test of ok comes first, so a block that was not completely filled is not examined.
    return ok && ymCipherIsKeyBlock(block, YM_KEYBLOCK_LEN);
}

int ycLoginStoreInit(void)
{
    uint8_t block[YM_KEYBLOCK_LEN];
    // Cleared first, so that a repeated call that fails leaves enciphering switched off.
    s_keyReady = 0;
    if (!s_ReadKeyBlock(block)) {
        char text[2 * YM_KEYBLOCK_LEN + 1];
        int rc = ymCipherRandomKeyBlock(block);
        // Each step writes two digits and a terminator that the next step overwrites, so byte 10
        // becomes "0a". The last terminator takes the extra byte of text.
        for (int i = 0; rc == 0 && i < YM_KEYBLOCK_LEN; i++)
            snprintf(text + 2 * i, 3, "%02x", block[i]);
        // The new key is stored before it is used; if storing fails it is given up, since
        // passwords enciphered with it could not be read at the next start.
        if (rc == 0)
            rc = plStoreSet(PL_STORE_USER, S_KEYS_KEY, S_KEY_VALUE, text);
        ycLoginWipe(text, sizeof text);
        if (rc != 0) {
            ycLoginWipe(block, sizeof block);
            ylLogWrite(1, "ycLoginStoreInit: no key for saved passwords");
            return -1;
        }
        ylLogWrite(4, "ycLoginStoreInit: made this user's key for saved passwords");
    }
    int rc = ymCipherSetKey(YM_CIPHER_STRING, block, YM_KEYBLOCK_LEN);
    ycLoginWipe(block, sizeof block);
    s_keyReady = rc == 0;
    return rc == 0 ? 0 : -1;
}

static int s_ValidSlot(int slot)
{
    return slot >= 1 && slot <= YC_LOGIN_SLOTS;
}

// Reads a value that must fit in buf; 0 when it is missing or too long (buf is then empty).
static int s_Get(const char *name, char *buf, size_t size)
{
    int n = plStoreGet(PL_STORE_USER, YC_PREFS_KEY, name, buf, size);
    // A length equal to size is already too long, because the terminator needs a byte as well.
    if (n < 0 || (size_t)n >= size) {
        ycLoginWipe(buf, size);
        return 0;
    }
    return 1;
}

// Builds a preference name such as "Login3" from "Login" and slot 3.
static void s_SlotName(char *out, size_t size, const char *what, int slot)
{
    snprintf(out, size, "%s%d", what, slot);
}

// Gives 0 for a missing value and for text that is not a number. The range is not checked here;
// the functions that take a slot check it themselves.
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

// Returns the stored number only when the whole text is a decimal value from YC_LOGIN_ANON_MIN up
// to 32 bits. Anything else yields 0 and is replaced by "0" in the preferences.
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

// Returns 1 only for a name that is present, fits and is not empty. On 0 the output is an empty
// string, also for a slot out of range.
int ycLoginReadName(int slot, char out[YC_LOGIN_NAME_SIZE])
{
    out[0] = 0;
    char name[24];
    if (!s_ValidSlot(slot))
        return 0;
    s_SlotName(name, sizeof name, "Login", slot);
    return s_Get(name, out, YC_LOGIN_NAME_SIZE) && out[0];
}

// Deciphers a stored value into out; 0 when it is not the enciphered form of a password (a
// different key, a damaged value) or is the empty one.
static int s_Decipher(const char *stored, char out[YC_LOGIN_PASSWORD_SIZE])
{
    size_t n = strlen(stored);
    // The enciphered form covers the terminator too, so "abc" is stored as 4 bytes and n may equal
    // the full buffer size.
    if (!s_keyReady || n == 0 || n > YC_LOGIN_PASSWORD_SIZE)
        return 0;
    for (size_t i = 0; i < n; i++)
        if (!((unsigned char)stored[i] & 0x80))
            return 0;
    char plain[S_STORED_PASSWORD_SIZE];
    int ok = ymCipherDecrypt(YM_CIPHER_STRING, plain, stored, (int)n) == 0 && plain[n - 1] == 0;
    // Every character before the terminator must be printable ASCII, which is how text deciphered
    // with a different key is told from a password.
    for (size_t i = 0; ok && i + 1 < n; i++)
        ok = plain[i] >= 0x20 && plain[i] < 0x7f;
    if (ok)
        memcpy(out, plain, n);
    ycLoginWipe(plain, sizeof plain);
    return ok && out[0];
}

int ycLoginReadPassword(int slot, char out[YC_LOGIN_PASSWORD_SIZE])
{
    out[0] = 0;
    if (!s_ValidSlot(slot))
        return 0;
    char name[24];
    char stored[S_STORED_PASSWORD_SIZE + 1];
    s_SlotName(name, sizeof name, "MemPassword", slot);
    int ok = 0;
    if (s_Get(name, stored, sizeof stored)) {
        if (strcmp(stored, S_KEYRING_MARK) == 0)
            ok = plKeyringLookup(S_KEYRING_KEY, slot, out, YC_LOGIN_PASSWORD_SIZE) > 0;
        else
            ok = s_Decipher(stored, out);
    }
    ycLoginWipe(stored, sizeof stored);
    // Clears whatever a failed lookup may have left, so the caller gets an empty string with the
    // 0.
    if (!ok)
        ycLoginWipe(out, YC_LOGIN_PASSWORD_SIZE);
    return ok;
}

// Leaves *out untouched on failure. The whole text must be a number: "12x" is refused.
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

// The enciphered form of a password and its terminator (the empty password gives one byte).
static int s_Encipher(const char *password, char *out, size_t size)
{
    // Counts the terminator, because s_Decipher looks for it as proof of a proper result.
    size_t n = strlen(password) + 1;
    if (!s_keyReady || n + 1 > size)
        return -1;
    return ymCipherEncrypt(YM_CIPHER_STRING, out, password, (int)n);
}

// Write the slot's name before its password: the keyring label is built from the name stored at
// that moment.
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
    // Reached when the password is empty or the keyring did not take it; an older password of this
    // slot must not stay behind there.
    plKeyringClear(S_KEYRING_KEY, slot);
    char stored[256];
    if (s_Encipher(password, stored, sizeof stored) == 0)
        ycPrefsSetValue(name, stored);
    else if (password[0])
        ylLogWrite(2, "ycLoginWritePassword: the password of slot %d was not saved", slot);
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

// Compares without regard to case and returns the lowest matching slot, or 0 when there is none.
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

// Counts the unbroken run of named slots from the group's start. With slots 1, 2 and 4 in use it
// returns 2, so ycLoginStoreNew fills slot 3 next.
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
    // The password is read out and written again because keyring entries belong to a slot number;
    // copying the mark alone would point at the entry of another slot.
    ycLoginReadPassword(from, password);
    ycLoginWritePassword(to, password);
    ycLoginWipe(password, sizeof password);
    if (ycLoginReadProfile(from, &profile))
        ycLoginWriteProfile(to, profile);
    else {
        char name[24];
        // Without a profile number at the source, the one left by the target's former login has to
        // be reset.
        s_SlotName(name, sizeof name, "LastProfileNum", to);
        ycPrefsSetValue(name, "0");
    }
}

// Uses the first free slot of the group. When the first group is full the login is not kept; in
// the second group slot 11 is given up and the later ones move down.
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
    // Goes upward so that each slot is copied before it is overwritten: 12 to 11, then 13 to 12.
    for (int from = 12; from <= YC_LOGIN_SLOTS && ycLoginReadName(from, buf); from++)
        s_MoveSlot(from, from - 1);
    ycLoginWriteName(YC_LOGIN_SLOTS, login);
}
