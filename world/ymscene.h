// Scenes: the data of an object of type 16. A scene holds the actors of one world (the terrain
// world, a chat room, the empty scene, the map) over an optional 8 x 8 grid of terrain tracts, with
// its sky, clouds, fog and drawing switches. Solid and particle-system actors are filed in a
// quadtree of the world square so that drawing, picking and collision visit only what is near.
//
//     ygObject_t *s = ygCreateObject("world", YG_OBJ_SCENE);   // one reference
//     ymSceneAddActor(s, actor);                                // the scene takes the caller's reference
//     ymSceneUpdate(s, view, position, dt);
//     ymSceneDraw(s, camera);
//
// Every operation takes the scene object first and does nothing (or gives 0) for a null scene or
// an object that is not a scene. Main thread only.
#pragma once
#include <cstdint>

#include "engine/content/y3dmaterial.h"
#include "engine/content/y3dsky.h"
#include "engine/content/ygtract.h"
#include "engine/y3dbatch.h"
#include "engine/ygcamera.h"
#include "runtime/y3dpool.h"
#include "runtime/ylist.h"
#include "runtime/yptrarray.h"
#include "world/ygobject.h"

#define YM_TRACT_SIDE 2048
#define YM_GRID_TRACTS 8
#define YM_GRID_SIDE (YM_TRACT_SIDE * YM_GRID_TRACTS)
#define YM_WORLD_SIDE 1048576.0f
#define YM_WORLD_ORIGIN 524288.0f
#define YM_TRACT_LOAD_MS 500
#define YM_HIGHLIGHT_CELL 256
#define YM_NODE_SPLIT_COUNT 10   // a leaf holding more than this splits ...
#define YM_NODE_MIN_SIDE 32.0f   // ... unless its side is this or less
#define YM_REFILE_DISTANCE 64.0f

typedef struct ymSceneCell_s {
    ygObject_t *actor;
    struct ymSceneCell_s *next;
} ymSceneCell_t;

typedef struct ymSceneNode_s {
    int32_t count;
    float boxMin[3], boxMax[3];
    ymSceneCell_t *cells;
    struct ymSceneNode_s *children[4];   // low x low y, high x low y, low x high y, high x high y
} ymSceneNode_t;

// Light-map texels along one side of a highlight cell.
#define YM_HIGHLIGHT_TEXELS 16

typedef struct {
    int32_t cellX, cellY;     // multiples of 256
    int32_t tractX, tractY;   // multiples of 2048
    uint8_t r, g, b;
    // Set while the tint is on the terrain; `covered` then holds the texels it painted over, put
    // back when it goes and before the grid is rebuilt under it.
    int32_t painted;
    uint16_t covered[YM_HIGHLIGHT_TEXELS * YM_HIGHLIGHT_TEXELS];
} ymHighlight_t;

struct ymTractLoad_s;
typedef void (*ymTractCallback_t)(ygObject_t *scene, float x, float y);

typedef struct ymScene_s {
    float gridExtent[4];    // min x, min y, max x, max y
    float worldBounds[4];
    listCell_t *actors;     // top-level actors, each held
    listCell_t *particleDraw;
    listCell_t *solidDraw;
    ptrArray_t *translucent;
    listCell_t *highlights; // ymHighlight_t, newest first
    ptrArray_t *pendingLoads;
    ymTractCallback_t tractCallback;
    float treeOrigin[2];
    float treeExtent;
    ymSceneNode_t *root;
    Y3DPOOL *nodePool;
    Y3DPOOL *cellPool;
    uint32_t frame;
    ygTract_t *slots[YM_GRID_TRACTS * YM_GRID_TRACTS];   // column + row * 8
    uint8_t terrainDrawn, detailTexture, gridLines, waterSurface;
    ygObject_t *terrain;    // held, or null
    ygTractGrid_t *grid;
    Y3DSKY *sky;
    uint8_t skyDrawn, cloudsDrawn, fog;
    float timeOfDay;        // degrees
    Y3DMATERIAL *clouds[2];
    uint8_t wireframe;
    uint32_t lodMode;
    uint8_t clampGrid;
    ygObject_t *self;       // the scene's own object, for the tract-load callback
} ymScene_t;

typedef struct ymTractLoad_s {
    float x, y;             // the tract's lower corner
    float distance;
    ygObject_t *scene;
    struct ymTractLoad_s *next;
} ymTractLoad_t;

// The scene record of an object of type 16, or null.
ymScene_t *ymSceneOf(ygObject_t *scene);

// ---- record and membership ----
ymScene_t *ymSceneNew(void);   // the cache's constructor for type 16
void ymSceneDelete(ymScene_t *scene);
// The caller's reference passes to the scene.
void ymSceneAddActor(ygObject_t *scene, ygObject_t *actor);
// The reference goes back to the caller.
void ymSceneRemoveActor(ygObject_t *scene, ygObject_t *actor);
// Removes and releases every actor that is not persistent.
void ymSceneClear(ygObject_t *scene);
// Refiles any filed actors against the new square.
void ymSceneSetBounds(ygObject_t *scene, float minX, float minY, float minZ, float maxX, float maxY, float maxZ);
void ymSceneGetBounds(float *out6, ygObject_t *scene);
void ymSceneGetGridExtent(float *out6, ygObject_t *scene);

