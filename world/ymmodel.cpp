// Model object types: compiled models, animations, terrain folders, particle-system scripts and
// WAV sounds, read by name through the file manager into in-memory directories.
#include "world/ymmodel.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "engine/content/y3dscript.h"
#include "engine/y3dengine.h"
#include "engine/y3dmodelfile.h"
#include "engine/y3dpalette.h"
#include "engine/y3dtexfile.h"
#include "runtime/yfmgr.h"
#include "runtime/ylog.h"
#include "world/ygdataio.h"
#include "world/ygmaterial.h"
#include "world/ygwave.h"

namespace
{

// An in-memory directory that never looks on the disk, with the member bytes it holds.
struct MemDir {
    // Null when the creation failed or after close(); users test it before they add members.
    YDIR *dir;
    std::list<std::string> bytes;   // stable addresses for the members

    // The capacity is the number of members the user will add, 2 for a geometry.
    explicit MemDir(int capacity) : dir(YDIR_CreateMemory(capacity))
    {
        if (dir)
            YDIR_SetDiskFallThrough(dir, 0);
    }
    // Covers the early returns of the readers; after an explicit close() it finds dir null and
    // does nothing more.
    ~MemDir() { close(); }
    // 1 when added.
    int add(const char *name, std::string &&data)
    {
        // The data moves into the list before its address is taken: a move can change where the
        // characters of a short string lie, while a list node stays put when others are added.
        bytes.push_back(std::move(data));
        std::string &b = bytes.back();
        return YDIR_AddMemoryFile(dir, name, b.data(), (uint32_t)b.size()) == YDIR_OK;
    }
    void close()
    {
        // The directory refers to the strings, so it closes before they are cleared.
        if (dir)
            YDIR_Close(dir);
        dir = nullptr;
        bytes.clear();
    }
};

// The name with everything from its last '.' replaced by ext; "" when it has no '.'.
std::string s_WithExtension(const char *name, const char *ext)
{
    // "house.y3c" with ".Y3M" gives "house.Y3M". The empty result is how s_ReadCompanion knows a
    // badly formed name.
    const char *dot = strrchr(name, '.');
    return dot ? std::string(name, (size_t)(dot - name)) + ext : std::string();
}

// Lines split at "\n" and "\r", empty ones skipped; the text ends at its first zero.
std::vector<std::string> s_Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string line;
    // The copy through c_str() cuts the text at its first zero. "\r\n" ends a line twice, and the
    // empty one between is dropped.
    for (char c : std::string(text.c_str())) {
        if (c == '\n' || c == '\r') {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // The last line may lack a line end.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

void s_ReleaseMaps(listCell_t *maps)
{
    // The list holds one reference to each map; these go first, then the cells.
    for (listCell_t *c = maps; c; c = c->next)
        ygReleaseObject((ygObject_t *)c->item);
    listFree(maps, nullptr);
}

// Gets a texture map and prepends it to the list; 0 when it is missing.
int s_AddTextureMap(listCell_t **maps, const char *name)
{
    // The list takes over the reference from ygGetTextureMap. If no cell can be made, the
    // reference is given back and the list stays as it was. Prepending leaves the maps in reverse
    // order of the file.
    ygObject_t *map = ygGetTextureMap(name);
    listCell_t *head = map ? listCons(map, *maps) : nullptr;
    if (!head) {
        ygReleaseObject(map);
        return 0;
    }
    *maps = head;
    return 1;
}

Y3DSTAGE *s_ParseScript(YDIR *dir, const char *member)
{
    char error[Y3D_SCRIPT_ERRORSIZE];
    // A format the engine lacks is passed on as null.
    auto format = [](ygTextureFormat *f) { return f ? f->pixelFormat : nullptr; };
    Y3DSTAGE *stage = Y3D_ScriptParse(dir, member, error, format(ygEngine.rgbFormat), format(ygEngine.rgbaFormat),
                                      format(ygEngine.alphaTestFormat), ygEngine.defaultStage);
    // The parser's own message goes out at level 2; the callers add their line at level 1.
    if (!stage)
        ylLogWrite(2, "%s\n", error);
    return stage;
}

bool s_EqualNoCase(const char *a, const char *b)
{
    // The casts matter: tolower is undefined for negative characters other than EOF.
    for (; *a && *b; a++, b++)
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b))
            return false;
    // The loop also ends where the shorter name does, so "IDLE" and "IDLE2" differ here, '\0'
    // against '2'.
    return *a == *b;
}

}   // namespace

