// Publishing from the build manager (see ybmpublish.h).
#include "building/build/ybmpublish.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "building/build/ybmfiles.h"
#include "building/build/ybmmode.h"
#include "building/build/ybmsite.h"
#include "building/build/ybmwindow.h"
#include "client/shell/ycwindow.h"
#include "runtime/yfile.h"
#include "runtime/ylog.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"

// Turns the site being built into one publish request and handles its outcome. ybmPublishConfirmed
// picks a free group name, saves the site under it and calls ybmPublish, which checks the
// resources, fills the request and hands it to ycPublishSite. The outcome arrives later in
// ybmPublishDone, set as the request's done handler. s_group links the two ends: the name saved at
// the start is the one the completion places or reloads.
static ycPublishRequest_t *s_request;
static char s_group[YBM_GROUP_NAME_MAX + 1];

int ybmUsableName(const char *name, char *out, size_t size)
{
    if (!name || !*name || size == 0)
        return 1;
    // The name is cut to size before the replacing, and each bad character becomes one "_", so the
    // length stays the same: "a/b:c" gives "a_b_c". A refused call leaves out untouched.
    snprintf(out, size, "%s", name);
    for (char *c = out; *c; c++)
        if (strchr("\"*./:<>?\\|", *c))
            *c = '_';
    return 0;
}

int ybmGroupExists(const char *group)
{
    if (!ybmNameValid(group, YBM_GROUP_NAME_MAX))
        return 0;
    // Folder and file share the group's name: "Shop 1" is looked for as Updates\Galleries\Shop
    // 1\Shop 1.scd.
    std::string path = std::string(ybmProgramFolder()) + "Updates\\Galleries\\" + group + "\\" + group + ".scd";
    return yfFileExists(path.c_str());
}

int ybmPublishGroupName(char *out, size_t size)
{
    char name[64];
    if (ybmUsableName(ybmMode.windowSiteName, name, sizeof name) != 0)
        return 1;
    // snprintf returns the length it wanted to write, so a name that does not fit counts as a
    // failure instead of passing as a shortened one.
    if (!ybmGroupExists(name))
        return snprintf(out, size, "%s", name) >= (int)size;
    for (int k = 1; k < 100000; k++) {
        char n[80];
        // At most 63 characters, a space, five digits and the terminator make 70 bytes, within the
        // 80 of n.
        snprintf(n, sizeof n, "%s %d", name, k);
        if (!ybmGroupExists(n))
            return snprintf(out, size, "%s", n) >= (int)size;
    }
    return 1;
}

int ybmPublishConfirmed(void)
{
    // Cleared first so that the name of an earlier publish is not carried over when no new one can
    // be made.
    s_group[0] = 0;
    if (ybmPublishGroupName(s_group, sizeof s_group) == 0)
        ybmSaveGallery(s_group);
    if (ybmPublish() != 0) {
        ybmWindowMessage(YBM_PUBLISH_FAILED_TEXT);
        return 1;
    }
    return 0;
}

const ycPublishRequest_t *ybmPublishRequest(void)
{
    return s_request;
}

static const char *s_OverrideName(ygObject_t *o)
{
    ygObject_t *map = ymActorIsType(o, YM_ACTOR_SOLID) ? ymActorSolidGetTextureOverride(o) : nullptr;
    return map ? ybmImageName(map) : nullptr;
}

// Appends the name to the list when it is an entry of the new-logo table and not yet listed.
static void s_NoteNewLogo(const char *name, ycPublishRequest_t *r)
{
    if (!name)
        return;
    bool inTable = false;
    // The scan stops at the first blank entry, which relies on the table being filled from the
    // front; ybmApplyTexture does so by taking the lowest free entry.
    for (int i = 0; i < N_SITE_ELEMENTS && strcmp(ybmSite.elements[i].newLogoName, YBM_EMPTY) != 0; i++)
        inTable = inTable || !strcmp(ybmSite.elements[i].newLogoName, name);
    if (!inTable)
        return;
    for (int i = 0; i < r->newLogoCount; i++)
        if (!strcmp(r->newLogos[i], name))
            return;
    if (r->newLogoCount >= YC_PUBLISH_MAX_LOGOS)
        return;
    snprintf(r->newLogos[r->newLogoCount++], sizeof r->newLogos[0], "%s", name);
}

