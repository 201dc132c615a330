// Site files (see ybmfiles.h).
#include "building/build/ybmfiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "building/build/ybmmode.h"
#include "building/build/ybmwindow.h"
#include "client/shell/ycfilewrite.h"
#include "client/view/ycuser.h"
#include "runtime/yfile.h"
#include "runtime/ylist.h"
#include "runtime/ylog.h"
#include "world/ycscenemgr.h"
#include "world/ymactor.h"
#include "world/ymlocid.h"
#include "world/ymscene.h"

namespace
{

void s_PutU32(std::string *out, uint32_t v)
{
    // Low byte first whatever the byte order of the host: 0x01020304 is appended as 04 03 02 01.
    const char b[4] = {(char)(v & 0xff), (char)(v >> 8 & 0xff), (char)(v >> 16 & 0xff), (char)(v >> 24 & 0xff)};
    out->append(b, 4);
}

void s_Blank(char *field)
{
    // A field holding YBM_EMPTY counts as unset, and later code compares against that marker. The
    // field must have room for YBM_NAME_SIZE bytes.
    snprintf(field, YBM_NAME_SIZE, "%s", YBM_EMPTY);
}

} // namespace

// ---- names ----

int ybmNameValid(const char *name, size_t maxLength)
{
    if (!name)
        return 0;
    size_t n = strlen(name);
    // An accepted name becomes both a folder name and the start of file names, so anything that
    // could lead a path elsewhere is refused: a double dot here, separators and colons in the loop
    // below.
    if (n < 1 || n > maxLength || strstr(name, ".."))
        return 0;
    bool onlyDotsBlanks = true;
    for (const char *c = name; *c; c++) {
        // The unsigned cast keeps bytes above 127 from comparing as negative, so accented or
        // multibyte names pass while control characters do not.
        unsigned char u = (unsigned char)*c;
        if (u < 32 || u == 127 || *c == '\\' || *c == '/' || *c == ':')
            return 0;
        if (*c != '.' && *c != ' ')
            onlyDotsBlanks = false;
    }
    return !onlyDotsBlanks;
}

// Accepts seven digits, "_scd_", the location, "_", one or two digits and ".yai". For the location
// "Park", "0123456_scd_park_12.yai" passes, since letter case is ignored in the location and the
// extension.
int ybmElementFileValid(const char *f, const char *location)
{
    if (!f || !location)
        return 0;
    // The terminator is not a digit, so a name shorter than seven characters ends the test here
    // before anything past its end is read.
    for (int i = 0; i < 7; i++)
        if (!isdigit((unsigned char)f[i]))
            return 0;
    f += 7;
    if (strncmp(f, "_scd_", 5) != 0)
        return 0;
    f += 5;
    size_t n = strlen(location);
    // The underscore after the location keeps "Park" from matching files of "Parks". A file of
    // "Park_1" ending in "Park_1_3.yai" also fails for "Park", because "_3.yai" follows the first
    // digits where ".yai" is required.
    if (n == 0 || strncasecmp(f, location, n) != 0 || f[n] != '_')
        return 0;
    f += n + 1;
    int digits = 0;
    while (isdigit((unsigned char)f[digits]))
        digits++;
    return (digits == 1 || digits == 2) && strcasecmp(f + digits, ".yai") == 0;
}

void ybmTractDigits(float x, float y, char out[8])
{
    // World coordinates are divided by 4 to get location units. The top two bits of the id give
    // the first digit and six groups of three bits the rest, so seven digits and the terminator
    // exactly fill the 8 bytes.
    ymLocationId_t id = ymLocationIdFromXY((uint32_t)(x * 0.25f), (uint32_t)(y * 0.25f));
    snprintf(out, 8, "%u%u%u%u%u%u%u", id >> 30, (id >> 27) & 7, (id >> 24) & 7, (id >> 21) & 7, (id >> 18) & 7,
             (id >> 15) & 7, (id >> 12) & 7);
}

