// Default world generator: turns the sources in content/ into the program folder a fresh checkout
// runs on. Terrain, models with their material scripts, the sites' and avatars' actor files, logos,
// galleries, maps and the start picture are made from code with fixed seeds; the text files come from content/ as they stand. Everything the file manager
// opens goes into "Packages\world.ypk" (with its index); the files the client opens by plain path
// are written loose. The same sources give the same bytes on every run.
//
//     ydwWorld_t w;
//     std::string why;
//     if (!ydwBuild("content", &w, &why) || !ydwWrite(w, "build/world", &why)) ...
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/gen/ymodelgen.h"

// One site of content/sites.csv.
typedef struct ydwSite_t {
    std::string name;      // model base name, [a-z0-9_] only: model "<kind><name>.y3c"
    std::string logo;      // "logos\<logo>.yif"; two letters and "bk" mark a labelled site
    std::string title;     // drawn on the logo
    std::string url;       // http or https on a reserved example domain
    std::string page;      // what a click opens, "file:pages/<name>.html" in the world; empty: the url
    std::string kind;      // "ad" (wall logo) or "bd" (billboard sprite)
    float x = 0, y = 0;    // world position of its foot
    int heading = 0;       // degrees
} ydwSite_t;

typedef struct {
    std::string name;      // stored name, "\" between folders
    std::string bytes;
} ydwFile_t;

typedef struct {
    std::vector<ydwSite_t> sites;
    std::vector<ydwFile_t> packed;   // into "Packages\world.ypk", names lower case
    std::vector<ydwFile_t> loose;    // into the program folder
} ydwWorld_t;

// World positions the terrain is shaped around: the two default cameras (also the default home)
// stand on the plateau, whose ground is at YDW_PLATEAU_HEIGHT.
#define YDW_CAMERA_A 1057792.0f
#define YDW_CAMERA_B 1056768.0f
#define YDW_PLATEAU_HEIGHT 94
#define YDW_TERRAIN_ORIGIN 524288.0f   // world coordinate of field sample 0
#define YDW_FIELD_SPACING 512.0f       // world units between field samples (one tile)
#define YDW_WATER_LEVEL 40.0f          // of the "Temperate" slot: the lake
#define YDW_LAKE_X 1064960.0f          // lake centre, north-east of the plateau
#define YDW_LAKE_Y 1064960.0f
#define YDW_TERRAIN "scene\\terr_default"

// One material of a model's script: its diffuse colour, the share of it the material shows
// without any light, and whether both sides are drawn.
typedef struct {
    std::string name;
    float rgb[3];
    float glow;
    bool twoSided;
} ydwMaterial_t;

// The scene script (".y3m") of the materials.
std::string ydwMaterialScript(const std::vector<ydwMaterial_t> &materials);
// Packs the model "<x>.y3c" with its scene script "<x>.y3m" beside it: the model reader needs both.
void ydwAddModel(ydwWorld_t *w, const std::string &name, const std::string &model,
                 const std::vector<ydwMaterial_t> &materials);
// Adds an axis box from min to max to the node, faces outward; the face looking along -x (towards
// a viewer whose heading 0 looks along +x) gets material slot front, the others slot rest.
void ydwBox(ymgNode_t *n, const float *min, const float *max, uint32_t front, uint32_t rest);
// A site model of the kind: "ad" a wall, "ad2" a wall twice as wide as high, "bd" a billboard on
// a post, "sc" a block; its face towards -x is material "override", where the logo or texture goes.
// sprite: the model for an object the build manager places, where billboards ("bd") are sprites.
std::string ydwSiteModel(const std::string &kind, bool sprite = false);
// The site's logo: "logos\<logo>.yif" with its title drawn on, or for a labelled site the blank
// "logos\<logo>.gif" the client writes the label on.
std::string ydwSiteLogoName(const ydwSite_t &site);
// The seven digits of the location id of the tract holding (x, y), as the scene manager searches
// for a tract's files.
std::string ydwTractDigits(float x, float y);

// Parses content/sites.csv text (a site's page column may be left out); false with the line and
// reason in *why.
bool ydwParseSites(const std::string &text, std::vector<ydwSite_t> *sites, std::string *why);

// Each part adds its files to the world; false with the reason.
bool ydwTerrain(ydwWorld_t *w, std::string *why);
void ydwModels(ydwWorld_t *w);
bool ydwPictures(ydwWorld_t *w, std::string *why);
// The sites' actor files "<tract digits>site_<name>.yai", one per site.
void ydwSiteActors(ydwWorld_t *w);
// The avatars "avatar0_.yai" to "avatar5_.yai" (every number a personality may choose): a jointed
// figure 7 units high with its feet on its origin, in its own colours, with key frames and ranges
// for every play mode that has a frame range.
#define YDW_AVATARS 6
void ydwAvatars(ydwWorld_t *w);
// The build galleries' objects with their previews (the textures and logos come with the pictures).
void ydwGalleries(ydwWorld_t *w);
// The GUI's atlases (packed "Interface\guiN.tga") and their image lists (loose "guiN.lst").
bool ydwInterface(ydwWorld_t *w, std::string *why);
// The heads-up display's panel pieces "hud_topleft", "hud_top" and "hud_topright".
void ydwHudImages(ydwWorld_t *w);
// The Build Manager window's 52 "site_*" button images.
void ydwBuildImages(ydwWorld_t *w);

// Reads the sources and makes every file in memory; nothing is written. False with the reason.
bool ydwBuild(const std::string &contentDir, ydwWorld_t *w, std::string *why);
// Writes the world into the program folder: the pack and its index under "Packages", the loose
// files in place (each through a temp file renamed into place). Only the generator's own files
// are touched. False with the reason.
bool ydwWrite(const ydwWorld_t &w, const std::string &programDir, std::string *why);
