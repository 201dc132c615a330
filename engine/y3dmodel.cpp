// Compiled model records and the node hierarchy: queries, visibility and freezing, key-frame
// posing, branch bounds and freeing.
#include "engine/y3dmodel.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// The struct is zeroed first, so a failed list creation can be handed to Y3D_ModelFree at any
// point: lists not made yet are simply null there.
Y3DGEOM *Y3D_ModelCreate(void)
{
    Y3DGEOM *m = (Y3DGEOM *)calloc(1, sizeof *m);
    if (!m)
        return nullptr;
    m->records = Y3D_ListCreate();
    m->materials = Y3D_ListCreate();
    m->nodes = Y3D_ListCreate();
    m->lightMaps = Y3D_ListCreate();
    m->sprites = Y3D_ListCreate();
    m->roots = Y3D_ListCreate();
    // -1 means that no key frame has been posed; Y3D_ModelSetFrame stores only values from 0 up.
    m->currentFrame = -1;
    if (!m->records || !m->materials || !m->nodes || !m->lightMaps || !m->sprites || !m->roots) {
        Y3D_ModelFree(m);
        return nullptr;
    }
    return m;
}

// Makes a node with zeroed arrays of the given sizes. A count of 0 leaves that array null, so code
// that touches vertices or faces must go by the counts.
Y3DGEOMNODE *Y3D_ModelNodeCreate(uint32_t vertexCount, uint32_t faceCount)
{
    Y3DGEOMNODE *n = (Y3DGEOMNODE *)calloc(1, sizeof *n);
    if (!n)
        return nullptr;
    n->vertexCount = vertexCount;
    n->faceCount = faceCount;
    n->children = Y3D_ListCreate();
    if (vertexCount)
        n->vertices = (Y3DGEOMVERTEX *)calloc(vertexCount, sizeof(Y3DGEOMVERTEX));
    if (faceCount)
        n->faces = (Y3DGEOMFACE *)calloc(faceCount, sizeof(Y3DGEOMFACE));
    // The counts are tested along with the pointers because a null array is a failure only when
    // elements were asked for.
    if (!n->children || (vertexCount && !n->vertices) || (faceCount && !n->faces)) {
        Y3D_ModelNodeFree(n);
        return nullptr;
    }
    // A new node starts in the same state that Y3D_ModelNodeSetTransform restores: flag set and
    // pose matrices at identity. The file matrices are identity too until they are filled in.
    n->flags = Y3D_NODE_UNTRANSFORMED;
    for (float *m : {n->file1, n->file2, n->anim, n->animInverse, n->combined, n->reverse})
        std::memcpy(m, Y3D_IdentityMatrix, sizeof(Y3DMATRIX));
    return n;
}

// The n-th list node, or its data, without touching the list's cursor.
static Y3DLISTNODE *s_NthNode(Y3DLIST *list, int n)
{
    if (!list || n < 0)
        return nullptr;
    Y3DLISTNODE *ln = list->first;
    // Walks n links from the head, so the cost grows with n. In a list of 3, n = 2 stops on the
    // last node and n = 3 runs off the end and gives null.
    for (; ln && n > 0; n--)
        ln = ln->next;
    return ln;
}

// Null stands both for an index out of range and for a list node that holds no data.
static void *s_Nth(Y3DLIST *list, int n)
{
    Y3DLISTNODE *ln = s_NthNode(list, n);
    return ln ? ln->data : nullptr;
}

static int s_Count(Y3DLIST *list)
{
    return list ? list->count : 0;
}

// Names compare after one leading '*' on each side is skipped.
static int s_NameMatches(const char *nodeName, const char *name)
{
    // Only one star is dropped, so "*door" matches "door" but "**door" does not. The comparison
    // after that is exact, including case.
    if (*nodeName == '*')
        nodeName++;
    if (*name == '*')
        name++;
    return std::strcmp(nodeName, name) == 0;
}

int Y3D_ModelGetRecordCount(Y3DGEOM *model)
{
    return model ? s_Count(model->records) : 0;
}

void *Y3D_ModelGetRecord(Y3DGEOM *model, int n)
{
    return model ? s_Nth(model->records, n) : nullptr;
}

int Y3D_ModelGetNodeCount(Y3DGEOM *model)
{
    return model ? s_Count(model->nodes) : 0;
}

Y3DGEOMNODE *Y3D_ModelGetNode(Y3DGEOM *model, int n)
{
    return model ? (Y3DGEOMNODE *)s_Nth(model->nodes, n) : nullptr;
}