void ybmTractCentre(float x, float y, float *cx, float *cy)
{
    ymLocationId_t id = ymLocationIdFromXY((uint32_t)(x * 0.25f), (uint32_t)(y * 0.25f));
    // Bits 6 to 11 hold the two octal digits just below those that ybmTractDigits prints. Both
    // become 4, and multiplying by 4 afterwards turns location units back into world units.
    id = (id & ~0xfc0u) | (4u << 9) | (4u << 6);
    uint32_t qx = 0, qy = 0;
    ymLocationIdToXY(id, &qx, &qy);
    *cx = (float)qx * 4;
    *cy = (float)qy * 4;
}

void ybmOctalDigits(uint32_t code, char out[10])
{
    // The top two bits print as one digit and each of the four 6-bit fields as two octal digits,
    // so a field of 12 prints as "14". That makes nine characters plus the terminator. The lowest
    // six bits are left out.
    snprintf(out, 10, "%1.1o%2.2o%2.2o%2.2o%2.2o", code >> 30, (code >> 24) & 63, (code >> 18) & 63, (code >> 12) & 63,
             (code >> 6) & 63);
}

// ---- paths and files ----

namespace
{

std::string s_Path(const std::string &rel)
{
    // No separator is added here, so the program folder has to end with its own.
    return std::string(ybmProgramFolder()) + rel;
}

std::string s_LocationFolder(const char *loc)
{
    return s_Path(std::string("Updates\\Sites\\") + loc);
}

std::string s_LocationFile(const char *loc)
{
    return s_LocationFolder(loc) + "\\" + loc + ".scd";
}

std::string s_GroupFolder(const char *group)
{
    return s_Path(std::string("Updates\\Galleries\\") + group);
}

std::string s_GroupFile(const char *group)
{
    return s_GroupFolder(group) + "\\" + group + ".scd";
}

std::string s_GroupObject(const char *group, int i)
{
    char n[16];
    // The number is the slot index. s_LoadGroup rebuilds the same name from the slot, so the index
    // is what ties a stored object to its entry in the site file.
    snprintf(n, sizeof n, "_%d.yai", i);
    return s_GroupFolder(group) + "\\" + group + n;
}

int s_WriteFile(const std::string &path, const std::string &bytes)
{
    return ycFileWriteReplace(path.c_str(), (const uint8_t *)bytes.data(), bytes.size());
}

bool s_ReadFile(const std::string &path, std::string *out)
{
    yfFile_t *f = yfFileIOOpen(path.c_str(), YF_MODE_READ);
    if (!f)
        return false;
    int64_t n = yfFileGetSize(f);
    out->assign(n > 0 ? (size_t)n : 0, '\0');
    // An empty file skips the read and still succeeds with an empty string. A short read fails the
    // final comparison, so callers do not take a partly read file for a whole one.
    long got = n > 0 ? yfFileIORead(f, &(*out)[0], (size_t)n) : 0;
    yfFileClose(f);
    return got == (long)out->size();
}

// Every entry of a folder (bare names), folders or files as asked.
std::vector<std::string> s_List(const std::string &folder, bool folders)
{
    std::vector<std::string> names;
    yfSearch_t search;
    yfFindData_t e;
    std::string pattern = folder + "\\*";
    for (int r = yfFileIOFindFirst(pattern.c_str(), &search, &e); r == 0; r = yfFileIOFindNext(search, &e)) {
        if (!strcmp(e.name, ".") || !strcmp(e.name, ".."))
            continue;
        // The directory flag is reduced to true or false before the comparison, so any nonzero
        // value counts as a folder.
        if ((e.isDirectory != 0) == folders)
            names.push_back(e.name);
    }
    if (search)
        yfFileIOFindClose(search);
    return names;
}

bool s_HasPrefixNoCase(const std::string &name, const char *prefix)
{
    return strncasecmp(name.c_str(), prefix, strlen(prefix)) == 0;
}

// Deletes the files of a folder whose names begin with prefix; the count deleted.
int s_DeletePrefixed(const std::string &folder, const char *prefix)
{
    int n = 0;
    // s_List has collected the names and closed its search before the first deletion, so removing
    // files cannot disturb the listing.
    for (const std::string &f : s_List(folder, false))
        if (s_HasPrefixNoCase(f, prefix) && yfFileDelete((folder + "\\" + f).c_str()) == 0)
            n++;
    return n;
}

// Deletes every object file of a location in "Updates" but those kept; the count deleted.
int s_DeleteLocationObjects(const char *loc, const std::vector<std::string> &keep = {})
{
    int n = 0;
    std::string updates = s_Path("Updates");
    for (const std::string &f : s_List(updates, false)) {
        bool kept = false;
        for (const std::string &k : keep)
            kept = kept || strcasecmp(k.c_str(), f.c_str()) == 0;
        // Only names of the location's exact form are deleted, which protects the objects of other
        // locations in the same folder. A file that could not be deleted is not counted.
        if (!kept && ybmElementFileValid(f.c_str(), loc) && yfFileDelete((updates + "\\" + f).c_str()) == 0)
            n++;
    }
    return n;
}

void s_FileFromSite(ybmSiteFile_t *f)
{
    f->version = ybmSite.version;
    f->extent = ybmState.extent;
    memcpy(f->origin, ybmState.origin, sizeof f->origin);
    memcpy(f->table, ybmState.elementFiles, sizeof f->table);
    memcpy(f->elements, ybmSite.elements, sizeof f->elements);
    // The copy goes to a file, where a live actor pointer has no meaning. The slots in ybmSite
    // keep theirs, and callers may shift the copy without moving the live record.
    for (ybmSiteElement_t &e : f->elements)
        e.actor = nullptr;
}

// The site file's slots into the record (actors none), offset by d for used slots.
void s_SiteFromFile(const ybmSiteFile_t *f, const float *d)
{
    for (int i = 0; i < N_SITE_ELEMENTS; i++) {
        ybmSiteElement_t e = f->elements[i];
        e.actor = nullptr;
        // Locations store world coordinates and pass null. Groups store offsets and pass the site
        // origin. Free slots stay unshifted, and the first two spare values move along with x and
        // y.
        if (d && strcmp(e.objectName, YBM_EMPTY) != 0) {
            for (int k = 0; k < 3; k++) {
                e.position[k] += d[k];
                e.boxMin[k] += d[k];
                e.boxMax[k] += d[k];
            }
            e.spare[0] += d[0];
            e.spare[1] += d[1];
        }
        ybmSite.elements[i] = e;
    }
}

void s_BoxFromFirstSlot(void)
{
    // The first used slot's box stands for the site. With no used slot a box is built around the
    // origin: an extent of 2 gives 128 units either way in x and y, and 256 in z.
    for (int i = 0; i < N_SITE_ELEMENTS; i++)
        if (ybmSlotUsed(i)) {
            memcpy(ybmState.boxMin, ybmSite.elements[i].boxMin, sizeof ybmState.boxMin);
            memcpy(ybmState.boxMax, ybmSite.elements[i].boxMax, sizeof ybmState.boxMax);
            return;
        }
    float half = ybmState.extent * 64.0f, height = ybmState.extent * 128.0f;
    const float *o = ybmState.origin;
    ybmState.boxMin[0] = o[0] - half, ybmState.boxMin[1] = o[1] - half, ybmState.boxMin[2] = o[2] - height;
    ybmState.boxMax[0] = o[0] + half, ybmState.boxMax[1] = o[1] + half, ybmState.boxMax[2] = o[2] + height;
}

// Writes an actor (and its children) with a temporary position, description and persistence, then
// puts them back.
int s_WriteActor(const std::string &path, ygObject_t *actor, const float *pos, const char *description)
{
    ymActor_t *a = ymActorOf(actor);
    float keep[3];
    ymActorGetPos(&keep[0], &keep[1], &keep[2], actor);
    // The text is copied because the object's own string may be replaced below. The flag beside it
    // tells a null description from an empty one, so each comes back as it was.
    std::string keepDesc = actor->description ? actor->description : "";
    bool hadDesc = actor->description != nullptr;
    uint8_t keepPersistent = a->persistent;
    ymActorSetPos(actor, pos[0], pos[1], pos[2]);
    if (description)
        ygSetObjectDescription(actor, description);
    ymActorSetPersistent(actor, 0);
    // The actor is turned into bytes in memory and restored before the disk is touched, so a
    // failed write still leaves the live actor as it was.
    std::string bytes;
    ymActorWriteBytes(&bytes, actor);
    ymActorSetPos(actor, keep[0], keep[1], keep[2]);
    if (description)
        ygSetObjectDescription(actor, hadDesc ? keepDesc.c_str() : nullptr);
    ymActorSetPersistent(actor, keepPersistent);
    if (s_WriteFile(path, bytes) != 0) {
        ylLogWrite(1, "ycBuildManager/s_SaveSiteConstData: unable to open actordatafile");
        return 1;
    }
    return 0;
}

int s_CreateFolder(const std::string &folder)
{
    // A failure to create is accepted when the folder is already there, which is the normal case
    // on a second save.
    if (yfPathCreate((folder + "\\").c_str()) != 0 && !yfFileExists(folder.c_str())) {
        ylLogWrite(1, "s_SaveSiteConstData: cannot create directory %s", folder.c_str());
        return 1;
    }
    return 0;
}

ygObject_t *s_ReadActor(const std::string &path)
{
    yfFile_t *f = yfFileIOOpen(path.c_str(), YF_MODE_READ);
    if (!f)
        return nullptr;
    ygObject_t *a = ymActorRead(nullptr, f);
    yfFileClose(f);
    return a;
}

// Slot i takes actor a at its stored position, persistent, in the current scene.
void s_Place(int i, ygObject_t *a)
{
    // The slot's position must be filled before this call, as s_SiteFromFile does, because the
    // actor is moved to it.
    ybmSiteElement_t *e = &ybmSite.elements[i];
    e->actor = a;
    ymActorSetPos(a, e->position[0], e->position[1], e->position[2]);
    ymActorSetPersistent(a, 1);
    ymSceneAddActor(ycSceneMgrCurrentScene(), a);
}

} // namespace

