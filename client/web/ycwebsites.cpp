// Web sites standing in the current scene, attributes, cardinals and the picture copy.
#include "client/web/ycwebsites.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "client/view/ycpick.h"
#include "client/web/ycprecache.h"
#include "client/view/ycuser.h"
#include "platform/image/plimage.h"
#include "platform/kernel/plfile.h"
#include "runtime/ylog.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"
#include "world/ymscene.h"
#include "world/ywattr.h"

// Finds the logo actors with a URL in the current scene and keeps them as a list, which is rebuilt
// only when a signature over those logos changes. Precaching reads the list as last built, so it
// does nothing until an update has made one. Separately, the attribute table is applied down each
// top-level actor's tree, and a cardinals actor is kept at the camera's position. The list borrows
// the actors' texts but owns its label widgets, so clearing it ends every reference handed out.
// The picture copy and the string helper at the end share none of this state.
static ptrArray_t *s_sites;     // ycWebsiteRef_t, owned
static ptrArray_t *s_solids;    // the scene's solid actors, not owned
// Holds a reference of the module's own, so the actor outlives the scenes it is added to, until
// ycDestroyCardinals.
static ygObject_t *s_cardinals;
static uint64_t s_signature;    // of the logos the list was built from

// The neighbours: the scene manager's current scene and the user's position camera.
static listCell_t *s_SceneActors(void)
{
    ymScene_t *s = ymSceneOf(ycSceneMgrCurrentScene());
    return s ? s->actors : nullptr;
}

// The scene releases its actors when it goes, so it gets a reference of its own.
static int s_SceneAddActor(ygObject_t *actor)
{
    ygObject_t *scene = ycSceneMgrCurrentScene();
    if (!scene || !ymSceneOf(scene) || !actor)
        return 0;
    ygHoldObject(actor);
    ymSceneAddActor(scene, actor);
    return 1;
}

// Returns 0 on success. Without a camera it returns 1 and leaves the outputs unset, so callers
// must test the result before reading them.
static int s_PositionCamera(float *x, float *y, float *z, float *heading, float *fovH)
{
    ygCamera *c = ycUserData.positionCamera;
    if (!c)
        return 1;
    *x = c->x;
    *y = c->y;
    *z = c->z;
    *heading = c->heading;
    *fovH = c->fovH;
    return 0;
}

// The text after the last backslash.
static const char *s_BaseName(const char *name)
{
    // A name without a backslash comes back whole and null stays null; the result points into the
    // name passed in.
    const char *slash = name ? strrchr(name, '\\') : nullptr;
    return slash ? slash + 1 : name;
}

// Only the first two letters count and case is ignored, so "Ad12" and "BDx" both match.
static bool s_IsLogoName(const char *name)
{
    return name && (strncasecmp(name, "ad", 2) == 0 || strncasecmp(name, "bd", 2) == 0);
}

static bool s_Set(const char *text)
{
    return text && *text;
}

// ---- the web-site list ----

static void s_FreeRef(void *element)
{
    // The label widget belongs to the reference and goes with it; the two URL texts belong to the
    // actor and must not be freed here.
    ycWebsiteRef_t *r = (ycWebsiteRef_t *)element;
    if (r->label) {
        ycPickLabelDestroy(r->label);
    }
    free(r);
}

void ycClearWebsitesInScene(void)
{
    if (s_sites)
        ptrArrayFree(s_sites, s_FreeRef);
    if (s_solids)
        ptrArrayFree(s_solids, nullptr);
    s_sites = s_solids = nullptr;
}

ptrArray_t *ycGetWebsitesInScene(void)
{
    return s_sites;
}

// Walks depth first, so a solid nested under an actor of another type is found too. s_solids must
// exist before the call.
static void s_CollectSolids(listCell_t *actors)
{
    for (listCell_t *c = actors; c; c = c->next) {
        ygObject_t *o = (ygObject_t *)c->item;
        if (ymActorIsType(o, YM_ACTOR_SOLID))
            ptrArrayAppend(s_solids, o);
        if (ymActor_t *a = ymActorOf(o))
            s_CollectSolids(a->children);
    }
}

