// Build site: record, placement, images and resources (see ybmsite.h).
#include "building/build/ybmsite.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "building/build/ybmwindow.h"
#include "client/view/ycuser.h"
#include "client/web/ycwebsites.h"
#include "engine/ygmath.h"
#include "runtime/yfile.h"
#include "runtime/yfmgr.h"
#include "runtime/ylist.h"
#include "runtime/ylog.h"
#include "runtime/ystring.h"
#include "world/ycscenemgr.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"
#include "world/ymscene.h"

// Keeps the site being built as a fixed set of slots in ybmSite, with the selection, shared texts,
// box and resource use in ybmState, and keeps the scene's actors in step with them. A slot is in
// use when its objectName differs from YBM_EMPTY; its actor may still be null until
// ybmBindLocationObjects finds it in the scene. Adding an object or applying a logo is done first,
// then counted by ybmUpdateResources, and undone when over the allowance. Moving, turning and
// raising go through s_MoveElement, which holds the object to the box and the ground.
SiteConstData ybmSite;
ybmSiteState_t ybmState = {{0, 0, 0}, 1, 0, YBM_EMPTY, "", "", "", {0, 0, 0}, {0, 0, 0}, 0, -2, nullptr, 0,
                           YBM_DEFAULT_ALLOWANCE, {}};

static std::string s_sitesFolder;

void ybmReloadAroundUser(void)
{
    ygCamera *c = ycUserPositionCamera();
    if (!c)
        return;
    ycSceneMgrWarp(c->x, c->y);
}

static int s_IsEmpty(const char *name)
{
    return strcmp(name, YBM_EMPTY) == 0;
}

// Any index may be passed: one out of range counts as unused, so callers can hand over
// ybmState.selElement as it is.
int ybmSlotUsed(int i)
{
    return i >= 0 && i < N_SITE_ELEMENTS && !s_IsEmpty(ybmSite.elements[i].objectName);
}

int ybmUsedCount(void)
{
    int n = 0;
    for (int i = 0; i < N_SITE_ELEMENTS; i++)
        n += ybmSlotUsed(i);
    return n;
}

const char *ybmProgramFolder(void)
{
    return yfGetBasePath();
}

ygObject_t *ybmChildAt(ygObject_t *actor, int n)
{
    ymActor_t *a = ymActorOf(actor);
    if (!a || n < 0)
        return nullptr;
    // Counts n down along the list, so 0 is the first child and a number past the last gives null.
    // s_FindElement numbers children the same way for selChild.
    for (listCell_t *c = a->children; c; c = c->next)
        if (n-- == 0)
            return (ygObject_t *)c->item;
    return nullptr;
}

// ---- the record ----

int s_ClearSite(SiteConstData *site)
{
    site->version = 1;
    for (int i = 0; i < N_SITE_ELEMENTS; i++) {
        ysCopyField(ybmState.elementFiles[i], YBM_EMPTY, YBM_NAME_SIZE);
        ybmSiteElement_t *e = &site->elements[i];
        // The pointer is only forgotten here; taking the actor out of the scene and releasing it
        // is the work of ybmRemoveElement.
        e->actor = nullptr;
        e->position[0] = e->position[1] = e->position[2] = 0;
        e->rotation = 0;
        ysCopyField(e->objectName, YBM_EMPTY, YBM_NAME_SIZE);
        ysCopyField(e->elementFileName, YBM_EMPTY, YBM_NAME_SIZE);
        ysCopyField(e->newLogoName, YBM_EMPTY, YBM_NAME_SIZE);
    }
    const char *base = ybmProgramFolder();
    size_t n = base ? strlen(base) : 0;
    // The slots are already blank when this refuses, but s_sitesFolder keeps its former value.
    if (n < 1 || n > 256) {
        ylLogWrite(4, "ycBuildManager:ybmBuildManagerInit cannot get current directory");
        return 1;
    }
    s_sitesFolder = std::string(base) + "Updates\\Sites\\";
    return 0;
}

// ---- highlights and selection ----

static void s_Highlight(ygObject_t *actor, int on)
{
    if (!actor)
        return;
    if (on)
        ymActorSolidSetHighlightColor(actor, 0, 255, 0);
    ymActorSolidSetHighlight(actor, on);
}