// ---- geometry ----

ymGeom_t *ymGeomNew(void)
{
    // Zeroed, so ymGeomFree can take a geometry that was given up half way. The model itself
    // counts as the first level of detail.
    ymGeom_t *g = (ymGeom_t *)calloc(1, sizeof *g);
    if (g)
        g->lodCount = 1;
    return g;
}

void ymGeomFree(ymGeom_t *g)
{
    if (!g)
        return;
    // The model goes before the stage it was read with.
    Y3D_MeshFree(g->mesh);
    Y3D_ModelFree(g->model);
    s_ReleaseMaps(g->textureMaps);
    Y3D_StageFree(g->stage);
    free(g->instanceText);
    free(g);
}

// A companion file of the model: 1 read, 0 absent, -1 failed (after its line), -2 badly formed name.
static int s_ReadCompanion(const char *name, const char *ext, std::string *out)
{
    std::string path = s_WithExtension(name, ext);
    if (path.empty()) {
        // ext + 1 leaves the dot out of the message.
        ylLogWrite(1, "ymGeomRead: badly formed filename for %s", ext + 1);
        return -2;
    }
    return ygDataReadFile(path.c_str(), out);
}

void ymMaterialBindFrames(Y3DMATERIAL *m, const ygTextureMap_t *map)
{
    if (!m || !map || !map->frames)
        return;
    // The new list is made first, so a failed allocation leaves the material with the frames it
    // had.
    Y3DLIST *frames = Y3D_ListCreate();
    if (!frames)
        return;
    if (m->frames)
        Y3D_ListFree(m->frames);
    m->frames = frames;
    for (listCell_t *c = map->frames; c; c = c->next)
        Y3D_MaterialAddTexture(m, (Y3DTEXTURE *)c->item);
    // The material shows the first frame, and index and elapsed time restart with it, so the old
    // animation's position cannot point past the new list.
    m->texture = (Y3DTEXTURE *)map->frames->item;
    m->frameIndex = 0;
    m->elapsed = 0;
    m->frameTime = map->delay;
}

// Materials of the stage that show the first texture of an animated map of the texture list take
// the map's frames.
static void s_BindAnimatedMaps(ymGeom_t *g)
{
    // Needs g->stage, so ymGeomRead calls it after the script is parsed. A material matches by the
    // texture's address, not by its name.
    for (listCell_t *c = g->textureMaps; c; c = c->next) {
        ygObject_t *o = (ygObject_t *)c->item;
        const ygTextureMap_t *map = o->type == YG_OBJ_TEXTUREMAP ? (const ygTextureMap_t *)o->data : nullptr;
        if (!map || !map->frames || !map->texture)
            continue;
        void *m = nullptr;
        // Y3D_ListNth gives 0 past the end, which ends the loop.
        for (int i = 0; Y3D_ListNth(g->stage->materials, nullptr, &m, i); i++)
            if (m && ((Y3DMATERIAL *)m)->texture == map->texture)
                ymMaterialBindFrames((Y3DMATERIAL *)m, map);
    }
}