// A blank logo's texture: two characters and "bk.gif".
static bool s_IsBlankLogo(ygObject_t *actor)
{
    // The length test makes name + 2 a valid offset and fixes the pattern at two leading
    // characters: "01bk.gif" matches, "001bk.gif" does not.
    ygObject_t *tex = ymActorSolidGetTextureOverride(actor);
    const char *name = tex ? s_BaseName(tex->name) : nullptr;
    return name && strlen(name) == 8 && strcasecmp(name + 2, "bk.gif") == 0;
}

// Each step depends on the hash so far, so the order of the values matters as well as the values
// themselves.
static uint64_t s_Mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    return h * 0xBF58476D1CE4E5B9ULL;
}

static uint64_t s_MixText(uint64_t h, const char *text)
{
    // The address goes in as well as the characters, because the list keeps the actor's own
    // pointer: the same text moved to a new buffer must still force a rebuild.
    h = s_Mix(h, (uint64_t)(uintptr_t)text);
    for (const char *c = text; c && *c; c++)
        h = s_Mix(h, (unsigned char)*c);
    return h;
}

// The logo test looks at the model's name, taken from the actor's base, and not at the actor's own
// name. Either of the two URLs is enough.
static bool s_IsSite(ygObject_t *o)
{
    ymActor_t *a = ymActorOf(o);
    return a && s_IsLogoName(s_BaseName(a->base->name)) && (s_Set(o->url) || s_Set(o->actualURL));
}

static uint64_t s_SignatureOf(listCell_t *actors, uint64_t h)
{
    for (listCell_t *c = actors; c; c = c->next) {
        ygObject_t *o = (ygObject_t *)c->item;
        ymActor_t *a = ymActorOf(o);
        if (ymActorIsType(o, YM_ACTOR_SOLID) && s_IsSite(o)) {
            h = s_Mix(h, (uint64_t)(uintptr_t)o);
            h = s_MixText(s_MixText(h, o->url), o->actualURL);
            // These are the inputs of a reference's position: the actor's place and the box's
            // vertical extent, from which the raised z is worked out. A value added to the list
            // from some other source must be mixed in here too, or its changes will go unnoticed.
            float at[5] = {0, 0, 0, a->boxMin[2], a->boxMax[2]};
            ymActorGetPos(&at[0], &at[1], &at[2], o);
            uint32_t bits[5];
            // The floats are hashed by their bits, so even the smallest move of a logo changes the
            // signature.
            memcpy(bits, at, sizeof bits);
            for (uint32_t b : bits)
                h = s_Mix(h, b);
            h = s_Mix(h, s_IsBlankLogo(o) ? 1 : 2);
        }
        // Children are visited whether or not the parent is a site, matching the walk of
        // s_CollectSolids.
        if (a)
            h = s_SignatureOf(a->children, h);
    }
    return h;
}

// Everything the list holds of the scene's logos (which, where, their addresses, whether they are
// labelled), so that a list built from the same signature would come out the same.
static uint64_t s_SceneSignature(listCell_t *actors)
{
    return s_SignatureOf(actors, 0x2545F4914F6CDD1DULL);
}

void ycUpdateWebsitesInScene(void)
{
    listCell_t *actors = s_SceneActors();
    uint64_t signature = actors ? s_SceneSignature(actors) : 0;
    // Nothing changed since the list was built: it stays, and its labels with it.
    if (s_sites && actors && signature == s_signature)
        return;
    ycClearWebsitesInScene();
    if (!actors)
        return;
    // Storing the signature before the arrays exist is harmless: if allocation fails, s_sites is
    // null again and the next update rebuilds regardless of the signature.
    s_signature = signature;
    s_sites = ptrArrayNew();
    s_solids = ptrArrayNew();
    if (!s_sites || !s_solids) {
        ycClearWebsitesInScene();
        return;
    }
    s_CollectSolids(actors);
    for (int i = 1; i <= ptrArrayCount(s_solids); i++) {
        ygObject_t *o = (ygObject_t *)ptrArrayGet(s_solids, i);
        ymActor_t *a = ymActorOf(o);
        if (!s_IsSite(o))
            continue;
        // Zeroed memory matters, since s_FreeRef destroys any label that is not null.
        ycWebsiteRef_t *r = (ycWebsiteRef_t *)calloc(1, sizeof *r);
        if (!r || !ptrArrayAppend(s_sites, r)) {
            free(r);
            ylLogWrite(YL_ERROR, "ycUpdateWebsitesInScene: ?cannot create a new web site reference...");
            continue;
        }
        ymActorGetPos(&r->x, &r->y, &r->z, o);
        // Raises the point by half the box's height: a box from 2 to 10 adds 4 to the actor's z.
        r->z += (a->boxMax[2] - a->boxMin[2]) * 0.5f;
        r->url = o->url;
        r->actualUrl = o->actualURL;
        r->labelled = s_IsBlankLogo(o) ? 1 : 0;
    }
    // Logged when the count changes (tracts loading or leaving), not at every update.
    static int lastCount = -1;
    // The static count starts at -1 so that the first list is logged even when it is empty.
    if (ptrArrayCount(s_sites) != lastCount) {
        lastCount = ptrArrayCount(s_sites);
        ylLogWrite(YL_DEBUG, "ycUpdateWebsitesInScene: %d web sites in the scene", lastCount);
    }
}