void ymSceneSetSkyVisible(ygObject_t *scene, int on);
int ymSceneGetSkyVisible(ygObject_t *scene);
void ymSceneSetCloudsVisible(ygObject_t *scene, int on);
int ymSceneGetCloudsVisible(ygObject_t *scene);
void ymSceneSetFogEnabled(ygObject_t *scene, int on);
int ymSceneGetFogEnabled(ygObject_t *scene);
void ymSceneSetTerrainVisible(ygObject_t *scene, int on);   // nothing without a terrain
int ymSceneGetTerrainVisible(ygObject_t *scene);
void ymSceneSetWireframe(ygObject_t *scene, int on);        // also on every solid actor
int ymSceneGetWireframe(ygObject_t *scene);
void ymSceneSetClampGrid(ygObject_t *scene, int on);
int ymSceneGetClampGrid(ygObject_t *scene);
void ymSceneSetWaterVisible(ygObject_t *scene, int on);
void ymSceneSetTractCallback(ygObject_t *scene, ymTractCallback_t callback);
ymTractCallback_t ymSceneGetTractCallback(ygObject_t *scene);
void ymSceneSetLightDir(ygObject_t *scene, float x, float y, float z);
void ymSceneSetLODMode(ygObject_t *scene, uint32_t mode);
void ymSceneSetSkyColors(ygObject_t *scene, uint8_t zr, uint8_t zg, uint8_t zb, uint8_t hr, uint8_t hg, uint8_t hb);
void ymSceneGetSkyColors(uint8_t *zr, uint8_t *zg, uint8_t *zb, uint8_t *hr, uint8_t *hg, uint8_t *hb,
                         ygObject_t *scene);
// Three pre-transformed vertices drawn behind everything by every scene, or null. Not copied.
void ymSceneSetOverlayPoly(const Y3DTLVERTEX *polygon);

// ---- quadtree, for the scene's own modules and tests ----
void ymSceneTreeInsert(ymScene_t *scene, ygObject_t *actor);   // the actor and its subtree
void ymSceneTreeRemove(ymScene_t *scene, ygObject_t *actor);   // its subtree, then the actor
// Re-files every actor that moved more than 64 units since it was filed; clears valid flags.
void ymSceneRefileActors(ymScene_t *scene);

// ---- terrain ----
// The scene holds the terrain object (the caller's reference passes to it).
void ymSceneSetTerrain(ygObject_t *scene, ygObject_t *terrain, float originX, float originY);
void ymSceneFreeTerrain(ygObject_t *scene);
void ymSceneLoadElevation(ygObject_t *scene);
// ymSceneSetTerrain, then ymSceneLoadElevation, with the same result: the terrain's elevation is
// read into the field on a helper thread of the thread layer while the tract grid and its light
// maps are made (on this thread when no helper can be had), and is in the field on return.
void ymSceneSetTerrainAndElevation(ygObject_t *scene, ygObject_t *terrain, float originX, float originY);
void ymSceneWarp(ygObject_t *scene, float x, float y);
void ymSceneShiftGrid(ygObject_t *scene, int dx, int dy);
void ymSceneSetGridLines(ygObject_t *scene, int on);
void ymSceneSetTerrainDetail(ygObject_t *scene, int on);
int ymSceneGetTerrainDetail(ygObject_t *scene);
float ymSceneGetHeight(ygObject_t *scene, float x, float y, float startZ, int terrainOnly);
float ymSceneGetWaterLevel(ygObject_t *scene, float x, float y);
void ymSceneHighlight(ygObject_t *scene, float x, float y, uint8_t r, uint8_t g, uint8_t b);
void ymSceneRemoveHighlight(ygObject_t *scene, float x, float y);
int ymSceneIsHighlighted(ygObject_t *scene, float x, float y);
void ymSceneClearHighlights(ygObject_t *scene);
// Queues the content load of the tract whose lower corner is (x, y) again, as a tract that comes into
// the grid is queued: nothing when the scene has no tract-load callback, the tract is outside the
// grid or its load is waiting already.
void ymSceneQueueTractLoad(ygObject_t *scene, float x, float y);
// Loads of this scene still waiting on their timers (for tests and shutdown).
int ymScenePendingLoadCount(ygObject_t *scene);
// Loads on the timer chains, of every scene and of scenes cleared or gone (for tests).
int ymSceneChainedLoadCount(void);

// ---- update and drawing ----
void ymSceneUpdate(ygObject_t *scene, Y3DCAMERA *view, Y3DCAMERA *position, float dt);
void ymSceneDraw(ygObject_t *scene, ygCamera *camera);

// ---- picking and collision ----
int ymScenePickTerrain(ygObject_t *scene, ygCamera *camera, int x, int y, float *outX, float *outY, float *outZ,
                       float *outDistance);
int ymScenePickActor(ygObject_t *scene, ygCamera *camera, int x, int y, ygObject_t **outActor, float *outX,
                     float *outY, float *outZ, float *outDistance);
int ymScenePick(ygObject_t *scene, ygCamera *camera, int x, int y, float *outX, float *outY, float *outZ,
                float *outDistance, ygObject_t **outActor);
int ymSceneRayTest(ygObject_t *scene, float fromX, float fromY, float fromZ, float toX, float toY, float toZ,
                   ygObject_t **outActor, float *outX, float *outY, float *outZ, float *outDistance);
int ymSceneCollideMove(ygObject_t *scene, float fromX, float fromY, float fromZ, float moveX, float moveY,
                       float moveZ, float *outX, float *outY, float *outZ, int width, int height, int fire);
// Tests read how many quadtree walks the last collision move made.
extern int ymSceneCollideSteps;
