// Publishing a site (see ycpublish.h).
#include "building/build/ycpublish.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "building/build/ybmfiles.h"
#include "building/build/ybmsite.h"
#include "building/leasing/ylwmsg.h"
#include "client/shell/ycfilewrite.h"
#include "runtime/yfile.h"
#include "runtime/ylog.h"
#include "runtime/ytimer.h"
#include "world/ycscenemgr.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"
#include "world/ymlocid.h"
#include "world/ymscene.h"

// Publishes a site to the server as a chain of requests, each sent once the reply to the one
// before has arrived. ycPublishSite checks the request and makes the first send; after that the
// reply callbacks record the answer in s_state and call s_Publish, which picks the next step from
// the flags there. New logos go first, because the site blob names them by the blob numbers the
// server hands out, then the site blob, the links one by one and the site update. A run ends in
// s_PublishDone, on success, failure or time-out, or silently in s_UnregisterPublishCallbacks.
int ycPublishFailAlloc;

namespace
{

// The progress of the one run there can be. It is cleared with memset, so it must stay plain data,
// and zero has to mean "not yet" in every field: no blob number, nothing sent, no callback
// registered.
typedef struct {
    ycPublishRequest_t *request;
    int32_t logo;                            // current logo index
    // Indexed like the request's newLogos; 0 until the server has answered with a number.
    uint32_t blobNo[YC_PUBLISH_MAX_LOGOS];
    uint8_t logoSent[YC_PUBLISH_MAX_LOGOS];
    int32_t actor, url;                      // current actor and URL index
    // Links not yet sent, summed over all actors at the start. s_Publish stays in the link step
    // while it is above zero.
    int32_t urlsLeft;
    uint32_t siteBlobLength, imageBlobLength;
    // Sent and acknowledged are kept apart so that s_Publish can tell a step still to be made from
    // one whose reply is awaited.
    bool siteSent, siteAcked, urlsSent, urlsAcked, logosDone, updateSent, updateAcked;
    // Serials of the registered reply callbacks, 0 while unregistered. Replies are matched against
    // them in s_Ours.
    int serial141, serial135, serial129, serial137;
} s_State_t;

s_State_t s_state;
// Set only after the first step was sent and the timer started, and cleared before the request's
// done callback runs.
bool s_inProgress;

void s_PutU16(std::string *out, uint16_t v)
{
    out->push_back((char)(v & 0xff));
    out->push_back((char)(v >> 8));
}

// Low byte first whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
void s_PutU32(std::string *out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out->push_back((char)(v >> (8 * i) & 0xff));
}

std::string s_Updates(const std::string &rel)
{
    // No separator is put after the program folder, so the folder string has to end with its own.
    return std::string(ybmProgramFolder()) + "Updates\\" + rel;
}

// How reading a whole file went.
typedef enum { S_READ_OK, S_READ_NOT_OPENED, S_READ_NO_MEMORY, S_READ_SHORT } s_Read_t;

// The buffer a file is read into; false when it cannot be had.
bool s_Allocate(std::string *out, size_t n)
{
    // A countdown for forcing a failure: 1 fails the next allocation, 3 the third from now. It
    // stops at 0, so one setting fails one allocation, and 0 leaves allocation alone.
    if (ycPublishFailAlloc > 0 && --ycPublishFailAlloc == 0)
        return false;
    try {
        out->assign(n, '\0');
    } catch (const std::bad_alloc &) {
        return false;
    } catch (const std::length_error &) {
        return false;
    }
    return true;
}

// Reads the file in one go and tells the failures apart, since callers log and complete
// differently for each. An empty file is a success with an empty string; a size that cannot be had
// counts as a short read.
s_Read_t s_ReadWhole(const std::string &path, std::string *out)
{
    yfFile_t *f = yfFileIOOpen(path.c_str(), YF_MODE_READ);
    if (!f)
        return S_READ_NOT_OPENED;
    int64_t n = yfFileGetSize(f);
    s_Read_t result = S_READ_OK;
    if (n < 0)
        result = S_READ_SHORT;
    else if (!s_Allocate(out, (size_t)n))
        result = S_READ_NO_MEMORY;
    else if (n > 0 && yfFileIORead(f, &(*out)[0], (size_t)n) != (long)n)
        result = S_READ_SHORT;
    yfFileClose(f);
    return result;
}

// Takes the next step of the run and returns 1 if it was sent or a reply is still awaited, 0 if it
// failed. Only ycPublishSite looks at the result; for the reply callbacks a failure has already
// been completed through s_PublishDone.
int s_Publish(void);

int s_Timeout(uint32_t, uintptr_t);

void s_PublishDone(int code)
{
    // Makes completion happen at most once per run, and makes it a no-op during the first step,
    // where ycPublishSite reports the failure by its return value instead.
    if (!s_inProgress)
        return;
    ycTimerRemoveOneShot(s_Timeout);
    // Cleared before the callback, so that done may start another publish from inside it. Code
    // that runs after s_PublishDone must therefore not count on s_state still describing the old
    // run.
    s_inProgress = false;
    if (s_state.request && s_state.request->done)
        s_state.request->done(code);
}

// The timer is started once per run and not renewed by replies, so the limit covers the whole
// publish and not a single step.
int s_Timeout(uint32_t, uintptr_t)
{
    ylLogWrite(1, "ycPublishSite: Timeout");
    s_PublishDone(YC_PUBLISH_TIMEOUT);
    return 0;
}

// Registers the reply callback once per run; false (after completing with 1) when it cannot be had.
bool s_Register(int *serial, int replyId, ylwRespCB_t cb, const char *failure)
{
    // Logos and links come here again for every item; the serial from the first time is reused.
    if (*serial > 0)
        return true;
    int s = ylwRegisterRespCB(replyId, cb);
    if (s <= 0) {
        ylLogWrite(1, "%s", failure);
        s_PublishDone(YC_PUBLISH_FAILED);
        return false;
    }
    *serial = s;
    return true;
}

// A reply belongs to this run only while it is in progress and carries the serial we registered.
bool s_Ours(int serial, int registered)
{
    // Drops replies that arrive after a time-out or failure, or that answer some other
    // registration.
    return s_inProgress && registered > 0 && serial == registered;
}

// ---- site blob ----

// One temporary change to a live object, put back once the blob is written.
typedef struct {
    ygObject_t *object;
    bool hadTag, hadDesc;
    std::string tag, desc;
} s_Undo_t;

typedef struct {
    ygObject_t *map;
    char *name;   // the map's own name, back in place after writing
} s_Rename_t;

// Prepares an object and, depth first, its children for writing, noting every change so that
// s_WriteBlob can undo it. The counter is shared across all of the site's actors, so each object
// gets its own tag number, parents before children.
void s_ChangeToBlob(ygObject_t *o, uint32_t location, uint32_t elementNo, uint32_t *counter,
                    std::vector<s_Undo_t> *undo, std::vector<s_Rename_t> *renames, std::vector<std::string> *names)
{
    ycPublishRequest_t *r = s_state.request;
    ygObject_t *map = ymActorIsType(o, YM_ACTOR_SOLID) ? ymActorSolidGetTextureOverride(o) : nullptr;
    const char *mapName = map ? ybmImageName(map) : nullptr;
    if (mapName) {
        // A texture that is one of the new logos must be written under its server name, which is
        // why all blob numbers have to be known before this runs.
        for (int i = 0; i < r->newLogoCount; i++) {
            if (strcmp(mapName, r->newLogos[i]) != 0)
                continue;
            bool done = false;
            // Children can share one map. Renaming it a second time would save the temporary name
            // as the original and put that back afterwards.
            for (const s_Rename_t &rn : *renames)
                done = done || rn.map == map;
            if (!done) {
                char ext[8];
                ycPublishExtension(r->newLogos[i], ext);
                // Blob number 57 of a gif logo gives "Logos\57.gif".
                names->push_back("Logos\\" + std::to_string(s_state.blobNo[i]) + "." + ext);
                ylLogWrite(4, "ycPublishSite:s_ChangeToBlob changing material %s to %s", map->name,
                           names->back().c_str());
                renames->push_back(s_Rename_t{map, map->name});
                // The written name only: the cache is not consulted until the name is back.
                map->name = &names->back()[0];
            }
            break;
        }
    }
    s_Undo_t u;
    u.object = o;
    const char *tag = ymActorGetTag(o);
    u.hadTag = tag != nullptr;
    u.tag = tag ? tag : "";
    u.hadDesc = o->description != nullptr;
    u.desc = o->description ? o->description : "";
    undo->push_back(u);
    char t[32];
    // All parts are octal: six location bits of 8, element 9 and counter 1 give "n=10111". The
    // counter simply takes more digits from 8 on.
    snprintf(t, sizeof t, "n=%2.2o%2.2o%1.1o", (location >> 6) & 63, elementNo, *counter);
    ymActorSetTag(o, t);
    (*counter)++;
    // The site's name becomes the first line, with the object's own description after it. The
    // saved copy is used, as the object's text is being replaced.
    ygSetObjectDescription(o, (std::string(r->siteName) + "\n" + u.desc).c_str());
    ymActor_t *a = ymActorOf(o);
    for (listCell_t *c = a ? a->children : nullptr; c; c = c->next)
        s_ChangeToBlob((ygObject_t *)c->item, location, elementNo, counter, undo, renames, names);
}

// Writes "Updates\Sites\actor" (the site root with the request's actors as children) and
// "Updates\Sites\blob" (its record); 1 written, 0 failed (completed with 4).
int s_WriteBlob(void)
{
    ycPublishRequest_t *r = s_state.request;
    // Logs, completes the run and yields the 0 to return, so callers of s_WriteBlob need not
    // complete it again.
    auto fail = [](const char *text, const char *arg = nullptr) {
        ylLogWrite(1, text, arg);
        s_PublishDone(YC_PUBLISH_FILE);
        return 0;
    };
    std::string blobPath = s_Updates("Sites\\blob"), actorPath = s_Updates("Sites\\actor");
    yfPathCreate(s_Updates("Sites\\").c_str());
    // The blob of an earlier run is removed before anything can fail. The result is ignored, since
    // there may be none.
    yfFileDelete(blobPath.c_str());
    ygObject_t *root = ygGetActor("siteroot.y3c");
    if (!root)
        return fail("ycPublishSite:s_WriteBlob: unable to open siteroot");
    char tract[8];
    ycPublishTractName(r->location, tract);
    // The root is tagged with the tract's digits, which leave out the low twelve bits of the
    // location.
    ymActorSetPersistent(root, 0);
    ymActorSetTag(root, tract);
    uint32_t qx = 0, qy = 0;
    // Bits 6 to 11 of the location are replaced by octal 44, so sites that differ only in those
    // bits get the same root position. The result is scaled by 4 to scene units, and the height is
    // looked up at that point.
    ymLocationIdToXY((r->location & ~0xfc0u) | (4u << 9) | (4u << 6), &qx, &qy);
    float rx = (float)qx * 4, ry = (float)qy * 4;
    float rz = ymSceneGetHeight(ycSceneMgrCurrentScene(), rx, ry, 1e38f, 1);
    ymActorSetPos(root, rx, ry, rz);
    std::string actorBytes;
    ymActorWriteBytes(&actorBytes, root);
    ygReleaseObject(root);
    // A root without children ends in a child count of zero, four zero bytes. Anything else means
    // the count is not where the next step replaces it. The root is already released here, so no
    // failure path has to do it.
    if (actorBytes.size() < 4 || actorBytes.compare(actorBytes.size() - 4, 4, std::string(4, '\0')) != 0)
        return fail("ycPublishSite:s_WriteBlob: unable to open siteroot");
    // The root's child count, then the objects as they stand relative to the root. Each object is
    // changed for the file and put back at once: the live actors stay in the scene as they were.
    actorBytes.resize(actorBytes.size() - 4);
    // With three actors the tail 00 00 00 00 becomes 03 00 00 00, and the actors' own bytes must
    // follow in exactly that number.
    s_PutU32(&actorBytes, (uint32_t)r->actorCount);
    uint32_t counter = r->firstTag;
    for (int i = 0; i < r->actorCount; i++) {
        ygObject_t *a = r->actors[i].actor;
        // Position and persistence are saved here; tags, descriptions and map names are saved by
        // s_ChangeToBlob.
        float keep[3];
        ymActorGetPos(&keep[0], &keep[1], &keep[2], a);
        uint8_t keepPersistent = ymActorOf(a)->persistent;
        std::vector<s_Undo_t> undo;
        std::vector<s_Rename_t> renames;
        std::vector<std::string> names;
        names.reserve(YC_PUBLISH_MAX_LOGOS);   // the renamed maps point into these strings
        // Stored relative to the root: with the root at x 400, an actor at 412.5 is written with
        // 12.5.
        ymActorSetPos(a, keep[0] - rx, keep[1] - ry, keep[2] - rz);
        s_ChangeToBlob(a, r->location, r->elementNo, &counter, &undo, &renames, &names);
        ymActorSetPersistent(a, 0);
        ymActorWriteBytes(&actorBytes, a);
        ymActorSetPersistent(a, keepPersistent);
        // Names go back before the strings they point into are destroyed at the end of this pass.
        // A map shared by two actors is therefore renamed and restored once for each.
        for (const s_Rename_t &rn : renames)
            rn.map->name = rn.name;
        for (const s_Undo_t &u : undo) {
            ymActorSetTag(u.object, u.hadTag ? u.tag.c_str() : nullptr);
            ygSetObjectDescription(u.object, u.hadDesc ? u.desc.c_str() : nullptr);
        }
        ymActorSetPos(a, keep[0], keep[1], keep[2]);
    }
    if (ycFileWriteReplace(actorPath.c_str(), (const uint8_t *)actorBytes.data(), actorBytes.size()) != 0)
        return fail("ycBuildManager/s_WriteBlob: unable to create actor file");
    // The blob is built from the file as read back, not from the bytes in memory, so what was
    // really stored is what gets sent.
    std::string actor;
    switch (s_ReadWhole(actorPath, &actor)) {
    case S_READ_OK: break;
    case S_READ_NOT_OPENED: return fail("ycBuildManager/s_WriteBlob: unable to open actor");
    case S_READ_NO_MEMORY: return fail("ycPublishSite:s_WriteBlob: unable to allocate buffer");
    case S_READ_SHORT: return fail("ycPublishSite:s_WriteBlob: unable to read actor ");
    }
    if (actor.empty())
        return fail("ycBuildManager/s_WriteBlob: empty actor");
    char site[10];
    ycPublishSiteName(r->location, site);
    // The record is named by the site's digits with ".yai" added.
    std::string blob = ycPublishBlobRecord(YC_BLOB_SITE, (std::string(site) + ".yai").c_str(), actor);
    if (ycFileWriteReplace(blobPath.c_str(), (const uint8_t *)blob.data(), blob.size()) != 0)
        return fail("ycPublishSite:s_WriteBlob: unable to write %s\n", blobPath.c_str());
    s_state.siteBlobLength = (uint32_t)blob.size();
    return 1;
}

void s_SiteInfoRespCB(int32_t serial, int32_t blobNo, int32_t result, const char *, int32_t, int32_t);

int s_SendSiteBlob(void)
{
    ycPublishRequest_t *r = s_state.request;
    // Logos use the same registration, so after a logo was sent this one is already there.
    if (!s_Register(&s_state.serial135, YLW_MSG_BLOB_STORED, s_SiteInfoRespCB,
                    "ycPublishSite:s_SendSiteBlob ylwRegisterRespCB fails"))
        return 0;
    if (!s_WriteBlob()) {
        ylLogWrite(1, "ycPublishSite:s_SendSiteBlob: write blob fails");
        return 0;
    }
    std::string blob;
    // Each read failure completes with its own code, while a failure in s_WriteBlob has been
    // completed there.
    const s_Read_t read = s_ReadWhole(s_Updates("Sites\\blob"), &blob);
    if (read == S_READ_NO_MEMORY) {
        ylLogWrite(1, "ycPublishSite:s_SendSiteBlob: unable to allocate buffer");
        s_PublishDone(YC_PUBLISH_NO_SITE_MEMORY);
        return 0;
    }
    if (read != S_READ_OK) {
        ylLogWrite(1, read == S_READ_SHORT ? "ycPublishSite:s_SendImageBlob: unable to read image blob"
                                           : "ycPublishSite:s_SendSiteBlob: unable to open site blob file");
        s_PublishDone(YC_PUBLISH_FILE);
        return 0;
    }
    // The site blob goes out with kind 0 and blob number 0; s_SiteInfoRespCB recognises its
    // acknowledgement by that zero.
    int rc = ylwPublishSiteInfo(s_state.serial135, 0, r->location, 0, 0, 0, (uint32_t)blob.size(), nullptr,
                                (const uint8_t *)blob.data());
    if (rc != 0) {
        ylLogWrite(1, "ycPublishSite:s_SendSiteBlob ylwPublishSiteInfo returns %d", rc);
        s_PublishDone(YC_PUBLISH_FAILED);
        return 0;
    }
    s_state.siteSent = true;
    return 1;
}

// ---- logos ----

int s_SendImageBlob(void)
{
    ycPublishRequest_t *r = s_state.request;
    int i = s_state.logo;
    if (!s_Register(&s_state.serial135, YLW_MSG_BLOB_STORED, s_SiteInfoRespCB,
                    "ycPublishSite:s_SendImageBlob ylwRegisterRespCB fails"))
        return 0;
    std::string path = s_Updates(r->newLogos[i]);
    std::string data;
    const s_Read_t read = s_ReadWhole(path, &data);
    if (read == S_READ_NO_MEMORY) {
        ylLogWrite(1, "ycPublishSite:s_SendImageBlob unable to allocate buffer");
        s_PublishDone(YC_PUBLISH_NO_IMAGE_MEMORY);
        return 0;
    }
    if (read != S_READ_OK) {
        if (read == S_READ_SHORT)
            ylLogWrite(1, "ycPublishSite:s_SendImageBlob unable to read image");
        else
            ylLogWrite(1, "ycPublishSiet:s_SendImageBlob: unable to open %s\n", path.c_str());
        s_PublishDone(YC_PUBLISH_FILE);
        return 0;
    }
    char ext[8];
    ycPublishExtension(r->newLogos[i], ext);
    std::string name = std::to_string(s_state.blobNo[i]) + "." + ext;
    std::string blob;
    // The record holds a second copy of the image, so memory can run out here even though the file
    // was read.
    try {
        blob = ycPublishBlobRecord(YC_BLOB_IMAGE, name.c_str(), data);
    } catch (const std::bad_alloc &) {
        ylLogWrite(1, "ycPublishSite:s_SendImageBlob unable to allocate buffer");
        s_PublishDone(YC_PUBLISH_NO_IMAGE_MEMORY);
        return 0;
    }
    s_state.imageBlobLength = (uint32_t)blob.size();
    int rc = ylwPublishSiteInfo(s_state.serial135, 1, r->location, 0, 0, s_state.blobNo[i], (uint32_t)blob.size(),
                                ext, (const uint8_t *)blob.data());
    if (rc != 0) {
        ylLogWrite(1, "ycPublishSite:s_SendImageBlob ylwPublishSiteInfo returns %d", rc);
        s_PublishDone(YC_PUBLISH_FAILED);
        return 0;
    }
    // Set only after a successful send. From now on s_Publish waits at this logo until the
    // acknowledgement moves the index on.
    s_state.logoSent[i] = 1;
    return 1;
}

void s_NextBlobRespCB(int32_t serial, int32_t blobNo, int32_t, const char *, int32_t, int32_t)
{
    // The index check also keeps a late reply from writing past the logos of this request.
    if (!s_Ours(serial, s_state.serial141) || s_state.logo >= s_state.request->newLogoCount)
        return;
    s_state.blobNo[s_state.logo] = (uint32_t)blobNo;
    // Zero cannot serve as a number: it marks a logo without one and stands for the site blob in
    // the acknowledgements.
    if (blobNo == 0) {
        ylLogWrite(1, "ycPublishSite:s_NextBlobRespCB no blobno returned");
        s_PublishDone(YC_PUBLISH_NO_BLOB);
        return;
    }
    s_Publish();
}

// Serves both kinds of blob, told apart by the blob number: 0 is the site, anything else must
// match the logo being sent.
void s_SiteInfoRespCB(int32_t serial, int32_t blobNo, int32_t result, const char *, int32_t, int32_t)
{
    if (!s_Ours(serial, s_state.serial135))
        return;
    if (blobNo == 0) {
        // Ignores an acknowledgement for a site blob not yet sent, and a repeated one, which would
        // otherwise run the next step twice.
        if (!s_state.siteSent || s_state.siteAcked)
            return;
        if (result != 1) {
            ylLogWrite(1, "ycPublishSite:s_SiteInfoRespCB publish site blob failed cc = %d", result);
            s_PublishDone(YC_PUBLISH_FAILED);
            return;
        }
        s_state.siteAcked = true;
        s_Publish();
        return;
    }
    int i = s_state.logo;
    // The bound comes first because the index equals the logo count once all are done. A repeated
    // reply for an earlier logo fails the number comparison.
    if (i >= s_state.request->newLogoCount || !s_state.logoSent[i] || (uint32_t)blobNo != s_state.blobNo[i])
        return;
    if (result != 1) {
        ylLogWrite(1, "ycPublishSite:s_SiteInfoRespCB publish logo blobfailed cc = %d", result);
        s_PublishDone(YC_PUBLISH_FAILED);
        return;
    }
    // Moving the index is what marks the logo as finished; s_Publish then asks for the next number
    // or goes on to the site blob.
    s_state.logo++;
    s_Publish();
}

// ---- URLs and the site update ----

void s_URLRespCB(int32_t serial, int32_t, int32_t result, const char *, int32_t, int32_t)
{
    if (!s_Ours(serial, s_state.serial129))
        return;
    // Any result from 1 up is accepted here, whereas blobs and the site update need exactly 1.
    if (result < 1) {
        ylLogWrite(1, "ycPublishSite:s_URLRespCB failed cc = %d", result);
        s_PublishDone(YC_PUBLISH_FAILED);
        return;
    }
    // Links go out one per reply, so once the last has been sent the reply at hand is taken as the
    // one for it. Before that, s_Publish sends the next link.
    if (s_state.urlsSent)
        s_state.urlsAcked = true;
    s_Publish();
}

int s_PublishURL(void)
{
    ycPublishRequest_t *r = s_state.request;
    // Passes over actors without links. With link counts of 0, 2 and 0, both sends use the second
    // actor.
    while (s_state.actor < r->actorCount && r->actors[s_state.actor].urlCount == 0)
        s_state.actor++, s_state.url = 0;
    if (s_state.actor >= r->actorCount)
        return 0;
    if (!s_Register(&s_state.serial129, YLW_MSG_URL_PUBLISHED, s_URLRespCB,
                    "ycBuildManager:ybmURLHandler ylwRegisterRespCB fails"))
        return 0;
    ycPublishActor_t *a = &r->actors[s_state.actor];
    int k = s_state.url;
    int rc = ylwPublishURL(s_state.serial129, 0, r->location, a->linkFlags[k] != 0, a->url[k], a->description[k]);
    if (rc != 0) {
        ylLogWrite(1, "ycBuildManager:s_PublishURL ylwPublishURL returns %d", rc);
        s_PublishDone(YC_PUBLISH_FAILED);
        return 0;
    }
    // The position advances only after a successful send and moves to the next actor after its
    // last link, so it never rests past the end of a link list.
    s_state.url++;
    s_state.urlsLeft--;
    if (s_state.url >= a->urlCount)
        s_state.actor++, s_state.url = 0;
    if (s_state.urlsLeft <= 0)
        s_state.urlsSent = true;
    return 1;
}

void s_SiteUpdateRespCB(int32_t serial, int32_t, int32_t result, const char *, int32_t, int32_t)
{
    if (!s_Ours(serial, s_state.serial137))
        return;
    if (result != 1) {
        ylLogWrite(1, "ycPublishSite:s_SiteUpdateRespCB failed cc = %d", result);
        s_PublishDone(YC_PUBLISH_FAILED);
        return;
    }
    s_state.updateAcked = true;
    s_Publish();
}

// A failed registration or send ends the publish with 1 at once rather than leaving the user to
// wait for the time-out.
int s_PublishSiteUpdate(void)
{
    ycPublishRequest_t *r = s_state.request;
    if (s_state.serial137 > 0)
        ylwUnregisterRespCB(YLW_MSG_SITE_UPDATED, s_state.serial137);
    s_state.serial137 = 0;
    if (!s_Register(&s_state.serial137, YLW_MSG_SITE_UPDATED, s_SiteUpdateRespCB,
                    "ycBuildManager:s_PublishSiteUpdate ylwRegisterRespCB fails"))
        return 0;
    uint32_t qx = 0, qy = 0;
    ymLocationIdToXY(r->location, &qx, &qy);
    // Worked out from the location and extent and written back into the caller's request. With qx
    // 100 and extent 1, siteX is 4 * (100 + 32) = 528 and third is -160; with extent 2 they are
    // 656 and -320.
    r->siteX = 4.0f * ((float)qx + 32.0f * (float)r->extent);
    r->siteY = 4.0f * ((float)qy + 32.0f * (float)r->extent);
    r->third = -160.0f * (float)r->extent;
    int rc = ylwPublishSiteUpdate(s_state.serial137, r->location, r->siteX, r->siteY, r->third, r->fourth);
    if (rc != 0) {
        ylLogWrite(1, "ycBuildManager:s_PublishSiteUpdate returns %d", rc);
        s_PublishDone(YC_PUBLISH_FAILED);
        return 0;
    }
    s_state.updateSent = true;
    return 1;
}

// ---- the step function ----

int s_Publish(void)
{
    ycPublishRequest_t *r = s_state.request;
    // Tested in the order of the run, and each branch either sends one thing or waits. A later
    // step can so rely on all earlier ones being acknowledged.
    if (s_state.logo >= r->newLogoCount) {
        s_state.logosDone = true;
    } else if (!s_state.logoSent[s_state.logo]) {
        // A logo takes two round trips: the first pass asks for a number, and the pass after that
        // reply sends the image under it.
        if (s_state.blobNo[s_state.logo] != 0)
            return s_SendImageBlob();
        if (!s_Register(&s_state.serial141, YLW_MSG_BLOB_NO, s_NextBlobRespCB,
                        "ycPublishSite:s_Publish ylwRegisterRespCB fails"))
            return 0;
        int rc = ylwRequestBlobNo(s_state.serial141);
        if (rc != 0) {
            ylLogWrite(1, "ycPublishSite:s_Publish ylwRequestBlobNo returns %d", rc);
            s_PublishDone(YC_PUBLISH_NO_BLOB);
            return 0;
        }
        return 1;
    } else {
        return 1;   // the logo's acknowledgement is awaited
    }
    if (!s_state.siteSent) {
        if (!s_SendSiteBlob()) {
            ylLogWrite(1, "ycPublishSite:s_Publish s_SendSiteBlob fails");
            return 0;
        }
        return 1;
    }
    if (!s_state.siteAcked)
        return 1;
    // Comes before the check for the acknowledgement, because that is set only after the last link
    // was sent.
    if (s_state.urlsLeft > 0) {
        if (!s_PublishURL()) {
            ylLogWrite(1, "ycPublishSite:s_Publish s_PublishURL fails");
            return 0;
        }
        return 1;
    }
    if (!s_state.urlsAcked)
        return 1;
    if (!s_state.updateSent) {
        if (!s_PublishSiteUpdate()) {
            ylLogWrite(1, "ycPublishSite:s_Publish s_PublishSIteUpdate fails");
            return 0;
        }
        return 1;
    }
    // Reached once the update has been sent; normally its reply brings the run here to complete. A
    // further link reply in the meantime ends in the log line only.
    if (s_state.updateAcked && s_state.siteAcked && s_state.urlsAcked && s_state.logosDone) {
        ylLogWrite(4, "ycPublishSite:s_Publish Publish Complete");
        s_PublishDone(YC_PUBLISH_OK);
    } else {
        ylLogWrite(4, "ycPublishSite:s_Publish All Requests sent to Server");
    }
    return 1;
}

} // namespace

