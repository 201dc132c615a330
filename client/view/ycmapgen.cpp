// Plat and region map generation (see ycmapgen.h).
#include "client/view/ycmapgen.h"

#include <cstdio>
#include <vector>

#include "client/shell/ycevent.h"
#include "client/shell/ycfilewrite.h"
#include "client/shell/ydispatch.h"
#include "engine/content/ygelevation.h"
#include "gui/ycconsole.h"
#include "platform/kernel/plpath.h"
#include "runtime/yfile.h"
#include "world/ycscenemgr.h"
#include "world/ymmapimage.h"
#include "world/ymmodel.h"
#include "world/ymscene.h"

// Makes map pictures from the running terrain and writes them as image files. The plat map is
// shaded straight from the terrain's rules; a region map is rendered through the separate scene
// that ycMapScene keeps in step with the current one. Both end in ycMapWriteImage, which encodes
// in memory before it touches the disk. The batch run calls ycMakeRegionMap for 64 regions and
// turns the main loop between them. A plat is 8 regions wide: 8 x 131072 = 1048576 units.
#define MAP_PLAT_SIDE 2048
#define MAP_REGION_SIDE 131072
#define MAP_PLAT_UNITS 1048576
#define MAP_JPEG_QUALITY 88

static void s_Reply(ycGUIWidget_t *console, const char *text)
{
    // Without a console the generators run silently.
    if (console)
        ycConsoleAppend(console, text);
}

// One drawn frame and one turn of the main loop, so the console shows the lines just added.
static void s_ShowProgress(void)
{
    ycEventRepaint();
    ydDispatcherStep();
}

int ycMapSideForWidth(int pixelWidth)
{
    if (pixelWidth < 2)
        return 16;
    // lower becomes the largest power of two not above the width, and the nearer of it and its
    // double wins. Width 100 lies 36 above 64 and 28 below 128, so it gives 128; width 96 is a tie
    // and also gives 128.
    int lower = 1;
    while (lower * 2 <= pixelWidth && lower < (1 << 30))
        lower *= 2;
    int upper = lower * 2;
    int side = pixelWidth - lower < upper - pixelWidth ? lower : upper;
    return side < 16 ? 16 : side > 2048 ? 2048 : side;
}

std::string ycRegionMapFileName(int plat, int column, int row)
{
    // xs and ys count regions from the inhabited square's low corner, four regions into plat 0, so
    // 4 is where the next plat begins. Plat 0, column 2, row 9 gives xs = 5 and ys = -2, hence
    // plat 1, column 2, row 1: "region121.jpg", the name that plat 1, row 1 gets too.
    int xs = (plat == 1 || plat == 3) ? row + 4 : row - 4;
    int ys = (plat == 2 || plat == 3) ? column + 4 : column - 4;
    int p = (xs >= 4 ? 1 : 0) + (ys >= 4 ? 2 : 0);
    int c = ys < 4 ? ys + 4 : ys - 4;
    int r = xs < 4 ? xs + 4 : xs - 4;
    char name[64];
    snprintf(name, sizeof name, "updates\\map\\region%d%d%d.jpg", p, c, r);
    return name;
}

int ycMapWriteImage(const plImage_t *image, const char *fileName)
{
    if (!image || !fileName || !plPathStaysInside(fileName))
        return 0;
    plImageFormat_t format = plImageFormatForName(fileName);
    if (format == PL_IMAGE_UNKNOWN)
        return 0;
    std::string bytes, why;
    // Encoding comes before the folder is made, so a picture that cannot be encoded leaves nothing
    // on disk.
    if (plImageEncodeList(format, image, MAP_JPEG_QUALITY, &bytes, &why) != 0)
        return 0;
    std::string folder = ycFileFolder(fileName);
    if (!folder.empty() && yfPathCreate(folder.c_str()) != 0)
        return 0;
    return ycFileWriteReplace(fileName, (const uint8_t *)bytes.data(), bytes.size()) == 0 ? 1 : 0;
}

int ycMakePlatMap(const char *fileName)
{
    ygObject_t *terrain = ygGetTerrain("scene\\terr_default");
    ymTerrain_t *t = terrain && terrain->type == YG_OBJ_TERRAIN ? (ymTerrain_t *)terrain->data : nullptr;
    if (!t) {
        if (terrain)
            ygReleaseObject(terrain);
        return 0;
    }
    std::vector<uint8_t> pixels((size_t)MAP_PLAT_SIDE * MAP_PLAT_SIDE * 3);
    // A terrain without a rule map is shaded with slot 0 everywhere.
    std::vector<uint8_t> slots((size_t)YG_SLOTMAP_SIZE * YG_SLOTMAP_SIZE, 0);
    if (t->ruleMap)
        slots.assign(t->ruleMap, t->ruleMap + (size_t)YM_RULEMAP_SIDE * YM_RULEMAP_SIDE);
    ygTerrainShadeImage(pixels.data(), t->rules, slots.data());
    // The shading reads the terrain's own rules, so the reference may go only after it.
    ygReleaseObject(terrain);
    plImage_t *raw = plImageReadRaw(pixels.data(), pixels.size(), MAP_PLAT_SIDE, MAP_PLAT_SIDE, 3, nullptr);
    // Swapping with an empty vector frees the 12 MB of pixels before the flip and the encoding;
    // clear() would keep the memory.
    std::vector<uint8_t>().swap(pixels);
    plImage_t *flipped = raw ? plImageFlip(raw) : nullptr;
    int ok = flipped ? ycMapWriteImage(flipped, fileName) : 0;
    plImageDestroy(flipped);
    plImageDestroy(raw);
    return ok;
}

