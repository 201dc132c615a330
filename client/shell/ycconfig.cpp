// Client configuration file reader and the preference store calls.
#include "client/shell/ycconfig.h"

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstddef>
#include <cstring>

#include "platform/store/plstore.h"
#include "runtime/ylog.h"
#include "runtime/yreader.h"
#include "world/ywattr.h"

// Holds the client settings in one global record and passes preference reads and writes on to the
// platform store. A key table ties each setting name to the place of its field, so the loader, the
// lookup by name and the reset all walk the same table and need no code for a single key. The
// record owns heap copies of the values. The lookup hands out the stored pointer itself, which a
// later load of that key or a reset frees.
ycConfig_t ycConfig;

typedef struct {
    const char *key;
    size_t offset;
    const char *missing;   // what the value names, for the missing-value line
} s_ConfigKey_t;

#define S_KEY(name, field, what) {name, offsetof(ycConfig_t, field), what}
static const s_ConfigKey_t s_keys[] = {
    S_KEY("HOMEURL", homeUrl, "home URL"),
    S_KEY("HELPURL", helpUrl, "help URL"),
    S_KEY("DIRURL", dirUrl, "directory URL"),
    S_KEY("MAPURL", mapUrl, "map URL"),
    S_KEY("ATTRFILE", attrFile, "attribute file name"),
    S_KEY("SALESURL", salesUrl, "sales URL"),
    S_KEY("BDURL", bdUrl, "business development URL"),
    S_KEY("LEASEURL", leaseUrl, "lease URL"),
    S_KEY("DCURL", dcUrl, "discovery center URL"),
    S_KEY("LOREURL", loreUrl, "lore URL"),
    S_KEY("WELCOMEURL", welcomeUrl, "welcome URL"),
    S_KEY("BILLBOARDURL", billboardUrl, "billboard URL"),
    S_KEY("HELPOPTURL", helpOptUrl, "help options URL"),
    S_KEY("HELPMANURL", helpManUrl, "user manual URL"),
    S_KEY("HELPLEASEURL", helpLeaseUrl, "leasing support URL"),
    S_KEY("SEARCHURL", searchUrl, "search URL"),
    S_KEY("UPDATEURL", updateUrl, "update URL"),
};
#undef S_KEY
// The field count is the record's size divided by the size of a pointer, so this holds only while
// the record consists of char pointers. A field added without its key stops the build.
static_assert(sizeof(s_keys) / sizeof(s_keys[0]) == sizeof(ycConfig_t) / sizeof(char *), "one key per field");

static int s_SameKey(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b))
            return 0;
    // The loop stops at the first end of either text, so this is true only when both ended
    // together: "MAPURL" does not match "MAPURLS".
    return *a == *b;
}

static char **s_Field(const s_ConfigKey_t &k)
{
    return (char **)((char *)&ycConfig + k.offset);
}

const char *ycConfigText(const char *key)
{
    for (const s_ConfigKey_t &k : s_keys)
        if (key && s_SameKey(k.key, key))
            return *s_Field(k);
    return nullptr;
}

int ycLoadConfig(const char *fileName)
{
    if (!fileName || !*fileName)
        return 0;
    FILE *fp = fopen(fileName, "r");
    if (!fp)
        return 0;
    char *words[YG_MAX_WORDS];
    int count = 0;
    int lineNo = 0;
    while (ygReadTokens(fp, words, &count, '#')) {
        // Counted before the test for an empty line, so lines without words still count in the
        // messages.
        lineNo++;
        if (count == 0)
            continue;
        for (const s_ConfigKey_t &k : s_keys) {
            if (!s_SameKey(words[0], k.key))
                continue;
            if (count < 2) {
                ylLogWrite(1, "ycLoadConfig: line %d: ?missing %s...", lineNo, k.missing);
            } else {
                // Copied before the old value is freed, so a failed copy leaves the earlier value
                // in place.
                char *copy = strdup(words[1]);
                if (!copy) {
                    ylLogWrite(1, "ycLoadConfig: line %d: out of memory", lineNo);
                    break;
                }
                free(*s_Field(k));   // a key given twice keeps the later value
                *s_Field(k) = copy;
            }
            break;
        }
    }
    fclose(fp);
    // Done after the whole file is read, so only the last ATTRFILE is opened.
    if (ycConfig.attrFile)
        ygOpenAttrTable(ycConfig.attrFile);
    return 1;
}

void ycConfigReset(void)
{
    for (const s_ConfigKey_t &k : s_keys) {
        free(*s_Field(k));
        *s_Field(k) = nullptr;
    }
}

char *ycPrefsGetValue(const char *name, char *buf, size_t size)
{
    if (!name || !buf || size == 0)
        return nullptr;
    if (plStoreGet(PL_STORE_USER, YC_PREFS_KEY, name, buf, size) < 0)
        return nullptr;
    return buf;
}

int ycPrefsSetValue(const char *name, const char *text)
{
    if (!name || !text)
        return -1;
    return plStoreSet(PL_STORE_USER, YC_PREFS_KEY, name, text) == 0 ? 0 : -1;
}