void ybmUnhighlightSelected(void)
{
    s_Highlight(ybmState.selActor, 0);
}

void ybmRemoveHighlights(void)
{
    for (int i = 0; i < N_SITE_ELEMENTS; i++) {
        ygObject_t *a = ybmSite.elements[i].actor;
        if (!a)
            continue;
        s_Highlight(a, 0);
        for (listCell_t *c = ymActorOf(a)->children; c; c = c->next)
            s_Highlight((ygObject_t *)c->item, 0);
    }
}

static void s_Select(int element, int child, ygObject_t *actor)
{
    // The old highlight goes off before the new one comes on, so selecting the same actor again
    // leaves it lit. In selChild, -1 means the element itself, 0 and up one of its children, and
    // -2 no selection.
    s_Highlight(ybmState.selActor, 0);
    ybmState.selElement = element;
    ybmState.selChild = child;
    ybmState.selActor = actor;
    s_Highlight(actor, 1);
}

// ---- link and description ----

static void s_GiveTexts(void)
{
    // The site has a single link and description: the actors of used slots and their direct
    // children all receive the same two texts. A slot without an actor is passed over.
    for (int i = 0; i < N_SITE_ELEMENTS; i++) {
        ygObject_t *a = ybmSite.elements[i].actor;
        if (!ybmSlotUsed(i) || !a)
            continue;
        ygSetObjectURL(a, ybmState.link);
        ygSetObjectDescription(a, ybmState.description);
        for (listCell_t *c = ymActorOf(a)->children; c; c = c->next) {
            ygSetObjectURL((ygObject_t *)c->item, ybmState.link);
            ygSetObjectDescription((ygObject_t *)c->item, ybmState.description);
        }
    }
    // The scene's web-site list shares the actors' texts, which were just replaced: it is built anew.
    ycUpdateWebsitesInScene();
}

int ybmSetLink(const char *text)
{
    ysCopyField(ybmState.link, text, sizeof ybmState.link);
    s_GiveTexts();
    return 0;
}

int ybmSetDescription(const char *text)
{
    ysCopyField(ybmState.description, text, sizeof ybmState.description);
    s_GiveTexts();
    return 0;
}

const char *ybmGetLink(void)
{
    return ybmState.link;
}

const char *ybmGetDescription(void)
{
    return ybmState.description;
}

const char *ybmSelectedObjectName(void)
{
    // The slot is tested again because ybmRemoveElement empties it without changing selElement;
    // the result is then null.
    return ybmSlotUsed(ybmState.selElement) ? ybmSite.elements[ybmState.selElement].objectName : nullptr;
}

// ---- kinds ----

static const char *s_FilePart(const char *objectName)
{
    // Only the part after the last backslash counts: "objects\bd1.y3c" gives "bd1.y3c", and a name
    // without a backslash is returned whole.
    const char *slash = strrchr(objectName, '\\');
    return slash ? slash + 1 : objectName;
}

int ybmKindOf(const char *objectName)
{
    if (!objectName)
        return 128;
    const char *f = s_FilePart(objectName);
    static const struct {
        const char *letters;
        int kind;
    } kinds[] = {{"bd", 2}, {"la", 2}, {"ka", 2}, {"be", 2}, {"sc", 1}, {"xa", 0}, {"bs", 0}, {"za", 0}};
    // The first two letters of the file part decide, with regard to case: "objects\sc1.y3c" is
    // kind 1. ybmApplyImage lets kind 2 take logos and kind 1 take other images; a name matching
    // no entry gives 128.
    for (const auto &k : kinds)
        if (!strncmp(f, k.letters, 2))
            return k.kind;
    return 128;
}

int ybmSelectedKind(void)
{
    int i = ybmState.selElement;
    if (i < 0 || i >= N_SITE_ELEMENTS)
        return 128;
    return ybmKindOf(ybmSite.elements[i].objectName);
}

// ---- adding and removing ----

