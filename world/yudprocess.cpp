// Update-data processor: the control-code stream of a site update turned into files under
// "Updates" and records of the attribute table.
#include "world/yudprocess.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/pldirh.h"
#include "platform/kernel/plpath.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"
#include "world/ygdataio.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"
#include "world/ywattr.h"

#define S_UPDATES_DIR "Updates"
#define S_MAX_NAME_PART 255

static std::atomic<int> s_errorMark;      // a malformed stream was met: every later call gives 0
static std::atomic<int> s_oneShot{1};
// State of the running call (one site-update thread at a time).
static int s_writeFailed;                 // a block could not be written: the call gives 0
static plDirHandle_t s_updates = PL_DIR_NONE;
// Names changed since the scene manager last took them (written here, taken on the main thread).
static std::mutex s_changedLock;
static std::vector<std::string> s_changed;

static void s_NoteChanged(const std::string &name)
{
    std::lock_guard<std::mutex> g(s_changedLock);
    s_changed.push_back(name);
}

void yudTakeChangedNames(std::vector<std::string> *out)
{
    std::lock_guard<std::mutex> g(s_changedLock);
    out->clear();
    out->swap(s_changed);
}

static const char *const s_codeNames[YUD_CODE_COUNT] = {
    "CODE_ZERO",      "MATERIAL_REF", "URL_REF",        "MATERIAL",   "TEXTURE",
    "LOGO",           "PRIMITIVE_CORE", "PRIMITIVE_AUX", "DESC_REF",  "ACTUAL_URL_REF",
    "OBJECT_DEF",     "TEXTURE_REF",  "DELETE_OBJECT",
};

const char *yudCodeName(unsigned code)
{
    return code < YUD_CODE_COUNT ? s_codeNames[code] : "UNKNOWN_CODE";
}

int yudTestAndClearFlag(void)
{
    return s_oneShot.exchange(0);
}

void yudReset(void)
{
    s_errorMark.store(0);
    s_oneShot.store(1);
    std::lock_guard<std::mutex> g(s_changedLock);
    s_changed.clear();
}

// ---- readers ----

static int s_Read(FILE *fp, void *buf, size_t n)
{
    return n == 0 || fread(buf, 1, n, fp) == n;
}

// Reads and drops n bytes in pieces; 0 when the stream ends first.
static int s_Skip(FILE *fp, uint32_t n)
{
    uint8_t piece[YUD_BLOCK_PIECE];
    while (n > 0) {
        uint32_t k = n < sizeof piece ? n : (uint32_t)sizeof piece;
        if (!s_Read(fp, piece, k))
            return 0;
        n -= k;
    }
    return 1;
}

static int s_ProcessULONG(FILE *fp, uint32_t *value)
{
    uint8_t b[4];
    if (!s_Read(fp, b, 4)) {
        s_errorMark.store(1);
        return 0;
    }
    *value = ybGetU32(b);
    return 1;
}

// The text ends at its first zero or after its bytes.
static std::string s_Text(const char *bytes, size_t n)
{
    if (n == 0)
        return std::string();
    return std::string(bytes, strnlen(bytes, n));
}

static int s_ProcessStringBYTE(FILE *fp, std::string *out)
{
    uint8_t n;
    if (!s_Read(fp, &n, 1)) {
        ylLogWrite(1, "s_ProcessStringBYTE: ?error reading string length...\n");
        s_errorMark.store(1);
        return 0;
    }
    char bytes[256];
    if (!s_Read(fp, bytes, n)) {
        ylLogWrite(1, "s_ProcessStringBYTE: ?error reading string...\n");
        s_errorMark.store(1);
        return 0;
    }
    *out = s_Text(bytes, n);
    ylLogWrite(4, "s_ProcessStringBYTE: returning \"%s\"\n", out->c_str());
    return 1;
}