// Selects by distance in the ground plane, ignoring height. Closer than 512 units a site is queued
// in whatever direction it lies; from there up to 2048 it must also lie within the cone around the
// heading. A site offset by (300, 400) is 500 away and is queued at once, while one at (600, 800)
// is 1000 away and has its bearing tested.
void ycPrecacheNearbySites(void)
{
    float x, y, z, heading, fovH;
    if (!s_sites || s_PositionCamera(&x, &y, &z, &heading, &fovH) != 0)
        return;
    // The half-angle of the cone in degrees: a horizontal field of view of 60 gives about 89.6 to
    // either side, wider than what is on screen.
    float cone = 1.4925373f * fovH;
    for (int i = 1; i <= ptrArrayCount(s_sites); i++) {
        ycWebsiteRef_t *r = (ycWebsiteRef_t *)ptrArrayGet(s_sites, i);
        if (!s_Set(r->url) && !s_Set(r->actualUrl))
            continue;
        float dx = r->x - x, dy = r->y - y;
        float d = std::sqrt(dx * dx + dy * dy);
        bool queue = d < 512.0f;
        if (!queue && d < 2048.0f) {
            // atan2 yields -180 to 180, and negative results are moved up by a full turn: an
            // offset of (0, -1000) gives -90, hence 270.
            float bearing = std::atan2(dy, dx) * 57.29578f;
            if (bearing < 0)
                bearing += 360.0f;
            // Kept as it stands: the difference is not wrapped at 0/360.
            queue = std::fabs(bearing - heading) < cone;
        }
        if (queue)
            ycPrecacheUrl(s_Set(r->actualUrl) ? r->actualUrl : r->url);
    }
}

// ---- attributes ----

static ygAttr_t *s_FindKey(const std::string &head, const std::string &prefix, const std::string &tail)
{
    return ygFindAttr((head + prefix + tail).c_str());
}

// Looks for an entry under the actor's own name first, then, for a logo, under a key made from its
// attach node and the digits of the top-level actor. An entry found this way replaces the actor's
// attributes, while one handed down from an ancestor is applied in fill mode. The prefix passes
// unchanged through the whole tree.
static void s_HandleActor(ygObject_t *o, const char *name, const std::string &prefix, ygAttr_t *inherited)
{
    ygAttr_t *found = name ? ygFindAttr(name) : nullptr;
    if (found) {
        ygApplyAttr(o, found, YG_ATTR_REPLACE);
    } else if (!prefix.empty() && s_IsLogoName(name)) {
        ymActor_t *a = ymActorOf(o);
        const char *node = a && a->attachNode ? a->attachNode->name : nullptr;
        if (node && *node) {
            std::string n(node);
            size_t digit = n.find_first_of("0123456789");
            if (digit != std::string::npos) {
                // The prefix goes in between the node's letters and its digits. With prefix "12"
                // and node "site03" the key is "site1203"; if that is not in the table, the head
                // is cut to two letters and "si1203" is tried.
                std::string head = n.substr(0, digit), tail = n.substr(digit);
                found = s_FindKey(head, prefix, tail);
                if (!found && head.size() > 2)
                    found = s_FindKey(head.substr(0, 2), prefix, tail);
                if (found) {
                    ygApplyAttr(o, found, YG_ATTR_REPLACE);
                    unsigned id = 0;
                    // Prefix and up to four characters of the tail are read as one octal number:
                    // "12" and "03" give 1203 octal, which is 643. An actor gets a site id only
                    // when its key was found in the table.
                    if (sscanf((prefix + tail.substr(0, 4)).c_str(), "%o", &id) == 1) {
                        o->siteId = id;
                        o->flags |= YG_OBJF_SITEID;
                    }
                }
            }
        }
    }
    if (!found && inherited)
        ygApplyAttr(o, inherited, YG_ATTR_FILL);
    ymActor_t *a = ymActorOf(o);
    if (!a)
        return;
    for (listCell_t *c = a->children; c; c = c->next) {
        ygObject_t *child = (ygObject_t *)c->item;
        // The nearest ancestor with an entry wins: a child inherits what was found here, and
        // otherwise what this actor inherited itself.
        s_HandleActor(child, child ? child->name : nullptr, prefix, found ? found : inherited);
    }
}

