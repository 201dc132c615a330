// World scene records: creation and freeing, the spatial tree's member chains, placed instances
// with their drives, sprites and the member accessors.
#include "engine/content/y3dworld.h"

#include <cstdlib>
#include <cstring>

#include "engine/y3dfastmath.h"

// Keeps the placed instances and sprites of a world scene and files each one in a spatial tree.
// Both start with a common member head holding a bounding box and chain links; whenever one is
// moved, turned or resized, its update function recomputes the derived data, takes it out of its
// old chain and inserts it again from the root. Objects can drive their instances through the five
// functions registered here, which apply a value to a recorded base and end in the same update.
// The world owns its instance and sprite records, but the objects and sprite textures they point
// to belong elsewhere.
static void s_InstallDrives(void)
{
    Y3D_ObjectSetDriveOps(Y3D_WorldDriveHeading, Y3D_WorldDrivePitch, Y3D_WorldDriveX, Y3D_WorldDriveY,
                          Y3D_WorldDriveZ);
}

Y3DWORLD *Y3D_WorldCreate(void)
{
    Y3DWORLD *w = (Y3DWORLD *)std::calloc(1, sizeof(Y3DWORLD));
    if (!w)
        return nullptr;
    w->records = Y3D_ListCreate();
    w->materials = Y3D_ListCreate();
    w->lightMaps = Y3D_ListCreate();
    w->sprites = Y3D_ListCreate();
    w->instances = Y3D_ListCreate();
    // The tree starts as a single zeroed node with no children, so until it is replaced every
    // member is chained to this root.
    w->nodes = (Y3DWORLDNODE *)std::calloc(1, sizeof(Y3DWORLDNODE));
    w->spans = Y3D_SpanBufferCreate();
    // All allocations are tried before this one check, so Y3D_WorldFree must cope with a world in
    // which some of these fields are null.
    if (!w->records || !w->materials || !w->lightMaps || !w->sprites || !w->instances || !w->nodes || !w->spans) {
        Y3D_WorldFree(w);
        return nullptr;
    }
    w->nodeCount = 1;
    // The root box starts as 0 to 1 on each axis and grows as members are inserted.
    for (int k = 0; k < 3; k++)
        w->nodes[0].boxMax[k] = 1;
    for (int k = 0; k < 3; k++)
        w->colour[k] = 255;
    s_InstallDrives();
    return w;
}

void Y3D_WorldFree(Y3DWORLD *world)
{
    if (!world)
        return;
    Y3D_SpanBufferFree(world->spans);
    // The nodes can go before the members chained to them, because the loop below frees instances
    // without following their tree links.
    std::free(world->nodes);
    std::free(world->faces);
    std::free(world->vertices);
    if (world->instances) {
        // Each instance still reaches into its object here, so the world must be freed before the
        // objects it uses, and so before a stage that owns them.
        for (Y3DLISTNODE *n = world->instances->first; n; n = n->next) {
            Y3DWORLDINSTANCE *in = (Y3DWORLDINSTANCE *)n->data;
            // The object outlives the world: it must not keep driving a freed instance.
            if (in->object)
                Y3D_ListRemoveData(in->object->instances, in);
            std::free(in);
        }
        Y3D_ListFree(world->instances);
    }
    Y3D_ListFreeWithData(world->sprites);
    if (world->lightMaps) {
        for (Y3DLISTNODE *n = world->lightMaps->first; n; n = n->next)
            Y3D_TextureFree((Y3DTEXTURE *)n->data);
        Y3D_ListFree(world->lightMaps);
    }
    // Only the list is freed: unlike light maps, the materials themselves are not released by the
    // world.
    Y3D_ListFree(world->materials);
    Y3D_ListFreeWithData(world->records);
    std::free(world);
}

void Y3D_WorldSetObjectColor(Y3DWORLD *world, int r, int g, int b)
{
    if (!world)
        return;
    world->colour[0] = r;
    world->colour[1] = g;
    world->colour[2] = b;
}

// Tree.

void Y3D_WorldUnlink(Y3DWORLDMEMBER *m)
{
    // A null prev marks a member that is in no chain, so unlinking twice, or before the first
    // insert, does nothing.
    if (!m || !m->prev)
        return;
    // prev points to a link rather than a member, so the node's own link at the head of a chain
    // and a member in the middle are handled alike.
    m->prev->next = m->link.next;
    if (m->link.next)
        m->link.next->prev = m->prev;
    m->prev = nullptr;
    m->link.next = nullptr;
}