// A text over YUD_MAX_ULONG_TEXT is consumed and refused without the error mark.
static int s_ProcessStringULONG(FILE *fp, std::string *out)
{
    uint8_t b[4];
    if (!s_Read(fp, b, 4)) {
        ylLogWrite(1, "s_ProcessStringULONG: ?error reading string length...\n");
        s_errorMark.store(1);
        return 0;
    }
    uint32_t n = ybGetU32(b);
    if (n > YUD_MAX_ULONG_TEXT) {
        if (!s_Skip(fp, n)) {
            ylLogWrite(1, "s_ProcessStringULONG: ?error reading string...\n");
            s_errorMark.store(1);
        } else {
            ylLogWrite(1, "s_ProcessStringULONG: ?string of %u bytes is over the limit, skipped...\n", n);
        }
        return 0;
    }
    std::vector<char> bytes(n);
    if (!s_Read(fp, bytes.data(), n)) {
        ylLogWrite(1, "s_ProcessStringULONG: ?error reading string...\n");
        s_errorMark.store(1);
        return 0;
    }
    *out = s_Text(bytes.data(), n);
    ylLogWrite(4, "s_ProcessStringULONG: returning \"%s\"\n", out->c_str());
    return 1;
}

// ---- names ----

// Splits a name from the stream at '\' and '/' into parts that stay below the updates folder.
// 0 for an absolute name or a part that is empty, "." or "..", holds ':' or a control character
// or is too long.
static int s_SplitName(const std::string &name, std::vector<std::string> *parts)
{
    parts->clear();
    size_t start = 0;
    for (;;) {
        size_t end = name.find_first_of("\\/", start);
        std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == ".." || part.size() > S_MAX_NAME_PART)
            return 0;
        for (unsigned char c : part)
            if (c < 0x20 || c == 0x7f || c == ':')
                return 0;
        parts->push_back(part);
        if (end == std::string::npos)
            return 1;
        start = end + 1;
    }
}

// Opens (making what is missing) the folders parts[0..count-1] below the updates folder, each
// matched without regard to case and never through a symbolic link. The last folder's handle.
static plDirHandle_t s_CreatePath(const std::vector<std::string> &parts, size_t count)
{
    plDirHandle_t dir = plDirOpenAt(s_updates, ".");
    std::string shown;
    for (size_t i = 0; i < count && dir != PL_DIR_NONE; i++) {
        shown += (i ? "\\" : "") + parts[i];
        std::string found;
        if (plDirFindNoCaseAt(dir, parts[i].c_str(), &found)) {
            if (plDirEntryKindAt(dir, found.c_str()) != PL_ENTRY_DIR) {
                ylLogWrite(1, "s_CreatePath: ?file \"%s\" exists and is not a directory...\n", shown.c_str());
                plDirHandleClose(dir);
                return PL_DIR_NONE;
            }
        } else {
            found = parts[i];
            if (plDirCreateAt(dir, found.c_str()) != 0) {
                ylLogWrite(1, "s_CreatePath: ?cannot create \"%s\"...\n", shown.c_str());
                plDirHandleClose(dir);
                return PL_DIR_NONE;
            }
        }
        plDirHandle_t next = plDirOpenAt(dir, found.c_str());
        plDirHandleClose(dir);
        dir = next;
    }
    return dir;
}

// ---- data blocks ----

// Reads a data block; with a writable target the block goes to a temp file in folder dir that then
// replaces the file "target". 1 when written, 0 otherwise; a block cut by the end of the stream
// sets the error mark, one that cannot be written marks the call as failed.
static int s_CopyBlock(FILE *fp, uint32_t len, plDirHandle_t dir, const char *target, const char *shown)
{
    std::string tmp;
    plFile_t out = dir == PL_DIR_NONE ? PL_FILE_NONE : plFileTempCreateAt(dir, &tmp);
    if (dir != PL_DIR_NONE && out == PL_FILE_NONE)
        ylLogWrite(1, "s_ProcessObject: ?cannot open \"%s\": errno=%d...\n", shown, errno);
    int writing = out != PL_FILE_NONE, written = writing;
    uint8_t piece[YUD_BLOCK_PIECE];
    while (len > 0) {
        uint32_t k = len < sizeof piece ? len : (uint32_t)sizeof piece;
        if (!s_Read(fp, piece, k)) {
            ylLogWrite(1, "s_ProcessObject: ?error reading data...\n");
            s_errorMark.store(1);
            written = 0;
            break;
        }
        if (writing && plFileWrite(out, piece, k) != (long)k) {
            ylLogWrite(1, "s_ProcessObject: ?error writing data...\n");
            writing = written = 0;   // the rest of the block is read and dropped
        }
        len -= k;
    }
    if (out != PL_FILE_NONE) {
        if (plFileClose(out) != 0 && written) {
            ylLogWrite(1, "s_ProcessObject: ?error writing data...\n");
            written = 0;
        }
        if (written && plFileRenameAt(dir, tmp.c_str(), target) != 0) {
            ylLogWrite(1, "s_ProcessObject: ?cannot replace \"%s\": errno=%d...\n", shown, errno);
            written = 0;
        }
        if (!written)
            plFileDeleteAt(dir, tmp.c_str());
    }
    if (!written && !s_errorMark.load())
        s_writeFailed = 1;
    return written;
}