void ybmRemoveElement(int i)
{
    ybmSiteElement_t *e = &ybmSite.elements[i];
    // Blanking the name is what frees the slot, and it happens even when no actor was bound to it.
    ysCopyField(e->objectName, YBM_EMPTY, YBM_NAME_SIZE);
    if (e->actor) {
        // The selected actor may be a child of this one, in which case its root is the slot's
        // actor. The pointer is cleared before the release below so that it cannot outlive the
        // object.
        if (ybmState.selActor == e->actor || ymActorGetRoot(ybmState.selActor) == e->actor)
            ybmState.selActor = nullptr;
        ymSceneRemoveActor(ycSceneMgrCurrentScene(), e->actor);
        ygReleaseObject(e->actor);
        e->actor = nullptr;
    }
    // Set whichever slot was removed, so a caller that wants to keep another selection must save
    // it first, as ybmAddObject does.
    ybmState.selChild = -2;
}

int ybmAddObject(const char *objectName)
{
    if (!objectName || !*objectName || ybmUsedCount() >= N_SITE_ELEMENTS)
        return 1;
    int i = 0;
    // Ends at a free slot, because the test above has refused a full site.
    while (ybmSlotUsed(i))
        i++;
    ybmSiteElement_t *e = &ybmSite.elements[i];
    ysCopyField(e->objectName, objectName, YBM_NAME_SIZE);
    memcpy(e->position, ybmState.origin, sizeof e->position);
    e->rotation = 0;
    memcpy(e->boxMin, ybmState.boxMin, sizeof e->boxMin);
    memcpy(e->boxMax, ybmState.boxMax, sizeof e->boxMax);
    e->actor = ygGetActor(objectName);
    if (!e->actor) {
        // A slot without an actor would count as used and hold nothing: give it back.
        ysCopyField(e->objectName, YBM_EMPTY, YBM_NAME_SIZE);
        return 1;
    }
    ymActorSetPersistent(e->actor, 1);
    int kind = ybmKindOf(objectName);
    if (!strncmp(s_FilePart(objectName), "bd", 2))
        ymActorSolidSetSprite(e->actor, 1);
    if (kind == 1) {
        ygObject_t *map = ygGetTextureMap(&YBM_SC_TEXTURE[1]);   // found through the file manager
        if (!map) {
            ylLogWrite(1, "ycBuildManager:ybmApplyTexture unable to create object from %s", YBM_SC_TEXTURE);
            // The actor has not joined the scene yet, so a release is enough here and
            // ybmRemoveElement is not needed.
            ygReleaseObject(e->actor);
            e->actor = nullptr;
            ysCopyField(e->objectName, YBM_EMPTY, YBM_NAME_SIZE);
            return 1;
        }
        ymActorSolidSetTextureOverride(e->actor, map);
    }
    ymActorSetPos(e->actor, e->position[0], e->position[1], e->position[2]);
    ymSceneAddActor(ycSceneMgrCurrentScene(), e->actor);   // the slot's reference, given back by ybmRemoveElement
    ylLogWrite(YL_DEBUG, "ybmAddObject: %s placed in slot %d", objectName, i);
    int rc = 0;
    int32_t use, allowance;
    // The cost is counted from the filled slots, so the object has to be in place before it can be
    // judged.
    ybmUpdateResources(&use, &allowance);
    if (use <= allowance) {
        s_Select(i, -1, e->actor);
    } else {
        // ybmRemoveElement resets selChild, so the earlier selection is put back by hand. The
        // second count then brings the use shown to the user back to its former value.
        int keepElement = ybmState.selElement, keepChild = ybmState.selChild;
        ygObject_t *keepActor = ybmState.selActor;
        ybmRemoveElement(i);
        ybmState.selElement = keepElement;
        ybmState.selChild = keepChild;
        ybmState.selActor = keepActor;
        ybmUpdateResources(&use, &allowance);
        rc = 1;
    }
    // Gives the new object the site's link and description.
    s_GiveTexts();
    return rc;
}

int ybmRemoveSelected(void)
{
    int i = ybmState.selElement;
    // Only -2 is refused: with a child selected, the whole element it belongs to is removed.
    if (ybmState.selChild == -2 || !ybmSlotUsed(i))
        return 1;
    ybmRemoveElement(i);
    int32_t use, allowance;
    ybmUpdateResources(&use, &allowance);
    return 0;
}

