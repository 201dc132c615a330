// Console commands (see ycconsolecmd.h).
#include "client/view/ycpick.h"
#include "client/shell/ycconsolecmd.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/shell/ycconfig.h"
#include "client/shell/ycfilewrite.h"
#include "client/hud/ychud.h"
#include "client/view/ycmapgen.h"
#include "client/view/ycmousenav.h"
#include "client/view/ycmove.h"
#include "client/shell/ycwindow.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "client/shell/ydispatch.h"
#include "engine/y3dmodelrender.h"
#include "engine/y3dscreen.h"
#include "engine/ygmath.h"
#include "gui/ycconsole.h"
#include "gui/ycedittext.h"
#include "platform/kernel/plpath.h"
#include "runtime/net/ycomm.h"
#include "runtime/yfmgr.h"
#include "world/ycscenemgr.h"
#include "world/ymactor.h"
#include "world/ymactorsnd.h"
#include "world/ymactorsolid.h"
#include "world/ymlocid.h"
#include "world/ymmodel.h"
#include "world/ymscene.h"

// Runs typed console lines: a line is cut to a fixed length, split into a name and the text
// between its parentheses, and looked up in a table whose handler receives that raw text. Handlers
// parse their own arguments, often with sscanf into preset variables, so that missing numbers keep
// a default. They act on the user's cameras, the current scene, named actors, files and
// preferences, and answer through the console widget, which may be null. Commands that jump to
// coordinates end any navigation first. The rating and the cursor switch are kept here, while the
// other switches are read from and set in the modules that own them.
#define CONSOLE_LINE_MAX 255
// Start value for the x of loadactor. If it is still there after parsing, no position was typed,
// which a start value of 0 could not tell from a typed 0.
#define CONSOLE_NO_X -1e38f

static struct {
    int rating;
    int cursorShown = 1;
} s_con;

int ycConsoleGetRating(void)
{
    return s_con.rating;
}

int ycConsoleCursorShown(void)
{
    return s_con.cursorShown;
}

void ycConsoleReset(void)
{
    s_con.rating = 0;
    s_con.cursorShown = 1;
}

int ycConsoleNameAllowed(const char *name)
{
    // Null and empty names are refused before the path test sees them.
    return name && *name && plPathStaysInside(name);
}

// ---- services ----

static void s_Reply(ycGUIWidget_t *console, const char *text)
{
    if (console)
        ycConsoleAppend(console, text);
}

static ygObject_t *s_Scene(void)
{
    // Looked up anew on each call, so no command keeps a scene from an earlier line. The result
    // can be null.
    return ycSceneMgrCurrentScene();
}

// Both cameras of the user record, each of them when it exists.
template <typename F> static void s_BothCameras(F f)
{
    if (ycUserData.positionCamera)
        f(ycUserData.positionCamera);
    if (ycUserData.viewCamera)
        f(ycUserData.viewCamera);
}

// z of the position camera on the ground at its x, y (8 higher while walking).
static void s_DropToGround(void)
{
    ygCamera *c = ycUserData.positionCamera;
    if (!c)
        return;
    float z = ycTerrainHeight(c->x, c->y, 1e38f, 0);
    if (ycTerrainGetWalk())
        z += 8.0f;
    ygCameraSetPosition(c, c->x, c->y, z);
}

// Brings the world's tract grid to (x, y) at once when the point lies off it: the grid would
// otherwise follow one tract a frame, generating every tract on the way, and the ground there could
// not be read until it arrived. A point on the grid keeps the scene as it is (a warp would drop and
// reload every actor around the user).
static void s_WarpWhenOffGrid(float x, float y)
{
    ygObject_t *scene = s_Scene();
    if (!scene)
        return;
    float g[6];
    ymSceneGetGridExtent(g, scene);
    // The low edges belong to the grid and the high edges do not: with x running from 0 to 100, a
    // point at 0 leaves the scene alone and a point at 100 warps.
    if (x < g[0] || x >= g[3] || y < g[1] || y >= g[4])
        ycSceneMgrWarp(x, y);
}

// ---- parsing ----