// Opens the folder of a checked name (parts) and picks the file name to write: an existing file of
// that name in any case is replaced. 1 with *dir open, 0 (logged) when the folders cannot be made
// or a folder has the file's name.
static int s_OpenTarget(const std::vector<std::string> &parts, const std::string &shown, plDirHandle_t *dir,
                        std::string *target)
{
    *dir = s_CreatePath(parts, parts.size() - 1);
    *target = parts.back();
    if (*dir == PL_DIR_NONE) {
        ylLogWrite(1, "s_ProcessObject: ?cannot create path to \"%s\"...\n", shown.c_str());
        return 0;
    }
    std::string found;
    if (plDirFindNoCaseAt(*dir, target->c_str(), &found)) {
        if (plDirEntryKindAt(*dir, found.c_str()) == PL_ENTRY_DIR) {
            ylLogWrite(1, "s_ProcessObject: ?cannot open \"%s\": errno=%d...\n", shown.c_str(), EISDIR);
            plDirHandleClose(*dir);
            *dir = PL_DIR_NONE;
            return 0;
        }
        *target = found;
    }
    return 1;
}

static void s_LogRefused(const std::string &shown)
{
    ylLogWrite(1, "s_ProcessObject: ?name \"%s\" leaves the updates folder or is not a file name, refused...\n",
               shown.c_str());
}

// A data block to the file folder '\' name (or name alone without a folder).
static int s_ProcessObject(FILE *fp, const char *folder, const std::string &name)
{
    uint32_t len;
    if (!s_ProcessULONG(fp, &len)) {
        ylLogWrite(1, "s_ProcessObject: ?error reading data length...\n");
        return 0;
    }
    std::string path = folder ? std::string(folder) + "\\" + name : name;
    std::vector<std::string> parts;
    if (!s_SplitName(name, &parts)) {
        s_LogRefused(path);
        if (!s_Skip(fp, len)) {
            ylLogWrite(1, "s_ProcessObject: ?error reading data...\n");
            s_errorMark.store(1);
            return 0;
        }
        return 1;   // it would be refused again: not a failure of the update
    }
    if (folder)
        parts.insert(parts.begin(), folder);
    plDirHandle_t dir;
    std::string target;
    s_OpenTarget(parts, path, &dir, &target);
    int written = s_CopyBlock(fp, len, dir, target.c_str(), path.c_str());
    if (dir != PL_DIR_NONE)
        plDirHandleClose(dir);
    return written;
}

static int s_IgnoreObject(FILE *fp)
{
    uint32_t len;
    if (!s_ProcessULONG(fp, &len))
        return 0;
    if (!s_Skip(fp, len)) {
        ylLogWrite(1, "s_ProcessObject: ?error reading data...\n");
        s_errorMark.store(1);
        return 0;
    }
    return 1;
}

// ---- handlers ----

static int s_ProcessMaterialRef(FILE *fp)
{
    ylLogWrite(4, "s_ProcessMaterialRef:\n");
    std::string name, material;
    if (!s_ProcessStringBYTE(fp, &name)) {
        ylLogWrite(1, "s_ProcessMaterialRef: ?missing object name...\n");
        return 0;
    }
    if (!s_ProcessStringULONG(fp, &material)) {
        ylLogWrite(1, "s_ProcessMaterialRef: ?missing material name...\n");
        return 0;
    }
    return 1;   // carried by the stream, not used
}