// Bounds, translucency, key nodes and levels of detail of a read model.
static void s_GeomProperties(ymGeom_t *g)
{
    // Three minimum values, then three maximum values.
    float box[6];
    Y3D_ModelNodeGetBounds(g->root, box, 1);
    float d[3], length = 0;
    for (int i = 0; i < 3; i++) {
        g->boxMin[i] = box[i];
        g->boxMax[i] = box[3 + i];
        d[i] = box[3 + i] - box[i];
        length += d[i] * d[i];
    }
    length = sqrtf(length);
    // The radius is half the diagonal, and going back by it along the diagonal from the maximum
    // corner gives the centre. A box from 0 to (2, 4, 4) has diagonal 6 and radius 3, and its
    // centre's x is 2 - 2 / 6 * 3 = 1. A box without size skips the division and keeps the corner.
    g->radius = length / 2;
    for (int i = 0; i < 3; i++)
        g->centre[i] = g->boxMax[i] - (length > 0 ? d[i] / length * g->radius : 0.0f);

    void *m = nullptr;
    // One alpha or glass material makes the whole geometry translucent.
    for (int i = 0; g->stage && Y3D_ListNth(g->stage->materials, nullptr, &m, i); i++)
        if (m && (((Y3DMATERIAL *)m)->flags & (Y3D_MAT_ALPHA | Y3D_MAT_GLASS)))
            g->flags |= YM_GEOM_TRANSLUCENT;
    for (int i = 0; i < Y3D_ModelGetNodeCount(g->model); i++) {
        const char *n = Y3D_ModelNodeGetName(Y3D_ModelGetNode(g->model, i));
        int key, used = 0;
        // %n stores how many characters were read and does not count in the result. "geomkey3"
        // gives key 3 and used 8, where the name ends; "geomkey3b" fails that test.
        if (n && sscanf(n, "geomkey%d%n", &key, &used) == 1 && n[used] == '\0' && key >= 0 && key < 65536) {
            g->flags |= YM_GEOM_KEYS;
            // The highest key counts, not the number of nodes: geomkey0 and geomkey4 give 5.
            if (key + 1 > g->keyCount)
                g->keyCount = key + 1;
        }
    }
    g->lodCount = 1;
    char lod[16];
    // Levels have to be numbered without a gap from lod1: with lod1, lod2 and lod4 the search
    // stops at lod3 and lodCount is 3.
    for (int i = 1; i <= 256; i++) {
        snprintf(lod, sizeof lod, "lod%d", i);
        if (!Y3D_ModelFindNode(g->model, lod))
            break;
        g->lodCount = i + 1;
    }
}

// Frees what was made; logs the line unless it was logged already (null).
static ymGeom_t *s_GeomFail(ymGeom_t *g, const char *line)
{
    if (line)
        ylLogWrite(1, "%s", line);
    ymGeomFree(g);
    return nullptr;
}

// The .y3c model and its .Y3M script are required; the .Y3T texture list and .Y3I instance text
// may be absent but must be readable when present. The result owns its maps, stage, model, mesh
// and text until ymGeomFree.
ymGeom_t *ymGeomRead(const char *name)
{
    if (!name || !*name) {
        ylLogWrite(1, "ymGeomRead: no file");
        return nullptr;
    }
    // Two members under fixed names, whatever the model's file is called.
    MemDir dir(2);
    if (!dir.dir)
        return s_GeomFail(nullptr, "ymGeomRead: unable to create YDIR");
    std::string bytes;
    int rc = ygDataReadFile(name, &bytes);
    if (rc <= 0)
        return s_GeomFail(nullptr,
                          rc == 0 ? "ymGeomRead: unable to open Y3C file" : "ymGeomRead: failed to read Y3C file");
    dir.add("model.y3c", std::move(bytes));
    rc = s_ReadCompanion(name, ".Y3M", &bytes);
    if (rc <= 0)
        return s_GeomFail(nullptr, rc == -2  ? nullptr
                                   : rc == 0 ? "ymGeomRead: unable to open Y3M file"
                                             : "ymGeomRead: failed to read Y3M file");
    dir.add("model.y3m", std::move(bytes));
    ymGeom_t *g = ymGeomNew();
    if (!g)
        return s_GeomFail(nullptr, "ymGeomRead: failed to create geometry object");

    std::string text;
    rc = s_ReadCompanion(name, ".Y3T", &text);
    if (rc == -2 || rc == -1)
        return s_GeomFail(g, rc == -1 ? "ymGeomRead: error reading Y3T" : nullptr);
    // A texture that cannot be had is logged, and the model loads without it.
    for (const std::string &line : rc == 1 ? s_Lines(text) : std::vector<std::string>())
        if (!s_AddTextureMap(&g->textureMaps, line.c_str()))
            ylLogWrite(1, "ymGeomRead: error getting texture %s", line.c_str());
    rc = s_ReadCompanion(name, ".Y3I", &text);
    if (rc == -2 || rc == -1)
        return s_GeomFail(g, rc == -1 ? "ymGeomRead: unable to buffer Y3I" : nullptr);
    // The copy ends at the text's first zero.
    if (rc == 1 && !(g->instanceText = strdup(text.c_str())))
        return s_GeomFail(g, "ymGeomRead: unable to buffer Y3I");

    // The stage comes first because the model is read against its materials.
    if (!(g->stage = s_ParseScript(dir.dir, "model.y3m")))
        return s_GeomFail(g, "ymGeomRead: unable to get materials");
    if (!(g->model = Y3D_ModelRead(dir.dir, "model.y3c", g->stage, ygEngine.defaultStage)))
        return s_GeomFail(g, "ymGeomRead: unable to load model");
    if (!(g->root = Y3D_ModelGetRoot(g->model, 0)))
        return s_GeomFail(g, "ymGeomRead: unable to find root");
    Y3DGEOMNODE *hull = Y3D_ModelFindNode(g->model, "convexhull");
    // A node named "convexhull" supplies the mesh in place of the whole model, and is hidden once
    // the mesh is made.
    g->mesh = Y3D_ModelNodeToMesh(hull ? hull : g->root);
    if (hull)
        Y3D_ModelNodeHide(hull);
    dir.close();
    s_GeomProperties(g);
    s_BindAnimatedMaps(g);
    return g;
}

