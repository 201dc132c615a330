// Attribute table: per-object-name overrides (texture, URL, actual URL, description, rating) that
// update data brings and the client keeps between runs in the attribute file that the
// configuration's ATTRFILE names. Opened at start, grown by the update-data processor on the
// site-update thread, applied by the main thread when an object is placed.
//
//     ygOpenAttrTable("attribs.dat");
//     if (ygAttr_t *a = ygFindAttr("Signs\\shop.yai"))
//         ygApplyAttr(object, a, YG_ATTR_REPLACE);
//     ygSaveAttrTable();   // changed records reach the file
//
// The file is a run of records, little-endian: u32 name length (with its zero), the name, u32
// flags, then for each of flags 1, 2, 4, 8 a u32 length (with the zero) and the text, and with flag
// 16 a u16 rating. The last record of a name wins. A save adds the changed records to the file's
// complete records: the result goes to a temp file that then replaces the old one, so a crash in a
// save leaves the previous file as it was.
#pragma once
#include <cstdint>

#include "world/ygobject.h"

// ygAttr_t flags: which fields the record carries.
enum {
    YG_ATTR_TEXTURE = 1,
    YG_ATTR_URL = 2,
    YG_ATTR_ACTUALURL = 4,
    YG_ATTR_DESCRIPTION = 8,
    YG_ATTR_RATING = 16,
};

// Reader limits, each with the terminating zero. Update data brings actual URLs of up to 8191
// characters, so the file takes them too: a shorter limit would drop such a record at the next start.
#define YG_ATTR_MAX_NAME 256
#define YG_ATTR_MAX_TEXTURE 256
#define YG_ATTR_MAX_URL 1024
#define YG_ATTR_MAX_ACTUALURL 8192
#define YG_ATTR_MAX_DESCRIPTION 2048

// Apply modes: replace everything the record has, or fill only what the object lacks.
#define YG_ATTR_REPLACE 1
#define YG_ATTR_FILL 2

typedef struct {
    char *objectName;     // owned; the key (never changes once installed)
    uint32_t flags;
    char *textureName;    // owned or null
    char *url;
    char *actualURL;
    char *description;
    uint16_t rating;
    uint8_t changed;      // changed since last written
} ygAttr_t;

// Closes an open table (saving it), then makes a new table and loads the file. An empty or null
// name only closes. Nonzero when a table exists afterwards (a missing file is an empty table).
int ygOpenAttrTable(const char *fileName);
// Saves, frees every record and forgets the file name; the save's result.
int ygCloseAttrTable(void);
// When any record changed: appends the changed records to the file (replacing it in one step) and
// clears their marks. 1 when written, 0 when nothing changed, no table, or the write failed.
int ygSaveAttrTable(void);

// The newest record of the name, or null. Records live until the table is closed.
ygAttr_t *ygFindAttr(const char *objectName);
// Installs in front of its name's bucket; nonzero on success (0 without a table).
int ygInstallAttr(ygAttr_t *record);
ygAttr_t *ygCreateAttr(void);            // zeroed, or null
void ygDestroyAttr(ygAttr_t *record);    // frees the texts and the record

// Sets one text field (flag 1, 2, 4 or 8) of the name's record, making and installing the record
// when there is none, and marks it changed; all under the table's lock. 1, or 0 without a table
// or memory.
int ygSetAttrText(const char *objectName, uint32_t flag, const char *value);

// Applies the record to the object (flag 32 set). Texts are copied under the table's lock first,
// so a concurrent change of the record cannot free them under us. 0 for a null object or record.
int ygApplyAttr(ygObject_t *object, ygAttr_t *record, int mode);