int ybmRemoveAll(void)
{
    for (int i = 0; i < N_SITE_ELEMENTS; i++)
        if (ybmSlotUsed(i))
            ybmRemoveElement(i);
    ybmState.selActor = nullptr;
    int32_t use, allowance;
    ybmUpdateResources(&use, &allowance);
    return 0;
}

// ---- moving ----

static float s_Ground(float x, float y)
{
    return ymSceneGetHeight(ycSceneMgrCurrentScene(), x, y, 1e38f, 1);
}

static void s_SetPos(ybmSiteElement_t *e)
{
    ymActorSetPos(e->actor, e->position[0], e->position[1], e->position[2]);
}

// Moves element i by d, turns it by angle, then corrects the result against the box and the
// ground. d follows the view: d[0] goes to its right, d[1] ahead and d[2] up. With boxRule 0 the
// object is raised by its bottom over the ground at its position; with -1 the ground under its
// four corners counts too. Returns 1, with nothing changed, when the index, actor, camera or d is
// missing. Both box pointers must be valid.
int s_MoveElement(int i, const float *d, float angle, const float *boxMin, const float *boxMax, int boxRule)
{
    if (i < 0 || i >= N_SITE_ELEMENTS)
        return 1;
    ybmSiteElement_t *e = &ybmSite.elements[i];
    ygCamera *cam = ycUserPositionCamera();
    if (!e->actor || !ymActorOf(e->actor) || !ymActorOf(e->actor)->typeData || !cam || !d)
        return 1;
    memcpy(e->boxMin, boxMin, sizeof e->boxMin);
    memcpy(e->boxMax, boxMax, sizeof e->boxMax);
    // The horizontal view direction: the forward vector, or the up vector (turned to point ahead)
    // when the view looks so steeply that the up vector lies flatter.
    float a[2] = {cam->forward[0], cam->forward[1]};
    float b[2] = {cam->up[0], cam->up[1]};
    // When the camera looks down, the horizontal part of its up vector points ahead; when it looks
    // up, that part points backwards, hence the turn.
    if (cam->forward[2] >= 0)
        b[0] = -b[0], b[1] = -b[1];
    float la = sqrtf(a[0] * a[0] + a[1] * a[1]), lb = sqrtf(b[0] * b[0] + b[1] * b[1]);
    float p, q;
    // The longer of the two is divided by its own length, so a view straight down, where the
    // forward part is zero, never divides by zero. If both are zero, the x axis is taken.
    if (lb > la)
        p = b[0] / lb, q = b[1] / lb;
    else if (la > 0)
        p = a[0] / la, q = a[1] / la;
    else
        p = 1, q = 0;
    // Here p, q is the unit vector ahead and q, -p the one to the right. Facing 0, 1, a d[0] of 5
    // adds 5 to x; facing 1, 0, it takes 5 from y.
    e->position[0] += q * d[0] + p * d[1];
    e->position[1] += -p * d[0] + q * d[1];
    e->position[2] += d[2];
    s_SetPos(e);
    if (angle != 0) {
        // The record adds up the plain angle while the matrix turns by ten times as much: an angle
        // of 3 adds 3 to rotation and turns the actor by 30. The turn is applied on top of the
        // actor's present matrix.
        e->rotation += angle;
        float local[16], rot[16], out[16];
        ymActorGetMatrix(local, e->actor);
        ygMatrixRotateAxis(rot, 0, 0, 1, angle * 10);
        ygMatrixMultiply(local, rot, out);
        ymActorSetMatrix(e->actor, out);
    }
    ymActor_t *r = ymActorOf(e->actor);
    for (int axis = 0; axis < 2; axis++) {
        // An actor reaching x 104 in a box that ends at 100 is put back by 4. The position is set
        // after each correction because the next test reads the actor's own box again. For an
        // object wider than the box, the lower edge wins.
        if (r->boxMax[axis] > boxMax[axis]) {
            e->position[axis] -= r->boxMax[axis] - boxMax[axis];
            s_SetPos(e);
        }
        if (r->boxMin[axis] < boxMin[axis]) {
            e->position[axis] += boxMin[axis] - r->boxMin[axis];
            s_SetPos(e);
        }
    }
    // Taken after the sideways corrections, since these may have put the object over other ground.
    float g = s_Ground(e->position[0], e->position[1]);
    float hb = r->boxMin[2] - g, ht = r->boxMax[2] - g;
    if (boxRule == 0) {
        // Raises only: a bottom 2 below the ground adds 2, while an object in the air stays where
        // it is.
        if (hb < 0)
            e->position[2] -= hb;
    } else if (boxRule == -1) {
        const float corners[4][2] = {{r->boxMin[0], r->boxMin[1]},
                                     {r->boxMax[0], r->boxMin[1]},
                                     {r->boxMin[0], r->boxMax[1]},
                                     {r->boxMax[0], r->boxMax[1]}};
        // m becomes the greatest of the position's height over the ground and the bottom's height
        // over the ground at each corner. The object is raised only when all are negative, so on a
        // slope it may stay partly sunk. With the position at -3 and corners at -5, -4, -1 and -6,
        // m is -1 and the object goes up by 1.
        float m = e->position[2] - g;
        for (const auto &c : corners) {
            float v = r->boxMin[2] - s_Ground(c[0], c[1]);
            if (v > m)
                m = v;
        }
        if (m < 0)
            e->position[2] -= m;
    }
    float height = boxMax[2] - boxMin[2];
    // The limit is the box's height counted from the ground, not boxMax itself: with a box 50 high
    // and a top 53 above the ground, the object comes down by 3.
    if (ht > height)
        e->position[2] += height - ht;
    // The height corrections above changed only the record, and this call passes them to the
    // actor.
    s_SetPos(e);
    return 0;
}