// ---- animations ----

static const char *const s_playModes[] = {
    "STOP",    "LOOP",    "PLAY",      "REVERSE", "WALK",    "IDLE",  "RUN",     "TURN",    "SLIDER",
    "SLIDEL",  "FLY",     "BACKWARDS", "WAVE",    "SHRUG",   "CLAP",  "EMOTE04", "EMOTE05", "EMOTE06",
    "EMOTE07", "EMOTE08", "EMOTE09",   "EMOTE10", "FLYLOOP", "IDLE2", "IDLE3",
};

ymPlayMode_t ymPlayModeFromName(const char *name)
{
    // The index in the table is the mode's value: "walk" gives 4. An unknown or null name gives
    // the same result as "STOP".
    for (int i = 0; name && i < (int)(sizeof s_playModes / sizeof *s_playModes); i++)
        if (s_EqualNoCase(name, s_playModes[i]))
            return i;
    return YM_PLAY_STOP;
}

ymAnimation_t *ymAnimationNew(void)
{
    ymAnimation_t *a = (ymAnimation_t *)calloc(1, sizeof *a);
    // Bytes of 0xff make each 16-bit entry -1, the mark for an unset range; the zeros of calloc
    // would read as frame 0.
    if (a)
        memset(a->ranges, 0xff, sizeof a->ranges);   // -1
    return a;
}

void ymAnimationFree(ymAnimation_t *a)
{
    if (!a)
        return;
    Y3D_KeyFramesFree(a->frames);
    free(a);
}

// Track lines "MODE first last" (a missing number is -1); 0 after a line for a bad name.
static void s_ReadTrack(ymAnimation_t *a, const std::string &text, const char *track)
{
    for (const std::string &line : s_Lines(text)) {
        char mode[64] = "";
        int first = -1, last = -1;
        // Fewer than one item means a line of blanks.
        if (sscanf(line.c_str(), "%63s %d %d", mode, &first, &last) < 1)
            continue;
        // The table starts at YM_PLAY_FIRST_RANGE. A mode outside it is logged and skipped while
        // the other lines still count; a mode given twice keeps its last line.
        int slot = ymPlayModeFromName(mode) - YM_PLAY_FIRST_RANGE;
        if (slot < 0 || slot >= YM_PLAY_RANGES) {
            ylLogWrite(1, "ymAnimationRead:  bad track name %s in file %s", mode, track);
            continue;
        }
        // Frames beyond a short's range cannot be stored: they read as unset.
        a->ranges[slot][0] = (int16_t)(first >= -1 && first <= INT16_MAX ? first : -1);
        // "WALK 10" stores 10 and -1, which ymAnimationGetModeRange reports as no range.
        a->ranges[slot][1] = (int16_t)(last >= -1 && last <= INT16_MAX ? last : -1);
    }
}