// ---- names ----

void ycPublishSiteName(uint32_t l, char out[10])
{
    ybmOctalDigits(l, out);   // the placed site's file is named the same way
}

// Seven octal digits and the terminator fill the eight bytes exactly. The low twelve bits are left
// out: 0x41082000 gives "1010202".
void ycPublishTractName(uint32_t l, char out[8])
{
    snprintf(out, 8, "%1.1o%2.2o%2.2o%2.2o", l >> 30, (l >> 24) & 63, (l >> 18) & 63, (l >> 12) & 63);
}

// Takes what follows the first dot, cut to seven characters: "sign.jpg" gives "jpg". A null name,
// a name without a dot or one ending in its only dot gives "gif".
void ycPublishExtension(const char *fileName, char out[8])
{
    const char *dot = fileName ? strchr(fileName, '.') : nullptr;
    snprintf(out, 8, "%s", dot && dot[1] ? dot + 1 : "gif");
}

// Lays out the type in two bytes, the name's length in one, the name with its terminator, the data
// size in four, then the data. For "12.gif" the length byte is 7 and the data starts at offset 14.
std::string ycPublishBlobRecord(uint16_t type, const char *name, const std::string &data)
{
    std::string out;
    size_t n = strlen(name) + 1;
    // The length includes the terminator and must fit one byte, so names are cut to 254
    // characters.
    if (n > 255)
        n = 255;
    out.reserve(3 + n + 4 + data.size());
    s_PutU16(&out, type);
    out.push_back((char)n);
    out.append(name, n - 1);
    out.push_back('\0');
    s_PutU32(&out, (uint32_t)data.size());
    out += data;
    return out;
}