// ---- groups ----

int ybmSaveGallery(const char *group)
{
    if (!ybmNameValid(group, YBM_GROUP_NAME_MAX)) {
        ylLogWrite(1, "ybmSaveGallery: refused the group name");
        return 1;
    }
    if (ybmUsedCount() == 0)
        return 1;
    ybmRemoveHighlights();
    if (s_CreateFolder(s_GroupFolder(group)) != 0)
        return 1;
    for (int i = 0; i < N_SITE_ELEMENTS; i++) {
        ybmSiteElement_t *e = &ybmSite.elements[i];
        s_Blank(e->elementFileName);
        if (!ybmSlotUsed(i) || !e->actor)
            continue;
        // Groups are stored relative to the site origin so that they can be loaded elsewhere. With
        // the origin at x = 1000, an object at 1010 is written as 10, and a load at an origin of
        // 5000 puts it at 5010.
        const float rel[3] = {e->position[0] - ybmState.origin[0], e->position[1] - ybmState.origin[1],
                              e->position[2] - ybmState.origin[2]};
        if (s_WriteActor(s_GroupObject(group, i), e->actor, rel, nullptr) != 0)
            return 1;
    }
    // The site file is written after the objects, so a failed object write returns before the
    // group's table is replaced. The offsets are applied to this copy, not to ybmSite.
    ybmSiteFile_t f;
    s_FileFromSite(&f);
    memset(f.origin, 0, sizeof f.origin);
    const float *o = ybmState.origin;
    for (int i = 0; i < N_SITE_ELEMENTS; i++) {
        if (!ybmSlotUsed(i))
            continue;
        ybmSiteElement_t *e = &f.elements[i];
        for (int k = 0; k < 3; k++) {
            e->position[k] -= o[k];
            e->boxMin[k] -= o[k];
            e->boxMax[k] -= o[k];
        }
        e->spare[0] -= o[0];
        e->spare[1] -= o[1];
    }
    if (s_WriteFile(s_GroupFile(group), ybmSiteFileBytes(&f)) != 0) {
        ylLogWrite(1, "ycBuildManager/s_SaveSiteConstData: unable to open SiteConstData file");
        return 1;
    }
    return 0;
}