ymAnimation_t *ymAnimationRead(const char *name)
{
    if (!name || !*name) {
        ylLogWrite(1, "ymGeomRead: no file");
        return nullptr;
    }
    MemDir dir(1);
    if (!dir.dir) {
        ylLogWrite(1, "ymAnimationRead: unable to create YDIR");
        return nullptr;
    }
    std::string bytes;
    int rc = ygDataReadFile(name, &bytes);
    if (rc <= 0) {
        ylLogWrite(1, rc == 0 ? "ymAnimationRead: unable to open animation file"
                              : "ymAnimationRead: failed to read animation file");
        return nullptr;
    }
    // The member has this name for binary files too; the extension of the real name picks the
    // reader below.
    dir.add("animation.y3a", std::move(bytes));
    ymAnimation_t *a = ymAnimationNew();
    if (!a) {
        ylLogWrite(1, "ymAnimationRead: unable to create animation");
        return nullptr;
    }
    size_t n = strlen(name);
    // The length test keeps name + n - 4 from pointing before the name.
    bool binary = n >= 4 && s_EqualNoCase(name + n - 4, ".y3b");
    a->frames = binary ? Y3D_KeyFramesRead(dir.dir, "animation.y3a") : Y3D_KeyFramesReadText(dir.dir, "animation.y3a");
    dir.close();
    if (!a->frames) {
        ylLogWrite(1, "ymAnimationRead: unable to load animation");
        ymAnimationFree(a);
        return nullptr;
    }
    std::string track(name);
    // The track file differs in its last letter: "walk.y3a" has "walk.y3r". The name is not empty
    // here, as back() requires.
    track.back() = 'r';
    rc = ygDataReadFile(track.c_str(), &bytes);
    // A missing track file is no failure: the ranges stay at -1. One that cannot be read gives up
    // the whole animation.
    if (rc < 0) {
        ylLogWrite(1, "ymAnimationRead: failed to read Y3R file");
        ymAnimationFree(a);
        return nullptr;
    }
    if (rc == 1)
        s_ReadTrack(a, bytes, track.c_str());
    return a;
}

static ymAnimation_t *s_Animation(ygObject_t *o)
{
    // Null for a null object or one of another type, so the getters below need one test.
    return o && o->type == YG_OBJ_ANIMATION ? (ymAnimation_t *)o->data : nullptr;
}

int ymAnimationGetModeRange(int *first, int *last, ygObject_t *animation, ymPlayMode_t mode)
{
    ymAnimation_t *a = s_Animation(animation);
    if (!a || mode < YM_PLAY_FIRST_RANGE || mode > YM_PLAY_LAST_RANGE)
        return 0;
    const int16_t *r = a->ranges[mode - YM_PLAY_FIRST_RANGE];
    // Both ends must be set. On 0 the caller's first and last are left untouched; on 1 either
    // pointer may be null.
    if (r[0] < 0 || r[1] < 0)
        return 0;
    if (first)
        *first = r[0];
    if (last)
        *last = r[1];
    return 1;
}

int ymAnimationGetRate(ygObject_t *animation)
{
    ymAnimation_t *a = s_Animation(animation);
    // -1 stands for "no animation" here, while the frame count below uses 0.
    return a ? Y3D_KeyFramesGetRate(a->frames) : -1;
}

int ymAnimationGetFrameCount(ygObject_t *animation)
{
    ymAnimation_t *a = s_Animation(animation);
    return a ? Y3D_KeyFramesGetCount(a->frames) : 0;
}

// ---- terrains ----

ymTerrain_t *ymTerrainNew(void)
{
    return (ymTerrain_t *)calloc(1, sizeof(ymTerrain_t));
}

void ymTerrainFree(ymTerrain_t *t)
{
    if (!t)
        return;
    Y3D_TextureFree(t->multiplier);
    Y3D_TextureFree(t->water);
    // elevationFile tells who holds the samples: set, they lie in the file's view and go with it;
    // null, they are a malloc buffer or nothing.
    if (t->elevationFile)
        yfFileClose(t->elevationFile);
    else
        free((void *)t->elevation);
    ygTerrainRulesFree(t->rules);
    free(t->ruleMap);
    free(t);
}

// Reads "folder\name" when it exists and adds it to the directory under the name: 1 added, 0 absent.
static int s_AddOptional(MemDir *dir, const char *folder, const char *name)
{
    std::string bytes;
    std::string path = std::string(folder) + "\\" + name;
    // A file that fails to read counts as absent too.
    if (ygDataReadFile(path.c_str(), &bytes) != 1)
        return 0;
    return dir->add(name, std::move(bytes));
}

static Y3DTEXTURE *s_TerrainTexture(MemDir *dir, const char *folder, const char *name)
{
    // Textures are optional: without the file, the engine format or a good load the terrain goes
    // on with null.
    if (!s_AddOptional(dir, folder, name) || !ygEngine.rgbaFormat)
        return nullptr;
    Y3DTEXTURE *t = Y3D_TextureCreate(ygEngine.rgbaFormat->pixelFormat, 0);
    if (t && Y3D_TextureLoad(t, dir->dir, name) != 0) {
        ylLogWrite(1, "ymTerrainRead: unable to load %s\\%s", folder, name);
        Y3D_TextureFree(t);
        t = nullptr;
    }
    return t;
}