// The reference codes: the value goes into the object's attribute record.
static int s_ProcessObjectRef(FILE *fp, const char *handler, const char *what, uint32_t flag, size_t limit,
                              const char *createLine)
{
    ylLogWrite(4, "%s:\n", handler);
    std::string name, value;
    if (!s_ProcessStringBYTE(fp, &name) || name.empty()) {
        ylLogWrite(1, "%s: ?missing object name...\n", handler);
        return 0;
    }
    if (!s_ProcessStringULONG(fp, &value)) {
        ylLogWrite(1, "%s: ?missing %s...\n", handler, what);
        return 0;
    }
    if (value.size() > limit) {
        ylLogWrite(1, "%s: ?%s of %zu bytes is over the limit of %zu, skipped...\n", handler, what, value.size(),
                   limit);
        return 0;
    }
    if (!ygSetAttrText(name.c_str(), flag, value.c_str())) {
        ylLogWrite(1, "%s", createLine);
        return 0;
    }
    s_NoteChanged(name);
    return 1;
}

static int s_ProcessURLRef(FILE *fp)
{
    return s_ProcessObjectRef(fp, "s_ProcessURLRef", "URL", YG_ATTR_URL, 255,
                              "s_ProcessURLRef: ?cannot create new attributes...\n");
}

static int s_ProcessActualURLRef(FILE *fp)
{
    return s_ProcessObjectRef(fp, "s_ProcessActualURLRef", "URL", YG_ATTR_ACTUALURL, 8191,
                              "s_ProcessURLRef: ?cannot create new attributes...\n");
}

static int s_ProcessDescRef(FILE *fp)
{
    return s_ProcessObjectRef(fp, "s_ProcessDescRef", "description", YG_ATTR_DESCRIPTION, 255,
                              "s_ProcessURLRef: ?cannot create new attributes...\n");
}

static int s_ProcessTextureRef(FILE *fp)
{
    return s_ProcessObjectRef(fp, "s_ProcessTextureRef", "texture name", YG_ATTR_TEXTURE, 255,
                              "s_ProcessTextureRef: ?cannot create new attributes...\n");
}

// The data-block codes: a name, then the block.
static int s_ProcessNamedBlock(FILE *fp, const char *handler, const char *folder, int keep)
{
    ylLogWrite(4, "%s:\n", handler);
    std::string name;
    if (!s_ProcessStringBYTE(fp, &name)) {
        ylLogWrite(1, "%s: ?missing name...\n", handler);
        return 0;
    }
    return keep ? s_ProcessObject(fp, folder, name) : s_IgnoreObject(fp);
}

static int s_ProcessMaterial(FILE *fp)
{
    return s_ProcessNamedBlock(fp, "s_ProcessMaterial", nullptr, 0);
}

static int s_ProcessTexture(FILE *fp)
{
    return s_ProcessNamedBlock(fp, "s_ProcessTexture", "Textures", 1);
}

static int s_ProcessLogo(FILE *fp)
{
    return s_ProcessNamedBlock(fp, "s_ProcessLogo", "Logos", 1);
}

static int s_ProcessObjectDef(FILE *fp)
{
    ylLogWrite(4, "s_ProcessObjectDef:\n");
    std::string name;
    if (!s_ProcessStringBYTE(fp, &name)) {
        ylLogWrite(1, "s_ProcessObjectDef: ?missing name...\n");
        return 0;
    }
    int written = s_ProcessObject(fp, nullptr, name);
    if (written)
        s_NoteChanged(name);
    return written;
}

static int s_ProcessPrimitiveCore(FILE *)
{
    ylLogWrite(4, "s_ProcessPrimitiveCore:\n");
    return 1;
}

static int s_ProcessPrimitiveAux(FILE *)
{
    ylLogWrite(4, "s_ProcessPrimitiveAux:\n");
    return 1;
}

// ---- actor-instance files rewritten hidden ----