int Y3D_ModelGetRootCount(Y3DGEOM *model)
{
    return model ? s_Count(model->roots) : 0;
}

Y3DGEOMNODE *Y3D_ModelGetRoot(Y3DGEOM *model, int n)
{
    return model ? (Y3DGEOMNODE *)s_Nth(model->roots, n) : nullptr;
}

int Y3D_ModelNodeGetChildCount(Y3DGEOMNODE *node)
{
    return node ? s_Count(node->children) : 0;
}

Y3DGEOMNODE *Y3D_ModelNodeGetChild(Y3DGEOMNODE *node, int n)
{
    return node ? (Y3DGEOMNODE *)s_Nth(node->children, n) : nullptr;
}

Y3DGEOMNODE *Y3D_ModelNodeGetParent(Y3DGEOMNODE *node)
{
    return node ? node->parent : nullptr;
}

const char *Y3D_ModelNodeGetName(Y3DGEOMNODE *node)
{
    return node ? node->name : nullptr;
}

// A missing node counts as empty. Only vertices are looked at, not faces.
int Y3D_ModelNodeIsEmpty(Y3DGEOMNODE *node)
{
    return !node || node->vertexCount == 0;
}

// Gives the raw flag bit, not 0 or 1, so compare the result with zero only. A missing node counts
// as hidden.
int Y3D_ModelNodeIsHidden(Y3DGEOMNODE *node)
{
    return node ? (int)(node->flags & Y3D_NODE_HIDDEN) : 1;
}

int Y3D_ModelNodeIsFrozen(Y3DGEOMNODE *node)
{
    return node ? (node->flags & Y3D_NODE_FROZEN) != 0 : 1;
}

// Tells whether a track is bound, even one without keys; posing also asks for at least one key and
// an unfrozen node.
int Y3D_ModelNodeHasTrack(Y3DGEOMNODE *node)
{
    return node && node->track;
}

// Copies out whichever matrices are asked for and returns 1 while the node has no transform of its
// own. For a null node it returns 0 and leaves the outputs unwritten.
int Y3D_ModelNodeGetTransform(Y3DGEOMNODE *node, float *anim, float *inverse)
{
    if (!node)
        return 0;
    if (anim)
        std::memcpy(anim, node->anim, sizeof(Y3DMATRIX));
    if (inverse)
        std::memcpy(inverse, node->animInverse, sizeof(Y3DMATRIX));
    return (node->flags & Y3D_NODE_UNTRANSFORMED) != 0;
}

void Y3D_ModelNodeGetFileMatrices(Y3DGEOMNODE *node, float *file1, float *file2)
{
    if (!node)
        return;
    if (file1)
        std::memcpy(file1, node->file1, sizeof(Y3DMATRIX));
    if (file2)
        std::memcpy(file2, node->file2, sizeof(Y3DMATRIX));
}

static void s_WidenBounds(Y3DGEOMNODE *node, float *box)
{
    for (Y3DLISTNODE *c = node->children ? node->children->first : nullptr; c; c = c->next) {
        Y3DGEOMNODE *child = (Y3DGEOMNODE *)c->data;
        for (int k = 0; k < 3; k++) {
            if (child->boxMin[k] < box[k])
                box[k] = child->boxMin[k];
            if (child->boxMax[k] > box[3 + k])
                box[3 + k] = child->boxMax[k];
        }
        s_WidenBounds(child, box);
    }
}

// The node's own box seeds the result, since the widening step looks only at descendants.
void Y3D_ModelNodeGetBounds(Y3DGEOMNODE *node, float *box, int withChildren)
{
    if (!node || !box)
        return;
    std::memcpy(box, node->boxMin, 3 * sizeof(float));
    std::memcpy(box + 3, node->boxMax, 3 * sizeof(float));
    if (withChildren)
        s_WidenBounds(node, box);
}

// With duplicate names the first node in list order wins. The null result for an unknown name may
// be passed straight to the flag setters, which ignore it.
Y3DGEOMNODE *Y3D_ModelFindNode(Y3DGEOM *model, const char *name)
{
    if (!model || !name || !model->nodes)
        return nullptr;
    for (Y3DLISTNODE *ln = model->nodes->first; ln; ln = ln->next) {
        Y3DGEOMNODE *n = (Y3DGEOMNODE *)ln->data;
        if (s_NameMatches(n->name, name))
            return n;
    }
    return nullptr;
}