// The elevation samples: used in place in the file's mapped view, which the terrain keeps open (the
// 8 MB are not copied), or read into a buffer of the terrain's own when the file has no view. 0
// after a line.
static int s_ReadElevation(ymTerrain_t *t, const char *path)
{
    yfFile_t *f = yfFMOpen(path);
    if (!f) {
        ylLogWrite(1, "ymTerrainRead: unable to read %s", path);
        return 0;
    }
    // The size must match exactly because the samples are used as they lie in the file. The first
    // test keeps a second file from replacing samples already held.
    if (t->elevation || yfFileGetSize(f) != YM_ELEVATION_BYTES) {
        ylLogWrite(1, "ymTerrainRead: %s is not %d bytes", path, YM_ELEVATION_BYTES);
        yfFileClose(f);
        return 0;
    }
    if (f->view) {
        // f stays open from here on, since closing it would take the samples away; ymTerrainFree
        // closes it.
        t->elevation = f->view + f->base;
        t->elevationFile = f;
        return 1;
    }
    int ok = 0;
    if (uint8_t *copy = (uint8_t *)malloc(YM_ELEVATION_BYTES)) {
        ok = ygDataRead(f, copy, YM_ELEVATION_BYTES);
        if (ok)
            t->elevation = copy;
        else
            free(copy);
    }
    if (!ok)
        ylLogWrite(1, "ymTerrainRead: unable to read %s", path);
    // With a copy made, the file is not needed any more, and it is closed after a failure as well.
    yfFileClose(f);
    return ok;
}

// The ".raw" files of the folder: the elevation samples and the texture sets. 0 after a line.
static int s_ReadRawFiles(ymTerrain_t *t, MemDir *dir, const char *folder)
{
    std::string pattern = std::string(folder) + "\\*.raw";
    yfFMSearch_t search;
    yfFindData_t entry;
    int rc = yfFMFindFirst(&search, pattern.c_str(), &entry);
    // A folder without one ".raw" file ends here as well, so a terrain needs at least one.
    if (rc != 0) {
        ylLogWrite(1, "ymTerrainRead: couldn't find terrain folder");
        return 0;
    }
    int ok = 1, members = 0;
    // A file both updated and packed is listed twice, the loose one first; opening its name gives
    // the loose one both times, so it is read once.
    std::set<std::string> seen;
    for (; rc == 0 && ok; rc = yfFMFindNext(&search, &entry)) {
        std::string key = entry.name;
        // Lower case makes names that differ in case alone count as the same file.
        for (char &c : key)
            c = (char)tolower((unsigned char)c);
        if (entry.isDirectory || !seen.insert(key).second)
            continue;
        std::string bytes, path = std::string(folder) + "\\" + entry.name;
        // The elevation bypasses the directory and takes none of its places.
        if (strcmp(entry.name, "elevdata.raw") == 0) {
            ok = s_ReadElevation(t, path.c_str());
        } else if (ygDataReadFile(path.c_str(), &bytes) != 1) {
            ylLogWrite(1, "ymTerrainRead: unable to read %s", path.c_str());
            // A texture set that cannot be read fails the terrain; one that finds no room is
            // merely logged and left out.
            ok = 0;
        } else if (members >= YM_TERRAIN_MEMBERS || !dir->add(entry.name, std::move(bytes))) {
            ylLogWrite(1, "ymTerrainRead: %s left out", path.c_str());
        } else {
            members++;
        }
    }
    // Ends a search that stopped early: the index phase releases its member handle at its end.
    while (rc == 0)
        rc = yfFMFindNext(&search, &entry);
    return ok;
}

