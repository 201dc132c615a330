// Solid actors: a shared geometry posed, switched and drawn for each actor that shows it.
#include "world/ymactorsolid.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/content/y3dmodeldraw.h"
#include "engine/content/y3dstage.h"
#include "engine/y3dmodelrender.h"
#include "engine/y3dscreen.h"
#include "engine/y3dstate.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"
#include "runtime/yrand.h"
#include "world/ygdataio.h"

// ---- geometry helpers ----

static ymGeom_t *s_Geom(ygObject_t *o)
{
    // The type test guards the cast: null or another kind of object gives null, which the callers
    // below check for.
    return o && o->type == YG_OBJ_GEOMETRY ? (ymGeom_t *)o->data : nullptr;
}

// Several actors can show one geometry, and this runs for each of them. The stageUpdated mark lets
// one call through until ymGeomDraw clears it; without it, three actors would advance the shared
// stage three times as fast.
void ymGeomUpdateStage(ygObject_t *o, Y3DCAMERA *, float dt)
{
    ymGeom_t *g = s_Geom(o);
    if (!g || g->stageUpdated)
        return;
    Y3D_StageUpdate(g->stage, nullptr, dt);
    g->stageUpdated = 1;
}

void ymGeomDraw(ygObject_t *o, Y3DCAMERA *camera, int reflect, int wireframe)
{
    ymGeom_t *g = s_Geom(o);
    if (!g)
        return;
    Y3D_ModelDrawListReset();
    // The identity matrix is enough here, because s_Pose has already put the actor's placement
    // into the root node.
    Y3D_ModelDraw(g->model, camera, Y3D_IdentityMatrix, reflect, wireframe);
    Y3D_ModelDrawListFlush();
    g->stageUpdated = 0;
}

int ymGeomIsTranslucent(ygObject_t *o)
{
    ymGeom_t *g = s_Geom(o);
    return g && (g->flags & YM_GEOM_TRANSLUCENT) ? 1 : 0;
}

int ymGeomHasKeys(ygObject_t *o)
{
    ymGeom_t *g = s_Geom(o);
    return g && (g->flags & YM_GEOM_KEYS) ? 1 : 0;
}

int ymGeomGetKeyCount(ygObject_t *o)
{
    ymGeom_t *g = s_Geom(o);
    return g ? g->keyCount : -1;
}

int ymGeomGetLODCount(ygObject_t *o)
{
    ymGeom_t *g = s_Geom(o);
    return g ? g->lodCount : -1;
}

// Shows one key and hides the rest; key 3 shows the node geomkey3. The unsigned comparison also
// turns away negative keys, since -1 becomes the largest unsigned value.
void ymGeomSetKey(ygObject_t *o, int key)
{
    ymGeom_t *g = s_Geom(o);
    if (!g || !g->model || !(g->flags & YM_GEOM_KEYS) || (unsigned)key >= (unsigned)g->keyCount)
        return;
    char name[32];
    snprintf(name, sizeof name, "geomkey%d", key);
    Y3D_ModelHideAll(g->model);
    Y3D_ModelShowNode(g->model, name);
}

void ymGeomSetLOD(ygObject_t *o, uint8_t level)
{
    ymGeom_t *g = s_Geom(o);
    if (!g || !g->model || g->lodCount == 1)
        return;
    char name[32];
    snprintf(name, sizeof name, "lod%d", level);
    // The node is looked for before anything is hidden; hiding first would leave the model
    // invisible when the level does not exist.
    if (!Y3D_ModelFindNode(g->model, name))
        return;
    Y3D_ModelHideAll(g->model);
    Y3D_ModelShowBranch(g->model, name);
}

// ---- the record ----

static ymActorSolid_t *s_Solid(ygObject_t *o, const char *caller)
{
    return (ymActorSolid_t *)ymActorTypeData(o, YM_ACTOR_SOLID, caller);
}

ymActorSolid_t *ymActorSolidNew(ygObject_t *base)
{
    ymActorSolid_t *s = (ymActorSolid_t *)calloc(1, sizeof *s);
    if (!s) {
        ylLogWrite(1, "ymActorSolidNew:  failed to create solid type");
        return nullptr;
    }
    s->flags = YM_SOLID_DEFAULT;
    // Geometry with keys starts looping by itself; other geometry stays still until a play mode is
    // set.
    s->playMode = ymGeomHasKeys(base) ? YM_PLAY_LOOP : YM_PLAY_STOP;
    s->playSpeed = 1.0f;
    return s;
}