Y3DKEYFRAMES *Y3D_ModelGetKeyFrames(Y3DGEOM *model)
{
    return model ? model->keyFrames : nullptr;
}

int Y3D_KeyFramesGetCount(Y3DKEYFRAMES *set)
{
    return set ? (int)set->frameCount : 0;
}

int Y3D_KeyFramesGetRate(Y3DKEYFRAMES *set)
{
    return set ? (int)set->rate : 0;
}

// Rebuilds the two derived matrices: combined = file1 x anim x file2 and reverse = file2 x
// animInverse x file1. It must run after every change to anim or animInverse, or the derived pair
// goes stale. Where file1 and file2 are each their own inverse, as an axis swap is, reverse undoes
// combined.
static void s_Recombine(Y3DGEOMNODE *node)
{
    Y3DMATRIX t;
    ygMatrixMultiply(node->file1, node->anim, t);
    ygMatrixMultiply(t, node->file2, node->combined);
    ygMatrixMultiply(node->file2, node->animInverse, t);
    ygMatrixMultiply(t, node->file1, node->reverse);
}

void Y3D_ModelNodeSetTransform(Y3DGEOMNODE *node, const float *anim, const float *inverse)
{
    if (!node)
        return;
    // Identity is recognised by the address of the shared constant, not by content: a copy of the
    // identity matrix counts as a real transform. If either argument is null or that constant, the
    // node is reset.
    if (anim && inverse && anim != Y3D_IdentityMatrix && inverse != Y3D_IdentityMatrix) {
        node->flags &= ~(uint32_t)Y3D_NODE_UNTRANSFORMED;
        std::memcpy(node->anim, anim, sizeof(Y3DMATRIX));
        std::memcpy(node->animInverse, inverse, sizeof(Y3DMATRIX));
        s_Recombine(node);
        return;
    }
    // On a reset, combined and reverse become plain identity instead of products with the file
    // matrices, and the flag records that state.
    for (float *m : {node->anim, node->animInverse, node->combined, node->reverse})
        std::memcpy(m, Y3D_IdentityMatrix, sizeof(Y3DMATRIX));
    node->flags |= Y3D_NODE_UNTRANSFORMED;
}

// The nodes that key frames pose: a bound track with keys, not frozen.
static int s_IsAnimated(const Y3DGEOMNODE *n)
{
    // The key count matters because the posing functions take count - 1 as the last key index,
    // which would be -1 for an empty track.
    return n->track && n->track->count > 0 && !(n->flags & Y3D_NODE_FROZEN);
}

// Poses each animated node from the key at the frame number. Nodes without keys and frozen nodes
// keep their matrices and flags.
void Y3D_ModelSetFrame(Y3DGEOM *model, int frame)
{
    if (!model)
        return;
    if (frame < 0)
        frame = 0;
    // The stored number is not capped at the end of the tracks, since tracks may differ in length.
    model->currentFrame = frame;
    for (Y3DLISTNODE *ln = model->nodes->first; ln; ln = ln->next) {
        Y3DGEOMNODE *n = (Y3DGEOMNODE *)ln->data;
        if (!s_IsAnimated(n))
            continue;
        int last = n->track->count - 1;
        // Each track holds its own last key: with 10 keys, frame 12 uses key 9.
        Y3DGEOMKEY *key = (Y3DGEOMKEY *)s_Nth(n->track, frame < last ? frame : last);
        // The key decides visibility, so a node hidden or shown by hand loses that setting here
        // unless it is frozen.
        n->flags &= ~(uint32_t)(Y3D_NODE_HIDDEN | Y3D_NODE_UNTRANSFORMED);
        if (key->hidden)
            n->flags |= Y3D_NODE_HIDDEN;
        std::memcpy(n->anim, key->matrix, sizeof(Y3DMATRIX));
        std::memcpy(n->animInverse, key->inverse, sizeof(Y3DMATRIX));
        s_Recombine(n);
    }
}

