// File manager and pack files. The master index is read whole at start and never changes, so
// look-ups read it without a lock; the mutex only serialises the opening of packs. Every count,
// offset and length read from the index or a pack is checked against what is there: a damaged
// entry is "not there" with a log line, never a read outside a view.
#include "runtime/yfmgr.h"

#include <cstring>
#include <new>

#include "platform/kernel/plpath.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"
#include "runtime/ystring.h"
#include "runtime/ythread.h"

// A name may have up to 256 characters before its terminator. The limit applies to the name as
// stored, before ".ypk" is added.
#define YF_PACK_NAME_MAX 257   // bytes of a pack name with its terminator

// The slot's position in s_index.packs is the pack number that index entries carry, so slots must
// not be reordered or dropped while the index is loaded.
typedef struct {
    std::string fileName;   // "<name>.ypk"
    yfPackFile_t *pack;     // opened on first use
} yfPackSlot_t;

static std::string s_basePath;
static std::string s_updatesPath;
// Null until yfFMInitialize creates it and again after yfFMDestroy, which tests for that before
// locking.
static ytMutex_t s_mutex;

// entries and damaged run in parallel, one element of each per file. names is one block of
// terminated strings that the entries' nameOffset points into, so it must live as long as they do.
// loaded is set only once every part has been read, and it stays set through yfFMDestroy.
static struct {
    bool loaded;
    std::vector<yfPackSlot_t> packs;
    std::vector<char> names;
    std::vector<yfPackIndexEntry_t> entries;
    std::vector<uint8_t> damaged;   // per entry: its name or pack number is unusable
} s_index;