static void *s_New(ygObject_t *base)
{
    return ymActorSolidNew(base);
}

static void s_Free(void *data)
{
    ymActorSolid_t *s = (ymActorSolid_t *)data;
    // The setters handed both references over to the record, so they end with it. The material
    // goes before the texture map, whose texture it may point to.
    ygReleaseObject(s->animation);
    Y3D_MaterialFree(s->overrideMaterial);
    ygReleaseObject(s->textureOverride);
    free(s);
}

// ---- matrices and bounds ----

static void s_RefreshWorld(ygObject_t *o)
{
    // Builds world as file2 x parent x local x file1, with both file matrices taken from the
    // model's root node. The inverse is renewed together with world, since posing the model and
    // the ray test need the two to match.
    ymActor_t *a = ymActorOf(o);
    ymGeom_t *g = s_Geom(a->base);
    if (!g || !g->root) {
        ymActorRefreshPlainMatrix(o);
        return;
    }
    float m[16], t[16];
    if (a->parentMatrix)
        ygMatrixMultiply(a->parentMatrix, a->local, m);
    else
        memcpy(m, a->local, sizeof m);
    ygMatrixMultiply(g->root->file2, m, t);
    ygMatrixMultiply(t, g->root->file1, a->world);
    ygMatrixInverse(a->world, a->inverse);
}

static void s_RefreshBounds(ygObject_t *o)
{
    ymActor_t *a = ymActorOf(o);
    ymGeom_t *g = s_Geom(a->base);
    if (!g || !g->root) {
        ymActorRefreshPointBounds(o);
        return;
    }
    // The root node is shared by the actors of this geometry and may still hold another one's
    // placement, so it is set before its combined matrix is used below.
    Y3D_ModelNodeSetTransform(g->root, a->world, a->inverse);
    for (int i = 0; i < 3; i++) {
        a->boxMin[i] = 1e38f;
        a->boxMax[i] = -1e38f;
    }
    // The three low bits of c choose min or max for x, y and z: c = 5 takes max x, min y and max
    // z. All eight corners are needed, because after a rotation a different one can be outermost
    // on each axis.
    for (int c = 0; c < 8; c++) {
        const float p[3] = {c & 1 ? g->boxMax[0] : g->boxMin[0], c & 2 ? g->boxMax[1] : g->boxMin[1],
                            c & 4 ? g->boxMax[2] : g->boxMin[2]};
        float r[4];
        ygMatrixTransformPoint(g->root->combined, p, r);
        for (int i = 0; i < 3; i++) {
            a->boxMin[i] = fminf(a->boxMin[i], r[i]);
            a->boxMax[i] = fmaxf(a->boxMax[i], r[i]);
        }
    }
}

// ---- update ----

// The product of the combined matrices of the node and its ancestors, root first.
static void s_NodeChainMatrix(Y3DGEOMNODE *n, float *out)
{
    memcpy(out, Y3D_IdentityMatrix, sizeof(Y3DMATRIX));
    for (; n; n = n->parent) {
        float t[16];
        ygMatrixMultiply(n->combined, out, t);
        memcpy(out, t, sizeof t);
    }
}

// Moves children that hang on a model node along with that node. s_Pose must have run for this
// actor just before, since the shared nodes hold only the latest pose.
static void s_PlaceAttachedChildren(ymActor_t *a)
{
    for (listCell_t *c = a->children; c; c = c->next) {
        ygObject_t *co = (ygObject_t *)c->item;
        ymActor_t *child = ymActorOf(co);
        if (!child || !child->attachNode)
            continue;
        Y3DGEOMNODE *n = child->attachNode;
        ygMatrixMultiply(n->file1, n->anim, child->local);
        Y3DMATRIX chain;
        s_NodeChainMatrix(n->parent, chain);
        // chain lives for one pass of the loop only, so the child's earlier parent pointer is put
        // back before the pass ends.
        const float *previous = child->parentMatrix;
        ymActorSetParentMatrix(co, chain);
        child->parentMatrix = previous;
    }
}