int ybmMoveSelected(int dx, int dy, int dz)
{
    const float d[3] = {(float)dx, (float)dy, (float)dz};
    int i = ybmState.selElement;
    if (!ybmSlotUsed(i))
        return 1;
    return s_MoveElement(i, d, 0, ybmState.boxMin, ybmState.boxMax, -1);
}

int ybmRotateSelected(int angle)
{
    const float d[3] = {0, 0, 0};
    int i = ybmState.selElement;
    if (!ybmSlotUsed(i))
        return 1;
    return s_MoveElement(i, d, (float)angle, ybmState.boxMin, ybmState.boxMax, -1);
}

int ybmRaiseObjects(void)
{
    const float d[3] = {0, 0, 0};
    int rc = 0;
    // The zero offset leaves only the corrections of s_MoveElement at work, with rule 0. A slot
    // that fails, such as one without an actor, does not stop the others but makes the result 1.
    for (int i = 0; i < N_SITE_ELEMENTS; i++)
        if (ybmSlotUsed(i) && s_MoveElement(i, d, 0, ybmState.boxMin, ybmState.boxMax, 0) != 0)
            rc = 1;
    return rc;
}

int ybmAlignObjects(void)
{
    const float g = 3.0f, h = g / 2;
    for (int i = 0; i < N_SITE_ELEMENTS; i++) {
        ybmSiteElement_t *e = &ybmSite.elements[i];
        if (!ybmSlotUsed(i))
            continue;
        // Adding half a step before cutting off the fraction rounds to the nearest multiple of 3:
        // 7 gives 8.5 / 3, cut to 2, so 6, while 8 gives 9.5 / 3, cut to 3, so 9.
        e->position[0] = truncf((e->position[0] + h) / g) * g;
        e->position[1] = truncf((e->position[1] + h) / g) * g;
        // The steps in height count from the site's origin rather than from zero: with an origin
        // of 10, a height of 14 becomes 13.
        e->position[2] = truncf((e->position[2] - ybmState.origin[2] + h) / g) * g + ybmState.origin[2];
        if (e->actor)
            s_SetPos(e);
    }
    return 0;
}

// ---- picking ----