void ycApplySceneAttributes(void)
{
    listCell_t *actors = s_SceneActors();
    for (listCell_t *c = actors; c; c = c->next) {
        ygObject_t *o = (ygObject_t *)c->item;
        if (!o || (o->flags & YG_OBJF_ATTRIBUTES))
            continue;
        // Only a top-level name that starts with digits is handled: "12abc" gives the prefix "12"
        // and the lookup name "abc".
        if (o->name && isdigit((unsigned char)o->name[0])) {
            size_t n = strspn(o->name, "0123456789");
            s_HandleActor(o, o->name + n, std::string(o->name, n), nullptr);
        }
        // Set on actors without leading digits as well, so that each top-level actor is examined
        // once. The mark stands for its whole tree.
        o->flags |= YG_OBJF_ATTRIBUTES;
    }
}

// ---- cardinals ----

void ycCreateCardinals(void)
{
    // The actor is loaded once and reused; later calls only add it to the scene that is current by
    // then.
    if (!s_cardinals) {
        s_cardinals = ygGetActor("cardinal.y3c");
        if (!s_cardinals) {
            ylLogWrite(YL_ERROR, "ycCreateCardinals: could not create cardinals");
            return;
        }
        ymActorSetPersistent(s_cardinals, 1);
    }
    if (!s_SceneAddActor(s_cardinals))
        ylLogWrite(YL_ERROR, "ycCreateCardinals: could not get scene");
}

void ycUpdateCardinals(void)
{
    float x, y, z, heading, fovH;
    if (s_cardinals && s_PositionCamera(&x, &y, &z, &heading, &fovH) == 0)
        ymActorSetPos(s_cardinals, x, y, z);
}

void ycDestroyCardinals(void)
{
    if (s_cardinals)
        ygReleaseObject(s_cardinals);
    s_cardinals = nullptr;
}

// ---- wiring ----

void ycWebSitesSceneMgrDestroy(void)
{
    // The list goes first because it borrows pointers from the scenes' actors, which may vanish
    // with them.
    ycClearWebsitesInScene();
    ycSceneMgrDestroy();
    ycDestroyCardinals();
}

// Sets only these six entries and leaves the rest of the table as the caller filled it.
void ycWebSitesInstall(ycSceneMgrHooks_t *sm)
{
    sm->clearWebsitesInScene = ycClearWebsitesInScene;
    sm->updateWebsitesInScene = ycUpdateWebsitesInScene;
    sm->applySceneAttributes = ycApplySceneAttributes;
    sm->createCardinals = [](ygObject_t *) { ycCreateCardinals(); };
    sm->updateCardinals = ycUpdateCardinals;
    sm->precacheClear = [] { ycPrecacheClear(); };
}

// ---- picture copy ----

static int s_CopyFail(const char *what, const char *name)
{
    ylLogWrite(YL_ERROR, "ycUtilityCopyImage: %s [%s]", what, name);
    return 1;
}

// The largest power of two from 256 down to 2 that does not exceed n; 0 when none does.
static int s_PowerOfTwo(int n)
{
    // For example 300 gives 256, 100 gives 64 and 1 gives 0, which the caller treats as a failure.
    for (int p = 256; p >= 2; p /= 2)
        if (p <= n)
            return p;
    return 0;
}

#define YC_COPY_IMAGE_MAX_BYTES (64u << 20)