// Poses between two neighbouring keys. Frame 3.25 gives i = 3 and t = 0.25, that is three quarters
// of key 3 and one quarter of key 4. The model's currentFrame is not changed.
void Y3D_ModelSetFrameLerp(Y3DGEOM *model, float frame)
{
    if (!model)
        return;
    if (!(frame > 0.0f))   // negative and NaN
        frame = 0.0f;
    // Keeps the conversion to int below in range; a float beyond the int range has no defined
    // result.
    if (frame > 2.0e9f)
        frame = 2.0e9f;
    int i = (int)frame;
    float t = frame - (float)i;
    for (Y3DLISTNODE *ln = model->nodes->first; ln; ln = ln->next) {
        Y3DGEOMNODE *n = (Y3DGEOMNODE *)ln->data;
        if (!s_IsAnimated(n))
            continue;
        int last = n->track->count - 1;
        int i0 = i < last ? i : last;
        // The key after key 0 is the next list node: the track is walked once.
        Y3DLISTNODE *ln0 = s_NthNode(n->track, i0);
        Y3DGEOMKEY *k0 = (Y3DGEOMKEY *)ln0->data;
        // At or past the last key both ends are the same key, so t no longer has any effect and
        // the pose holds.
        Y3DGEOMKEY *k1 = i0 < last ? (Y3DGEOMKEY *)ln0->next->data : k0;
        n->flags &= ~(uint32_t)(Y3D_NODE_HIDDEN | Y3D_NODE_UNTRANSFORMED);
        // Visibility cannot be blended, so the nearer key decides; exactly halfway, the later one
        // does.
        if ((t >= 0.5f ? k1 : k0)->hidden)
            n->flags |= Y3D_NODE_HIDDEN;
        // Each matrix element is blended linearly: a translation going from 0 to 8 is 2 at t =
        // 0.25. The inverse is blended from the keys' own inverses, not computed from the blended
        // matrix.
        for (int e = 0; e < 16; e++) {
            n->anim[e] = (1.0f - t) * k0->matrix[e] + t * k1->matrix[e];
            n->animInverse[e] = (1.0f - t) * k0->inverse[e] + t * k1->inverse[e];
        }
        s_Recombine(n);
    }
}

// The model takes ownership of the set, and Y3D_ModelFree releases it. Nodes only borrow their
// track lists. Attaching the set already held frees nothing and just binds its tracks again. The
// pose changes only at the next frame call.
void Y3D_ModelAttachKeyFrames(Y3DGEOM *model, Y3DKEYFRAMES *set)
{
    if (!model || !set)
        return;
    if (model->keyFrames && model->keyFrames != set) {
        // The old tracks go with their set: no node may keep one.
        Y3D_ModelDetachKeyFrames(model);
        Y3D_KeyFramesFree(model->keyFrames);
    }
    model->keyFrames = set;
    model->currentFrame = -1;
    // Tracks find their nodes by name. A track without a matching node is skipped, and of two
    // tracks for one node the later stays bound.
    for (Y3DLISTNODE *t = set->tracks ? set->tracks->first : nullptr; t; t = t->next) {
        Y3DGEOMNODE *n = Y3D_ModelFindNode(model, t->name ? t->name : "");
        if (n)
            n->track = (Y3DLIST *)t->data;
    }
}

// Unbinds the tracks but leaves the set with the model, which still frees it; attaching the same
// set again restores the bindings. Nodes stay in their last pose.
void Y3D_ModelDetachKeyFrames(Y3DGEOM *model)
{
    if (!model)
        return;
    for (Y3DLISTNODE *ln = model->nodes->first; ln; ln = ln->next)
        ((Y3DGEOMNODE *)ln->data)->track = nullptr;
    model->currentFrame = -1;
}

void Y3D_ModelNodeClearTrack(Y3DGEOMNODE *node)
{
    if (node)
        node->track = nullptr;
}

Y3DKEYFRAMES *Y3D_KeyFramesCreate(void)
{
    Y3DKEYFRAMES *set = (Y3DKEYFRAMES *)calloc(1, sizeof *set);
    if (!set)
        return nullptr;
    // Default rate. The posing functions work in frame numbers and do not read it.
    set->rate = 15;
    set->tracks = Y3D_ListCreate();
    if (!set->tracks) {
        free(set);
        return nullptr;
    }
    return set;
}

void Y3D_KeyFramesSetRate(Y3DKEYFRAMES *set, int rate)
{
    if (set)
        set->rate = (uint32_t)rate;
}

// Frees the keys, each track and the set. A set attached to a model must not be freed here
// directly: nodes would keep pointers to its tracks, and the model would free it a second time.
void Y3D_KeyFramesFree(Y3DKEYFRAMES *set)
{
    if (!set)
        return;
    for (Y3DLISTNODE *t = set->tracks ? set->tracks->first : nullptr; t; t = t->next)
        Y3D_ListFreeWithData((Y3DLIST *)t->data);
    Y3D_ListFree(set->tracks);
    free(set);
}