// Puts the shared model into this actor's placement and frame. Going back to frame 0 with no key
// frames attached removes the pose left by whichever actor used the model last.
static void s_Pose(ymActor_t *a, ymActorSolid_t *s, ymGeom_t *g)
{
    Y3D_ModelNodeSetTransform(g->root, a->world, a->inverse);
    Y3D_ModelSetFrame(g->model, 0);
    Y3D_ModelDetachKeyFrames(g->model);
    ymAnimation_t *anim = s->animation ? (ymAnimation_t *)s->animation->data : nullptr;
    if (anim && anim->frames) {
        // Attaching hands the set to the model, which frees the set attached before and frees its
        // own with itself; the set belongs to the animation object and the model is shared, so
        // the set is only lent for the pose and the model's own set given back.
        Y3DKEYFRAMES *own = g->model->keyFrames;
        g->model->keyFrames = nullptr;
        Y3D_ModelAttachKeyFrames(g->model, anim->frames);
        Y3D_ModelSetFrameLerp(g->model, s->frame);
        Y3D_ModelDetachKeyFrames(g->model);
        g->model->keyFrames = own;
    }
}

static int s_Has(ygObject_t *anim, int mode, int *first, int *last)
{
    int f, l;
    return ymAnimationGetModeRange(first ? first : &f, last ? last : &l, anim, mode);
}

static float s_Draw100(void)
{
    // Scales a random number to percent, taking 32767 as 100. 16384 gives about 50, and values up
    // to 6553 pass a test for less than 20.
    return (float)yrRand() / 32767.0f * 100.0f;
}

// Advances the animation; 0 when the update ends without posing.
static int s_StepAnimation(ymActorSolid_t *s, float dt)
{
    ygObject_t *anim = s->animation;
    // The step is in frames: a rate of 30 at speed 1 with dt 0.1 advances 3.
    float step = (float)ymAnimationGetRate(anim) * s->playSpeed * dt;
    int count = ymAnimationGetFrameCount(anim);
    int mode = s->playMode, first = 0, last = 0;
    // A mode that plays one part of the animation cannot run when the animation lacks that part;
    // the frame stays and no pose is made.
    if (mode >= YM_PLAY_FIRST_RANGE && mode <= YM_PLAY_LAST_RANGE && !s_Has(anim, mode, &first, &last))
        return 0;
    switch (mode) {
    case YM_PLAY_LOOP:
    case YM_PLAY_PLAY:
        s->frame += step;
        // The overshoot is dropped: LOOP restarts at exactly 0, while PLAY stays at count and
        // turns to STOP.
        if (s->frame > count) {
            if (mode == YM_PLAY_PLAY) {
                s->frame = (float)count;
                s->playMode = YM_PLAY_STOP;
            } else {
                s->frame = 0;
            }
        }
        return 1;
    case YM_PLAY_REVERSE:
        s->frame -= step;
        if (s->frame < 0) {
            s->frame = 0;
            s->playMode = YM_PLAY_STOP;
        }
        return 1;
    case YM_PLAY_WALK:
    case YM_PLAY_RUN:
    case YM_PLAY_TURN:
    case YM_PLAY_SLIDER:
    case YM_PLAY_SLIDEL:
    case YM_PLAY_BACKWARDS:
    case YM_PLAY_FLYLOOP:
        // A frame left before the part by another mode is brought to its start. For a part from 10
        // to 20, frame 4 starts from 10, and 19.5 plus a step of 1 passes 20 and returns to 10.
        if (s->frame < first)
            s->frame = (float)first;
        s->frame += step;
        if (s->frame > last)
            s->frame = (float)first;
        return 1;
    case YM_PLAY_IDLE:
    case YM_PLAY_IDLE2:
    case YM_PLAY_IDLE3: {
        if (s->frame < first)
            s->frame = (float)first;
        s->frame += step;
        if (s->frame > last) {
            int next;
            // The next idle part is drawn by lot. With all three present, IDLE3 comes up in about
            // 20 percent of cases, IDLE2 in 20 percent of the rest, about 16, and IDLE in the
            // remaining 64. The range is asked for first, so next holds the start of the part that
            // is chosen.
            if (s_Has(anim, YM_PLAY_IDLE3, &next, nullptr) && s_Draw100() < 20) {
                s->playMode = YM_PLAY_IDLE3;
            } else if (s_Has(anim, YM_PLAY_IDLE2, &next, nullptr) && s_Draw100() < 20) {
                s->playMode = YM_PLAY_IDLE2;
            } else if (s_Has(anim, YM_PLAY_IDLE, &next, nullptr)) {
                s->playMode = YM_PLAY_IDLE;
            } else {
                // No part was chosen, so mode and frame stay, and the next update that is still
                // past the end draws again.
                return 1;
            }
            s->frame = (float)next;
        }
        return 1;
    }
    case YM_PLAY_FLY:
        if (s->frame < first)
            s->frame = (float)first;
        s->frame += step;
        if (s->frame > last) {
            // FLY plays once and goes over to FLYLOOP if the animation has it; otherwise it holds
            // its last frame. The next update brings the frame into the FLYLOOP range.
            if (s_Has(anim, YM_PLAY_FLYLOOP, nullptr, nullptr))
                s->playMode = YM_PLAY_FLYLOOP;
            s->frame = (float)last;
        }
        return 1;
    default:
        if (mode >= YM_PLAY_WAVE && mode <= YM_PLAY_EMOTE10) {
            // These parts play once and fall back to IDLE. The frame is left past the end here,
            // and the IDLE case takes it from there at the next update.
            if (s->frame < first || s->frame > last)
                s->frame = (float)first;
            s->frame += step;
            if (s->frame > last)
                s->playMode = YM_PLAY_IDLE;
            return 1;
        }
        // STOP ends up here, so s_Update neither poses the model nor moves attached children;
        // s_Draw still poses the held frame.
        return 0;
    }
}