// Walks down from the root and stops at the deepest node whose dividing plane the member's box
// does not clear. The box must be up to date and the member unlinked, since its links are
// overwritten.
void Y3D_WorldTreeInsert(Y3DWORLDNODE *root, Y3DWORLDMEMBER *m)
{
    if (!root || !m)
        return;
    Y3DWORLDNODE *node = root;
    for (;;) {
        // Each node on the way is enlarged before the choice of child, so a node's box encloses
        // the members inserted beneath it as well as its own. Unlinking does not shrink the boxes
        // again.
        for (int k = 0; k < 3; k++) {
            if (m->boxMin[k] < node->boxMin[k])
                node->boxMin[k] = m->boxMin[k];
            if (m->boxMax[k] > node->boxMax[k])
                node->boxMax[k] = m->boxMax[k];
        }
        if (!node->below && !node->above)
            break;
        Y3DWORLDNODE *child;
        int kind = node->link.kind;
        if (kind == Y3D_WNODE_X || kind == Y3D_WNODE_Y || kind == Y3D_WNODE_Z) {
            // Axis kinds are negative numbers that map to an index: -1 gives 0, -2 gives 1 and -3
            // gives 2.
            int a = -kind - 1;
            // Both tests are strict, so a box that touches the plane stays at this node. With a
            // split at 10, a box from 10 to 12 is neither above nor below.
            if (m->boxMin[a] > node->split)
                child = node->above;
            else if (m->boxMax[a] < node->split)
                child = node->below;
            else
                break;
        } else {
            const Y3DWORLDFACE *f = node->face;
            if (!f)
                break;
            // lo and hi become the smallest and largest plane distance over the whole box, without
            // testing eight corners: on each axis the smaller product goes to lo and the larger to
            // hi. For normal (0, 0, 1), d = -5 and a box from z 6 to 8 they are 1 and 3, so the
            // member goes above.
            float lo = f->d, hi = f->d;
            for (int k = 0; k < 3; k++) {
                float a = f->normal[k] * m->boxMin[k], b = f->normal[k] * m->boxMax[k];
                lo += a < b ? a : b;
                hi += a < b ? b : a;
            }
            if (lo > 0)
                child = node->above;
            else if (hi < 0)
                child = node->below;
            else
                break;
        }
        // The tree may lack a child on the chosen side; the member then stays at the current node,
        // whose box already includes it.
        if (!child)
            break;
        node = child;
    }
    // The member goes in at the front of the chain, between the node's link and the former first
    // member, whose prev must be redirected.
    m->link.next = node->link.next;
    if (m->link.next)
        m->link.next->prev = &m->link;
    m->prev = &node->link;
    node->link.next = m;
}

// Instances.

Y3DWORLDINSTANCE *Y3D_WorldAddInstance(Y3DWORLD *world, uintptr_t user, uint32_t flags, Y3DOBJECT *object,
                                       const float *pos, int heading, int pitch)
{
    if (!world || !object || !pos)
        return nullptr;
    Y3DWORLDINSTANCE *in = (Y3DWORLDINSTANCE *)std::calloc(1, sizeof(Y3DWORLDINSTANCE));
    if (!in)
        return nullptr;
    // Instances and sprites share the same chains, and this tag tells them apart.
    in->head.link.kind = Y3D_WMEMBER_INSTANCE;
    in->head.user = user;
    in->head.flags = flags;
    in->object = object;
    for (int k = 0; k < 3; k++) {
        in->pos[k] = pos[k];
        // Without geometry no update computes a box: the position stands for it.
        in->head.boxMin[k] = in->head.boxMax[k] = pos[k];
        in->centre[k] = pos[k];
    }
    in->heading = heading;
    in->pitch = pitch;
    Y3D_WorldUpdateInstance(world, in);
    // The low five bits select what the object drives. The base records the starting value of that
    // one quantity, and later drive values are added to it.
    int mode = object->driveMode & 31;
    if (mode) {
        switch (mode) {
        case Y3D_OBJDRIVE_HEADING: in->base.angle = heading; break;
        case Y3D_OBJDRIVE_PITCH: in->base.angle = pitch; break;
        case Y3D_OBJDRIVE_X: in->base.coord = pos[0]; break;
        case Y3D_OBJDRIVE_Y: in->base.coord = pos[1]; break;
        case Y3D_OBJDRIVE_Z: in->base.coord = pos[2]; break;
        default: break;
        }
        // A static instance keeps its base but is not entered in the object's list of instances.
        if (!(object->driveMode & Y3D_OBJDRIVE_STATIC))
            Y3D_ListAppend(object->instances, nullptr, 0, in);
    }
    Y3D_ListAppend(world->instances, nullptr, 0, in);
    return in;
}