static int s_FindElement(ygObject_t *hit, int *element, int *child)
{
    for (int i = 0; i < N_SITE_ELEMENTS; i++)
        if (ybmSlotUsed(i) && ybmSite.elements[i].actor == hit) {
            *element = i, *child = -1;
            return 1;
        }
    // A hit that is no slot's own actor may be a direct child of one. Its place in the parent's
    // list becomes the child number; deeper descendants are not found.
    ymActor_t *h = ymActorOf(hit);
    ygObject_t *parent = h ? h->parent : nullptr;
    for (int i = 0; parent && i < N_SITE_ELEMENTS; i++) {
        if (!ybmSlotUsed(i) || ybmSite.elements[i].actor != parent)
            continue;
        int n = 0;
        for (listCell_t *c = ymActorOf(parent)->children; c; c = c->next, n++)
            if (c->item == hit) {
                *element = i, *child = n;
                return 1;
            }
    }
    return 0;
}

// Finds the actors of slots that have a name but no actor, by the tag made of the location name
// and slot number: for the location "L5", slot 3 looks for "L5_3". Slots already bound are
// skipped, so a repeated call adds nothing twice. Returns the number newly bound. With takeTexts
// the actors' link and description become the site's, the last bound one winning.
int ybmBindLocationObjects(int takeTexts)
{
    ymScene_t *s = ymSceneOf(ycSceneMgrCurrentScene());
    if (!s)
        return 0;
    int bound = 0;
    for (listCell_t *c = s->actors; c; c = c->next) {
        ygObject_t *a = (ygObject_t *)c->item;
        const char *tag = ymActorGetTag(a);
        if (!tag)
            continue;
        for (int i = 0; i < N_SITE_ELEMENTS; i++) {
            char want[96];
            snprintf(want, sizeof want, "%s_%d", ybmState.locationName, i);
            ybmSiteElement_t *e = &ybmSite.elements[i];
            if (!ybmSlotUsed(i) || e->actor || strcmp(tag, want) != 0)
                continue;
            e->actor = a;   // the scene's reference: given back when the slot is emptied
            ymActorSetPersistent(a, 1);
            bound++;
            if (!takeTexts)
                continue;
            if (a->url)
                ysCopyField(ybmState.link, a->url, sizeof ybmState.link);
            if (a->description) {
                // The first line of a description is dropped, from the actor as well as from the
                // site's copy: "Title\nText" becomes "Text".
                const char *nl = strchr(a->description, '\n');
                if (nl) {
                    // Copied first because nl points into the description that the next call
                    // replaces.
                    std::string cut = nl + 1;
                    ygSetObjectDescription(a, cut.c_str());
                }
                ysCopyField(ybmState.description, a->description, sizeof ybmState.description);
            }
        }
    }
    return bound;
}

int ybmPick(int x, int y)
{
    ygObject_t *scene = ycSceneMgrCurrentScene();
    ygCamera *cam = ycUserViewCamera();
    if (!scene || !cam)
        return 1;
    ygObject_t *hit = nullptr;
    float hx, hy, hz, dist;
    if (!ymScenePickActor(scene, cam, x, y, &hit, &hx, &hy, &hz, &dist) || !hit)
        return 1;
    int element, child;
    if (!s_FindElement(hit, &element, &child)) {
        // Binding is tried only while no slot has an actor. Once one has, an unknown hit is simply
        // an object outside the site.
        for (int i = 0; i < N_SITE_ELEMENTS; i++)
            if (ybmSite.elements[i].actor)
                return 1;
        if (s_IsEmpty(ybmState.locationName) || ybmBindLocationObjects(0) == 0 || !s_FindElement(hit, &element, &child))
            return 1;
    }
    s_Select(element, child, hit);
    return 0;
}

// ---- images ----

static uint32_t s_UpdateFileSize(const char *name)
{
    // A file that cannot be opened counts as size 0, so its logo adds nothing to the resource use.
    std::string path = std::string("Updates\\") + name;
    yfFile_t *f = yfFileIOOpen(path.c_str(), YF_MODE_READ);
    if (!f)
        return 0;
    int64_t n = yfFileGetSize(f);
    yfFileClose(f);
    return n > 0 ? (uint32_t)n : 0;
}

const char *ybmImageName(ygObject_t *map)
{
    // A map read from the engine-format image of the same base name keeps the asked name as alias.
    return map ? (map->alias ? map->alias : map->name) : nullptr;
}