static bool s_ReadFile(const char *name, std::string *out)
{
    plFile_t f = plFileOpen(name, PL_OPEN_READ);
    if (f == PL_FILE_NONE)
        return false;
    int64_t size = plFileSize(f);
    // Empty and oversized files are refused before memory is reserved for them.
    bool ok = size > 0 && size <= (int64_t)YC_COPY_IMAGE_MAX_BYTES;
    if (ok) {
        out->resize((size_t)size);
        ok = plFileRead(f, &(*out)[0], (size_t)size) == (long)size;
    }
    plFileClose(f);
    return ok;
}

static bool s_WriteFile(const char *name, const std::string &bytes)
{
    plFile_t f = plFileOpen(name, PL_OPEN_CREATE);
    if (f == PL_FILE_NONE)
        return false;
    bool ok = plFileWrite(f, bytes.data(), bytes.size()) == (long)bytes.size();
    // Closing comes first in the expression so that it happens even after a failed write, and its
    // own failure counts as well. A file that failed is deleted, so no partial picture stays
    // behind.
    ok = plFileClose(f) == 0 && ok;
    if (!ok)
        plFileDelete(name);
    return ok;
}

// Reads the picture's size before decoding, so an oversized one is refused without unpacking its
// pixels. Width and height are reduced separately, so proportions can change: 300 x 200 becomes
// 256 x 128.
int ycUtilityCopyImage(const char *target, const char *source, int replace)
{
    if (!target || !source)
        return 1;
    if (!replace && plPathKind(target) != PL_PATH_NONE) {
        ylLogWrite(YL_ERROR, "ycUtilityCopyImage: [%s] already exists", target);
        return 1;
    }
    std::string bytes;
    int w = 0, h = 0;
    plImage_t *picture = nullptr;
    // Only the adapter's formats are read, and only up to a size that a copy at 256 x 256 needs.
    if (s_ReadFile(source, &bytes) && plImagePing(bytes.data(), bytes.size(), &w, &h, nullptr) == 0 &&
        w <= YC_COPY_IMAGE_MAX_SIDE && h <= YC_COPY_IMAGE_MAX_SIDE)
        picture = plImageDecode(bytes.data(), bytes.size(), source, nullptr);
    if (!picture)
        return s_CopyFail("error reading", source);
    w = plImageWidth(picture);
    h = plImageHeight(picture);
    int nw = s_PowerOfTwo(w), nh = s_PowerOfTwo(h);
    if (nw == 0 || nh == 0) {
        plImageDestroy(picture);
        return s_CopyFail("error resizing", source);
    }
    // When both sides already fit, the file's bytes are copied, which avoids a second lossy
    // encoding.
    if (nw == w && nh == h) {
        plImageDestroy(picture);
        if (plFileCopy(source, target, !replace) != 0)
            return s_CopyFail("error copying", source);
        plFileSetReadOnly(target, 0);
        return 0;
    }
    // From here frames is what must be destroyed: either the single picture itself or the
    // coalesced list that takes its place. Frames of an animation may cover only part of the
    // canvas, so they are made whole before being scaled.
    plImage_t *frames = picture;
    if (plImageNext(picture)) {
        frames = plImageCoalesce(picture, nullptr);
        plImageDestroy(picture);
    }
    plImage_t *zoomed = frames ? plImageZoom(frames, nw, nh, nullptr) : nullptr;
    plImageDestroy(frames);
    if (!zoomed)
        return s_CopyFail("error resizing", source);
    int rc = 0;
    std::string out;
    // The old target is deleted only once the zoomed picture exists, so a failed read or resize
    // leaves it in place.
    if (replace && plPathKind(target) != PL_PATH_NONE && plFileDelete(target) != 0)
        rc = s_CopyFail("couldn't delete", target);
    else if (plImageEncodeList(plImageFormatForName(target), zoomed, 90, &out, nullptr) != 0 ||
             !s_WriteFile(target, out))
        rc = s_CopyFail("error writing", target);
    plImageDestroy(zoomed);
    return rc;
}

// ---- strings ----

char *ycSetString(char **slot, const char *text)
{
    if (!slot)
        return nullptr;
    // The old string is freed before the new one is copied, so text must not point into it.
    free(*slot);
    *slot = nullptr;
    if (text) {
        size_t n = strlen(text);
        char *copy = (char *)malloc(n + 1);
        if (copy)
            memcpy(copy, text, n + 1);
        *slot = copy;
    }
    return *slot;
}
