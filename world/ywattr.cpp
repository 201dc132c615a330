// Attribute table and attribute file.
#include "world/ywattr.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/plfile.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"
#include "runtime/ytable.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"

static std::mutex s_lock;            // guards everything below and every record's fields
static ygTable_t *s_table;
static std::string s_fileName;

void ygDestroyAttr(ygAttr_t *record)
{
    if (!record)
        return;
    free(record->objectName);
    free(record->textureName);
    free(record->url);
    free(record->actualURL);
    free(record->description);
    free(record);
}

ygAttr_t *ygCreateAttr(void)
{
    return (ygAttr_t *)calloc(1, sizeof(ygAttr_t));
}

static void s_FreeValue(void *value)
{
    ygDestroyAttr((ygAttr_t *)value);
}

// ---- loading ----

// Reads records from a byte run; each step consumes one record.
struct s_Reader {
    const uint8_t *p;
    size_t left;
    bool U32(uint32_t *v)
    {
        if (left < 4)
            return false;
        *v = ybGetU32(p);
        p += 4;
        left -= 4;
        return true;
    }
    bool U16(uint16_t *v)
    {
        if (left < 2)
            return false;
        *v = ybGetU16(p);
        p += 2;
        left -= 2;
        return true;
    }
    // A length-prefixed text passed over; false when the end cuts it.
    bool SkipText()
    {
        uint32_t n;
        if (!U32(&n) || n > left)
            return false;
        p += n;
        left -= n;
        return true;
    }
    // A length-prefixed text. 0 cut off by the end, 1 read, 2 read but over the limit (skipped).
    int Text(char **out, uint32_t limit)
    {
        uint32_t n;
        if (!U32(&n) || n > left)
            return 0;
        const uint8_t *bytes = p;
        p += n;
        left -= n;
        if (n > limit)
            return 2;
        size_t len = n ? strnlen((const char *)bytes, n) : 0;
        *out = (char *)malloc(len + 1);
        if (*out) {
            memcpy(*out, bytes, len);
            (*out)[len] = 0;
        }
        return 1;
    }
};

// One record: 1 made (in *out, or null when dropped for a text over its limit), 0 the file ends
// inside it, -1 no memory.
static int s_LoadAttr(s_Reader &r, ygAttr_t **out)
{
    *out = nullptr;
    ygAttr_t *a = ygCreateAttr();
    if (!a) {
        ylLogWrite(1, "s_LoadAttr: ?cannot create new attributes...\n");
        return -1;
    }
    int over = 0;
    int got = r.Text(&a->objectName, YG_ATTR_MAX_NAME);
    over |= got == 2;
    if (got == 0 || !r.U32(&a->flags)) {
        ygDestroyAttr(a);
        return 0;
    }
    static const struct {
        uint32_t flag;
        size_t offset;
        uint32_t limit;
    } fields[] = {
        {YG_ATTR_TEXTURE, offsetof(ygAttr_t, textureName), YG_ATTR_MAX_TEXTURE},
        {YG_ATTR_URL, offsetof(ygAttr_t, url), YG_ATTR_MAX_URL},
        {YG_ATTR_ACTUALURL, offsetof(ygAttr_t, actualURL), YG_ATTR_MAX_ACTUALURL},
        {YG_ATTR_DESCRIPTION, offsetof(ygAttr_t, description), YG_ATTR_MAX_DESCRIPTION},
    };
    for (const auto &f : fields) {
        if (!(a->flags & f.flag))
            continue;
        got = r.Text((char **)((char *)a + f.offset), f.limit);
        if (got == 0) {
            ygDestroyAttr(a);
            return 0;
        }
        over |= got == 2;
    }
    if ((a->flags & YG_ATTR_RATING) && !r.U16(&a->rating)) {
        ygDestroyAttr(a);
        return 0;
    }
    if (over || !a->objectName || !a->objectName[0]) {
        ylLogWrite(1, "s_LoadAttr: ?record \"%.64s\" has a text over its limit or no name, dropped...\n",
                   a->objectName ? a->objectName : "");
        ygDestroyAttr(a);
        return 1;
    }
    *out = a;
    return 1;
}

// The whole file: 1 read (empty when there is no file yet), 0 when it exists but cannot be read.
static int s_ReadAttrFile(const char *fileName, std::vector<uint8_t> *bytes)
{
    bytes->clear();
    plFile_t f = plFileOpen(fileName, PL_OPEN_READ);
    if (f == PL_FILE_NONE)
        return plPathKind(fileName) == PL_PATH_NONE;
    int64_t size = plFileSize(f);
    long got = 0;
    if (size > 0) {
        bytes->resize((size_t)size);
        got = plFileRead(f, bytes->data(), bytes->size());
        bytes->resize(got > 0 ? (size_t)got : 0);
    }
    plFileClose(f);
    return size >= 0 && got >= 0;
}