static int s_ReadSiteFile(const std::string &path, ybmSiteFile_t *f)
{
    std::string bytes, why;
    if (!s_ReadFile(path, &bytes)) {
        ylLogWrite(1, "ycBuildManager/s_SaveSiteConstData: unable to open %s", path.c_str());
        return 1;
    }
    if (ybmSiteFileParse((const uint8_t *)bytes.data(), bytes.size(), f, &why) != 0) {
        ylLogWrite(1, "ycBuildManager/s_SaveSiteConstData: %s %s", path.c_str(), why.c_str());
        return 1;
    }
    return 0;
}

static int s_LoadGroup(const char *group)
{
    // The selection is dropped before the record is cleared, so that it does not go on pointing at
    // an actor of the old site.
    ybmUnhighlightSelected();
    ybmState.selActor = nullptr;
    ybmState.selChild = -2;
    s_ClearSite(&ybmSite);
    ybmSiteFile_t *f = new ybmSiteFile_t;
    int rc = s_ReadSiteFile(s_GroupFile(group), f);
    if (rc == 0) {
        // The extent is taken from version 1 files only, while the slots are taken whatever the
        // version. The positions are shifted by the current origin, so that must be set before a
        // group is loaded.
        if (f->version == 1)
            ybmState.extent = f->extent;
        s_SiteFromFile(f, ybmState.origin);
    }
    delete f;
    if (rc != 0)
        return 1;
    s_BoxFromFirstSlot();
    for (int i = 0; i < N_SITE_ELEMENTS; i++) {
        if (!ybmSlotUsed(i))
            continue;
        ygObject_t *a = s_ReadActor(s_GroupObject(group, i));
        if (!a) {
            ylLogWrite(1, "ycBuildManager/s_SaveSiteConstData: unable to open actordatafile");
            // The slots after it stay free: they have no actor to place.
            for (int k = i; k < N_SITE_ELEMENTS; k++)
                s_Blank(ybmSite.elements[k].objectName);
            // Slots before the failing one keep their placed actors, so a failed load can leave
            // part of the group in the scene.
            return 1;
        }
        if (a->url)
            snprintf(ybmState.link, sizeof ybmState.link, "%s", a->url);
        // Every object overwrites the description, so the last used slot decides it, blank if that
        // object has none. The link changes only when an object has one.
        snprintf(ybmState.description, sizeof ybmState.description, "%s", a->description ? a->description : "");
        s_Place(i, a);
    }
    return 0;
}