static int s_IsLogoPath(const char *path)
{
    // 16 and 6 are the lengths of the two prefixes and must change with them.
    return !strncasecmp(path, "galleries\\logos\\", 16) || !strncasecmp(path, "logos\\", 6);
}

const char *ybmSelectedImage(void)
{
    if (ybmState.selChild == -2 || !ybmState.selActor)
        return nullptr;
    ygObject_t *map = ymActorSolidGetTextureOverride(ybmState.selActor);
    const char *name = map ? ybmImageName(map) : nullptr;
    if (!name)
        return nullptr;
    // The default logo has two forms, and callers see just the one; ybmApplyImage turns it back
    // into the form the object needs.
    if (!strcmp(name, YBM_DEFAULT_LOGO2))
        return YBM_DEFAULT_LOGO;
    return name;
}

int ybmApplyTexture(int element, int child, const char *path, int newLogo)
{
    if (!path)
        return 1;
    if (newLogo) {
        int found = 0, free = -1;
        // The whole table is searched before anything is added, so a logo used twice keeps one
        // entry. The lowest blank entry is taken, which keeps the used ones together at the front.
        for (int i = 0; i < N_SITE_ELEMENTS; i++) {
            const char *n = ybmSite.elements[i].newLogoName;
            if (!strcmp(n, path))
                found = 1;
            if (free < 0 && s_IsEmpty(n))
                free = i;
        }
        if (!found) {
            // Only the first YBM_NEW_LOGOS entries may be filled, though the table has
            // N_SITE_ELEMENTS.
            if (free < 0 || free >= YBM_NEW_LOGOS) {
                ylLogWrite(1, "ybmApplyTexture: number of used new logos exceeds N_SITE_ELEMENTS");
                return 1;
            }
            ysCopyField(ybmSite.elements[free].newLogoName, path, YBM_NAME_SIZE);
            ybmSite.elements[free].newLogoSize = s_UpdateFileSize(path);
        }
    }
    if (element < 0 || element >= N_SITE_ELEMENTS || child < -1 || !ybmSite.elements[element].actor)
        return 1;
    ygObject_t *target = child == -1 ? ybmSite.elements[element].actor : ybmChildAt(ybmSite.elements[element].actor, child);
    if (!target)
        return 1;
    ygObject_t *map = ygGetTextureMap(path);
    if (!map) {
        ylLogWrite(1, "ycBuildManager:ybmApplyTexture unable to create object from %s", path);
        return 1;
    }
    ymActorSolidSetTextureOverride(target, map);
    ylLogWrite(YL_DEBUG, "ybmApplyTexture: %s on slot %d", path, element);
    return 0;
}

int ybmApplyImage(const char *path, int newLogo)
{
    if (!path)
        return 1;
    // Having nothing selected is not an error here: the call does nothing and returns 0.
    if (ybmState.selChild == -2)
        return 0;
    int kind = ybmSelectedKind();
    if (!newLogo && !s_IsLogoPath(path)) {
        // An image that is not a logo goes only on a kind 1 element itself, not on its children.
        // No recount follows, because ybmUpdateResources charges only for images under "logos\".
        if (kind == 1 && ybmState.selChild == -1)
            return ybmApplyTexture(ybmState.selElement, -1, path, 0);
        return 1;
    }
    if (kind != 2)
        return 1;
    // Kind 2 also proves that selElement is in range, since ybmSelectedKind gives 128 otherwise.
    const char *objectName = ybmSite.elements[ybmState.selElement].objectName;
    int two = strstr(objectName, "2.") != nullptr;
    const char *cur = ybmSelectedImage();
    // The present image must be noted before the new one replaces it, for the undo below. An
    // object without one goes back to the default logo.
    std::string keep = cur ? cur : (two ? YBM_DEFAULT_LOGO2 : YBM_DEFAULT_LOGO);
    auto form = [two](const std::string &p) -> std::string {
        if (two && p == YBM_DEFAULT_LOGO)
            return YBM_DEFAULT_LOGO2;
        if (!two && p == YBM_DEFAULT_LOGO2)
            return YBM_DEFAULT_LOGO;
        return p;
    };
    std::string want = form(path);
    // ybmSelectedImage reports both default forms as YBM_DEFAULT_LOGO, so an object with "2." in
    // its name would otherwise get the wrong one back.
    keep = form(keep);
    if (ybmApplyTexture(ybmState.selElement, ybmState.selChild, want.c_str(), newLogo) != 0)
        return 1;
    int32_t use, allowance;
    ybmUpdateResources(&use, &allowance);
    if (use <= allowance)
        return 0;
    // Passes 0 for newLogo, as putting back the old image needs no table entry.
    ybmApplyTexture(ybmState.selElement, ybmState.selChild, keep.c_str(), 0);
    ybmUpdateResources(&use, &allowance);
    return 1;
}