static void s_Update(ygObject_t *o, Y3DCAMERA *view, Y3DCAMERA *, float dt)
{
    ymActorSolid_t *s = s_Solid(o, nullptr);
    ymActor_t *a = ymActorOf(o);
    ymGeom_t *g = s ? s_Geom(a->base) : nullptr;
    if (!g)
        return;
    ymGeomUpdateStage(a->base, view, dt);
    ygTextureMap_t *map = s->textureOverride ? (ygTextureMap_t *)s->textureOverride->data : nullptr;
    if (s->overrideMaterial && map && map->frames)
        Y3D_MaterialUpdate(s->overrideMaterial, dt);
    if ((s->flags & YM_LOD_DISTANCE) && g->lodCount > 1 && view) {
        const float d[3] = {a->world[3] - view->position[0], a->world[7] - view->position[1],
                            a->world[11] - view->position[2]};
        // The factors make 10, so the limit is ten times the model's height: a model 2 units high
        // shows level 0 nearer than 20 units and its last level from there on. Levels in between
        // are not chosen here.
        s->lod = ygVec3Length(d) >= (g->boxMax[2] - g->boxMin[2]) * 0.14285715f * 70.0f ? (uint8_t)(g->lodCount - 1)
                                                                                          : 0;
    } else if (s->flags & YM_LOD_COARSEST) {
        s->lod = (uint8_t)(g->lodCount - 1);
    }
    if ((s->flags & YM_SOLID_SPRITE) && view) {
        const float p[3] = {a->world[3], a->world[7], a->world[11]};
        // The height difference is left out, so the sprite turns about z only and stays upright.
        float d[3] = {view->position[0] - p[0], view->position[1] - p[1], 0};
        Y3D_Vec3Normalize(d);
        // After normalizing, d[0] is the cosine of the heading. Rounding can push it just past 1,
        // where acosf has no result, hence the clamp. acosf covers only 0 to pi, so the sign comes
        // from y: a view straight toward -y gives -pi/2, which is passed on as -900, in tenths of
        // a degree.
        float c = fmaxf(-1.0f, fminf(1.0f, d[0]));
        float angle = acosf(c);
        if (d[1] < 0)
            angle = -angle;
        float m[16];
        ygMatrixRotateAxis(m, 0, 0, 1, (float)(angle * 57.29577791868205 * 10));
        // The new matrix carries no position, so the one saved in p is set again.
        ymActorSetMatrix(o, m);
        ymActorSetPos(o, p[0], p[1], p[2]);
    }
    if (g->flags & YM_GEOM_KEYS) {
        // playSpeed counts whole runs through the keys per unit of dt: 8 keys at speed 1 with dt
        // 0.25 advance by 2. The last key is keyCount - 1, so on reaching 8 LOOP wraps to 0 and
        // PLAY stops on 7.
        float k = (float)g->keyCount, step = k * s->playSpeed * dt;
        if (s->playMode == YM_PLAY_LOOP) {
            s->frame += step;
            if (s->frame >= k)
                s->frame = 0;
        } else if (s->playMode == YM_PLAY_PLAY) {
            s->frame += step;
            if (s->frame >= k) {
                s->frame = k - 1;
                s->playMode = YM_PLAY_STOP;
            }
        } else if (s->playMode == YM_PLAY_REVERSE) {
            s->frame -= step;
            if (s->frame < 0) {
                s->frame = 0;
                s->playMode = YM_PLAY_STOP;
            }
        }
    }
    if (!s->animation || !s_StepAnimation(s, dt))
        return;
    s_Pose(a, s, g);
    s_PlaceAttachedChildren(a);
}