int ybmLoadGallery(const char *group)
{
    if (!ybmNameValid(group, YBM_GROUP_NAME_MAX))
        return 1;
    ybmRemoveAll();
    int rc = s_LoadGroup(group);
    int32_t use, allowance;
    // This runs after a failed load too, since some objects may have been placed. Going over the
    // allowance is shown here but does not undo the load, whereas ybmSaveLocation refuses to save
    // in that state.
    ybmUpdateResources(&use, &allowance);
    if (use > allowance)
        s_ShowResources(1.0f);
    return rc;
}

int ybmDeleteGallery(const char *group)
{
    if (!ybmNameValid(group, YBM_GROUP_NAME_MAX))
        return 1;
    std::string folder = s_GroupFolder(group);
    int n = s_DeletePrefixed(folder, group);
    int removed = yfDirectoryRemove(folder.c_str());
    // The result is 0 only when at least one file was deleted and the folder itself could be
    // removed. A foreign file left inside can therefore make the call report failure.
    return n == 0 || removed != 0;
}

// ---- locations ----

int ybmSaveLocation(const char *loc)
{
    if (!ybmNameValid(loc, YBM_LOCATION_NAME_MAX)) {
        ylLogWrite(1, "ybmSaveLocation: refused the location name");
        return 1;
    }
    int32_t use, allowance;
    ybmUpdateResources(&use, &allowance);
    // Both refusals come before any file is touched, so the previous save stays whole.
    if (use > allowance || ybmUsedCount() == 0)
        return 1;
    // Objects of the location that the scene has placed since it was loaded join their slots; a
    // slot whose object is still not placed (its tract not loaded) keeps its file as it is.
    ybmBindLocationObjects(0);
    std::vector<std::string> keep;
    bool kept[N_SITE_ELEMENTS] = {};
    // These slots are noted now because the passes below need the same answer: their file names
    // are carried over, their files escape both deletions, and they are not written again.
    for (int i = 0; i < N_SITE_ELEMENTS; i++)
        if (ybmSlotUsed(i) && !ybmSite.elements[i].actor && ybmElementFileValid(ybmState.elementFiles[i], loc)) {
            kept[i] = true;
            keep.push_back(ybmState.elementFiles[i]);
        }
    snprintf(ybmState.locationName, sizeof ybmState.locationName, "%s", loc);
    ybmRemoveHighlights();
    if (s_CreateFolder(s_LocationFolder(loc)) != 0)
        return 1;
    for (int i = 0; i < N_SITE_ELEMENTS; i++) {
        ybmSiteElement_t *e = &ybmSite.elements[i];
        if (!ybmSlotUsed(i)) {
            s_Blank(e->elementFileName);
            continue;
        }
        if (kept[i]) {
            snprintf(e->elementFileName, YBM_NAME_SIZE, "%s", ybmState.elementFiles[i]);
            continue;
        }
        char t[8];
        // The name records the tract the object stands in now. Slot 3 of "Park" in tract 0123456
        // becomes "0123456_scd_Park_3.yai", the form that ybmElementFileValid accepts. An object
        // moved to another tract gets a new name.
        ybmTractDigits(e->position[0], e->position[1], t);
        snprintf(e->elementFileName, YBM_NAME_SIZE, "%s_scd_%s_%d.yai", t, loc, i);
    }
    // The objects of the previous save of this location go first: those the table lists, and any
    // other file of the location's exact form (left by a save that was not loaded from here).
    std::string updates = s_Path("Updates\\");
    for (int i = 0; i < N_SITE_ELEMENTS; i++) {
        const char *old = ybmState.elementFiles[i];
        // The table may have come from a site file, so an entry that is not of this location's
        // form is passed over and not deleted.
        if (kept[i] || !strcmp(old, YBM_EMPTY) || !ybmElementFileValid(old, loc))
            continue;
        std::string path = updates + old;
        if (yfFileExists(path.c_str()) && yfFileDelete(path.c_str()) != 0)
            ylLogWrite(1, "s_SaveSiteConstData: cannot delete %s", path.c_str());
    }
    // This must run before the new objects are written, because new files have the same form and
    // often the same names as the old ones and would be deleted with them.
    s_DeleteLocationObjects(loc, keep);
    for (int i = 0; i < N_SITE_ELEMENTS; i++) {
        ybmSiteElement_t *e = &ybmSite.elements[i];
        if (strcmp(e->elementFileName, YBM_EMPTY) != 0 && e->actor) {
            char tag[YM_ACTOR_TAG_MAX + 1];
            snprintf(tag, sizeof tag, "%s_%d", loc, i);
            ymActorSetTag(e->actor, tag);
        }
    }
    for (int i = 0; i < N_SITE_ELEMENTS; i++) {
        ybmSiteElement_t *e = &ybmSite.elements[i];
        if (kept[i])
            continue;
        if (!strcmp(e->elementFileName, YBM_EMPTY) || !e->actor) {
            s_Blank(ybmState.elementFiles[i]);
            continue;
        }
        float cx, cy;
        ybmTractCentre(e->position[0], e->position[1], &cx, &cy);
        // Objects are stored relative to the tract centre and the ground height there, not to the
        // site origin. If the ground at the centre is 120 and the object stands at 125, its stored
        // height is 5.
        float ground = ymSceneGetHeight(ycSceneMgrCurrentScene(), cx, cy, 1e38f, 1);
        const float rel[3] = {e->position[0] - cx, e->position[1] - cy, e->position[2] - ground};
        std::string desc;
        const char *d = e->actor->description;
        if (d && *d)
            desc = std::string(loc) + "\n" + d;
        // The location name goes in front of a description as its first line. With no description
        // null is passed, which tells s_WriteActor to leave the object's own value alone.
        if (s_WriteActor(updates + e->elementFileName, e->actor, rel, desc.empty() ? nullptr : desc.c_str()) != 0)
            return 1;
        // The table entry changes only after its file was written, so an early return does not
        // list an object that failed. The site file below copies this table and so has to come
        // last.
        snprintf(ybmState.elementFiles[i], YBM_NAME_SIZE, "%s", e->elementFileName);
    }
    ybmSiteFile_t f;
    s_FileFromSite(&f);
    if (s_WriteFile(s_LocationFile(loc), ybmSiteFileBytes(&f)) != 0) {
        ylLogWrite(1, "ycBuildManager/s_SaveSiteConstData: unable to open SiteConstData file");
        return 1;
    }
    return 0;
}