ymTerrain_t *ymTerrainRead(const char *folder)
{
    if (!folder || !*folder)
        return nullptr;
    MemDir dir(YM_TERRAIN_MEMBERS + 4);   // the sets and texsets.dat, ruledata.pcx, tmult.mip, water.tga
    if (!dir.dir) {
        ylLogWrite(1, "ymTerrainRead: unable to create YDIR");
        return nullptr;
    }
    ymTerrain_t *t = ymTerrainNew();
    if (!t) {
        ylLogWrite(1, "ymTerrainRead: unable to create terrain");
        return nullptr;
    }
    // The raw files go in first, so the texture sets are in the directory when the rules are made.
    int ok = s_ReadRawFiles(t, &dir, folder);
    if (ok && s_AddOptional(&dir, folder, "texsets.dat")) {
        // The directory closes when this function returns, so what needs its members is read
        // before that.
        t->rules = ygTerrainRulesCreate(dir.dir);
        if (t->rules) {
            ygTerrainRulesRead(t->rules, dir.dir, "texsets.dat");
            ygTerrainRulesPrepare(t->rules);
        }
    }
    if (ok && s_AddOptional(&dir, folder, "ruledata.pcx")) {
        int w = 0, h = 0, pitch = 0;
        uint8_t *pixels = Y3D_ReadPCX(dir.dir, "ruledata.pcx", &w, &h, &pitch, nullptr);
        // An absent rule picture is accepted, but one that cannot be decoded or has another size
        // fails the terrain.
        if (!pixels || w != YM_RULEMAP_SIDE || h != YM_RULEMAP_SIDE) {
            ylLogWrite(1, "ymTerrainRead: %s\\ruledata.pcx is not a %d x %d picture", folder, YM_RULEMAP_SIDE,
                       YM_RULEMAP_SIDE);
            ok = 0;
        } else if ((t->ruleMap = (uint8_t *)malloc(YM_RULEMAP_SIDE * YM_RULEMAP_SIDE))) {
            // Picture rows are pitch bytes apart; the copy packs them so that ymTerrainRuleAt can
            // index by column + side * row. If the malloc failed, ruleMap stays null and each rule
            // reads as 0.
            for (int row = 0; row < YM_RULEMAP_SIDE; row++)
                memcpy(t->ruleMap + row * YM_RULEMAP_SIDE, pixels + row * pitch, YM_RULEMAP_SIDE);
        }
        free(pixels);
    }
    if (ok) {
        t->multiplier = s_TerrainTexture(&dir, folder, "tmult.mip");
        t->water = s_TerrainTexture(&dir, folder, "water.tga");
    }
    if (!ok) {
        ymTerrainFree(t);
        return nullptr;
    }
    return t;
}

int ymTerrainRuleAt(ygObject_t *terrain, float x, float y)
{
    ymTerrain_t *t = terrain && terrain->type == YG_OBJ_TERRAIN ? (ymTerrain_t *)terrain->data : nullptr;
    // Infinity and NaN are turned away because converting them to int below would be undefined.
    if (!t || !t->ruleMap || !std::isfinite(x) || !std::isfinite(y))
        return 0;
    // The map begins 256 cells of 2048 units from the origin, at 524288. x = 600000 gives 292.97,
    // cut to 292, so column 36. The limits are tested while the values are still doubles, before
    // they could overflow an int.
    double column = trunc(x / 2048.0) - 256, row = trunc(y / 2048.0) - 256;
    if (column < 0 || column >= YM_RULEMAP_SIDE || row < 0 || row >= YM_RULEMAP_SIDE)
        return 0;
    return t->ruleMap[(int)column + YM_RULEMAP_SIDE * (int)row];
}

// ---- particle-system files ----

ymPartSys_t *ymPartSysNew(void)
{
    ymPartSys_t *p = (ymPartSys_t *)calloc(1, sizeof *p);
    if (p)
        for (int i = 0; i < 3; i++) {
            // Until something else sets it, the box is the cube from -1 to 1.
            p->boxMin[i] = -1;
            p->boxMax[i] = 1;
        }
    return p;
}

void ymPartSysFree(ymPartSys_t *p)
{
    if (!p)
        return;
    Y3D_StageFree(p->stage);   // with its particle systems
    s_ReleaseMaps(p->textureMaps);
    free(p);
}

// The texture maps named after every "TEXTURE" of the script.
static void s_PartSysTextures(ymPartSys_t *p, const std::string &text)
{
    const char *s = text.c_str();
    // A texture that cannot be had is logged and the search goes on.
    for (const char *at = strstr(s, "TEXTURE"); at; at = strstr(at, "TEXTURE")) {
        char name[256] = "";
        if (sscanf(at, "TEXTURE %255s", name) == 1 && !s_AddTextureMap(&p->textureMaps, name))
            ylLogWrite(1, "ymParticleSystemRead: unable to read texture %s", name);
        // Moves at least past the keyword, so the loop gets on; the rest of the line, or up to
        // '}', is skipped, and a second TEXTURE there is not read.
        at += strcspn(at, "\n\r}");
    }
}