// Returns the number of faces changed, so 0 means either no such node or a node without faces. The
// texture is only referenced; freeing the node does not free it.
int Y3D_ModelSetNodeOverlay(Y3DGEOM *model, const char *name, Y3DTEXTURE *texture)
{
    Y3DGEOMNODE *n = Y3D_ModelFindNode(model, name);
    if (!n)
        return 0;
    for (uint32_t f = 0; f < n->faceCount; f++)
        n->faces[f].overlay = texture;
    return (int)n->faceCount;
}

// Builds a separate list mesh from the node's vertices and faces. Positions are copied as stored,
// without the node's pose. A node lacking vertices or faces gives null.
Y3DMESH *Y3D_ModelNodeToMesh(Y3DGEOMNODE *node)
{
    if (!node || node->vertexCount == 0 || node->faceCount == 0)
        return nullptr;
    Y3DMESH *mesh = Y3D_MeshCreate(node->vertexCount, node->faceCount);
    if (!mesh)
        return nullptr;
    for (uint32_t i = 0; i < node->vertexCount; i++)
        std::memcpy(mesh->vertices[i].pos, node->vertices[i].pos, sizeof node->vertices[i].pos);
    for (uint32_t f = 0; f < node->faceCount; f++) {
        const Y3DGEOMFACE *face = &node->faces[f];
        Y3DMESHTRI *t = &mesh->triangles[f];
        for (int k = 0; k < 3; k++) {
            // A face corner points into the node's vertex array; subtracting the array start gives
            // the index to use in the mesh. A corner at node->vertices + 5 becomes
            // &mesh->vertices[5], so corners must point into this same node.
            t->v[k] = &mesh->vertices[face->corner[k] - node->vertices];
            // The face keeps its texture coordinates as one flat run of pairs: corner 1 reads
            // elements 2 and 3.
            t->uv[k][0] = face->uv[2 * k];
            t->uv[k][1] = face->uv[2 * k + 1];
        }
        t->material = face->material;
    }
    // Normals and bounds are derived from the data filled in above, so they come last.
    Y3D_MeshComputeNormals(mesh);
    Y3D_MeshComputeBounds(mesh);
    return mesh;
}

// Frees the child list but not the children, which the model releases through its own node list;
// descending here would free them twice. The track belongs to the key-frame set.
void Y3D_ModelNodeFree(Y3DGEOMNODE *node)
{
    if (!node)
        return;
    free(node->vertices);
    free(node->faces);
    Y3D_ListFree(node->children);
    free(node);
}

void Y3D_ModelFree(Y3DGEOM *model)
{
    if (!model)
        return;
    // Nodes still hold track pointers after this, which is fine only because freeing a node does
    // not look at its track.
    Y3D_KeyFramesFree(model->keyFrames);
    Y3D_ListFree(model->roots);
    Y3D_ListFreeWithData(model->sprites);
    for (Y3DLISTNODE *ln = model->lightMaps ? model->lightMaps->first : nullptr; ln; ln = ln->next)
        Y3D_TextureFree((Y3DTEXTURE *)ln->data);
    Y3D_ListFree(model->lightMaps);
    // Every node is freed once, through this flat list; the root list and the child lists hold
    // only references to the same nodes.
    for (Y3DLISTNODE *ln = model->nodes ? model->nodes->first : nullptr; ln; ln = ln->next)
        Y3D_ModelNodeFree((Y3DGEOMNODE *)ln->data);
    Y3D_ListFree(model->nodes);
    // Only the list goes here; the materials it refers to are not freed by this call.
    Y3D_ListFree(model->materials);
    Y3D_ListFreeWithData(model->records);
    free(model);
}

// Visibility and freezing.

static void s_SetFlag(Y3DGEOMNODE *node, uint32_t flag, int on)
{
    if (!node)
        return;
    if (on)
        node->flags |= flag;
    else
        node->flags &= ~flag;
}

// Applies the flag to the node and all its descendants, overwriting whatever each of them had
// before.
static void s_SetFlagBranch(Y3DGEOMNODE *node, uint32_t flag, int on)
{
    if (!node)
        return;
    s_SetFlag(node, flag, on);
    for (Y3DLISTNODE *c = node->children ? node->children->first : nullptr; c; c = c->next)
        s_SetFlagBranch((Y3DGEOMNODE *)c->data, flag, on);
}