// ---- drawing ----

static void s_DrawBox(const ymActor_t *a, const ymActorSolid_t *s, Y3DCAMERA *camera)
{
    const float *lo = a->boxMin, *hi = a->boxMax;
    float r = s->highlight[0] / 255.0f, g = s->highlight[1] / 255.0f, b = s->highlight[2] / 255.0f;
    Y3D_SetTexture(0, nullptr);
    // Each edge joins two corners that differ in one axis.
    for (int c = 0; c < 8; c++)
        for (int axis = 1; axis < 8; axis <<= 1) {
            // Starting only from the corner with the axis bit clear draws each edge once, 12 of
            // the 24 pairs; c = 1 with axis 2 joins corner 1 to corner 3.
            if (c & axis)
                continue;
            int d = c | axis;
            Y3D_DrawLine3D(camera, c & 1 ? hi[0] : lo[0], c & 2 ? hi[1] : lo[1], c & 4 ? hi[2] : lo[2], r, g, b, 1,
                           d & 1 ? hi[0] : lo[0], d & 2 ? hi[1] : lo[1], d & 4 ? hi[2] : lo[2], r, g, b, 1);
        }
}

static void s_Draw(ygObject_t *o, Y3DCAMERA *camera)
{
    ymActorSolid_t *s = s_Solid(o, nullptr);
    ymActor_t *a = ymActorOf(o);
    ymGeom_t *g = s ? s_Geom(a->base) : nullptr;
    if (!g || !camera || !g->root || !(s->flags & YM_SOLID_VISIBLE))
        return;
    // The pose is made again for drawing, since another actor may have posed the same model after
    // this one's update.
    s_Pose(a, s, g);
    if (s->flags & YM_SOLID_HIGHLIGHT)
        s_DrawBox(a, s, camera);
    Y3D_ModelSetLightDirection(a->lightDir[0], a->lightDir[1], a->lightDir[2]);
    Y3D_ModelSetLightColor(a->lightColor[0], a->lightColor[1], a->lightColor[2]);
    // The stage's override material is shared through the geometry, so this actor's copy takes its
    // place for one draw and the saved one goes back afterwards.
    Y3DMATERIAL *shared = s->overrideMaterial ? Y3D_StageFindMaterial(g->stage, "override") : nullptr;
    Y3DMATERIAL saved;
    if (shared) {
        saved = *shared;
        *shared = *s->overrideMaterial;
    }
    if (g->flags & YM_GEOM_KEYS)
        ymGeomSetKey(a->base, (int)s->frame);
    ymGeomSetLOD(a->base, s->lod);
    ymGeomDraw(a->base, camera, (s->flags & YM_SOLID_REFLECT) != 0, (s->flags & YM_SOLID_WIREFRAME) != 0);
    if (shared) {
        // The material may have advanced its frame while drawn: keep that in the actor's copy.
        *s->overrideMaterial = *shared;
        *shared = saved;
    }
}

// ---- text parameters and files ----