static void s_AddUrl(ycPublishActor_t *a, ygObject_t *o)
{
    if (!o->url || !*o->url)
        return;
    if (a->urlCount >= YC_PUBLISH_URLS) {
        ylLogWrite(1, "ybmPublish: more than %d links on one object, the rest are not published", YC_PUBLISH_URLS);
        return;
    }
    // Link and description share the index k. A link without a description keeps the empty string
    // left by the memset in ybmPublish.
    int k = a->urlCount++;
    snprintf(a->url[k], sizeof a->url[k], "%s", o->url);
    if (o->description && *o->description)
        snprintf(a->description[k], sizeof a->description[k], "%s", o->description);
}

int ybmPublish(void)
{
    int32_t use = 0, allowance = 0;
    ybmUpdateResources(&use, &allowance);
    if (use > allowance || ybmUsedCount() == 0)
        return 1;
    ybmRemoveHighlights();
    if (!s_request)
        s_request = new ycPublishRequest_t;
    ycPublishRequest_t *r = s_request;
    // The counts must be zero here, as the loops below append to the lists.
    memset(r, 0, sizeof *r);
    if (ybmState.extent == 0 || ybmState.siteCode == 0)
        return 1;
    r->done = ybmPublishDone;
    r->extent = ybmState.extent;
    r->location = ybmState.siteCode;
    for (int i = 0; i < N_SITE_ELEMENTS; i++) {
        if (!ybmSlotUsed(i) || !ybmSite.elements[i].actor)
            continue;
        ygObject_t *a = ybmSite.elements[i].actor;
        s_NoteNewLogo(s_OverrideName(a), r);
        for (listCell_t *c = ymActorOf(a)->children; c; c = c->next)
            s_NoteNewLogo(s_OverrideName((ygObject_t *)c->item), r);
    }
    snprintf(r->siteName, sizeof r->siteName, "%.254s", ybmState.siteName);
    for (int i = 0; i < N_SITE_ELEMENTS; i++) {
        if (!ybmSlotUsed(i) || !ybmSite.elements[i].actor)
            continue;
        ycPublishActor_t *p = &r->actors[r->actorCount++];
        p->actor = ybmSite.elements[i].actor;
        s_AddUrl(p, p->actor);
        for (listCell_t *c = ymActorOf(p->actor)->children; c; c = c->next)
            s_AddUrl(p, (ygObject_t *)c->item);
    }
    r->siteX = r->siteY = 0;
    // An extent of 2 gives -320.
    r->third = -160.0f * (float)r->extent;
    std::string folder = std::string(ybmProgramFolder()) + "Updates\\Sites\\";
    if (yfPathCreate(folder.c_str()) != 0) {
        ylLogWrite(1, "s_SaveSiteConstData: cannot create directory %s", folder.c_str());
        return 1;
    }
    // The wait cursor stays on after a successful start; ybmPublishDone turns it off.
    ycPlatformSetWaitCursor(1);
    if (ycPublishSite(r) != 0) {
        ycPlatformSetWaitCursor(0);
        s_UnregisterPublishCallbacks();
        return 1;
    }
    return 0;
}

void ybmPublishDone(int result)
{
    ycPlatformSetWaitCursor(0);
    s_UnregisterPublishCallbacks();
    if (!ybmMode.build) {
        // Build mode ended while the site was on its way: nothing here to place or restore.
        ylLogWrite(1, "ybmPublishDone: result %d after build mode ended", result);
        return;
    }
    if (result == 0) {
        ybmPlaceGallery(s_group);
        ycLeaveBuildMode();
        return;
    }
    ybmLoadGallery(s_group);
    ybmWindowMessage(YBM_PUBLISH_FAILED_TEXT);
}