void Y3D_WorldPlaceInstance(Y3DWORLD *world, Y3DWORLDINSTANCE *in, const float *pos, int heading, int pitch)
{
    if (!world || !in || !pos)
        return;
    // The drive base is left as it was recorded when the instance was added; only the current
    // placement changes.
    std::memcpy(in->pos, pos, sizeof in->pos);
    in->heading = heading;
    in->pitch = pitch;
    Y3D_WorldUpdateInstance(world, in);
}

// Rebuilds everything that follows from position, heading and pitch, then files the instance in
// the tree again. Any change to those three fields must be followed by this call, or drawing and
// the tree keep using the old placement.
void Y3D_WorldUpdateInstance(Y3DWORLD *world, Y3DWORLDINSTANCE *in)
{
    if (!world || !in)
        return;
    Y3DMATRIX m, r, t;
    ygMatrixTranslation(m, in->pos[0], in->pos[1], in->pos[2]);
    if (in->heading != 0) {
        ygMatrixRotationZ(r, (float)in->heading);
        // The product is built in a separate matrix and copied back, so the inputs are not
        // overwritten while they are read.
        ygMatrixMultiply(m, r, t);
        std::memcpy(m, t, sizeof m);
    }
    if (in->pitch != 0) {
        ygMatrixRotationY(r, (float)in->pitch);
        ygMatrixMultiply(m, r, t);
        std::memcpy(m, t, sizeof m);
    }
    std::memcpy(in->matrix, m, sizeof m);
    // The matrix holds only rotation and translation, so its inverse is the transposed rotation
    // with the translation turned back and negated. A move of 5 along x without rotation gives -5
    // in element 3. Adding scale to the matrix would make this shortcut wrong.
    float *inv = in->inverse;
    std::memcpy(inv, Y3D_IdentityMatrix, sizeof(Y3DMATRIX));
    for (int row = 0; row < 3; row++) {
        for (int c = 0; c < 3; c++)
            inv[row * 4 + c] = m[c * 4 + row];
        inv[row * 4 + 3] = -(m[0 * 4 + row] * m[3] + m[1 * 4 + row] * m[7] + m[2 * 4 + row] * m[11]);
    }
    Y3DOBJECT *o = in->object;
    if (o && o->kind == 1 && o->geometry) {
        const Y3DOBJGEOM *g = o->geometry;
        float c[4];
        ygMatrixTransformPoint(m, g->centre, c);
        std::memcpy(in->centre, c, sizeof in->centre);
        // The bits of the corner number choose the maximum or minimum per axis: corner 5 takes
        // maximum x, minimum y and maximum z. All eight are needed because rotation can make any
        // of them the extreme one. Corner 0 seeds both limits, so nothing of the previous box
        // remains.
        for (int corner = 0; corner < 8; corner++) {
            const float p[3] = {(corner & 1) ? g->boxMax[0] : g->boxMin[0], (corner & 2) ? g->boxMax[1] : g->boxMin[1],
                                (corner & 4) ? g->boxMax[2] : g->boxMin[2]};
            float q[4];
            ygMatrixTransformPoint(m, p, q);
            for (int k = 0; k < 3; k++) {
                if (corner == 0 || q[k] < in->head.boxMin[k])
                    in->head.boxMin[k] = q[k];
                if (corner == 0 || q[k] > in->head.boxMax[k])
                    in->head.boxMax[k] = q[k];
            }
        }
    }
    // The new box may belong at another node. Unlinking has to come first because the insert
    // overwrites the links; for a new instance it does nothing.
    Y3D_WorldUnlink(&in->head);
    Y3D_WorldTreeInsert(world->nodes, &in->head);
}

void Y3D_WorldRemoveInstance(Y3DWORLD *world, Y3DWORLDINSTANCE *in)
{
    if (!world || !in)
        return;
    // The record is taken out of the tree chain, the object's list and the world's list before it
    // is freed, since each of them holds a pointer to it.
    Y3D_WorldUnlink(&in->head);
    if (in->object && (in->object->driveMode & 31))
        Y3D_ListRemoveData(in->object->instances, in);
    Y3D_ListRemoveData(world->instances, in);
    std::free(in);
}

void Y3D_WorldDrawInstance(Y3DWORLDINSTANCE *in, Y3DCAMERA *camera)
{
    // Hiding affects only drawing here: the instance stays in the tree and can still be driven.
    if (!in || (in->head.flags & Y3D_WMEMBER_HIDDEN))
        return;
    Y3D_ObjectDraw(in->object, camera, in->matrix, in->inverse);
}