ygObject_t *ycMapScene(void)
{
    // The map scene borrows the current scene's terrain, so without one there is nothing to show.
    ymScene_t *current = ymSceneOf(ycSceneMgrCurrentScene());
    if (!current || !current->terrain)
        return nullptr;
    ygObject_t *map = ygFindObject("Scene(map)");
    if (!map) {
        // Made once; the cache keeps the reference for the rest of the run.
        map = ygCreateObject("Scene(map)", YG_OBJ_SCENE);
        if (!map)
            return nullptr;
    }
    ymScene_t *s = ymSceneOf(map);
    if (!s)
        return nullptr;
    // The terrain is fetched and set again only when the current scene's has changed, so repeated
    // calls do little.
    if (s->terrain != current->terrain) {
        ygObject_t *terrain = ygGetObject(current->terrain->name, YG_OBJ_TERRAIN, nullptr);
        if (!terrain)
            return nullptr;
        ymSceneSetTerrain(map, terrain, YM_WORLD_ORIGIN, YM_WORLD_ORIGIN);
    }
    ymSceneSetClampGrid(map, 0);
    return map;
}

int ycMakeRegionMap(int plat, int column, int row, int pixelWidth, ycGUIWidget_t *console)
{
    char line[256];
    ygObject_t *map = ycMapScene();
    plImage_t *image = nullptr;
    if (map) {
        int size = ycMapSideForWidth(pixelWidth);
        if (console) {
            snprintf(line, sizeof line, "Generating (%dx%d Pixel) Region Map", size, size);
            s_Reply(console, line);
            snprintf(line, sizeof line, "for Plat (%d), Region (%d, %d).", plat, column, row);
            s_Reply(console, line);
            // Rendering holds the main thread, so the lines must be drawn before it starts.
            s_ShowProgress();
        }
        // Row runs along x and column along y. Plat 1, row 2 starts at x = 2 x 131072 + 1048576 =
        // 1310720.
        int x0 = row * MAP_REGION_SIDE + ((plat == 1 || plat == 3) ? MAP_PLAT_UNITS : 0);
        int y0 = column * MAP_REGION_SIDE + ((plat == 2 || plat == 3) ? MAP_PLAT_UNITS : 0);
        image = ymSceneGetMapImage(map, y0 + MAP_REGION_SIDE, y0, x0, size);
    }
    std::string name = ycRegionMapFileName(plat, column, row);
    // A map that cannot be written counts as not made.
    int ok = image && ycMapWriteImage(image, name.c_str());
    plImageDestroy(image);
    if (console) {
        if (ok)
            snprintf(line, sizeof line, "Map for  Plat (%d), Region (%d, %d) is in file (%s).", plat, column, row,
                     name.c_str());
        else
            snprintf(line, sizeof line, "Unable to Generate Map for Plat (%d), Region (%d, %d).", plat, column, row);
        s_Reply(console, line);
    }
    return ok;
}

int ycMakeAllRegionMaps(int pixelWidth, ycGUIWidget_t *console)
{
    s_Reply(console, "Generating Region Maps for All Sectors.");
    s_Reply(console, "This will take a while.  Check-back in the morning...");
    s_Reply(console, " ");
    s_ShowProgress();
    int made = 0;
    for (int column = 0; column < 8; column++)
        for (int row = 0; row < 8; row++) {
            // Low indices take the upper plat, so the 64 regions form one square around the corner
            // where the four plats meet. Row 4 of plat 0 starts at 524288, and row 3 of plat 1
            // ends at 1572864.
            int plat = (row < 4 ? 1 : 0) + (column < 4 ? 2 : 0);
            // A region that fails adds 0 and the run goes on, so only a total of 64 means that all
            // were written.
            made += ycMakeRegionMap(plat, column, row, pixelWidth, console);
            ydDispatcherStep();
        }
    if (made == 64) {
        s_Reply(console, "Finished Generating All Region Maps.");
    } else {
        s_Reply(console, "Finished Generating Region Maps.");
        s_Reply(console, "NOTE: Some Region Maps Could not be generated.");
    }
    return made;
}
