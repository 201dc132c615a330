// Client settings: the configuration file "yaro.cfg" of the program folder (web addresses and the
// attribute file name, read once at start) and the per-user preference store (switches,
// placements, the home location, stored logins).
#pragma once
#include <cstddef>

#define YC_PREFS_KEY "Software\\Yaro\\YaroSpace\\Preferences"

// Every field is null until the file sets it; each holds its own copy for the life of the program.
typedef struct {
    char *homeUrl;        // HOMEURL
    char *helpUrl;        // HELPURL
    char *dirUrl;         // DIRURL
    char *mapUrl;         // MAPURL
    char *attrFile;       // ATTRFILE
    char *salesUrl;       // SALESURL
    char *bdUrl;          // BDURL
    char *leaseUrl;       // LEASEURL
    char *dcUrl;          // DCURL
    char *loreUrl;        // LOREURL
    char *welcomeUrl;     // WELCOMEURL
    char *billboardUrl;   // BILLBOARDURL
    char *helpOptUrl;     // HELPOPTURL
    char *helpManUrl;     // HELPMANURL
    char *helpLeaseUrl;   // HELPLEASEURL
    char *searchUrl;      // SEARCHURL
    char *updateUrl;      // UPDATEURL
} ycConfig_t;

extern ycConfig_t ycConfig;

// Reads the configuration file: 1 when it was read, 0 when the name is empty or the file cannot
// be opened (the record is then unchanged). Opens the attribute table when ATTRFILE is set.
int ycLoadConfig(const char *fileName);
// The value of a configuration key ("HELPOPTURL", any case), or null when the file did not set it
// or there is no such key.
const char *ycConfigText(const char *key);
// For tests: frees every field and sets it back to null.
void ycConfigReset(void);

// Reads a preference into buf (always terminated; a longer value is cut). buf, or null when the
// value is missing or buf cannot hold anything.
char *ycPrefsGetValue(const char *name, char *buf, size_t size);
// Writes a preference, creating the store as needed. 0, or -1 when it could not be written (the
// old value then stays).
int ycPrefsSetValue(const char *name, const char *text);