// Base and value may each be any int (a heading read from a file, a value held at the int range):
// their sum is taken in 64 bits before it is wrapped.
static int s_Wrap(int base, int value)
{
    // The remainder keeps the sign of the sum, so negative results are shifted up to give 0 to
    // 3599. Base 100 with value -300 gives -200 and then 3400; base 3500 with value 200 gives 100.
    int a = (int)(((int64_t)base + value) % 3600);
    return a < 0 ? a + 3600 : a;
}

void Y3D_WorldDriveHeading(Y3DWORLD *world, Y3DWORLDINSTANCE *in, int value)
{
    if (!world || !in)
        return;
    int a = s_Wrap(in->base.angle, value);
    // An unchanged angle skips the matrix and tree work. The stored heading may be unwrapped at
    // first: 3600 with value 0 wraps to 0, differs, and causes one rebuild.
    if (a != in->heading) {
        in->heading = a;
        Y3D_WorldUpdateInstance(world, in);
    }
}

void Y3D_WorldDrivePitch(Y3DWORLD *world, Y3DWORLDINSTANCE *in, int value)
{
    if (!world || !in)
        return;
    // Only the pitch is replaced; the update combines it with the heading the instance already
    // has.
    int a = s_Wrap(in->base.angle, value);
    if (a != in->pitch) {
        in->pitch = a;
        Y3D_WorldUpdateInstance(world, in);
    }
}

static void s_DriveCoord(Y3DWORLD *world, Y3DWORLDINSTANCE *in, int axis, float value)
{
    if (!world || !in)
        return;
    // The value is an offset from the base, not from the current position, so repeated calls do
    // not add up: base 10 and value 3 give 13 each time, and the second call changes nothing.
    float c = in->base.coord + value;
    if (c != in->pos[axis]) {
        in->pos[axis] = c;
        Y3D_WorldUpdateInstance(world, in);
    }
}

void Y3D_WorldDriveX(Y3DWORLD *world, Y3DWORLDINSTANCE *in, float value)
{
    s_DriveCoord(world, in, 0, value);
}

void Y3D_WorldDriveY(Y3DWORLD *world, Y3DWORLDINSTANCE *in, float value)
{
    s_DriveCoord(world, in, 1, value);
}

void Y3D_WorldDriveZ(Y3DWORLD *world, Y3DWORLDINSTANCE *in, float value)
{
    s_DriveCoord(world, in, 2, value);
}

// Sprites.

static void s_SpriteSize(Y3DWORLDSPRITE *s, float width, float height)
{
    // The width is halved because the sprite is centred sideways, while the full height is kept
    // because it stands on its base. The radius is half the diagonal: width 6 and height 8 give 3
    // and 4, so radius2 is 25 and radius about 5. The box is not touched, so callers follow with
    // Y3D_WorldUpdateSprite.
    s->halfWidth = width / 2;
    s->height = height;
    float hh = height / 2;
    s->radius2 = s->halfWidth * s->halfWidth + hh * hh;
    s->radius = ygFastSqrt(s->radius2);
}

Y3DWORLDSPRITE *Y3D_WorldAddSprite(Y3DWORLD *world, uintptr_t user, uint32_t flags, float x, float y, float z,
                                   float width, float height, Y3DTEXTURE *texture)
{
    if (!world)
        return nullptr;
    Y3DWORLDSPRITE *s = (Y3DWORLDSPRITE *)std::calloc(1, sizeof(Y3DWORLDSPRITE));
    if (!s)
        return nullptr;
    s->head.link.kind = Y3D_WMEMBER_SPRITE;
    s->head.user = user;
    s->head.flags = flags;
    // Opaque white, in the channel order that Y3D_WorldSpriteSetColor packs.
    s->colour = 0xFFFFFFFFu;
    s->texture = texture;
    // Only x and y of the centre are set here; its z is derived from the base and height in the
    // update below.
    s->centre[0] = x;
    s->centre[1] = y;
    s->base = z;
    s_SpriteSize(s, width, height);
    Y3D_WorldUpdateSprite(world, s);
    Y3D_ListAppend(world->sprites, nullptr, 0, s);
    return s;
}

void Y3D_WorldUpdateSprite(Y3DWORLD *world, Y3DWORLDSPRITE *s)
{
    if (!world || !s)
        return;
    // With base 10 and height 8 the centre is at z 14 and the box runs from 10 to 18. The half
    // width is used on both x and y, so the box holds the sprite whichever way it is turned about
    // the vertical.
    s->centre[2] = s->base + s->height / 2;
    s->head.boxMin[0] = s->centre[0] - s->halfWidth;
    s->head.boxMin[1] = s->centre[1] - s->halfWidth;
    s->head.boxMin[2] = s->base;
    s->head.boxMax[0] = s->centre[0] + s->halfWidth;
    s->head.boxMax[1] = s->centre[1] + s->halfWidth;
    s->head.boxMax[2] = s->base + s->height;
    Y3D_WorldUnlink(&s->head);
    Y3D_WorldTreeInsert(world->nodes, &s->head);
}