// ---- start ----

int ycPublishInProgress(void)
{
    return s_inProgress ? 1 : 0;
}

// Abandons a run without calling the request's done callback. Zeroing the serials lets it be
// called again without unregistering twice.
void s_UnregisterPublishCallbacks(void)
{
    ycTimerRemoveOneShot(s_Timeout);
    if (s_state.serial141 > 0)
        ylwUnregisterRespCB(YLW_MSG_BLOB_NO, s_state.serial141);
    if (s_state.serial135 > 0)
        ylwUnregisterRespCB(YLW_MSG_BLOB_STORED, s_state.serial135);
    if (s_state.serial129 > 0)
        ylwUnregisterRespCB(YLW_MSG_URL_PUBLISHED, s_state.serial129);
    if (s_state.serial137 > 0)
        ylwUnregisterRespCB(YLW_MSG_SITE_UPDATED, s_state.serial137);
    s_state.serial141 = s_state.serial135 = s_state.serial129 = s_state.serial137 = 0;
    s_inProgress = false;
}

// Returns 0 if the publish has started, in which case done reports the outcome later, or 1 if it
// was refused, in which case done is not called.
int ycPublishSite(ycPublishRequest_t *r)
{
    if (s_inProgress) {
        ylLogWrite(1, "ycPublishSite Cannot Start new site publish at this time");
        return 1;
    }
    // Must come after the check above, as it would wipe the state of a running publish.
    memset(&s_state, 0, sizeof s_state);
    if (!r || !r->siteName[0] || r->location == 0) {
        ylLogWrite(1, "ycPublishSite parameter error");
        return 1;
    }
    char site[10];
    ycPublishSiteName(r->location, site);
    ylLogWrite(4, "ycPublishSite called for site = %s,  name = %s", site, r->siteName);
    // The logo arrays in s_state have this fixed size and are indexed without further checks.
    if (r->newLogoCount < 0 || r->newLogoCount > YC_PUBLISH_MAX_LOGOS) {
        ylLogWrite(1, "ycPublishSite too many new logos");
        return 1;
    }
    if (!r->done) {
        ylLogWrite(1, "ycPublishSite Invalid Callback Address");
        return 1;
    }
    if (r->actorCount <= 0 || r->actorCount > YC_PUBLISH_MAX_ACTORS) {
        ylLogWrite(1, "ycPublishSite Invalid Actor Count");
        return 1;
    }
    for (int i = 0; i < r->actorCount; i++) {
        // s_WriteBlob uses the result of ymActorOf without testing it, so objects that are not
        // actors are turned away here.
        if (!r->actors[i].actor || !ymActorOf(r->actors[i].actor)) {
            ylLogWrite(1, "ycPublishSite Invalid Actor Address");
            return 1;
        }
        if (r->actors[i].urlCount < 0 || r->actors[i].urlCount > YC_PUBLISH_URLS) {
            ylLogWrite(1, "ycPublishSite parameter error");
            return 1;
        }
        s_state.urlsLeft += r->actors[i].urlCount;
    }
    // Without links no reply would ever set these, and s_Publish would wait for one until the
    // time-out.
    if (s_state.urlsLeft == 0)
        s_state.urlsSent = s_state.urlsAcked = true;
    // Only the pointer is kept, so the request, its actors and its strings must stay valid until
    // done is called.
    s_state.request = r;
    // Failures of the first step are refusals: nothing is in progress yet, so nothing completes.
    if (!s_Publish()) {
        ylLogWrite(1, "ycPublishSite fails");
        return 1;
    }
    if (!ycTimerAddOneShot(YC_PUBLISH_TIMEOUT_MS, s_Timeout, 0)) {
        ylLogWrite(1, "ycPublishSite fails");
        return 1;
    }
    // s_Ours rejects replies until this is set, so one delivered from inside the first send would
    // be lost.
    s_inProgress = true;
    return 0;
}