int ybmLoadLocation(const char *loc)
{
    // The checks come before ybmRemoveAll, so a refused call leaves the current site in place.
    if (!loc || !strcmp(loc, YBM_EMPTY) || !ycUserPositionCamera())
        return 1;
    if (!ybmNameValid(loc, YBM_LOCATION_NAME_MAX)) {
        ylLogWrite(1, "ybmLoadLocation: refused the location name");
        return 1;
    }
    // Objects still placed would be lost to the record: they go first.
    ybmRemoveAll();
    ybmUnhighlightSelected();
    ybmState.selActor = nullptr;
    ybmState.selChild = -2;
    snprintf(ybmState.locationName, sizeof ybmState.locationName, "%s", loc);
    s_ClearSite(&ybmSite);
    ybmState.siteCode = 0;
    ybmSiteFile_t *f = new ybmSiteFile_t;
    int rc = s_ReadSiteFile(s_LocationFile(loc), f);
    if (rc == 0) {
        // Only version 1 files supply the extent, origin and table. The slots are read either way,
        // with no offset since a location stores world positions.
        if (f->version == 1) {
            ybmState.extent = f->extent;
            memcpy(ybmState.origin, f->origin, sizeof ybmState.origin);
            memcpy(ybmState.elementFiles, f->table, sizeof ybmState.elementFiles);
        }
        s_SiteFromFile(f, nullptr);
    }
    delete f;
    if (rc != 0)
        return 1;
    if (ybmUsedCount() > 0)
        ybmApproach();
    s_BoxFromFirstSlot();
    ybmBindLocationObjects(1);
    int32_t use, allowance;
    ybmUpdateResources(&use, &allowance);
    return 0;
}