static void s_LoadAttrTable(const char *fileName)
{
    s_fileName = fileName;
    std::vector<uint8_t> bytes;
    s_ReadAttrFile(fileName, &bytes);   // what could be read is loaded
    s_Reader r = {bytes.data(), bytes.size()};
    while (r.left > 0) {
        ygAttr_t *a;
        int got = s_LoadAttr(r, &a);
        if (got <= 0) {
            if (got == 0)
                ylLogWrite(2, "s_LoadAttrTable: \"%s\" ends inside a record, the rest is ignored\n", fileName);
            break;
        }
        if (a && !ygTableInstall(a->objectName, a, s_table)) {
            ylLogWrite(1, "s_LoadAttrTable: ?table installation failed...\n");
            ygDestroyAttr(a);
            break;
        }
    }
}

// ---- saving ----

static void s_AppendText(std::string &out, const char *text)
{
    uint32_t n = (uint32_t)strlen(text) + 1;
    ybAppendU32(out, n);
    out.append(text, n);
}

static void s_WriteAttr(std::string &out, ygAttr_t *a)
{
    // The bits of the fields present are set, never cleared: a loaded record may carry flag 16
    // with rating 0, which overrides the object's rating and must stay doing so.
    a->flags |= (a->textureName ? YG_ATTR_TEXTURE : 0) | (a->url ? YG_ATTR_URL : 0) |
                (a->actualURL ? YG_ATTR_ACTUALURL : 0) | (a->description ? YG_ATTR_DESCRIPTION : 0) |
                (a->rating ? YG_ATTR_RATING : 0);
    s_AppendText(out, a->objectName);
    ybAppendU32(out, a->flags);
    const struct {
        uint32_t flag;
        const char *text;
    } texts[] = {{YG_ATTR_TEXTURE, a->textureName},
                 {YG_ATTR_URL, a->url},
                 {YG_ATTR_ACTUALURL, a->actualURL},
                 {YG_ATTR_DESCRIPTION, a->description}};
    for (const auto &t : texts)
        if (a->flags & t.flag)
            s_AppendText(out, t.text ? t.text : "");
    if (a->flags & YG_ATTR_RATING)
        ybAppendU16(out, a->rating);
}

// The length of the run of complete records at the start of the file's bytes. A record cut by the
// end (a save that was torn) is dropped: anything appended after it could never be read back.
static size_t s_CompleteLength(const std::vector<uint8_t> &bytes)
{
    s_Reader r = {bytes.data(), bytes.size()};
    size_t complete = 0;
    while (r.left > 0) {
        uint32_t flags;
        uint16_t rating;
        if (!r.SkipText() || !r.U32(&flags))
            break;
        bool whole = true;
        for (uint32_t bit : {YG_ATTR_TEXTURE, YG_ATTR_URL, YG_ATTR_ACTUALURL, YG_ATTR_DESCRIPTION})
            if (whole && (flags & bit))
                whole = r.SkipText();
        if (!whole || ((flags & YG_ATTR_RATING) && !r.U16(&rating)))
            break;
        complete = bytes.size() - r.left;
    }
    return complete;
}

// The folder part of a stored name ("" for none), for the temp file beside it.
static std::string s_FolderOf(const std::string &name)
{
    size_t cut = name.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : name.substr(0, cut);
}

static int s_SaveAttrTable(void)
{
    if (!s_table || s_fileName.empty())
        return 0;
    // Only the changed records are added, each bucket oldest first, so that reading back installs
    // them in the same order and the newest of a name is found first again.
    std::string added;
    std::vector<ygAttr_t *> bucket, written;
    for (int i = 0; i < YG_TABLE_SIZE; i++) {
        bucket.clear();
        for (listCell_t *c = s_table->buckets[i]; c; c = c->next)
            bucket.push_back((ygAttr_t *)((ygTableEntry_t *)c->item)->value);
        for (size_t k = bucket.size(); k-- > 0;) {
            if (!bucket[k]->changed)
                continue;
            s_WriteAttr(added, bucket[k]);
            written.push_back(bucket[k]);
        }
    }
    if (written.empty())
        return 0;
    // The file grows by the added records. It is put together in a temp file that then replaces
    // it, so a crash in a save leaves the previous file as it was.
    std::vector<uint8_t> old;
    if (!s_ReadAttrFile(s_fileName.c_str(), &old)) {
        ylLogWrite(1, "s_SaveAttrTable: ?cannot read \"%s\"...\n", s_fileName.c_str());
        return 0;   // the marks stay, so the next save tries again
    }
    size_t keep = s_CompleteLength(old);
    std::string tmp;
    plFile_t f = plFileTempCreate(s_FolderOf(s_fileName).c_str(), &tmp);
    if (f == PL_FILE_NONE)
        return 0;
    int ok = plFileWrite(f, old.data(), keep) == (long)keep;
    ok = ok && plFileWrite(f, added.data(), added.size()) == (long)added.size();
    ok &= plFileClose(f) == 0;
    if (!ok || plFileRename(tmp.c_str(), s_fileName.c_str()) != 0) {
        plFileDelete(tmp.c_str());
        return 0;
    }
    for (ygAttr_t *a : written)
        a->changed = 0;
    return 1;
}