// A cursor over the bytes of an actor-instance file that is changed in place.
struct s_ActorBytes {
    std::string &b;
    size_t at;
    bool U32(uint32_t *v)
    {
        if (b.size() - at < 4)
            return false;
        *v = ybGetU32((const uint8_t *)b.data() + at);
        at += 4;
        return true;
    }
    void PutU32Back(uint32_t v) { ybPutU32((uint8_t *)b.data() + at - 4, v); }
    bool Skip(size_t n)
    {
        if (b.size() - at < n)
            return false;
        at += n;
        return true;
    }
    bool Text()
    {
        uint32_t n;
        return U32(&n) && n < YM_ACTOR_NAME_MAX && Skip(n);
    }
};

#define S_SOLID_MAGIC_FIRST 0x59303031u   // type blocks of solids: versions 1 to 4
#define S_SOLID_MAGIC_LAST 0x59303034u

// Walks one actor record and its children: solid blocks lose their visible and collide flags,
// particle-system blocks are disabled. Nothing is made from the names it holds. 0 when the record
// is not one the actor reader would take.
static int s_HideActorRecord(s_ActorBytes &c, int depth)
{
    uint32_t magic, type, v;
    if (depth > YM_ACTOR_FILE_DEPTH || !c.U32(&magic) || (magic != YM_ACTOR_MAGIC1 && magic != YM_ACTOR_MAGIC2))
        return 0;
    if (!c.U32(&type) || type > YM_ACTOR_SOLID)
        return 0;   // event actors have no block layout here; the reader refuses them likewise
    for (int i = 0; i < 5; i++)   // base, node, URL, actual URL, description
        if (!c.Text())
            return 0;
    if (!c.Skip(16 * 4) || (magic == YM_ACTOR_MAGIC2 && !c.Text()))
        return 0;
    switch (type) {
    case YM_ACTOR_SOUND:
        if (!c.U32(&v) || v != YM_ACTOR_MAGIC1 || !c.Skip(9 * 4 + 4 + 4))
            return 0;
        break;
    case YM_ACTOR_PSYS:
        if (!c.U32(&v) || v != YM_ACTOR_MAGIC1 || !c.U32(&v))
            return 0;
        c.PutU32Back(0);
        break;
    case YM_ACTOR_SOLID: {
        uint32_t version;
        if (!c.U32(&version) || version < S_SOLID_MAGIC_FIRST || version > S_SOLID_MAGIC_LAST || !c.U32(&v))
            return 0;
        c.PutU32Back(v & ~(uint32_t)(YM_SOLID_VISIBLE | YM_SOLID_COLLIDE));
        // colour, material set, texture, animation, play mode, speed, and the LOD from version 3
        if (!c.Skip(3 + 4) || !c.Text() || !c.Text() || !c.Skip(4 + 4))
            return 0;
        if (version >= S_SOLID_MAGIC_FIRST + 2 && !c.Skip(4))
            return 0;
        break;
    }
    default:
        break;
    }
    uint32_t children;
    if (!c.U32(&children))
        return 0;
    for (uint32_t i = 0; i < children; i++)
        if (!s_HideActorRecord(c, depth + 1))
            return 0;
    return 1;
}

static int s_EndsWithNoCase(const std::string &text, const char *suffix)
{
    size_t n = strlen(suffix);
    return text.size() >= n && plNameEqualNoCase(text.c_str() + text.size() - n, suffix);
}