static void s_SetParam(ygObject_t *o, const char *keyword, const char *value)
{
    ymActorSolid_t *s = s_Solid(o, nullptr);
    if (!s)
        return;
    if (!strcmp(keyword, "ANIMATIONNAME")) {
        ymActorSolidSetAnimation(o, ygGetAnimation(value));
    } else if (!strcmp(keyword, "MODE")) {
        ymActorParamPlayMode(value, &s->playMode);
    } else if (!strcmp(keyword, "SPEED")) {
        sscanf(value, "%f", &s->playSpeed);
    } else if (!strcmp(keyword, "COLLIDE") || !strcmp(keyword, "VISIBLE")) {
        // Only COLLIDE and VISIBLE get here, so the first letter tells them apart. Values other
        // than TRUE and FALSE change nothing.
        uint32_t bit = keyword[0] == 'C' ? YM_SOLID_COLLIDE : YM_SOLID_VISIBLE;
        if (!strcmp(value, "TRUE"))
            s->flags |= bit;
        else if (!strcmp(value, "FALSE"))
            s->flags &= ~bit;
    } else if (!strcmp(keyword, "TEXTUREOVERRIDE")) {
        ymActorSolidSetTextureOverride(o, ygGetTextureMap(value));
    } else if (!strcmp(keyword, "MATERIALSET")) {
        s->materialSet = atoi(value);
    } else if (!strcmp(keyword, "BEHAVIOR")) {
        if (!strcmp(value, "SPRITE"))
            s->flags |= YM_SOLID_SPRITE;
    }
}

// The last digit is the version. s_Write uses this one, while s_Read also takes versions 1 to 3.
#define YM_SOLID_MAGIC4 0x59303034u   // "Y004"

static int s_Write(std::string *out, ygObject_t *o)
{
    ymActorSolid_t *s = (ymActorSolid_t *)ymActorOf(o)->typeData;
    if (!s)
        return 0;
    ybAppendU32(*out, YM_SOLID_MAGIC4);
    ybAppendU32(*out, s->flags);
    out->append((const char *)s->highlight, 3);
    ybAppendU32(*out, (uint32_t)s->materialSet);
    if (!ymActorAppendText(out, s->textureOverride ? s->textureOverride->name : nullptr, YM_ACTOR_NAME_MAX,
                           "texture override name") ||
        !ymActorAppendText(out, s->animation ? s->animation->name : nullptr, YM_ACTOR_NAME_MAX, "animation name"))
        return 0;
    ybAppendU32(*out, (uint32_t)s->playMode);
    ybAppendF32(*out, s->playSpeed);
    ybAppendU32(*out, s->lod);
    return 1;
}

static int s_Read(ygObject_t *o, yfFile_t *f)
{
    ymActorSolid_t *s = (ymActorSolid_t *)ymActorOf(o)->typeData;
    uint32_t magic = 0, flags = 0, set = 0, mode = 0, lod = 0;
    uint8_t colour[3];
    int ok = 1;
    if (!s || !ygDataReadU32(f, &magic) || magic < 0x59303031u || magic > YM_SOLID_MAGIC4)
        return 0;
    int version = (int)(magic - 0x59303030u);
    if (!ygDataReadU32(f, &flags) || !ygDataRead(f, colour, 3) || !ygDataReadU32(f, &set))
        return 0;
    std::string texture = ymActorReadText(f, YM_ACTOR_NAME_MAX, &ok);
    std::string animation = ymActorReadText(f, YM_ACTOR_NAME_MAX, &ok);
    float speed = 0;
    if (!ok || !ygDataReadU32(f, &mode) || !ygDataReadF32s(f, &speed, 1))
        return 0;
    // The level is in the block from version 3 on; earlier versions get level 0.
    if (version >= 3 && !ygDataReadU32(f, &lod))
        return 0;
    int32_t signedMode = (int32_t)mode;
    // Version 1 allows modes below 4, versions 2 and 3 modes below 12. The check comes before the
    // record is touched, so a refused block leaves the solid's settings unchanged.
    if ((version == 1 && signedMode >= 4) || ((version == 2 || version == 3) && signedMode >= 12))
        return 0;
    s->flags = flags;
    memcpy(s->highlight, colour, 3);
    s->materialSet = (int32_t)set;
    if (!texture.empty())
        ymActorSolidSetTextureOverride(o, ygGetTextureMap(texture.c_str()));
    if (!animation.empty())
        ymActorSolidSetAnimation(o, ygGetAnimation(animation.c_str()));
    s->playMode = signedMode;
    s->playSpeed = speed;
    s->lod = (uint8_t)lod;
    return 1;
}