ymPartSys_t *ymPartSysRead(const char *name)
{
    std::string text;
    // A null or empty name takes the same way out as an absent file.
    int rc = name && *name ? ygDataReadFile(name, &text) : 0;
    if (rc <= 0) {
        ylLogWrite(1, "ymPartSysRead: failed to read file");
        return nullptr;
    }
    ymPartSys_t *p = ymPartSysNew();
    if (!p) {
        ylLogWrite(1, "ymPartSysRead: failed to allocate psys");
        return nullptr;
    }
    MemDir dir(1);
    if (!dir.dir) {
        ylLogWrite(1, "ymPartSysRead: failed to create YDIR");
        ymPartSysFree(p);
        return nullptr;
    }
    text.resize(strlen(text.c_str()));   // the script ends at its first zero
    // Has to come before text is moved into the directory below.
    s_PartSysTextures(p, text);
    // The member goes under the file's own name, without its folders.
    const char *base = name;
    // "fx\smoke.txt" becomes "smoke.txt"; both kinds of slash count.
    for (const char *c = name; *c; c++)
        if (*c == '\\' || *c == '/')
            base = c + 1;
    int added = dir.add(base, std::move(text));
    p->stage = added ? s_ParseScript(dir.dir, base) : nullptr;
    // The script's first particle system is used. It stays the stage's property, so ymPartSysFree
    // does not free it separately.
    if (p->stage && p->stage->particleSystems && p->stage->particleSystems->first)
        p->system = (Y3DPARTICLESYSTEM *)p->stage->particleSystems->first->data;
    // Catches a failed add, a script that does not parse and one without a particle system alike.
    if (!p->system) {
        ylLogWrite(1, "ymPartSysRead: failed to create particle system");
        ymPartSysFree(p);
        return nullptr;
    }
    return p;
}

// ---- sound files ----

ymSound_t *ymSoundNew(void)
{
    return (ymSound_t *)calloc(1, sizeof(ymSound_t));
}

void ymSoundFree(ymSound_t *s)
{
    if (!s)
        return;
    // The handle was opened from a wave parsed out of bytes, so it goes before them.
    if (s->handle)
        plSoundFreeWave(ygEngine.sound, s->handle);
    free(s->bytes);
    free(s);
}

ymSound_t *ymSoundRead(const char *name)
{
    ymSound_t *s = ymSoundNew();
    if (!s) {
        ylLogWrite(1, "ymSoundRead: unable to create sound");
        return nullptr;
    }
    std::string bytes;
    int rc = name && *name ? ygDataReadFile(name, &bytes) : 0;
    // The first fault skips the steps after it, and the one exit below logs it and frees the
    // sound. The text doubles as the log format; one without %s ignores the name.
    const char *fault = nullptr;
    ygWave_t wave;
    if (rc == 0)
        fault = "ymSoundRead:  no sound %s";
    else if (rc < 0 || !(s->bytes = (uint8_t *)malloc(bytes.size() ? bytes.size() : 1)))
        fault = "ymSoundRead:  failed to allocate buffer";
    if (!fault) {
        memcpy(s->bytes, bytes.data(), bytes.size());
        s->size = bytes.size();
        // Parses the sound's own copy, since the local string is gone after the return while the
        // sound keeps its bytes.
        switch (ygWaveParse(s->bytes, s->size, &wave)) {
        case YG_WAVE_OK:
            break;
        case YG_WAVE_NOT_PCM:
            fault = "ymSoundRead: bad sound format %s";
            break;
        case YG_WAVE_NO_DATA:
            fault = "ymSoundRead: couldn't locate data chunk %s";
            break;
        default:
            fault = "ymSoundRead: bad header on sound %s";
        }
    }
    if (!fault) {
        // wave is used just after a good parse; other results leave through fault.
        memcpy(s->format, wave.format, sizeof s->format);
        if (!(s->handle = ygWaveOpen(ygEngine.sound, &wave)))
            fault = "ymSoundRead: unable to read sound %s";
    }
    if (fault) {
        ylLogWrite(1, fault, name ? name : "");
        ymSoundFree(s);
        return nullptr;
    }
    return s;
}