// The actor-instance file is read through the file manager and rewritten as data in the updates
// folder: no actor is made, so no model or sound is loaded on this thread.
static int s_ProcessDeleteObject(FILE *fp)
{
    ylLogWrite(4, "s_ProcessDeleteObject:\n");
    std::string name;
    if (!s_ProcessStringBYTE(fp, &name)) {
        ylLogWrite(1, "s_ProcessDeleteObject: ?missing name...\n");
        return 0;
    }
    std::vector<std::string> parts;
    if (!s_EndsWithNoCase(name, ".yai") || !s_SplitName(name, &parts)) {
        ylLogWrite(1, "s_ProcessDeleteObject: ?\"%s\" is not an actor-instance file name, refused...\n", name.c_str());
        return 1;   // it would be refused again
    }
    std::string bytes;
    if (ygDataReadFile(name.c_str(), &bytes) != 1)
        return 0;   // no such actor
    s_ActorBytes c = {bytes, 0};
    if (!s_HideActorRecord(c, 0)) {
        ylLogWrite(1, "s_ProcessDeleteObject: ?\"%s\" is not a valid actor-instance file...\n", name.c_str());
        return 0;
    }
    plDirHandle_t dir;
    std::string target, tmp;
    int written = 0;
    if (s_OpenTarget(parts, name, &dir, &target)) {
        plFile_t out = plFileTempCreateAt(dir, &tmp);
        if (out != PL_FILE_NONE) {
            written = plFileWrite(out, bytes.data(), bytes.size()) == (long)bytes.size();
            written &= plFileClose(out) == 0;
            written = written && plFileRenameAt(dir, tmp.c_str(), target.c_str()) == 0;
            if (!written)
                plFileDeleteAt(dir, tmp.c_str());
        }
        plDirHandleClose(dir);
    }
    if (!written) {
        ylLogWrite(1, "s_ProcessDeleteObject: ?unable to create actor file...\n");
        s_writeFailed = 1;
    } else {
        s_NoteChanged(name);
    }
    return written;
}

typedef int (*s_Handler_t)(FILE *fp);
static const s_Handler_t s_handlers[YUD_CODE_COUNT] = {
    nullptr,
    s_ProcessMaterialRef,
    s_ProcessURLRef,
    s_ProcessMaterial,
    s_ProcessTexture,
    s_ProcessLogo,
    s_ProcessPrimitiveCore,
    s_ProcessPrimitiveAux,
    s_ProcessDescRef,
    s_ProcessActualURLRef,
    s_ProcessObjectDef,
    s_ProcessTextureRef,
    s_ProcessDeleteObject,
};

// ---- processing ----

static plDirHandle_t s_OpenUpdates(void)
{
    if (plPathKind(S_UPDATES_DIR) == PL_PATH_NONE)
        plDirCreate(S_UPDATES_DIR);
    return plDirHandleOpen(S_UPDATES_DIR);
}

int yudProcess(FILE *stream)
{
    ylLogWrite(4, "yudProcess:\n");
    if (!stream) {
        ylLogWrite(1, "yudProcess: ?invalid input file...\n");
        s_errorMark.store(1);
    }
    s_writeFailed = 0;
    if (!s_errorMark.load()) {
        s_updates = s_OpenUpdates();
        if (s_updates == PL_DIR_NONE) {
            ylLogWrite(1, "yudProcess: ?cannot open the updates folder \"%s\": errno=%d...\n",
                       plPathResolve(S_UPDATES_DIR).c_str(), errno);
            s_errorMark.store(1);
        }
    }
    while (!s_errorMark.load()) {
        uint8_t b[2];
        size_t got = fread(b, 1, 2, stream);
        if (got != 2 && ferror(stream)) {
            ylLogWrite(1, "yudProcess: ?error reading a control code...\n");
            s_errorMark.store(1);
            break;
        }
        // The end of the file ends the stream, also when it comes inside a code: a stray byte
        // after the last code carries nothing to apply. A payload cut short is an error, which
        // the handlers' readers mark.
        if (got == 1)
            ylLogWrite(2, "yudProcess: stream ends inside a control code, one byte ignored\n");
        if (got != 2)
            break;
        unsigned code = ybGetU16(b);
        if (code == YUD_CODE_ZERO || code >= YUD_CODE_COUNT) {
            ylLogWrite(1, "yudProcess: ?invalid control code: %u (%s)...\n", code, yudCodeName(code));
            s_errorMark.store(1);
            break;
        }
        if (!s_handlers[code](stream))
            ylLogWrite(1, "yudProcess: ?error processing control code %u (%s)...\n", code, yudCodeName(code));
    }
    if (s_updates != PL_DIR_NONE)
        plDirHandleClose(s_updates);
    s_updates = PL_DIR_NONE;
    ygSaveAttrTable();
    int result = !s_errorMark.load() && !s_writeFailed;
    ylLogWrite(4, "yudProcess: returning %d\n", result);
    return result;
}