void ymActorSolidSetOps(ymActorTypeOps_t *t)
{
    t->typeNew[YM_ACTOR_SOLID] = s_New;
    t->typeFree[YM_ACTOR_SOLID] = s_Free;
    t->refreshWorld[YM_ACTOR_SOLID] = s_RefreshWorld;
    t->refreshBounds[YM_ACTOR_SOLID] = s_RefreshBounds;
    t->update[YM_ACTOR_SOLID] = s_Update;
    t->draw[YM_ACTOR_SOLID] = s_Draw;
    t->setParam[YM_ACTOR_SOLID] = s_SetParam;
    t->write[YM_ACTOR_SOLID] = s_Write;
    t->read[YM_ACTOR_SOLID] = s_Read;
}

// ---- accessors ----

static void s_SetFlag(ygObject_t *o, const char *caller, uint32_t bit, int on)
{
    if (ymActorSolid_t *s = s_Solid(o, caller))
        s->flags = on ? s->flags | bit : s->flags & ~bit;
}

static int s_GetFlag(ygObject_t *o, const char *caller, uint32_t bit)
{
    ymActorSolid_t *s = s_Solid(o, caller);
    return s && (s->flags & bit) ? 1 : 0;
}

void ymActorSolidSetSprite(ygObject_t *o, int on) { s_SetFlag(o, "ymActorSolidSetSprite", YM_SOLID_SPRITE, on); }
int ymActorSolidGetSprite(ygObject_t *o) { return s_GetFlag(o, "ymActorSolidGetSprite", YM_SOLID_SPRITE); }
void ymActorSolidSetHighlight(ygObject_t *o, int on)
{
    s_SetFlag(o, "ymActorSolidSetHighlight", YM_SOLID_HIGHLIGHT, on);
}
int ymActorSolidGetHighlight(ygObject_t *o) { return s_GetFlag(o, "ymActorSolidGetHighlight", YM_SOLID_HIGHLIGHT); }
void ymActorSolidSetVisible(ygObject_t *o, int on) { s_SetFlag(o, "ymActorSolidSetVisible", YM_SOLID_VISIBLE, on); }
int ymActorSolidGetVisible(ygObject_t *o) { return s_GetFlag(o, "ymActorSolidGetVisible", YM_SOLID_VISIBLE); }
void ymActorSolidSetCollide(ygObject_t *o, int on) { s_SetFlag(o, "ymActorSolidSetCollide", YM_SOLID_COLLIDE, on); }
int ymActorSolidGetCollide(ygObject_t *o) { return s_GetFlag(o, "ymActorSolidGetCollide", YM_SOLID_COLLIDE); }
void ymActorSolidSetWireframe(ygObject_t *o, int on)
{
    s_SetFlag(o, "ymActorSolidSetWireframe", YM_SOLID_WIREFRAME, on);
}
int ymActorSolidGetWireframe(ygObject_t *o) { return s_GetFlag(o, "ymActorSolidGetWireframe", YM_SOLID_WIREFRAME); }
int ymActorSolidGetReflect(ygObject_t *o) { return s_GetFlag(o, "ymActorSolidGetReflect", YM_SOLID_REFLECT); }

void ymActorSolidSetLODMode(ygObject_t *o, uint32_t mode)
{
    if (ymActorSolid_t *s = s_Solid(o, "ymActorSolidSetLODMode")) {
        // The old mode bits go first, so a new mode replaces the old one instead of adding to it.
        // With none set, s_Update leaves lod alone and the level from ymActorSolidSetLOD holds.
        s->flags &= ~(uint32_t)YM_LOD_MODES;
        if (mode & YM_LOD_MODES)
            s->flags |= mode;
    }
}

uint32_t ymActorSolidGetLODMode(ygObject_t *o)
{
    ymActorSolid_t *s = s_Solid(o, "ymActorSolidGetLODMode");
    return s ? s->flags & YM_LOD_MODES : 0;
}