int ygSaveAttrTable(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    return s_SaveAttrTable();
}

static int s_CloseAttrTable(void)
{
    int saved = s_SaveAttrTable();
    if (s_table)
        ygTableFree(s_table, s_FreeValue);
    s_table = nullptr;
    s_fileName.clear();
    return saved;
}

int ygCloseAttrTable(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    return s_CloseAttrTable();
}

int ygOpenAttrTable(const char *fileName)
{
    std::lock_guard<std::mutex> g(s_lock);
    s_CloseAttrTable();
    if (!fileName || !fileName[0])
        return 0;
    s_table = ygTableNew();
    if (!s_table) {
        ylLogWrite(1, "ygOpenAttrTable: ?failed to create table...\n");
        return 0;
    }
    s_LoadAttrTable(fileName);
    return 1;
}

// ---- records ----

ygAttr_t *ygFindAttr(const char *objectName)
{
    std::lock_guard<std::mutex> g(s_lock);
    if (!s_table || !objectName)
        return nullptr;
    return (ygAttr_t *)ygTableLookup(objectName, s_table);
}

int ygInstallAttr(ygAttr_t *record)
{
    std::lock_guard<std::mutex> g(s_lock);
    if (!s_table || !record || !record->objectName)
        return 0;
    return ygTableInstall(record->objectName, record, s_table) ? 1 : 0;
}

static char **s_TextField(ygAttr_t *a, uint32_t flag)
{
    switch (flag) {
    case YG_ATTR_TEXTURE:
        return &a->textureName;
    case YG_ATTR_URL:
        return &a->url;
    case YG_ATTR_ACTUALURL:
        return &a->actualURL;
    case YG_ATTR_DESCRIPTION:
        return &a->description;
    default:
        return nullptr;
    }
}

int ygSetAttrText(const char *objectName, uint32_t flag, const char *value)
{
    std::lock_guard<std::mutex> g(s_lock);
    if (!s_table || !objectName || !value)
        return 0;
    ygAttr_t *a = (ygAttr_t *)ygTableLookup(objectName, s_table);
    if (!a) {
        a = ygCreateAttr();
        if (!a)
            return 0;
        a->objectName = strdup(objectName);
        if (!a->objectName || !ygTableInstall(a->objectName, a, s_table)) {
            ygDestroyAttr(a);
            return 0;
        }
    }
    char **field = s_TextField(a, flag);
    char *copy = field ? strdup(value) : nullptr;
    if (!copy)
        return 0;
    free(*field);
    *field = copy;
    a->flags |= flag;
    a->changed = 1;
    return 1;
}

// ---- applying ----

int ygApplyAttr(ygObject_t *object, ygAttr_t *record, int mode)
{
    if (!object || !record)
        return 0;
    uint32_t flags;
    std::string texts[4];
    bool has[4];
    uint16_t rating;
    {
        std::lock_guard<std::mutex> g(s_lock);
        flags = record->flags;
        const char *src[4] = {record->textureName, record->url, record->actualURL, record->description};
        for (int i = 0; i < 4; i++) {
            has[i] = src[i] != nullptr;
            if (has[i])
                texts[i] = src[i];
        }
        rating = record->rating;
    }
    object->flags |= YG_OBJF_ATTRIBUTES;
    int replace = mode == YG_ATTR_REPLACE;
    // A texture only shows on a solid actor, in either mode.
    if ((flags & YG_ATTR_TEXTURE) && has[0] && ymActorIsType(object, YM_ACTOR_SOLID)) {
        ygObject_t *map = ygGetTextureMap(texts[0].c_str());
        for (const char *folder : {"Logos", "Textures"}) {
            if (map)
                break;
            std::string path = std::string(folder) + '\\' + texts[0];
            map = ygGetTextureMap(path.c_str());
        }
        if (map)
            ymActorSolidSetTextureOverride(object, map);
    }
    struct {
        uint32_t flag;
        int index;
        char *ygObject_t::*current;
        void (*set)(ygObject_t *, const char *);
    } const fields[] = {
        {YG_ATTR_URL, 1, &ygObject_t::url, ygSetObjectURL},
        {YG_ATTR_ACTUALURL, 2, &ygObject_t::actualURL, ygSetObjectActualURL},
        {YG_ATTR_DESCRIPTION, 3, &ygObject_t::description, ygSetObjectDescription},
    };
    for (const auto &t : fields) {
        if (!(flags & t.flag) || !has[t.index])
            continue;
        if (replace || !(object->*t.current))
            t.set(object, texts[t.index].c_str());
    }
    if (flags & YG_ATTR_RATING) {
        if (replace || object->rating == 0)
            object->rating = rating;
    }
    return 1;
}