// Splits a line into the name (up to the first "(") and the arguments (up to the next ")").
static void s_Split(const std::string &line, std::string *name, std::string *args)
{
    // "warp(10,20)" gives "warp" and "10,20". Blanks stay in the name, so "warp (10,20)" gives
    // "warp " with the blank and matches no command.
    size_t open = line.find('(');
    if (open == std::string::npos) {
        *name = line;
        args->clear();
        return;
    }
    *name = line.substr(0, open);
    // A missing ")" is accepted: the arguments then run to the end of the line. Whatever follows
    // the first ")" is dropped.
    size_t close = line.find(')', open + 1);
    *args = line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

// The text before the first comma (the whole text without one), and what follows it.
static std::string s_FirstField(const std::string &args, std::string *rest)
{
    // "tree, 3,4" gives "tree" and " 3,4". Blanks are kept on both sides. The number formats skip
    // leading ones, but a name is looked up with them.
    size_t comma = args.find(',');
    if (rest)
        *rest = comma == std::string::npos ? std::string() : args.substr(comma + 1);
    return args.substr(0, comma);
}

// The first word (as "%s" reads one).
static std::string s_Word(const std::string &text)
{
    size_t b = 0;
    // The cast matters: isspace is not defined for negative values, which characters above 127
    // become where char is signed.
    while (b < text.size() && isspace((unsigned char)text[b]))
        b++;
    size_t e = b;
    while (e < text.size() && !isspace((unsigned char)text[e]))
        e++;
    return text.substr(b, e - b);
}

static int s_NoCase(const std::string &a, const char *b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// The actor of that name, or null. No object of that name is answered with the command's own
// reply; an object that is not an actor (type 15) is passed over without one.
static ygObject_t *s_ActorNamed(ycGUIWidget_t *console, const std::string &name, const char *missing)
{
    // Callers treat the result as borrowed. None of them releases it on its own account;
    // clearactor gives up only the reference that the scene held.
    ygObject_t *o = ygFindObject(name.c_str());
    if (!o) {
        s_Reply(console, missing);
        return nullptr;
    }
    return o->type == YG_OBJ_ACTOR ? o : nullptr;
}

static void s_PlaceActor(ygObject_t *actor, float x, float y, float z)
{
    ymActorSetPos(actor, x, y, z);
    ymActor_t *a = ymActorOf(actor);
    if (a) {
        // Read after the position is set, so the stage area comes from the box the actor has after
        // the move. The order is low corner, then high corner.
        float box[6] = {a->boxMin[0], a->boxMin[1], a->boxMin[2], a->boxMax[0], a->boxMax[1], a->boxMax[2]};
        ymActorSetStageArea(actor, box);
    }
}

// ---- commands that write files ----

static int s_WriteFile(ycGUIWidget_t *console, const std::string &name, const std::string &bytes)
{
    // Checked before the folder is made, so a refused name leaves nothing behind on the disk.
    if (!ycConsoleNameAllowed(name.c_str())) {
        s_Reply(console, "Only names below the program folder can be written.");
        return 0;
    }
    // A name with a folder part, such as "updates\testmap.raw", gets its folder created first; a
    // plain file name skips this.
    std::string folder = ycFileFolder(name.c_str());
    if (!folder.empty())
        yfPathCreate(folder.c_str());
    return ycFileWriteReplace(name.c_str(), (const uint8_t *)bytes.data(), bytes.size()) == 0;
}

static void s_SineTable(ycGUIWidget_t *console)
{
    std::string text = "x[] = {";
    char number[64];
    for (int i = 0; i < 30; i++) {
        // Each step is a thirtieth of a turn, or 12 degrees: i = 5 gives the sine of 60 degrees,
        // written as 0.866025. The last entry, i = 29, stands at 348 degrees, so the start of the
        // turn is not repeated.
        snprintf(number, sizeof number, ",%f", sin(i * 0.03333333333333333 * 6.28318530718));
        text += number;
    }
    text += "}";
    s_WriteFile(console, "sinetable.txt", text);
}

static void s_WriteTexture(ycGUIWidget_t *console)
{
    ygObject_t *map = ygGetTextureMap("sh16.gif");
    // The type is checked before the data pointer is cast, and each link of the chain turns null
    // when the one before it is missing, so one test of the texture covers them all.
    ygTextureMap_t *tm = map && map->type == YG_OBJ_TEXTUREMAP ? (ygTextureMap_t *)map->data : nullptr;
    Y3DTEXTURE *t = tm ? tm->texture : nullptr;
    void *pixels = nullptr;
    int pitch = 0;
    if (t && Y3D_TextureLockRead(t, 0, &pixels, &pitch) == 0 && pixels) {
        const Y3DCHANNELS &ch = t->pixelFormat.channels;
        // The channel bits give the bytes of a pixel, which are then multiplied by the width:
        // channels of 5, 6, 5 and 0 bits make 2 bytes, so a row of 64 pixels has 128.
        size_t rowBytes = (size_t)(ch.c[0].bits + ch.c[1].bits + ch.c[2].bits + ch.c[3].bits) / 8 * t->width;
        std::string bytes;
        // Rows are copied one at a time because the pitch may be larger than the row; the padding
        // between rows stays out of the file.
        for (uint32_t y = 0; y < t->height; y++)
            bytes.append((const char *)pixels + (size_t)y * pitch, rowBytes);
        // The pixels are in our own buffer by now, so the texture need not stay locked during the
        // file write.
        Y3D_TextureUnlock(t, 0);
        s_WriteFile(console, "updates\\testmap.raw", bytes);
    }
    // Reached on every path, so the reference is given back even when the object is no texture map
    // or the lock failed.
    if (map)
        ygReleaseObject(map);
}

static void s_WriteActor(ycGUIWidget_t *console, const std::string &args)
{
    std::string rest;
    ygObject_t *actor = s_ActorNamed(console, s_FirstField(args, &rest), "no actor by that name");
    if (!actor)
        return;
    // Only the first word after the comma counts, so blanks around the file name do no harm.
    // Without a name the command ends with no reply.
    std::string file = s_Word(rest);
    if (file.empty())
        return;
    std::string bytes;
    // The whole actor is built in memory before a file is touched, so one that does not fit leaves
    // an existing file as it was.
    if (!ymActorWriteBytes(&bytes, actor)) {
        s_Reply(console, "This actor does not fit an actor file; nothing was written.");
        return;
    }
    s_WriteFile(console, file, bytes);
}

// ---- the command table ----

typedef void (*s_Command_t)(ycGUIWidget_t *console, const std::string &args);

static void c_ConsoleClear(ycGUIWidget_t *console, const std::string &)
{
    ycConsoleClear(console);
}

static void c_Fov(ycGUIWidget_t *, const std::string &args)
{
    // Text without a number reads as 0 and is refused here together with negative values.
    float f = (float)atof(args.c_str());
    if (f <= 0)
        return;
    float w = (float)ycUserData.window.width, h = (float)ycUserData.window.height;
    // The typed angle is the horizontal one, and the vertical one follows the shape of the window:
    // 90 in a window of 800 by 600 gives 67.5. A width of 0 would divide by zero, so both angles
    // are then the same.
    float high = w > 0 ? f * h / w : f;
    s_BothCameras([&](ygCamera *c) { ygCameraSetLens(c, f, high, c->nearDist, c->farDist); });
}

static void c_Near(ycGUIWidget_t *, const std::string &args)
{
    float n = (float)atof(args.c_str());
    ygCamera *p = ycUserData.positionCamera;
    // The near distance must lie above 0 and below the far distance. The position camera decides
    // this, and the value then goes to both cameras.
    if (!p || n <= 0 || n >= p->farDist)
        return;
    s_BothCameras([&](ygCamera *c) { ygCameraSetLens(c, c->fovH, c->fovV, n, c->farDist); });
}

static void c_Far(ycGUIWidget_t *, const std::string &args)
{
    float n = (float)atof(args.c_str());
    ygCamera *p = ycUserData.positionCamera;
    if (!p)
        return;
    // 0 restores both distances, not just the far one. Empty arguments also read as 0, so "far()"
    // does the same. A negative value, or one not beyond the near distance, changes nothing.
    if (n == 0)
        s_BothCameras([](ygCamera *c) { ygCameraSetLens(c, c->fovH, c->fovV, 3.0f, 12000.0f); });
    else if (n > 0 && n > p->nearDist)
        s_BothCameras([&](ygCamera *c) { ygCameraSetLens(c, c->fovH, c->fovV, c->nearDist, n); });
}

static void c_Quit(ycGUIWidget_t *, const std::string &)
{
    ycPlatformQuit();
}

static void c_Sky(ycGUIWidget_t *, const std::string &args)
{
    // Accepted for old scripts; the sky keeps its colours.
    int v[6] = {0};
    sscanf(args.c_str(), "%d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
}

static void c_Back(ycGUIWidget_t *, const std::string &)
{
    ycUserGoBack(&ycUserData);
}

static void c_Forward(ycGUIWidget_t *, const std::string &)
{
    ycUserGoForward(&ycUserData);
}

static void c_Stats(ycGUIWidget_t *, const std::string &)
{
    ycGUIWidget_t *panel = ycGUIWidgetFind("stats", nullptr);
    if (panel)
        ycGUIWidgetShow(panel, !panel->visible);
}

static void c_Underwater(ycGUIWidget_t *, const std::string &)
{
    ycSceneMgrSetUnderwaterEffect(!ycSceneMgrGetUnderwaterEffect());
}

static void c_Wireframe(ycGUIWidget_t *, const std::string &)
{
    ygObject_t *s = s_Scene();
    ymSceneSetWireframe(s, !ymSceneGetWireframe(s));
}

static void c_Walk(ycGUIWidget_t *, const std::string &)
{
    ycTerrainSetWalk(!ycTerrainGetWalk());
}

static void c_Detail(ycGUIWidget_t *, const std::string &)
{
    ygObject_t *s = s_Scene();
    ymSceneSetTerrainDetail(s, !ymSceneGetTerrainDetail(s));
}

static void c_Warp(ycGUIWidget_t *, const std::string &args)
{
    float x = 0, y = 0;
    // The comma must follow the first number directly: "10 ,20" stops after the 10 and leaves y at
    // 0.
    sscanf(args.c_str(), "%f,%f", &x, &y);
    ycStopNavigation();
    // The user lands inside the world, on the ground the warp has just generated.
    ycTerrainClampToWorld(&x, &y);
    ygCamera *c = ycUserData.positionCamera;
    if (c)
        ygCameraSetPosition(c, x, y, c->z);
    ycSceneMgrWarp(x, y);
    // Has to come last: it takes x and y from the camera just moved and reads the ground that the
    // warp brings in.
    s_DropToGround();
}

static void c_Warp3d(ycGUIWidget_t *, const std::string &args)
{
    float x = 0, y = 0, z = 0;
    sscanf(args.c_str(), "%f,%f,%f", &x, &y, &z);
    ycStopNavigation();
    // The height is held between -1000 and 10000: a typed 20000 becomes 10000. Unlike warp, this
    // command then keeps the height and does not drop the user to the ground.
    z = z < -1000.0f ? -1000.0f : z > 10000.0f ? 10000.0f : z;
    ycTerrainClampToWorld(&x, &y);
    ycSceneMgrWarp(x, y);
    if (ycUserData.positionCamera)
        ygCameraSetPosition(ycUserData.positionCamera, x, y, z);
}

// The jumps of home and moveto end any movement, which would carry the user on from where it
// started.
static void c_Home(ycGUIWidget_t *, const std::string &)
{
    ygCamera *c = ycUserData.positionCamera;
    if (!c)
        return;
    ycStopNavigation();
    ygCameraSetPosition(c, 1048576.0f, 1048576.0f, c->z);
    // The camera has to be moved before this: the coordinates are read back from it, and the drop
    // to the ground below uses them too.
    s_WarpWhenOffGrid(c->x, c->y);
    s_DropToGround();
}

static void c_Heading(ycGUIWidget_t *, const std::string &args)
{
    float h = 0;
    // Without a number the heading becomes 0; pitch and roll stay as they are.
    sscanf(args.c_str(), "%f", &h);
    ygCamera *c = ycUserData.positionCamera;
    if (c)
        ygCameraSetOrientation(c, h, c->pitch, c->roll);
}

static void c_MoveTo(ycGUIWidget_t *, const std::string &args)
{
    float x = 0, y = 0;
    sscanf(args.c_str(), "%f,%f", &x, &y);
    ygCamera *c = ycUserData.positionCamera;
    if (!c)
        return;
    ycStopNavigation();
    ycTerrainClampToWorld(&x, &y);
    // The height is kept. Unlike home and warp, this command does not put the user on the ground.
    ygCameraSetPosition(c, x, y, c->z);
    s_WarpWhenOffGrid(x, y);
}

static void c_SkyColor(ycGUIWidget_t *, const std::string &args)
{
    int v[6] = {0};
    // The first three numbers are one colour and the last three the other; missing ones stay 0.
    // The casts below keep only the low eight bits, so 256 becomes 0 and -1 becomes 255.
    sscanf(args.c_str(), "%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    ymSceneSetSkyColors(s_Scene(), (uint8_t)v[0], (uint8_t)v[1], (uint8_t)v[2], (uint8_t)v[3], (uint8_t)v[4],
                        (uint8_t)v[5]);
    // The fog takes the second colour as well, replacing what an earlier fogcolor had set.
    s_BothCameras([&](ygCamera *c) { ygCameraSetFogColor(c, (uint8_t)v[3], (uint8_t)v[4], (uint8_t)v[5]); });
}

static void c_FogColor(ycGUIWidget_t *, const std::string &args)
{
    int v[3] = {0};
    sscanf(args.c_str(), "%d,%d,%d", &v[0], &v[1], &v[2]);
    s_BothCameras([&](ygCamera *c) { ygCameraSetFogColor(c, (uint8_t)v[0], (uint8_t)v[1], (uint8_t)v[2]); });
}

static void c_Fog(ycGUIWidget_t *, const std::string &args)
{
    float start = 0, end = 0;
    sscanf(args.c_str(), "%f,%f", &start, &end);
    // 0 stands for a distance that was not given: "fog()" sets 6000 to 7250 and "fog(0,9000)" sets
    // 6000 to 9000. A start of exactly 0 can therefore not be chosen.
    if (start == 0)
        start = 6000.0f;
    if (end == 0)
        end = 7250.0f;
    s_BothCameras([&](ygCamera *c) { ygCameraSetFogDistance(c, start, end); });
}

static void c_SineTable(ycGUIWidget_t *console, const std::string &)
{
    s_SineTable(console);
}

static void c_FindFile(ycGUIWidget_t *console, const std::string &args)
{
    yfFMSearch_t search;
    yfFindData_t entry;
    // The search calls return 0 as long as they have filled in an entry. With no match the loop
    // body never runs and nothing is printed.
    for (int rc = yfFMFindFirst(&search, args.c_str(), &entry); rc == 0; rc = yfFMFindNext(&search, &entry))
        s_Reply(console, entry.name);
}

static void c_WarpPRSTU(ycGUIWidget_t *, const std::string &args)
{
    unsigned v[5] = {0};
    // The five numbers are read as octal, so 77 means 63, the largest value that fits the six bits
    // kept of each below. A typed 100 is 64 and is cut to 0.
    sscanf(args.c_str(), "%o,%o,%o,%o,%o", &v[0], &v[1], &v[2], &v[3], &v[4]);
    ycStopNavigation();
    ymLocationId_t id = 0;
    for (unsigned g : v)
        id = id * 64 + (g & 63u);
    // Each group takes six bits, and this last step leaves a sixth group of zero below the five
    // typed ones. For 0,0,0,0,2 the id is 2 before it and 128 after it.
    id *= 64;
    uint32_t lx = 0, ly = 0;
    ymLocationIdToXY(id, &lx, &ly);
    // One location step is 4 world units: an lx of 10 becomes an x of 40.
    float x = 4.0f * (float)lx, y = 4.0f * (float)ly;
    ygCamera *c = ycUserData.positionCamera;
    if (c)
        ygCameraSetPosition(c, x, y, c->z);
    ygResetObjectStats();
    ycSceneMgrWarp(x, y);
    s_DropToGround();
}

static void c_WarpMode(ycGUIWidget_t *, const std::string &)
{
    ycSetWarpMode(!ycGetWarpMode());
}

static void c_MoveInPageViewMode(ycGUIWidget_t *, const std::string &)
{
    ycSetRelocateInPageView(!ycGetRelocateInPageView());
}

static void c_Names(ycGUIWidget_t *console, const std::string &)
{
    // The switch is the picking's.
    int on = !ycPickGetNames();
    ycPickSetNames(on);
    char line[64];
    snprintf(line, sizeof line, "object name display %s", on ? "enabled" : "disabled");
    s_Reply(console, line);
}

static void c_PlatMap(ycGUIWidget_t *console, const std::string &args)
{
    std::string file = s_Word(args);
    if (file.empty())
        return;
    // Checked here because this map is not written through s_WriteFile, which makes the same test
    // for the other commands.
    if (!ycConsoleNameAllowed(file.c_str())) {
        s_Reply(console, "Only names below the program folder can be written.");
        return;
    }
    ycMakePlatMap(file.c_str());
}

static void c_RegionMap(ycGUIWidget_t *console, const std::string &args)
{
    int v[4];
    // sscanf returns how many numbers it converted, and the array has no start values, so it is
    // used only when all four arrived. "RegionMap(1,2,3)" converts three and gets the usage lines.
    if (sscanf(args.c_str(), "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]) == 4) {
        ycMakeRegionMap(v[0], v[1], v[2], v[3], console);
        return;
    }
    s_Reply(console, "RegionMap requires 4 parameters.");
    s_Reply(console, "Usage: RegionMap(Plat, RegCol_Y, RegRow_X, PixelWidth)");
}

static void c_MakeAllRegionMaps(ycGUIWidget_t *console, const std::string &args)
{
    int w;
    if (sscanf(args.c_str(), "%d", &w) == 1) {
        ycMakeAllRegionMaps(w, console);
        return;
    }
    s_Reply(console, "MakeAllRegionMaps requires 1 parameter.");
    s_Reply(console, "Usage: MakeAllRegionMaps(Pixel_Width).");
}

static void c_StartWorldCenter(ycGUIWidget_t *console, const std::string &)
{
    // This command and NoStartWorldCenter write the same preference, so the later of the two
    // counts. The confirmation appears only when the store accepted the value.
    s_Reply(console, ycPrefsSetValue("StartWorldCenter", "TRUE") == 0 ? "Start Yaro at CENTER OF THE WORLD."
                                                                       : "Sorry, Unable to set preference.");
}

static void c_NoStartWorldCenter(ycGUIWidget_t *console, const std::string &)
{
    s_Reply(console, ycPrefsSetValue("StartWorldCenter", "FALSE") == 0 ? "Start Yaro at LAST POSITION."
                                                                        : "Sorry, Unable to set preference.");
}

static void c_Cursor(ycGUIWidget_t *console, const std::string &)
{
    // The switch is turned even when there is no main window, so ycConsoleCursorShown reports the
    // new state either way.
    s_con.cursorShown = !s_con.cursorShown;
    plWindow_t w = ycPlatformGetMainWindow();
    if (w)
        plWindowShowCursor(w, s_con.cursorShown);
    s_Reply(console, s_con.cursorShown ? "Cursor display enabled." : "Cursor display disabled.");
}

static void c_Arrow(ycGUIWidget_t *console, const std::string &)
{
    // The reply is chosen by the state before the change, which is why "was" leads to the word
    // disabled.
    int was = ycMouseNavGetArrow();
    ycMouseNavSetArrow(!was);
    s_Reply(console, was ? "Directional arrow disabled." : "Directional arrow enabled.");
}

static void c_WriteTexture(ycGUIWidget_t *console, const std::string &)
{
    s_WriteTexture(console);
}

static void c_OffLine(ycGUIWidget_t *, const std::string &)
{
    ycCommOffLine(1);
}

static void c_OnLine(ycGUIWidget_t *, const std::string &)
{
    ycCommOffLine(0);
}

static void c_FrameLimit(ycGUIWidget_t *, const std::string &args)
{
    int n = 0;
    // Without a number the cap is set to 0.
    sscanf(args.c_str(), "%d", &n);
    ydFrameCap = n;
}

static void c_Hud(ycGUIWidget_t *, const std::string &args)
{
    // The switch given to the HUD is the opposite of the word: "on" turns hiding off. The
    // comparison is exact, so "ON" or " on" changes nothing.
    if (args == "on")
        ycHUDSetAutoHide(0);
    else if (args == "off")
        ycHUDSetAutoHide(1);
}

static void c_Rating(ycGUIWidget_t *console, const std::string &args)
{
    int n = atoi(args.c_str());
    // The word is chosen from the typed number, before the line below replaces it. Both treat
    // everything but 0, 1 and 255 alike, so they agree: "rating(50)" answers "Rating set to 128
    // (general)." Text without a number reads as 0, or all.
    const char *what = n == 0 ? "all" : n == 1 ? "child" : n == 255 ? "adult" : "general";
    if (n != 0 && n != 1 && n != 255)
        n = 128;
    s_con.rating = n;
    char line[64];
    snprintf(line, sizeof line, "Rating set to %d (%s).", n, what);
    s_Reply(console, line);
}

// Places a new actor and gives it to the current scene, answering its name; without a scene the
// actor goes back. False when there was no scene.
static bool s_AddToScene(ycGUIWidget_t *console, ygObject_t *actor, float x, float y, float z)
{
    // Takes over the caller's reference in both cases: it passes to the scene, or is released here
    // when there is none. After a false result the caller must not touch the actor again.
    ygObject_t *scene = s_Scene();
    if (!scene) {
        ygReleaseObject(actor);
        return false;
    }
    // Placed before it is added, so the scene receives the actor with its position and stage area
    // already set.
    s_PlaceActor(actor, x, y, z);
    ymSceneAddActor(scene, actor);
    s_Reply(console, actor->name);
    return true;
}

static void c_LoadActor(ycGUIWidget_t *console, const std::string &args)
{
    std::string rest;
    std::string name = s_FirstField(args, &rest);
    float x = CONSOLE_NO_X, y = 0, z = 0;
    // The start value of x survives only when no number could be read. "loadactor(tree)" therefore
    // takes the camera's place, while "loadactor(tree,5)" goes to 5, 0, 0.
    sscanf(rest.c_str(), "%f,%f,%f", &x, &y, &z);
    ygObject_t *actor = ygGetActor(name.c_str());
    if (!actor) {
        s_Reply(console, "couldn't load actor");
        return;
    }
    if (x == CONSOLE_NO_X) {
        ygCamera *c = ycUserData.positionCamera;
        x = c ? c->x : 0;
        y = c ? c->y : 0;
        z = ycTerrainHeight(x, y, 1e38f, 1);
    }
    // The order of this test matters: on false the actor has been released, and its type must not
    // be read.
    if (s_AddToScene(console, actor, x, y, z) && ymActorGetType(actor) == YM_ACTOR_SOUND)
        ymActorSetSndPlayMode(actor, YM_PLAY_LOOP);
}

static void c_SetActorAnim(ycGUIWidget_t *console, const std::string &args)
{
    std::string rest;
    ygObject_t *actor = s_ActorNamed(console, s_FirstField(args, &rest), "no actor by that name");
    if (!actor)
        return;
    // The text after the comma is used whole, so a blank after the comma becomes part of the
    // animation's name.
    ygObject_t *anim = ygGetAnimation(rest.c_str());
    if (!anim) {
        s_Reply(console, "no animation by that name");
        return;
    }
    ymActorSolidSetAnimation(actor, anim);
    ymActorSolidSetPlayMode(actor, YM_PLAY_LOOP);
}

static void c_SetActorPos(ycGUIWidget_t *console, const std::string &args)
{
    std::string rest;
    ygObject_t *actor = s_ActorNamed(console, s_FirstField(args, &rest), "no actor by that name");
    if (!actor)
        return;
    float x = 0, y = 0, z = 0;
    // Coordinates left out become 0; they do not keep the actor's present ones.
    sscanf(rest.c_str(), "%f,%f,%f", &x, &y, &z);
    s_PlaceActor(actor, x, y, z);
}

static void c_ClearActor(ycGUIWidget_t *console, const std::string &args)
{
    ygObject_t *actor = s_ActorNamed(console, args, "no clump by that name");
    if (!actor)
        return;
    // The scene's reference comes back with the removal and is given up. An actor that is not in
    // the current scene holds no reference of ours, so it is left alone.
    ygObject_t *scene = s_Scene();
    ymActor_t *a = ymActorOf(actor);
    if (scene && a && a->scene && a->scene == ymSceneOf(scene)) {
        ymSceneRemoveActor(scene, actor);
        // Released only after the removal, because this may be the last reference and the removal
        // still needs the actor.
        ygReleaseObject(actor);
    }
}

static void c_ClearScene(ycGUIWidget_t *, const std::string &)
{
    ymSceneClear(s_Scene());
}

static void c_RotActor(ycGUIWidget_t *console, const std::string &args)
{
    std::string rest;
    ygObject_t *actor = s_ActorNamed(console, s_FirstField(args, &rest), "no clump by that name");
    if (!actor)
        return;
    float x = 0, y = 0, z = 0, angle = 0;
    sscanf(rest.c_str(), "%f,%f,%f,%f", &x, &y, &z, &angle);
    ymActor_t *a = ymActorOf(actor);
    if (!a)
        return;
    Y3DMATRIX rot, out;
    ygMatrixRotateAxis(rot, x, y, z, angle);   // both in tenths of a degree
    // The turn is multiplied onto the matrix the actor has now, so repeating the command adds up.
    // The product goes to a separate matrix, and ymActorSetMatrix then hands it to the actor.
    ygMatrixMultiply(a->local, rot, out);
    ymActorSetMatrix(actor, out);
}

static void c_SetActorIdentity(ycGUIWidget_t *console, const std::string &args)
{
    ygObject_t *actor = s_ActorNamed(console, args, "no clump by that name");
    if (!actor)
        return;
    ymActorSetMatrix(actor, Y3D_IdentityMatrix);
}

static void c_SetActorLod(ycGUIWidget_t *console, const std::string &args)
{
    std::string rest;
    ygObject_t *actor = s_ActorNamed(console, s_FirstField(args, &rest), "no actor by that name");
    if (!actor)
        return;
    int n = 0;
    sscanf(rest.c_str(), "%d", &n);
    // Only the low eight bits are passed on: 256 arrives as 0.
    ymActorSolidSetLOD(actor, (uint8_t)n);
}

static void c_SetActorSprite(ycGUIWidget_t *console, const std::string &args)
{
    std::string rest;
    ygObject_t *actor = s_ActorNamed(console, s_FirstField(args, &rest), "no actor by that name");
    if (!actor)
        return;
    int n = 0;
    sscanf(rest.c_str(), "%d", &n);
    ymActorSolidSetSprite(actor, n != 0);
}

static void c_WriteActor(ycGUIWidget_t *console, const std::string &args)
{
    s_WriteActor(console, args);
}

static void c_ReadActor(ycGUIWidget_t *console, const std::string &args)
{
    std::string rest;
    std::string file = s_FirstField(args, &rest);
    float x = 0, y = 0, z = 0;
    sscanf(rest.c_str(), "%f,%f,%f", &x, &y, &z);
    yfFile_t *f = yfFMOpen(file.c_str());
    ygObject_t *actor = f ? ymActorRead(nullptr, f) : nullptr;
    // Closed before the result is judged, so the failure path needs no close of its own. A file
    // that could not be opened leaves the actor null and gets the same reply as one that could not
    // be read.
    if (f)
        yfFileClose(f);
    if (!actor) {
        s_Reply(console, "failed to load actor");
        return;
    }
    // The result can be ignored, since without a scene the actor has already been released.
    // Without coordinates it is placed at 0, 0, 0, not at the camera as loadactor does.
    s_AddToScene(console, actor, x, y, z);
}

static void c_SetLightDir(ycGUIWidget_t *, const std::string &args)
{
    float x = 0, y = 0, z = 0;
    sscanf(args.c_str(), "%f,%f,%f", &x, &y, &z);
    ymSceneSetLightDir(s_Scene(), x, y, z);
}

static void c_Alpha(ycGUIWidget_t *, const std::string &args)
{
    // Starts at -1 so that missing or unreadable arguments fall outside the accepted values and
    // change nothing.
    int n = -1;
    sscanf(args.c_str(), "%d", &n);
    if (n == 0 || n == 1)
        Y3D_ModelSetAlphaBlend(n);
}

static void c_SetLodMode(ycGUIWidget_t *, const std::string &args)
{
    int n = -1;
    sscanf(args.c_str(), "%d", &n);
    // The typed number is an index into this list: 0 selects 256, 1 selects 64 and 2 selects 128.
    // The range test below guards the access and also turns away the start value of -1.
    static const uint32_t modes[3] = {256, 64, 128};
    if (n >= 0 && n <= 2)
        ycSceneMgrSetLODMode(modes[n]);
}

// Declared ahead because the table names this handler and the handler itself walks the table.
static void c_Help(ycGUIWidget_t *console, const std::string &args);

// A command needs only its handler and a row here; the help text is made from the same rows, in
// this order. With anyCase set, "regionmap" runs RegionMap, while "Warp" finds nothing because the
// row of warp asks for an exact match.
static const struct {
    const char *name;
    int anyCase;
    s_Command_t run;
} s_table[] = {
    {"help", 0, c_Help},
    {"consoleclear", 0, c_ConsoleClear},
    {"fov", 0, c_Fov},
    {"near", 0, c_Near},
    {"far", 0, c_Far},
    {"quit", 0, c_Quit},
    {"sky", 0, c_Sky},
    {"back", 0, c_Back},
    {"forward", 0, c_Forward},
    {"stats", 0, c_Stats},
    {"underwater", 0, c_Underwater},
    {"wireframe", 0, c_Wireframe},
    {"walk", 0, c_Walk},
    {"detail", 0, c_Detail},
    {"warp", 0, c_Warp},
    {"warp3d", 0, c_Warp3d},
    {"home", 0, c_Home},
    {"heading", 0, c_Heading},
    {"moveto", 0, c_MoveTo},
    {"skycolor", 0, c_SkyColor},
    {"fogcolor", 0, c_FogColor},
    {"fog", 0, c_Fog},
    {"sinetable", 0, c_SineTable},
    {"findfile", 0, c_FindFile},
    {"warpprstu", 0, c_WarpPRSTU},
    {"warpmode", 0, c_WarpMode},
    {"moveinpageviewmode", 0, c_MoveInPageViewMode},
    {"names", 0, c_Names},
    {"platmap", 1, c_PlatMap},
    {"RegionMap", 1, c_RegionMap},
    {"MakeAllRegionMaps", 1, c_MakeAllRegionMaps},
    {"StartWorldCenter", 1, c_StartWorldCenter},
    {"NoStartWorldCenter", 1, c_NoStartWorldCenter},
    {"cursor", 1, c_Cursor},
    {"arrow", 1, c_Arrow},
    {"writetexture", 0, c_WriteTexture},
    {"offline", 0, c_OffLine},
    {"online", 0, c_OnLine},
    {"framelimit", 0, c_FrameLimit},
    {"hud", 0, c_Hud},
    {"rating", 0, c_Rating},
    {"loadactor", 0, c_LoadActor},
    {"setactoranim", 0, c_SetActorAnim},
    {"setactorpos", 0, c_SetActorPos},
    {"clearactor", 0, c_ClearActor},
    {"clearscene", 0, c_ClearScene},
    {"rotactor", 0, c_RotActor},
    {"setactoridentity", 0, c_SetActorIdentity},
    {"setactorlod", 0, c_SetActorLod},
    {"setactorsprite", 0, c_SetActorSprite},
    {"writeactor", 0, c_WriteActor},
    {"readactor", 0, c_ReadActor},
    {"setlightdir", 0, c_SetLightDir},
    {"alpha", 0, c_Alpha},
    {"setlodmode", 0, c_SetLodMode},
};

// The console is 400 pixels wide: a line of names this long fits it.
#define CONSOLE_HELP_LINE 56

// Every command's name, as many to a line as fit the console.
static void c_Help(ycGUIWidget_t *console, const std::string &)
{
    s_Reply(console, "Commands, each typed as name(arguments):");
    std::string line;
    for (const auto &cmd : s_table) {
        // The 1 is the blank between names: a line of 50 characters takes a name of 5, making 56,
        // but a name of 6 starts a new line. The test for an empty line keeps a blank line from
        // being printed before an overlong name.
        if (!line.empty() && line.size() + 1 + strlen(cmd.name) > CONSOLE_HELP_LINE) {
            s_Reply(console, line.c_str());
            line.clear();
        }
        line += line.empty() ? "" : " ";
        line += cmd.name;
    }
    // The loop prints a line only when the next name does not fit, so the last one is still
    // waiting here.
    if (!line.empty())
        s_Reply(console, line.c_str());
}

void ycConsoleRunLine(ycGUIWidget_t *console, const char *text)
{
    if (!text)
        return;
    // strnlen stops at the limit, so a longer text is cut to 255 characters and no more than that
    // is read from it.
    std::string line(text, strnlen(text, CONSOLE_LINE_MAX));
    std::string name, args;
    s_Split(line, &name, &args);
    for (const auto &cmd : s_table)
        if (cmd.anyCase ? s_NoCase(name, cmd.name) : name == cmd.name) {
            cmd.run(console, args);
            // Ends the search at the first match, so each line runs at most one command.
            return;
        }
    // An empty line ends up here too, since no row has an empty name.
    s_Reply(console, "Sorry, I don't understand.");
}

uint32_t ycConsoleCommandCB(ycGUIWidget_t *widget, uint32_t kind, uint32_t message, void *payload)
{
    // Other calls, and notifications without a payload, are passed over. The cast below relies on
    // the payload being an edit text event.
    if (kind != GUI_CALL_NOTIFY || message != GUI_MSG_NOTIFY || !payload)
        return 0;
    // The widget that sent the line is also the console that gets the replies.
    ycConsoleRunLine(widget, ((const ycEditTextEvent_t *)payload)->text);
    return 0;
}