void ymActorSolidSetLOD(ygObject_t *o, uint8_t level)
{
    if (ymActorSolid_t *s = s_Solid(o, "ymActorSolidSetLOD"))
        s->lod = level;
}

void ymActorSolidSetHighlightColor(ygObject_t *o, uint8_t r, uint8_t g, uint8_t b)
{
    if (ymActorSolid_t *s = s_Solid(o, "ymActorSolidSetHighlightColor")) {
        s->highlight[0] = r;
        s->highlight[1] = g;
        s->highlight[2] = b;
    }
}

void ymActorSolidSetAnimation(ygObject_t *o, ygObject_t *animation)
{
    ymActorSolid_t *s = s_Solid(o, "ymActorSolidSetAnimation");
    if (!s)
        return;
    // The actor takes over the caller's reference and gives up its old one. The frame is kept, so
    // a new animation goes on from the old position; null just ends the current one.
    ygReleaseObject(s->animation);
    s->animation = animation;
}

ygObject_t *ymActorSolidGetAnimation(ygObject_t *o)
{
    ymActorSolid_t *s = s_Solid(o, "ymActorSolidGetAnimation");
    return s ? s->animation : nullptr;
}

void ymActorSolidSetPlayMode(ygObject_t *o, int32_t mode)
{
    // The frame is left alone. REVERSE runs down from wherever it stands, so from frame 0 it stops
    // at the first step.
    if (ymActorSolid_t *s = s_Solid(o, "ymActorSolidSetPlayMode"))
        s->playMode = mode;
}

int32_t ymActorSolidGetPlayMode(ygObject_t *o)
{
    ymActorSolid_t *s = s_Solid(o, "ymActorSolidGetPlayMode");
    return s ? s->playMode : 0;
}

void ymActorSolidSetPlaySpeed(ygObject_t *o, float speed)
{
    if (ymActorSolid_t *s = s_Solid(o, "ymActorSolidSetPlaySpeed"))
        s->playSpeed = speed;
}

void ymActorSolidSetMaterialSet(ygObject_t *o, int32_t set)
{
    if (ymActorSolid_t *s = s_Solid(o, "ymActorSolidSetMaterialSet"))
        s->materialSet = set;
}

// Takes over the caller's reference to map and builds the actor's own override material from it. A
// null map keeps the present override.
void ymActorSolidSetTextureOverride(ygObject_t *o, ygObject_t *map)
{
    ymActorSolid_t *s = s_Solid(o, "ymActorSolidSetTextureOverride");
    if (!s || !map)
        return;
    Y3D_MaterialFree(s->overrideMaterial);
    s->overrideMaterial = nullptr;
    if (s->textureOverride != map)
        ygReleaseObject(s->textureOverride);
    else
        ygReleaseObject(map);   // the same map again: keep one reference
    s->textureOverride = map;
    ymGeom_t *g = s_Geom(ymActorOf(o)->base);
    Y3DMATERIAL *shared = g ? Y3D_StageFindMaterial(g->stage, "override") : nullptr;
    const ygTextureMap_t *tm = map->type == YG_OBJ_TEXTUREMAP ? (const ygTextureMap_t *)map->data : nullptr;
    // Without an override material in the stage there is nothing to copy or replace. The map is
    // still held, so its name is saved with the actor.
    if (!shared)
        return;
    Y3DMATERIAL *m = Y3D_MaterialCreate(nullptr);
    if (!m)
        return;
    // The struct copy would overwrite the new material's own frame lists with pointers to the
    // shared material's lists, and two materials would then hold the same ones. Its own pointers
    // are kept aside and put back.
    Y3DLIST *frames = m->frames, *frames2 = m->frames2;
    *m = *shared;
    m->frames = frames;
    m->frames2 = frames2;
    // A map with frames is bound as a sequence, which s_Update then advances; one without gives
    // its single texture.
    if (tm && tm->frames)
        ymMaterialBindFrames(m, tm);
    else if (tm)
        m->texture = tm->texture;
    s->overrideMaterial = m;
}

ygObject_t *ymActorSolidGetTextureOverride(ygObject_t *o)
{
    ymActorSolid_t *s = s_Solid(o, "ymActorSolidGetTextureOverride");
    return s ? s->textureOverride : nullptr;
}