int ybmDeleteLocation(const char *loc)
{
    if (!ybmNameValid(loc, YBM_LOCATION_NAME_MAX)) {
        ylLogWrite(1, "ybmDeleteLocation: refused the location name");
        return 1;
    }
    std::string folder = s_LocationFolder(loc);
    int n = s_DeletePrefixed(folder, loc);
    int removed = yfDirectoryRemove(folder.c_str());
    // A location's objects lie in "Updates" itself, outside its own folder, so they need a
    // separate deletion. Its count is not part of the result, which tells only about the site
    // folder.
    s_DeleteLocationObjects(loc);
    ybmReloadAroundUser();
    return n == 0 || removed != 0;
}

int ybmLocationExists(const char *loc)
{
    return ybmNameValid(loc, 255) && yfFileExists(s_LocationFile(loc).c_str());
}

std::vector<std::string> ybmSavedLocations(void)
{
    std::vector<std::string> out;
    for (const std::string &d : s_List(s_Path("Updates\\Sites"), true)) {
        if (d.size() > 31) {
            ylLogWrite(1, "ycBuildManager: skipped the location folder %s (name over 31 characters)", d.c_str());
            continue;
        }
        // A folder counts as a saved location only if it holds a site file of the same name. The
        // sort below compares bytes, so capitals come before small letters.
        if (ybmLocationExists(d.c_str()))
            out.push_back(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// ---- the placed site ----

int ybmPlacePublished(void)
{
    ygObject_t *root = ygGetActor("siteroot.y3c");
    if (!root) {
        ylLogWrite(1, "ycBuildManager:ybmPlacePublished: unable to open siteroot");
        return 1;
    }
    uint32_t qx = 0, qy = 0;
    // The site code gets the same two octal 4 digits as in ybmTractCentre, which gives the point
    // where the root stands and from which the objects are measured.
    ymLocationIdToXY((ybmState.siteCode & ~0xfc0u) | (4u << 9) | (4u << 6), &qx, &qy);
    float rx = (float)qx * 4, ry = (float)qy * 4;
    float rz = ymSceneGetHeight(ycSceneMgrCurrentScene(), rx, ry, 1e38f, 1);
    ymActorSetPos(root, rx, ry, rz);
    // The root is written with no children, then its child count is set and the objects follow,
    // each written where it stands relative to the root: the live actors stay where they are.
    std::string bytes;
    ymActorWriteBytes(&bytes, root);
    // From here on only the root's bytes are needed, and it was not added to the scene by this
    // function.
    ygReleaseObject(root);
    int count = 0;
    std::string children;
    for (int i = 0; i < N_SITE_ELEMENTS; i++) {
        ybmSiteElement_t *e = &ybmSite.elements[i];
        if (!ybmSlotUsed(i) || !e->actor)
            continue;
        ygObject_t *a = e->actor;
        float keep[3];
        ymActorGetPos(&keep[0], &keep[1], &keep[2], a);
        std::string keepDesc = a->description ? a->description : "";
        bool hadDesc = a->description != nullptr;
        uint8_t keepPersistent = ymActorOf(a)->persistent;
        // The site name becomes the first line of a description that is not empty. The saved copy,
        // or null if there was none, is put back once the object's bytes are taken.
        if (hadDesc && *a->description)
            ygSetObjectDescription(a, (std::string(ybmState.siteName) + "\n" + keepDesc).c_str());
        ymActorSetPos(a, keep[0] - rx, keep[1] - ry, keep[2] - rz);
        ymActorSetPersistent(a, 0);
        ymActorWriteBytes(&children, a);
        ymActorSetPos(a, keep[0], keep[1], keep[2]);
        ymActorSetPersistent(a, keepPersistent);
        ygSetObjectDescription(a, hadDesc ? keepDesc.c_str() : nullptr);
        count++;
    }
    if (count == 0) {
        ylLogWrite(1, "ycBuildManager:ybmPlacePublished: did not place site because it was empty");
        return 1;
    }
    // The last four bytes are taken as the root's child count and must be zero. Otherwise children
    // of its own would already follow and the count could not simply be replaced.
    if (bytes.size() < 4 || bytes.compare(bytes.size() - 4, 4, std::string(4, '\0')) != 0) {
        ylLogWrite(1, "ycBuildManager:ybmPlacePublished: siteroot has children of its own");
        return 1;
    }
    bytes.resize(bytes.size() - 4);
    // With three objects the tail 00 00 00 00 becomes 03 00 00 00. The count has to equal the
    // number of objects appended after it, which is why slots without an actor were skipped before
    // counting.
    s_PutU32(&bytes, (uint32_t)count);
    bytes += children;
    char o[10];
    ybmOctalDigits(ybmState.siteCode, o);
    if (s_WriteFile(s_Path(std::string("Updates\\") + o + ".yai"), bytes) != 0) {
        ylLogWrite(1, "ycBuildManager/s_SaveSiteConstData: unable to open actordatafile");
        return 1;
    }
    return 0;
}

int ybmPlaceGallery(const char *group)
{
    // The group is loaded into the live site first, replacing what was placed there, and is
    // published only if the whole load succeeded.
    if (ybmLoadGallery(group) != 0)
        return 1;
    return ybmPlacePublished();
}

// ---- removed images ----

std::vector<uint32_t> &ybmRemovedImages(void)
{
    // The list is created on first use and returned by reference, so loading, saving and outside
    // callers work on the same one.
    static std::vector<uint32_t> list;
    return list;
}

static std::string s_DeletedCfg(void)
{
    return s_Path("Updates\\Logos\\local\\deleted.cfg");
}

int s_LoadDeletedImages(void)
{
    std::vector<uint32_t> &list = ybmRemovedImages();
    // Clearing comes before the read, so a file that cannot be read leaves an empty list and not
    // the old entries.
    list.clear();
    std::string bytes;
    if (!s_ReadFile(s_DeletedCfg(), &bytes))
        return 1;
    // The subtraction is unsigned but cannot wrap, because the offset grows only when four bytes
    // remained. A file of 10 bytes gives two numbers, and the last two bytes are ignored.
    for (size_t at = 0; bytes.size() - at >= 4; at += 4) {
        const uint8_t *p = (const uint8_t *)bytes.data() + at;
        list.push_back((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
    }
    return 0;
}

int s_SaveDeletedImages(void)
{
    std::string bytes;
    for (uint32_t n : ybmRemovedImages()) {
        // Zero ends the list, so 5, 0, 7 is saved as 5 alone.
        if (n == 0)
            break;
        s_PutU32(&bytes, n);
    }
    std::string folder = s_Path("Updates\\Logos\\local");
    // The result is not checked because an existing folder is no error here. If the folder is
    // really absent, the write below reports the failure.
    yfPathCreate((folder + "\\").c_str());
    return s_WriteFile(s_DeletedCfg(), bytes) != 0;
}