// Case is folded for ASCII letters only, whatever locale the program runs in.
static int s_Lower(int c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// The master index must be sorted in this order, because the look-up bisects it. Folding goes to
// lower case, so "_" sorts before the letters, and bytes above 127 compare as unsigned and sort
// after ASCII. A name that is the start of another comes first: "a" against "ab" gives 0 - 'b',
// which is negative.
static int s_CompareNoCase(const char *a, const char *b)
{
    for (;; a++, b++) {
        int ca = s_Lower((unsigned char)*a), cb = s_Lower((unsigned char)*b);
        if (ca != cb || !ca)
            return ca - cb;
    }
}

// The pointer leads into the name block and is valid until s_FreeIndex. A damaged entry gives an
// empty string because its nameOffset may point outside the block, so callers test damaged before
// they take the result for a real name.
static const char *s_EntryName(int32_t i)
{
    if (s_index.damaged[i])
        return "";
    return s_index.names.data() + s_index.entries[i].nameOffset;
}

// ---- wildcard matching ----

// Matches one name character against the set that starts after "[" at p. Gives the pattern
// position after the closing "]", or null when the set has no end.
static const char *s_MatchSet(const char *p, unsigned char c, bool *hit)
{
    bool negate = false;
    if (*p == '!') {
        negate = true;
        p++;
    }
    bool in = false;
    // A "]" in first place, also right after "!", is an ordinary member of the set, so "[]a]"
    // matches "]" or "a".
    bool first = true;
    while (*p && (*p != ']' || first)) {
        unsigned char lo = (unsigned char)*p;
        // A range needs an upper end above its lower one. In "[z-a]" and "[a-]" the characters,
        // "-" included, count one by one instead. The tests run left to right, so p[2] is not
        // looked at unless p[1] is "-", which keeps the reads inside the pattern.
        if (p[1] == '-' && p[2] && p[2] != ']' && lo < (unsigned char)p[2]) {
            in = in || (c >= lo && c <= (unsigned char)p[2]);
            p += 3;
        } else {
            in = in || c == lo;
            p++;
        }
        first = false;
    }
    if (*p != ']')
        return nullptr;
    *hit = in != negate;
    return p + 1;
}

int yfMatchPattern(const char *name, const char *pattern)
{
    if (!name || !pattern)
        return 0;
    // Every token but "*" takes exactly one character, so retrying from the last "*" is enough.
    const char *n = name, *p = pattern;
    // star is the pattern position after the last "*", and resume is where in the name the text
    // after that "*" was last tried. With "abcb" and "*b", the "b" at 1 fits but the pattern then
    // ends before the name does. The match goes back, tries again from 2 and then 3, and succeeds
    // with the last "b".
    const char *star = nullptr, *resume = nullptr;
    while (*n) {
        if (*p == '*') {
            star = ++p;
            resume = n;
            continue;
        }
        bool hit = false;
        const char *next = p + 1;
        if (*p == '?') {
            hit = true;
        } else if (*p == '[') {
            next = s_MatchSet(p + 1, (unsigned char)*n, &hit);
            if (!next)
                return 0;
        } else {
            // At the pattern's end *p is zero, so this is a miss and the name's remaining
            // characters must be taken up by an earlier "*".
            hit = *p && *p == *n;
        }
        if (hit) {
            p = next;
            n++;
        } else if (star) {
            // The last "*" takes one more character and the rest of the pattern starts over behind
            // it.
            p = star;
            n = ++resume;
        } else {
            return 0;
        }
    }
    // The name is used up, and only "*" can match nothing, so whatever else is left in the pattern
    // makes the match fail. An empty name therefore matches "" and "*" but not "?".
    while (*p == '*')
        p++;
    return *p == '\0';
}

// ---- pack files ----

static int s_PFReadIndex(yfPackFile_t *pack)
{
    if (!pack || !pack->file) {
        ylLogWrite(1, "yfPFReadIndex: no pack file\n");
        return 0;
    }
    yfFile_t *f = pack->file;
    // Each entry is at least 16 bytes, so no more entries can still be due than fit in the rest.
    uint64_t pending = 1;
    while (pending > 0) {
        uint8_t h[16];
        if (yfFileIORead(f, h, sizeof h) != (long)sizeof h)
            return 0;
        yfPackEntry_t e;
        e.word1 = ybGetU32(h);
        e.word2 = ybGetU32(h + 4);
        e.childCount = ybGetU32(h + 8);
        uint32_t len = ybGetU32(h + 12);
        int64_t left = f->size - f->position;
        if (len > left)
            return 0;
        // The name follows its 16-byte record, so its bytes are taken off before working out how
        // many records can still fit.
        left -= len;
        // pending is 64 bits wide, so adding a 32-bit child count can't wrap. With 40 bytes left
        // at most two more entries can be due; a count of three is refused here, before the loop
        // goes on.
        if (pending - 1 + e.childCount > (uint64_t)left / 16)
            return 0;
        try {
            e.name.resize(len);
            pack->tree.push_back(std::move(e));
        } catch (const std::bad_alloc &) {
            ylLogWrite(1, "yfPFReadIndex: couldn't create index entry\n");
            return 0;
        }
        // The name was sized before the entry moved into the tree, so its bytes are read straight
        // into their final place. The file stores no terminator; the string supplies its own.
        yfPackEntry_t &added = pack->tree.back();
        if (len && yfFileIORead(f, added.name.data(), len) != (long)len)
            return 0;
        pending = pending - 1 + added.childCount;
    }
    return 1;
}

yfPackFile_t *yfPackFileOpen(const char *path)
{
    if (!path || !*path) {
        ylLogWrite(1, "yfPackFileOpen: no name\n");
        return nullptr;
    }
    // The parentheses zero the plain members, so file is null until the open below succeeds.
    yfPackFile_t *pack = new (std::nothrow) yfPackFile_t();
    if (!pack) {
        ylLogWrite(1, "yfPackFileOpen: unable to create handle\n");
        return nullptr;
    }
    pack->file = yfFileIOOpen(path, YF_MODE_READ);
    if (!pack->file) {
        ylLogWrite(1, "yfPackFileOpen: can't open file %s\n", path);
        delete pack;
        return nullptr;
    }
    uint8_t head[8];
    if (yfFileIORead(pack->file, head, sizeof head) != (long)sizeof head || memcmp(head, "YPAK", 4) != 0) {
        ylLogWrite(1, "yfPackFileOpen -- \"%s\" is not a valid PackFile.", path);
        yfPackFileClose(pack);
        return nullptr;
    }
    memcpy(pack->magic, head, 4);
    memcpy(pack->version, head + 4, 4);
    if (memcmp(pack->version, "0020", 4) != 0) {
        // The words are shown as numbers: the file's bytes from the last to the first.
        const char *v = pack->version;
        // A good file holds the bytes "0020", which print from last to first as "0200", the same
        // form as the needed version in the message.
        ylLogWrite(1, "yfPackFileOpen -- Incorrect PackFile Version: Have Ver %c%c%c%c Need Ver %c%c%c%c (%s).",
                   v[3], v[2], v[1], v[0], '0', '2', '0', '0', path);
        // From the successful open onwards a failure must go through yfPackFileClose, because
        // deleting the record alone would leave the file open.
        yfPackFileClose(pack);
        return nullptr;
    }
    if (!s_PFReadIndex(pack)) {
        ylLogWrite(1, "yfPackFileOpen: unable to read index\n");
        yfPackFileClose(pack);
        return nullptr;
    }
    return pack;
}

void yfPackFileClose(yfPackFile_t *pack)
{
    if (!pack)
        return;
    yfFileClose(pack->file);
    delete pack;
}

// ---- master index ----

static void s_FreeIndex(void)
{
    s_index.loaded = false;
    s_index.packs.clear();
    s_index.names.clear();
    s_index.entries.clear();
    s_index.damaged.clear();
}

// A block of the index read whole. The size is checked against what the file still holds
// before any memory is taken for it.
static int s_ReadBlock(yfFile_t *f, std::vector<char> *out, uint32_t size, const char *noBuffer, const char *shortRead)
{
    if ((int64_t)size > f->size - f->position) {
        ylLogWrite(1, "%s", shortRead);
        return 0;
    }
    try {
        out->resize(size);
    } catch (const std::bad_alloc &) {
        ylLogWrite(1, noBuffer, size);
        return 0;
    }
    if (size && yfFileIORead(f, out->data(), size) != (long)size) {
        ylLogWrite(1, "%s", shortRead);
        return 0;
    }
    return 1;
}

static int s_ReadMasterPFIndexHeader(yfFile_t *f, yfPackIndexHeader_t *h)
{
    // The fields are picked out by offset instead of reading into the struct, whose layout differs
    // from the file's: byte 11 and the words at 20, 32 and 44 are passed over.
    uint8_t b[52];
    if (yfFileIORead(f, b, sizeof b) != (long)sizeof b) {
        ylLogWrite(1, "s_ReadMasterPFIndexHeader -- Error reading header.\n");
        return 0;
    }
    memcpy(h->magic, b, 11);
    memcpy(h->version, b + 12, 4);
    h->packCount = ybGetU32(b + 16);
    h->packNameSize = ybGetU32(b + 24);
    h->fileCount = ybGetU32(b + 28);
    h->nameSize = ybGetU32(b + 36);
    h->entryCount = ybGetU32(b + 40);
    h->tableSize = ybGetU32(b + 48);
    // Eleven bytes are compared so that the terminator counts too, and a longer word with the same
    // beginning is refused.
    if (memcmp(h->magic, "YPAK_INDEX", 11) != 0) {
        ylLogWrite(1, "s_ReadMasterPFIndexHeader -- Not a valid PackFile.\n");
        return 0;
    }
    if (memcmp(h->version, "0050", 4) != 0) {
        ylLogWrite(1, "s_ReadMasterPFIndexHeader -- Incorrect PackFile Version.\n");
        return 0;
    }
    return 1;
}

// Gives the number of names read.
static uint32_t s_ReadMasterPackFileNames(yfFile_t *f, const yfPackIndexHeader_t *h)
{
    std::vector<char> block;
    if (!s_ReadBlock(f, &block, h->packNameSize, "s_ReadMasterPackFileNames -- unable to obtain buffer of size %d",
                     "s_ReadMasterPackFileNames -- Error reading PackFileName"))
        return 0;
    size_t at = 0;
    uint32_t n = 0;
    // The names stand back to back. A bad one ends the loop rather than being skipped, since a
    // skipped name would shift the number of every pack after it. The caller compares the count
    // returned with packCount and gives up the whole index when they differ.
    for (; n < h->packCount && at < block.size(); n++) {
        const char *start = block.data() + at;
        const char *end = (const char *)memchr(start, 0, block.size() - at);
        // Without a terminator the length counts one byte more than is left, as if the terminator
        // came next. An unfinished name of 300 bytes is thus reported as too long (301), while one
        // of 10 bytes passes this test and ends the loop at the next.
        size_t bytes = end ? (size_t)(end - start) + 1 : block.size() - at + 1;
        if (bytes > YF_PACK_NAME_MAX) {
            ylLogWrite(1, "s_ReadMasterPackFileNames -- ILLEGAL name size (%d) max allowed (%d).\n", (int)bytes,
                       YF_PACK_NAME_MAX);
            break;
        }
        if (!end)
            break;   // the block ends inside the name
        try {
            s_index.packs.push_back({std::string(start) + ".ypk", nullptr});
        } catch (const std::bad_alloc &) {
            ylLogWrite(1, "s_ReadMasterPackFileNames -- Could not create PackFile Names array.");
            break;
        }
        at += bytes;
    }
    return n;
}

// Must run after the pack names, both because its two blocks follow them in the file and because
// each entry's pack number is checked against s_index.packs.
static int s_ReadMasterPackFileDataFiles(yfFile_t *f, const yfPackIndexHeader_t *h)
{
    const char *shortRead = "s_ReadMasterPackFileDataFiles -- Error reading Index File.";
    const char *noBuffer = "s_ReadMasterPackFileDataFiles -- Unable to obtain buffer of size %d ";
    std::vector<char> table;
    if (!s_ReadBlock(f, &s_index.names, h->nameSize, noBuffer, shortRead) ||
        !s_ReadBlock(f, &table, h->tableSize, noBuffer, shortRead))
        return 0;
    // The table must hold every entry the header counts.
    if ((uint64_t)h->fileCount * 16 > table.size()) {
        ylLogWrite(1, "%s", shortRead);
        return 0;
    }
    try {
        s_index.entries.resize(h->fileCount);
        s_index.damaged.assign(h->fileCount, 0);
    } catch (const std::bad_alloc &) {
        ylLogWrite(1, noBuffer, h->fileCount * 16);
        return 0;
    }
    uint32_t bad = 0;
    for (uint32_t i = 0; i < h->fileCount; i++) {
        const uint8_t *b = (const uint8_t *)table.data() + 16 * (size_t)i;
        yfPackIndexEntry_t &e = s_index.entries[i];
        e.nameOffset = ybGetU32(b);
        e.size = ybGetU32(b + 4);
        e.dataOffset = ybGetU32(b + 8);
        e.pack = ybGetU16(b + 12);
        // Finding a terminator between the offset and the block's end is what lets s_EntryName
        // hand out a plain C string. The entry's data range can't be checked yet, as its pack
        // isn't open; s_MemberHandle does that.
        bool nameOk = e.nameOffset < s_index.names.size() &&
                      memchr(s_index.names.data() + e.nameOffset, 0, s_index.names.size() - e.nameOffset);
        if (!nameOk || e.pack >= s_index.packs.size()) {
            // The entry is marked and keeps its place, so positions in entries and damaged still
            // agree.
            s_index.damaged[i] = 1;
            bad++;
        }
    }
    if (bad)
        ylLogWrite(1, "s_ReadMasterPackFileDataFiles -- %u damaged entries are left out.\n", bad);
    return 1;
}

static yfFile_t *s_OpenMasterPFIndexFile(void)
{
    std::string path = s_basePath + "Packages\\yfPackFileIndex.dat";
    yfFile_t *f = yfFileIOOpen(path.c_str(), YF_MODE_READ);
    if (!f)
        ylLogWrite(1, "yfOpenMasterPFIndexFile -- Could not open file: %s.\n", path.c_str());
    return f;
}

// The steps follow the file: header, pack names, then file names and table. After a failure the
// later steps are skipped, the file is still closed, and s_FreeIndex drops what was read, so a
// half-filled index is never left behind.
static int s_GetMasterPFIndex(void)
{
    yfFile_t *f = s_OpenMasterPFIndexFile();
    if (!f)
        return 0;
    yfPackIndexHeader_t h;
    int ok = s_ReadMasterPFIndexHeader(f, &h);
    if (ok && s_ReadMasterPackFileNames(f, &h) != h.packCount) {
        ylLogWrite(1, "yfGetMasterPFIndex -- Could not get s_MasterPackFileNames.\n");
        ok = 0;
    }
    if (ok && h.fileCount != h.entryCount) {
        ylLogWrite(1, "yfGetMasterPFIndex -- Mismatched number of files.\n");
        ok = 0;
    }
    if (ok && !s_ReadMasterPackFileDataFiles(f, &h)) {
        ylLogWrite(1, "yfGetMasterPFIndex -- Could not get s_MasterPFIndex.\n");
        ok = 0;
    }
    yfFileClose(f);
    if (!ok)
        s_FreeIndex();
    s_index.loaded = ok;
    return ok;
}

// A member handle for entry i: opens its pack when needed, under the mutex so that it opens once.
static yfFile_t *s_MemberHandle(int32_t i)
{
    if (s_index.damaged[i]) {
        ylLogWrite(1, "yfGetMasterPFIndexFileByName: index entry %d is damaged\n", (int)i);
        return nullptr;
    }
    const yfPackIndexEntry_t &e = s_index.entries[i];
    yfFile_t *h = new (std::nothrow) yfFile_t{PL_FILE_NONE, nullptr, nullptr, 0, 0, 0};
    if (!h) {
        ylLogWrite(1, "yfGetMasterPFIndexFileByName: unable to create file handle\n");
        return nullptr;
    }
    // The reference stays good outside the lock because the slots are not added to or removed once
    // the index is loaded. Only slot.pack changes, and it is read and set under the mutex.
    yfPackSlot_t &slot = s_index.packs[e.pack];
    ytLockMutex(s_mutex, -1);
    if (!slot.pack) {
        std::string path = s_basePath + "Packages\\" + slot.fileName;
        slot.pack = yfPackFileOpen(path.c_str());
        if (!slot.pack) {
            ylLogWrite(1, "yfGetMasterPFIndexFileByName: unable to open packfile %s", path.c_str());
            ytUnlockMutex(s_mutex);
            delete h;
            return nullptr;
        }
    }
    const yfFile_t *pf = slot.pack->file;
    ytUnlockMutex(s_mutex);
    // Both values have 32 bits, so the sum is taken in 64: offset 0xFFFFFFFF with size 2 gives
    // 0x100000001 and is refused, where a 32-bit sum would wrap to 1 and pass.
    if (!pf->view || (uint64_t)e.dataOffset + e.size > (uint64_t)pf->size) {
        ylLogWrite(1, "yfGetMasterPFIndexFileByName: %s lies outside %s\n", s_EntryName(i), slot.fileName.c_str());
        delete h;
        return nullptr;
    }
    // The member handle borrows the pack's view and has no file or mapping of its own, so it must
    // not be used after yfFMDestroy has closed the pack.
    h->view = pf->view;
    h->size = e.size;
    h->base = e.dataOffset;
    return h;
}

static void s_SetSearchResult(yfFMSearch_t *search, int32_t i, yfFile_t *h)
{
    // The handle of the previous index result belongs to the search and is closed here, so a
    // caller must not keep packFile across a yfFMFindNext.
    if (search->packPhase && search->packFile)
        yfFileClose(search->packFile);
    search->packFile = h;
    search->entry = i;
    search->packPhase = 1;
    ysCopyField(search->name, s_EntryName(i), sizeof search->name);
}

// Bisects the sorted index for a name, or for the first match of a pattern. Only "*" makes a
// pattern; a name with just "?" or "[" is compared literally. Plain names ignore case, but
// yfMatchPattern compares exactly, so a folded pattern finds only names stored in lower case. The
// handle returned is also kept in search when one is given; with a null search the caller alone
// owns it.
yfFile_t *yfGetMasterPFIndexFileByName(const char *name, yfFMSearch_t *search)
{
    if (!name || !s_index.loaded)
        return nullptr;
    std::string key(name);
    for (char &c : key)
        c = (char)s_Lower((unsigned char)c);
    bool pattern = key.find('*') != std::string::npos;
    int32_t low = 0, high = (int32_t)s_index.entries.size() - 1, found = -1;
    while (low <= high) {
        int32_t mid = low + (high - low) / 2;
        const char *n = s_EntryName(mid);
        if (!pattern && !s_index.damaged[mid] && s_CompareNoCase(n, key.c_str()) == 0) {
            found = mid;
            break;
        }
        if (pattern && !s_index.damaged[mid] && yfMatchPattern(n, key.c_str())) {
            found = mid;
            // Bisecting may land anywhere in the run of matches, and s_PackAdvance only goes
            // forward, so step back to the first. With a, b1, b2, b3, c and "b*" the first probe
            // hits b2, and this moves to b1.
            while (found > 0 && !s_index.damaged[found - 1] && yfMatchPattern(s_EntryName(found - 1), key.c_str()))
                found--;
            break;
        }
        // "*" sorts below digits and letters, so a name with one of those in the star's place
        // compares above the pattern and the search goes on to the left.
        if (s_CompareNoCase(n, key.c_str()) >= 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    if (found < 0)
        return nullptr;
    yfFile_t *h = s_MemberHandle(found);
    if (h && search)
        s_SetSearchResult(search, found, h);
    return h;
}

// ---- file manager ----

const char *yfGetBasePath(void)
{
    return s_basePath.c_str();
}

int yfFMInitialize(void)
{
    // A base path that is already set is kept, and an index still loaded from before yfFMDestroy
    // isn't read again.
    if (s_basePath.empty())
        s_basePath = plProgramDir() + "\\";
    s_updatesPath = s_basePath + "updates\\";
    s_mutex = ytCreateMutex((ytMutexId_t)&s_mutex);
    if (!s_mutex) {
        ylLogWrite(1, "yfFMInitialize -- ytCreateMutex FAILED.");
        return 0;
    }
    if (!s_index.loaded && !s_GetMasterPFIndex()) {
        ylLogWrite(1, "yfFMInitialize -- Unable to load Pack File Index");
        return 0;
    }
    return 1;
}

int yfFMLock(void)
{
    return ytLockMutex(s_mutex, -1);
}

int yfFMUnlock(void)
{
    return ytUnlockMutex(s_mutex);
}

int yfFMDestroy(void)
{
    // The packs opened for members are closed; the index stays, and a pack is opened again when
    // a member is asked for after the next yfFMInitialize.
    if (s_mutex)
        ytLockMutex(s_mutex, -1);
    for (yfPackSlot_t &slot : s_index.packs) {
        yfPackFileClose(slot.pack);
        // Cleared so that s_MemberHandle opens the pack again instead of using the closed one.
        // Slots never opened hold null, which yfPackFileClose ignores.
        slot.pack = nullptr;
    }
    if (s_mutex)
        ytUnlockMutex(s_mutex);
    int rc = ytCloseMutex((ytMutexId_t)&s_mutex);
    s_mutex = nullptr;
    return rc;
}

void yfFMReset(void)
{
    for (yfPackSlot_t &slot : s_index.packs)
        yfPackFileClose(slot.pack);
    // The slots just closed still hold their old pointers. Emptying the list before yfFMDestroy
    // keeps it from closing the same packs a second time.
    s_FreeIndex();
    yfFMDestroy();
    s_basePath.clear();
    s_updatesPath.clear();
}

// Names come from content and the server: they must stay below the updates folder.
static bool s_NameAllowed(const char *fn, const char *name)
{
    if (plPathStaysInside(name))
        return true;
    ylLogWrite(1, "%s: refused name %s\n", fn, name);
    return false;
}

// Looks in the updates folder only, not in the packs. The test is a real open, so a file that is
// there but can't be opened for reading counts as missing.
int yfFMUpdateExists(const char *name)
{
    if (!name || !*name || !s_NameAllowed("yfFMUpdateExists", name))
        return 0;
    yfFile_t *f = yfFileIOOpen((s_updatesPath + name).c_str(), YF_MODE_READ);
    if (!f)
        return 0;
    yfFileClose(f);
    return 1;
}

yfFile_t *yfFMOpen(const char *name)
{
    if (!name || !*name || !s_NameAllowed("yfFMOpen", name))
        return nullptr;
    // The loose file is tried first, so a file in the updates folder takes the place of a pack
    // member with the same name.
    yfFile_t *f = yfFileIOOpen((s_updatesPath + name).c_str(), YF_MODE_READ);
    if (f)
        return f;
    return yfGetMasterPFIndexFileByName(name, nullptr);
}

// A pack member is given by its name below the pattern's folder, as a loose file is, so that a
// caller joining the folder and the name again opens it either way.
static void s_GivePackEntry(const yfFMSearch_t *search, yfFindData_t *entry)
{
    const char *slash = strrchr(search->pattern, '\\');
    const char *other = strrchr(search->pattern, '/');
    if (!slash || (other && other > slash))
        slash = other;
    // The folder is cut off by length. For "maps\*.dat" it is 5 characters, so the member
    // "maps\a.dat" is given as "a.dat". search->name keeps the member's whole name.
    size_t folder = slash ? (size_t)(slash - search->pattern) + 1 : 0;
    entry->isDirectory = 0;
    const char *name = strlen(search->name) > folder ? search->name + folder : search->name;
    ysCopyField(entry->name, name, sizeof entry->name);
}

// The index result after the current one, or 2 at the end of the run.
static int s_PackAdvance(yfFMSearch_t *search, yfFindData_t *entry)
{
    // Index results are a run of neighbours in the sorted index: look only at the next one.
    int32_t i = search->entry + 1;
    std::string pattern(search->pattern);
    for (char &c : pattern)
        c = (char)s_Lower((unsigned char)c);
    yfFile_t *h = nullptr;
    if (i >= 0 && i < (int32_t)s_index.entries.size() && !s_index.damaged[i] &&
        yfMatchPattern(s_EntryName(i), pattern.c_str()))
        h = s_MemberHandle(i);
    if (!h) {
        if (search->packFile)
            yfFileClose(search->packFile);
        search->packFile = nullptr;
        // One past the last entry, so every later call fails the range test and answers 2 again. A
        // next entry that is damaged, doesn't match or whose member can't be opened ends the run
        // in the same way.
        search->entry = (int32_t)s_index.entries.size();
        return 2;
    }
    s_SetSearchResult(search, i, h);
    s_GivePackEntry(search, entry);
    return 0;
}

// Both ways out leave packPhase set, so yfFMFindNext goes straight to s_PackAdvance from then on.
// On success the look-up sets it through s_SetSearchResult.
static int s_StartPackPhase(yfFMSearch_t *search, yfFindData_t *entry)
{
    if (!yfGetMasterPFIndexFileByName(search->pattern, search)) {
        // Nothing in the index: later calls find nothing either.
        search->packPhase = 1;
        search->entry = (int32_t)s_index.entries.size();
        return 2;
    }
    s_GivePackEntry(search, entry);
    return 0;
}

static void s_TakeDirEntry(yfFMSearch_t *search, const yfFindData_t &found, yfFindData_t *entry)
{
    *entry = found;
    ysCopyField(search->name, found.name, sizeof search->name);
}

int yfFMFindFirst(yfFMSearch_t *search, const char *pattern, yfFindData_t *entry)
{
    if (!search || !entry)
        return 1;
    // Whatever the record held is forgotten without being closed, so a search should be run to its
    // end, where its handles are closed, before the record is used again.
    memset(search, 0, sizeof *search);
    search->entry = -1;
    if (!pattern || !*pattern || !s_NameAllowed("yfFMFindFirst", pattern))
        return 2;
    // The pattern is kept for the index phase and needs room for its terminator, so 255 characters
    // is the longest that the strcpy below can take.
    if (strlen(pattern) >= sizeof search->pattern) {
        ylLogWrite(1, "yfFMFindFirst: pattern too long\n");
        return 2;
    }
    strcpy(search->pattern, pattern);
    yfFindData_t found;
    int rc = yfFileIOFindFirst((s_updatesPath + pattern).c_str(), &search->dirSearch, &found);
    // Passes over leading entries whose names begin with a dot, such as "." and "..".
    while (rc == 0 && found.name[0] == '.')
        rc = yfFileIOFindNext(search->dirSearch, &found);
    if (rc == 0) {
        s_TakeDirEntry(search, found, entry);
        return 0;
    }
    // The folder search can be open even though nothing was given, when it held only dot names. A
    // missing folder also ends up here, and the index is still searched.
    if (search->dirSearch)
        yfFileIOFindClose(search->dirSearch);
    search->dirSearch = nullptr;
    return s_StartPackPhase(search, entry);
}

int yfFMFindNext(yfFMSearch_t *search, yfFindData_t *entry)
{
    if (!search || !entry)
        return 1;
    if (!search->packPhase) {
        yfFindData_t found;
        if (search->dirSearch && yfFileIOFindNext(search->dirSearch, &found) == 0) {
            s_TakeDirEntry(search, found, entry);
            return 0;
        }
        if (search->dirSearch)
            yfFileIOFindClose(search->dirSearch);
        search->dirSearch = nullptr;
        // The folder is used up, so this same call gives the first index result and the caller
        // sees no break between the two phases.
        return s_StartPackPhase(search, entry);
    }
    return s_PackAdvance(search, entry);
}