void Y3D_WorldPlaceSprite(Y3DWORLD *world, Y3DWORLDSPRITE *s, float x, float y, float z)
{
    if (!world || !s)
        return;
    s->centre[0] = x;
    s->centre[1] = y;
    s->base = z;
    Y3D_WorldUpdateSprite(world, s);
}

void Y3D_WorldSizeSprite(Y3DWORLD *world, Y3DWORLDSPRITE *s, float width, float height)
{
    if (!world || !s)
        return;
    // The base stays put, so a taller sprite grows upward and its centre rises.
    s_SpriteSize(s, width, height);
    Y3D_WorldUpdateSprite(world, s);
}

void Y3D_WorldRemoveSprite(Y3DWORLD *world, Y3DWORLDSPRITE *s)
{
    if (!world || !s)
        return;
    // Both the tree chain and the world's list point to the sprite, so it leaves them before being
    // freed. Its texture is left alone.
    Y3D_WorldUnlink(&s->head);
    Y3D_ListRemoveData(world->sprites, s);
    std::free(s);
}

// Accessors.

#define Y3D_MEMBER_ACCESSORS(Name, Type)                                              \
    void Y3D_World##Name##SetUser(Type *m, uintptr_t user)                            \
    {                                                                                 \
        if (m)                                                                        \
            m->head.user = user;                                                      \
    }                                                                                 \
    uintptr_t Y3D_World##Name##GetUser(Type *m) { return m ? m->head.user : 0; }      \
    void Y3D_World##Name##SetData(Type *m, void *data)                                \
    {                                                                                 \
        if (m)                                                                        \
            m->head.data = data;                                                      \
    }                                                                                 \
    void *Y3D_World##Name##GetData(Type *m) { return m ? m->head.data : nullptr; }    \
    void Y3D_World##Name##SetIndex(Type *m, int index)                                \
    {                                                                                 \
        if (m)                                                                        \
            m->head.index = index;                                                    \
    }                                                                                 \
    int Y3D_World##Name##GetIndex(Type *m) { return m ? m->head.index : -1; }         \
    uint32_t Y3D_World##Name##GetFlags(Type *m) { return m ? m->head.flags : 0; }     \
    void Y3D_World##Name##SetFlags(Type *m, uint32_t bits)                            \
    {                                                                                 \
        if (m)                                                                        \
            m->head.flags |= bits;                                                    \
    }                                                                                 \
    void Y3D_World##Name##ClearFlags(Type *m, uint32_t bits)                          \
    {                                                                                 \
        if (m)                                                                        \
            m->head.flags &= ~bits;                                                   \
    }                                                                                 \
    void Y3D_World##Name##SetHidden(Type *m, int hidden)                              \
    {                                                                                 \
        if (m) {                                                                      \
            if (hidden)                                                               \
                m->head.flags |= Y3D_WMEMBER_HIDDEN;                                  \
            else                                                                      \
                m->head.flags &= ~(uint32_t)Y3D_WMEMBER_HIDDEN;                       \
        }                                                                             \
    }

// These expand to one set of functions per member type, which works because both types have a
// field named head. A null member reads as 0 or null, but as -1 for the index, since 0 is what a
// new member holds. SetFlags only adds bits and ClearFlags only removes them.
Y3D_MEMBER_ACCESSORS(Instance, Y3DWORLDINSTANCE)
Y3D_MEMBER_ACCESSORS(Sprite, Y3DWORLDSPRITE)

void Y3D_WorldSpriteSetTexture(Y3DWORLDSPRITE *s, Y3DTEXTURE *texture)
{
    // The previous texture is not freed, and the sprite's size does not follow the new one.
    if (s)
        s->texture = texture;
}

static uint32_t s_Byte(int v)
{
    // Clamping keeps a channel from spilling into its neighbours when packed: 300 becomes 255 and
    // -5 becomes 0.
    return (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

void Y3D_WorldSpriteSetColor(Y3DWORLDSPRITE *s, int r, int g, int b, int a)
{
    // Alpha takes the top byte, then red, green and blue. Red 300, green 0, blue 128 and alpha 255
    // give 0xFFFF0080.
    if (s)
        s->colour = s_Byte(a) << 24 | s_Byte(r) << 16 | s_Byte(g) << 8 | s_Byte(b);
}