// Uses the flat node list instead of the hierarchy, so nodes are reached whether or not they are
// linked under a root.
static void s_SetFlagAll(Y3DGEOM *model, uint32_t flag, int on)
{
    if (!model)
        return;
    for (Y3DLISTNODE *ln = model->nodes->first; ln; ln = ln->next)
        s_SetFlag((Y3DGEOMNODE *)ln->data, flag, on);
}

static void s_NodeHideBranch(Y3DGEOMNODE *n) { s_SetFlagBranch(n, Y3D_NODE_HIDDEN, 1); }
static void s_NodeShowBranch(Y3DGEOMNODE *n) { s_SetFlagBranch(n, Y3D_NODE_HIDDEN, 0); }
static void s_NodeFreezeBranch(Y3DGEOMNODE *n) { s_SetFlagBranch(n, Y3D_NODE_FROZEN, 1); }
static void s_NodeUnfreezeBranch(Y3DGEOMNODE *n) { s_SetFlagBranch(n, Y3D_NODE_FROZEN, 0); }

void Y3D_ModelHideAll(Y3DGEOM *model) { s_SetFlagAll(model, Y3D_NODE_HIDDEN, 1); }
void Y3D_ModelShowAll(Y3DGEOM *model) { s_SetFlagAll(model, Y3D_NODE_HIDDEN, 0); }
// Frozen nodes are skipped by the frame functions and so keep both their pose and their visibility
// until unfrozen.
void Y3D_ModelFreezeAll(Y3DGEOM *model) { s_SetFlagAll(model, Y3D_NODE_FROZEN, 1); }
void Y3D_ModelUnfreezeAll(Y3DGEOM *model) { s_SetFlagAll(model, Y3D_NODE_FROZEN, 0); }

// Affects just the first node of that name; its children keep their own flags. An unknown name
// does nothing.
void Y3D_ModelHideNode(Y3DGEOM *model, const char *name) { s_SetFlag(Y3D_ModelFindNode(model, name), Y3D_NODE_HIDDEN, 1); }
void Y3D_ModelShowNode(Y3DGEOM *model, const char *name) { s_SetFlag(Y3D_ModelFindNode(model, name), Y3D_NODE_HIDDEN, 0); }
void Y3D_ModelFreezeNode(Y3DGEOM *model, const char *name) { s_SetFlag(Y3D_ModelFindNode(model, name), Y3D_NODE_FROZEN, 1); }
void Y3D_ModelUnfreezeNode(Y3DGEOM *model, const char *name) { s_SetFlag(Y3D_ModelFindNode(model, name), Y3D_NODE_FROZEN, 0); }

// The branch forms start at the first node of that name and also do nothing when it is not found.
void Y3D_ModelHideBranch(Y3DGEOM *model, const char *name) { s_NodeHideBranch(Y3D_ModelFindNode(model, name)); }
void Y3D_ModelShowBranch(Y3DGEOM *model, const char *name) { s_NodeShowBranch(Y3D_ModelFindNode(model, name)); }
void Y3D_ModelFreezeBranch(Y3DGEOM *model, const char *name) { s_NodeFreezeBranch(Y3D_ModelFindNode(model, name)); }
void Y3D_ModelUnfreezeBranch(Y3DGEOM *model, const char *name) { s_NodeUnfreezeBranch(Y3D_ModelFindNode(model, name)); }

void Y3D_ModelNodeHide(Y3DGEOMNODE *node) { s_SetFlag(node, Y3D_NODE_HIDDEN, 1); }
void Y3D_ModelNodeShow(Y3DGEOMNODE *node) { s_SetFlag(node, Y3D_NODE_HIDDEN, 0); }
void Y3D_ModelNodeFreeze(Y3DGEOMNODE *node) { s_SetFlag(node, Y3D_NODE_FROZEN, 1); }
void Y3D_ModelNodeUnfreeze(Y3DGEOMNODE *node) { s_SetFlag(node, Y3D_NODE_FROZEN, 0); }

void Y3D_ModelNodeHideBranch(Y3DGEOMNODE *node) { s_NodeHideBranch(node); }
void Y3D_ModelNodeShowBranch(Y3DGEOMNODE *node) { s_NodeShowBranch(node); }
void Y3D_ModelNodeFreezeBranch(Y3DGEOMNODE *node) { s_NodeFreezeBranch(node); }
void Y3D_ModelNodeUnfreezeBranch(Y3DGEOMNODE *node) { s_NodeUnfreezeBranch(node); }