// ---- resources ----

static int32_t s_ObjectCost(const char *f)
{
    static const char *const thousand[] = {"bd", "la", "be", "bs", "za"};
    for (const char *k : thousand)
        if (!strncmp(f, k, 2))
            return 1000;
    if (!strncmp(f, "xa", 2) || !strncmp(f, "ka", 2))
        return 4010;
    if (!strncmp(f, "sc", 2)) {
        char c = f[2];
        // strchr also finds the terminating zero, so the test of c keeps a name of just "sc" from
        // matching. As examples, "sca" costs 1200, "sce" 800 and "scz" nothing.
        if (strchr("abcdfhjklmno", c) && c)
            return 1200;
        if (strchr("egipq", c) && c)
            return 800;
    }
    return 0;
}

// Only models count. Their names are compared without regard to case: galleries on this system
// may name them ".y3c", and a case-exact test would let such objects cost nothing.
static bool s_IsModel(const char *f)
{
    for (; *f; f++)
        if (strncasecmp(f, ".Y3C", 4) == 0)
            return true;
    return false;
}

float ybmUpdateResources(int32_t *useOut, int32_t *allowanceOut)
{
    int32_t use = 0;
    std::string counted[N_SITE_ELEMENTS];
    int ncounted = 0;
    // Adds the file size of a logo once for the whole site, however many objects show it: two "la"
    // objects sharing a 300-byte logo use 1000 + 1000 + 300 = 2300. Images outside "logos\" are
    // free.
    auto countLogo = [&](ygObject_t *actor) {
        ygObject_t *map = ymActorSolidGetTextureOverride(actor);
        const char *name = map ? ybmImageName(map) : nullptr;
        if (!name || strncasecmp(name, "logos\\", 6) != 0)
            return;
        for (int k = 0; k < ncounted; k++)
            if (counted[k] == name)
                return;
        // Beyond the list's 64 names a logo is still counted, once per object that shows it.
        if (ncounted < N_SITE_ELEMENTS)
            counted[ncounted++] = name;
        use += (int32_t)s_UpdateFileSize(name);
    };
    for (int i = 0; i < N_SITE_ELEMENTS; i++) {
        const ybmSiteElement_t *e = &ybmSite.elements[i];
        if (!ybmSlotUsed(i))
            continue;
        const char *f = s_FilePart(e->objectName);
        if (!s_IsModel(f))
            continue;
        use += s_ObjectCost(f);
        // A slot whose actor is not bound yet still costs its object, but its logos cannot be
        // seen.
        if (!e->actor)
            continue;
        countLogo(e->actor);
        for (listCell_t *c = ymActorOf(e->actor)->children; c; c = c->next)
            countLogo((ygObject_t *)c->item);
    }
    ybmState.use = use;
    int32_t allowance = ybmState.allowance;
    // A zero allowance cannot be divided by: any use then gives 2, and no use gives 0.
    float ratio = allowance ? (float)use / (float)allowance : (use ? 2.0f : 0.0f);
    // The display gets a flat 2 for every overrun, while the caller gets the true ratio: 1500 of
    // 1000 shows 2.0 and returns 1.5.
    s_ShowResources(use <= allowance ? ratio : 2.0f);
    if (useOut)
        *useOut = use;
    if (allowanceOut)
        *allowanceOut = allowance;
    return ratio;
}
