// Map view (see ycmapview.h).
#include "building/build/ybmmode.h"
#include "building/leasing/ylmgr.h"
#include "client/view/ycmapview.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "client/view/ycareanames.h"
#include "client/hud/ychud.h"
#include "client/hud/ycinterface.h"
#include "client/view/ycmapgen.h"
#include "client/view/ycmove.h"
#include "client/shell/ycwindow.h"
#include "client/view/ycuser.h"
#include "engine/ygimage.h"
#include "engine/y3dscreen.h"
#include "gui/ycbutton.h"
#include "gui/yccontainer.h"
#include "gui/ycdialog.h"
#include "gui/ycgraphic.h"
#include "gui/ycgui.h"
#include "gui/ycguiimage.h"
#include "gui/ycguiplace.h"
#include "gui/ycstatictext.h"
#include "platform/kernel/plmemory.h"
#include "gui/yctooltip.h"
#include "runtime/yfmgr.h"
#include "runtime/ylog.h"
#include "world/ycscenemgr.h"
#include "world/ygmaterial.h"
#include "world/ymmapimage.h"
#include "world/ymscene.h"

#define MAP_ORIGIN 524288.0
#define MAP_WORLD 1048576.0
#define MAP_REGION 131072.0
#define MAP_SECTOR 16384.0
#define MAP_POI_FILE "map\\pois.txt"
#define MAP_LEVEL_WORD_MAX 31
#define MAP_TEXT_MAX 63
// Region and sector pictures kept while the view is open; the least recently shown beyond this go,
// and all of them when the view closes (a sector picture is rendered again on its next visit).
#define MAP_AREA_IMAGES_MAX 8

typedef struct {
    ycGUIWidget_t *button;
    const ycPOI_t *poi;   // not owned
} s_PoiButton_t;

static struct {
    int level;
    ycGUIWidget_t *watch, *dialog, *picture, *title, *zoomOut, *zoomIn, *spot, *tooltip;
    ycGUIImage_t *image;
    int buttonsLevel;
    std::vector<ycPOI_t *> pois;
    std::vector<s_PoiButton_t> buttons;
    ymLocationId_t lastId;
    std::vector<ycGUIImage_t *> areaImages;   // region and sector pictures, least recently shown first
} s_mv;

// ---- the user's place ----

static ygCamera *s_Camera(void)
{
    return ycUserData.positionCamera;
}

static ymLocationId_t s_IdOf(float x, float y)
{
    float lx = x / 4.0f, ly = y / 4.0f;
    uint32_t ix = lx > 0 ? (lx < (float)YM_LOC_LIMIT ? (uint32_t)lx : YM_LOC_LIMIT) : 0;
    uint32_t iy = ly > 0 ? (ly < (float)YM_LOC_LIMIT ? (uint32_t)ly : YM_LOC_LIMIT) : 0;
    return ymLocationIdFromXY(ix, iy);
}

static ymLocationId_t s_UserId(void)
{
    ygCamera *c = s_Camera();
    return c ? s_IdOf(c->x, c->y) : 0;
}

std::string ycMapAreaKey(ymLocationId_t id)
{
    char key[16];
    snprintf(key, sizeof key, "%u%u%u%u%u%u%u", (id >> 30) & 3u, (id >> 27) & 7u, (id >> 24) & 7u, (id >> 21) & 7u,
             (id >> 18) & 7u, (id >> 15) & 7u, (id >> 12) & 7u);
    return key;
}

static double s_Origin(double c, double span)
{
    return std::trunc((c - MAP_ORIGIN) / span) * span + MAP_ORIGIN;
}

// The square the current level shows: its low corner and side.
static void s_Square(double *ox, double *oy, double *side)
{
    ygCamera *c = s_Camera();
    double ux = c ? c->x : MAP_ORIGIN, uy = c ? c->y : MAP_ORIGIN;
    if (s_mv.level == 2 || s_mv.level == 3) {
        *side = s_mv.level == 2 ? MAP_REGION : MAP_SECTOR;
        *ox = s_Origin(ux, *side);
        *oy = s_Origin(uy, *side);
    } else {
        *side = MAP_WORLD;
        *ox = *oy = MAP_ORIGIN;
    }
}

void ycMapWorldToPixel(float x, float y, int *px, int *py)
{
    int w = ycGUIWidgetGetWidth(s_mv.picture), h = ycGUIWidgetGetHeight(s_mv.picture);
    double ox, oy, side;
    s_Square(&ox, &oy, &side);
    int xp = (int)std::trunc(w * (x - ox) / side);
    int a = (int)std::trunc((y - oy) * h / side);
    *px = xp < 0 ? 0 : xp > w ? w : xp;
    *py = a < 0 ? h : a > h ? 0 : h - a;
}

int ycMapPixelToWorld(int px, int py, float *x, float *y)
{
    int w = ycGUIWidgetGetWidth(s_mv.picture), h = ycGUIWidgetGetHeight(s_mv.picture);
    *x = *y = 0;
    if (w <= 0 || h <= 0 || px < 0 || px > w || py < 0 || py > h)
        return 0;
    double ox, oy, side;
    s_Square(&ox, &oy, &side);
    int b = h - py;
    *x = (float)(side / w * px + ox);
    *y = (float)(side / h * b + oy);
    return 1;
}

// ---- points of interest ----

// The next field up to '|' (or the end), when it holds at most max characters.
static int s_Field(const char **p, char *out, size_t max, int *tooLong)
{
    const char *bar = strchr(*p, '|');
    size_t n = bar ? (size_t)(bar - *p) : strlen(*p);
    if (n == 0)
        return 0;
    if (n > max) {
        *tooLong = 1;
        return 0;
    }
    memcpy(out, *p, n);
    out[n] = 0;
    *p += n + (bar ? 1 : 0);
    return bar != nullptr;
}

int ycMapParsePOI(const char *line, ycPOI_t *poi)
{
    if (!line || !poi) {
        ylLogWrite(1, "s_ParsePOI: bad parameter\n");
        return 0;
    }
    memset(poi, 0, sizeof *poi);
    char level[MAP_LEVEL_WORD_MAX + 1];
    const char *p = line;
    int tooLong = 0;
    int ok = s_Field(&p, level, MAP_LEVEL_WORD_MAX, &tooLong) && s_Field(&p, poi->tooltip, MAP_TEXT_MAX, &tooLong) &&
             s_Field(&p, poi->image, MAP_TEXT_MAX, &tooLong) &&
             sscanf(p, "%f|%f|%f", &poi->x, &poi->y, &poi->z) == 3;
    if (tooLong) {
        ylLogWrite(1, "s_LoadPOIs: an entry's field is too long\n");
        return 0;
    }
    if (!ok) {
        ylLogWrite(1, "s_LoadPOIs: failed to parse entry\n");
        return 0;
    }
    if (!strcmp(level, "WORLD"))
        poi->level = 1;
    else if (!strcmp(level, "REGION"))
        poi->level = 2;
    else if (!strcmp(level, "SECTOR"))
        poi->level = 3;
    else {
        ylLogWrite(1, "s_ParsePOI: invalid map mode\n");
        return 0;
    }
    snprintf(poi->key, sizeof poi->key, "%s", ycMapAreaKey(s_IdOf(poi->x, poi->y)).c_str());
    return 1;
}

static void s_FreeButtons(void)
{
    for (s_PoiButton_t &b : s_mv.buttons)
        ycGUIWidgetDestroy(b.button);
    s_mv.buttons.clear();
}

static void s_FreePOIs(void)
{
    for (ycPOI_t *p : s_mv.pois)
        delete p;
    s_mv.pois.clear();
}

int ycMapLoadPOIs(void)
{
    s_FreeButtons();
    s_FreePOIs();
    yfFile_t *f = yfFMOpen(MAP_POI_FILE);
    if (!f) {
        ylLogWrite(1, "s_LoadPOIs: failed to open pois file\n");
        return 0;
    }
    int64_t size = yfFileGetSize(f);
    std::string text(size > 0 ? (size_t)size : 0, '\0');
    long got = size > 0 ? yfFileIORead(f, &text[0], text.size()) : 0;
    yfFileClose(f);
    if (size < 0 || got != (long)text.size()) {
        ylLogWrite(1, "s_LoadPOIs: failed to read file\n");
        return 0;
    }
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\n\r", at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at) {
            ycPOI_t poi;
            if (ycMapParsePOI(text.substr(at, end - at).c_str(), &poi))
                s_mv.pois.push_back(new ycPOI_t(poi));
        }
        at = end + 1;
    }
    return (int)s_mv.pois.size();
}

int ycMapPOICount(void)
{
    return (int)s_mv.pois.size();
}

// ---- going to a point ----

int ycMapGoTo(float x, float y, int isClick)
{
    if (isClick && (!ycLeaseMgrIsInactive() || ycConstructGUIIsActive() || ycIsNavigating()))
        return 0;
    if (isClick && x == 0 && y == 0)
        return 0;
    ygObject_t *current = ycSceneMgrCurrentScene();
    const ygCamera *w = ycSceneMgrGetWorldCamera();
    if (current && ycSceneMgrGetSceneId(current) != YC_SCENE_WORLD && w)
        ycSceneMgrChangeScene("world", w->x, w->y, w->z, w->heading, w->pitch);
    ygCamera *c = s_Camera();
    if (!c)
        return 0;
    float target[3] = {x, y, c->z};
    float d = std::hypot(x - c->x, y - c->y);
    if (d <= (float)YC_FLIGHT_DISTANCE) {
        target[2] = ymSceneGetHeight(ycSceneMgrCurrentScene(), x, y, 1e38f, 0);
        return ygTravelSetup(c, target, nullptr, 0.01f, 0.0f) != 0;
    }
    return ycFlightSetup(c, target, 0.01f, 0.0f, -180.0f) != 0;
}

// ---- layout ----

// Places a child of the picture with its centre on the picture's pixel.
static void s_PlaceOnMap(ycGUIWidget_t *w, int px, int py)
{
    ycGUIPlaceAlign(w, nullptr, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
    ycGUIPlaceAnchor(w, GUI_ALIGN_CENTER, GUI_ALIGN_CENTER);
    ycGUIPlaceOffset(w, px, py, 0);
    ycGUIPlaceUpdate(w);
}

static void s_PlaceButtons(void)
{
    for (s_PoiButton_t &b : s_mv.buttons) {
        int px, py;
        ycMapWorldToPixel(b.poi->x, b.poi->y, &px, &py);
        s_PlaceOnMap(b.button, px, py);
    }
}

static void s_PlaceSpot(void)
{
    ygCamera *c = s_Camera();
    if (!s_mv.spot || !c)
        return;
    ycGraphicSetAngle(s_mv.spot, (int)c->heading);
    int px, py;
    ycMapWorldToPixel(c->x, c->y, &px, &py);
    s_PlaceOnMap(s_mv.spot, px, py);
}

// The picture side x side and the title as wide; showing lays the dialog out around them again.
static void s_SizeMap(int side)
{
    int shown = s_mv.dialog->visible;
    ycGUIWidgetShow(s_mv.dialog, 0);
    ycGUIWidgetSetSize(s_mv.picture, side, side);
    ycGUIWidgetSetSize(s_mv.title, side, ycGUIWidgetGetHeight(s_mv.title));
    ycGUIWidgetShow(s_mv.dialog, shown);
}

static void s_Layout(void)
{
    if (!s_mv.dialog)
        return;
    int screenW = ycGUIGetScreenWidth(), screenH = ycGUIGetScreenHeight();
    int w = 0, h = 0;
    ycPlatformGetFullScreenWorkArea(&w, &h);
    if (w <= 0 || h <= 0)
        w = screenW, h = screenH;
    int vx = 0, vy = 0, vw = 0, vh = 0;
    int known = ycInterfaceGetViewRect(&vx, &vy, &vw, &vh) == 0 && vw > 0 && vh > 0;
    if (known) {
        w -= screenW - vw;
        h -= screenH - vh;
    }
    int side = (int)std::trunc((w < h ? w : h) * 0.25);
    if (side < 1)
        side = 1;
    // The dialog's top-right corner on the view's.
    ycGUIPlace(s_mv.dialog, nullptr, 0, GUI_PLACE_ABOVE_RIGHT, 0);
    ycGUIPlaceOffset(s_mv.dialog, known ? vx + vw - screenW : 0, known ? vy : 0, 0);
    s_SizeMap(side);
    // Sized for the whole screen, the map of a smaller window reached over the HUD at the view's
    // top centre and hid the ends of its lines: it keeps to the room right of the HUD's panel (which
    // stands centred on the screen). A window too narrow for both keeps a quarter of its own view.
    ycGUIWidget_t *hud = ycHUDPanel();
    if (known && hud && s_mv.dialog->visible) {
        int panel = ycGUIWidgetGetWidth(hud);
        int over = (screenW - panel) / 2 + panel - ycGUIWidgetGetX(s_mv.dialog);
        int own = (int)std::trunc((vw < vh ? vw : vh) * 0.25);
        int fits = side - over > own ? side - over : own;
        if (over > 0 && fits < side)
            s_SizeMap(fits > 1 ? fits : 1);
    }
    s_PlaceButtons();
    s_PlaceSpot();
}

// ---- buttons of the points ----

static uint32_t s_PoiCB(ycGUIWidget_t *w, uint32_t kind, uint32_t message, void *)
{
    if (kind != GUI_CALL_NOTIFY || message != GUI_MSG_NOTIFY)
        return 0;
    for (s_PoiButton_t &b : s_mv.buttons)
        if (b.button == w) {
            ycMapGoTo(b.poi->x, b.poi->y, 0);
            break;
        }
    return 0;
}

static void s_BuildButtons(void)
{
    s_FreeButtons();
    s_mv.buttonsLevel = s_mv.level;
    std::string key = ycMapAreaKey(s_UserId());
    size_t match = s_mv.level == 2 ? 3 : s_mv.level == 3 ? 5 : 0;
    for (const ycPOI_t *poi : s_mv.pois) {
        if ((int)poi->level != s_mv.level || key.compare(0, match, poi->key, match) != 0)
            continue;
        ycGUIImage_t *image = ycGUIImageCreate(poi->image);
        if (!image)
            continue;
        ycGUIWidget_t *b = ycButtonCreate(s_mv.picture, "mappoi", nullptr, image, image, image, s_PoiCB);
        if (!b)
            continue;
        ycGUIWidgetSetTooltip(b, poi->tooltip);
        ycGUIWidgetShow(b, 1);
        s_mv.buttons.push_back({b, poi});
    }
    // The spot stays above the points.
    if (s_mv.spot)
        ycGUIWidgetAddChild(s_mv.picture, s_mv.spot);
}

// ---- refreshing ----

// A GUI image over a texture of the map view's own (outside the object cache), named as given:
// freeing the image frees the texture and its device copies with it.
static ycGUIImage_t *s_ImageOfTexture(const char *name, ygTextureMap_t *texture)
{
    if (!texture || !texture->texture) {
        if (texture)
            ygFreeTextureMap(texture);
        ylLogWrite(1, "ycMapUpdateMapView: unable to create texture\n");
        return nullptr;
    }
    ygObject_t *object = ygMakeObject(name, YG_OBJ_TEXTUREMAP);
    if (!object) {
        ygFreeTextureMap(texture);
        ylLogWrite(1, "ycMapUpdateMapView: unable to create map object\n");
        return nullptr;
    }
    ygFreeTextureMap((ygTextureMap_t *)object->data);   // the empty map the object was made with
    object->data = texture;
    ycGUIImage_t *image = ycGUIImageCreateFromObject(object);
    if (!image) {
        ygFreeObject(object);
        ylLogWrite(1, "ycMapUpdateMapView: unable to create map object\n");
    }
    return image;
}

// A picture file (the world map, a region map or its stand-in) as an image of the view's own,
// registered under the file's bare name. Read outside the object cache, which would keep an idle
// texture long after the view closed: the world map alone holds some 50 MB with its device copies.
// The engine-format image of the same name comes first unless the updates folder holds the file.
static ycGUIImage_t *s_ImageOfFile(const char *name)
{
    const char *slash = strrchr(name, '\\');
    std::string key(slash ? slash + 1 : name);
    key = key.substr(0, key.rfind('.'));
    ycGUIImage_t *image = ycGUIImageFind(key.c_str());
    if (image)
        return image;
    std::string file = name;
    yfFile_t *f = nullptr;
    if (!yfFMUpdateExists(name)) {
        file = ygEngineImageName(name);
        f = yfFMOpen(file.c_str());
    }
    if (!f) {
        file = name;
        f = yfFMOpen(name);
    }
    if (!f)
        return nullptr;
    return s_ImageOfTexture(key.c_str(), ygReadTextureMap(file.c_str(), f));   // the reader closes the file
}

// The sector's picture, rendered once and kept as a GUI image of the sector's name.
static ycGUIImage_t *s_SectorImage(const char *name)
{
    ycGUIImage_t *image = ycGUIImageFind(name);
    if (image)
        return image;
    ygObject_t *map = ycMapScene();
    ygCamera *c = s_Camera();
    plImage_t *picture = nullptr;
    if (map && c) {
        int x0 = (int)s_Origin(c->x, MAP_SECTOR), y0 = (int)s_Origin(c->y, MAP_SECTOR);
        picture = ymSceneGetMapImage(map, y0 + (int)MAP_SECTOR, y0, x0, 256);
    }
    if (!picture) {
        ylLogWrite(1, "s_MapUpdateView: unable to get sector map\n");
        return nullptr;
    }
    ygImage *converted = ygImageConvertImageMagick(picture);
    plImageDestroy(picture);
    if (!converted) {
        ylLogWrite(1, "ycMapUpdateMapView: unable to convert sector map\n");
        return nullptr;
    }
    ygTextureMap_t *texture = ygCreateTextureFromImage(converted);
    ygImageFree(converted);
    return s_ImageOfTexture(name, texture);
}

// The picture becomes the most recently shown area image; the oldest beyond the bound are freed
// (never the one the picture shows).
static void s_KeepAreaImage(ycGUIImage_t *image)
{
    std::vector<ycGUIImage_t *> &kept = s_mv.areaImages;
    for (size_t i = 0; i < kept.size(); i++)
        if (kept[i] == image) {
            kept.erase(kept.begin() + (ptrdiff_t)i);
            break;
        }
    kept.push_back(image);
    while (kept.size() > MAP_AREA_IMAGES_MAX) {
        ycGUIImageFree(kept.front());
        kept.erase(kept.begin());
    }
}

// Frees every picture the view holds, the shown one included: the view is closed (or reset) and
// shows the world map again when it opens.
static void s_FreePictures(void)
{
    if (s_mv.picture)
        ycButtonClearImages(s_mv.picture);
    ycGUIImage_t *shown = s_mv.image;
    s_mv.image = nullptr;
    int shownKept = 0;
    for (ycGUIImage_t *image : s_mv.areaImages) {
        shownKept |= image == shown;
        ycGUIImageFree(image);
    }
    s_mv.areaImages.clear();
    if (shown && !shownKept)
        ycGUIImageFree(shown);
    // The world map and the region stand-in stay registered while another picture shows.
    ycGUIImageFree(ycGUIImageFind("plat"));
    ycGUIImageFree(ycGUIImageFind("noregion"));
}

void ycMapUpdateMapView(void)
{
    if (!s_mv.dialog)
        return;
    ymLocationId_t id = s_UserId();
    char name[64];
    ycGUIImage_t *image = nullptr;
    if (s_mv.level == 2) {
        ycStaticTextSetText(s_mv.title, "Region");
        snprintf(name, sizeof name, "map\\region%u%u%u.jpg", (id >> 30) & 3u, (id >> 27) & 7u, (id >> 24) & 7u);
        image = s_ImageOfFile(name);
        if (image)
            s_KeepAreaImage(image);
        else
            image = s_ImageOfFile("map\\noregion.jpg");
        if (!image)
            ylLogWrite(1, "s_MapUpdateView: unable to get region map\n");
    } else if (s_mv.level == 3) {
        ycStaticTextSetText(s_mv.title, "Sector");
        snprintf(name, sizeof name, "sector%u%u%u%u%u", (id >> 30) & 3u, (id >> 27) & 7u, (id >> 24) & 7u,
                 (id >> 21) & 7u, (id >> 18) & 7u);
        image = s_SectorImage(name);
        if (image)
            s_KeepAreaImage(image);
    } else {
        ycStaticTextSetText(s_mv.title, "All of Yaro");
        image = s_ImageOfFile("map\\plat.jpg");
    }
    int changed = image && image != s_mv.image;
    if (changed) {
        s_mv.image = image;
        ycButtonSetImages(s_mv.picture, image, image, image);
    }
    // A new level shows other points even on the same picture.
    if (changed || s_mv.buttonsLevel != s_mv.level)
        s_BuildButtons();
    s_Layout();
}

// ---- zoom ----

void ycMapViewSetZoom(int level)
{
    if (level < 1 || level > 3)
        return;
    s_mv.level = level;
    ycGUIWidgetEnable(s_mv.zoomIn, 1);
    ycGUIWidgetEnable(s_mv.zoomOut, 1);
    ycMapUpdateMapView();
    if (level == 1)
        ycGUIWidgetEnable(s_mv.zoomOut, 0);
    if (level == 3)
        ycGUIWidgetEnable(s_mv.zoomIn, 0);
}

int ycMapViewGetZoom(void)
{
    return s_mv.level;
}

static uint32_t s_ZoomCB(ycGUIWidget_t *w, uint32_t kind, uint32_t message, void *)
{
    if (kind != GUI_CALL_NOTIFY || message != GUI_MSG_NOTIFY)
        return 0;
    if (w == s_mv.zoomIn && s_mv.level < 3)
        ycMapViewSetZoom(s_mv.level + 1);
    else if (w == s_mv.zoomOut && s_mv.level > 1)
        ycMapViewSetZoom(s_mv.level - 1);
    return 0;
}

// ---- the picture: clicks and hovering ----

static void s_Hover(const ycGUIHoverMsg_t *m)
{
    if (!m->on && s_mv.tooltip) {
        ycGUIWidgetShow(s_mv.tooltip, 0);
        return;
    }
    float x, y;
    const char *name = nullptr;
    if (ycMapPixelToWorld(m->x - s_mv.picture->x, m->y - s_mv.picture->y, &x, &y))
        name = ycGetAreaName(x / 4.0f, y / 4.0f);
    if (!name || !*name) {
        if (s_mv.tooltip)
            ycGUIWidgetShow(s_mv.tooltip, 0);
        return;
    }
    if (!s_mv.tooltip) {
        s_mv.tooltip = ycTooltipCreate(name);
        if (!s_mv.tooltip) {
            ylLogWrite(1, "s_MapViewCB: ?cannot create tool tip...\n");
            return;
        }
    }
    ycTooltipSetText(s_mv.tooltip, name);
    int px, py;
    ycMapWorldToPixel((float)(s_Origin(x, MAP_SECTOR) + 8192), (float)(s_Origin(y, MAP_SECTOR) + MAP_SECTOR), &px, &py);
    ycTooltipPlace(s_mv.tooltip, s_mv.picture->x + px, s_mv.picture->y + py, nullptr);
    ycGUIWidgetShow(s_mv.tooltip, 1);
}

static uint32_t s_PictureCB(ycGUIWidget_t *w, uint32_t kind, uint32_t message, void *payload)
{
    if (message == GUI_MSG_NOTIFY && kind == GUI_CALL_NOTIFY && payload) {
        const ycGUIMouseEvent_t *e = (const ycGUIMouseEvent_t *)payload;
        float x, y;
        ycMapPixelToWorld(e->x - w->x, e->y - w->y, &x, &y);
        ycMapGoTo(x, y, 1);
    } else if (message == GUI_MSG_HOVER && payload) {
        s_Hover((const ycGUIHoverMsg_t *)payload);
    }
    return 0;
}

// ---- the spot and the watch ----

static uint32_t s_SpotCB(ycGUIWidget_t *, uint32_t, uint32_t message, void *)
{
    if (message != GUI_MSG_TICK)
        return 0;
    ymLocationId_t id = s_UserId();
    int shift = s_mv.level == 3 ? 18 : s_mv.level == 2 ? 24 : 30;
    if ((id >> shift) != (s_mv.lastId >> shift))
        ycMapUpdateMapView();
    s_mv.lastId = id;
    s_PlaceSpot();
    return 0;
}

static uint32_t s_WatchCB(ycGUIWidget_t *, uint32_t, uint32_t message, void *)
{
    if (message == GUI_MSG_MOVE && ycMapViewIsShown()) {
        s_Layout();
    } else if (message == GUI_MSG_DESTROY) {
        // The GUI is going: the buttons go with the dialog, whichever layer it takes first.
        s_mv.buttons.clear();
        s_FreePOIs();
        s_mv = {};
        s_mv.buttonsLevel = -1;
    }
    return 0;
}

// The view closed, by the bar or by its close button: it keeps no pictures while closed.
static void s_Closed(void)
{
    if (s_mv.tooltip)
        ycGUIWidgetShow(s_mv.tooltip, 0);
    s_FreePictures();
    // The heap the pictures and the view's travels left free goes back to the system.
    plMemoryRelease();
}

static uint32_t s_DialogCB(ycGUIWidget_t *, uint32_t kind, uint32_t message, void *payload)
{
    // The close button hides the dialog by itself, then tells.
    const ycDialogEvent_t *e = (const ycDialogEvent_t *)payload;
    if (kind == GUI_CALL_NOTIFY && message == GUI_MSG_NOTIFY && e && e->id == GUI_DIALOG_CLOSE)
        s_Closed();
    return 0;
}

static ycGUIWidget_t *s_ZoomButton(const char *name, const char *tip)
{
    std::string base(name);
    ycGUIWidget_t *b = ycButtonCreate(s_mv.dialog, name, nullptr, ycGUIImageCreate(name),
                                      ycGUIImageCreate((base + "_down").c_str()),
                                      ycGUIImageCreate((base + "_over").c_str()), s_ZoomCB);
    ycButtonSetDisabledImage(b, ycGUIImageCreate((base + "_dis").c_str()));
    ycGUIWidgetSetTooltip(b, tip);
    ycGUIWidgetShow(b, 1);
    return b;
}

static int s_Build(void)
{
    s_mv.buttonsLevel = -1;
    s_mv.watch = ycContainerCreate(nullptr, "mapwatch");
    ycGUIPlace(s_mv.watch, nullptr, 0, GUI_PLACE_BELOW_RIGHT, 0);
    ycGUIPlaceUpdate(s_mv.watch);
    ycGUIWidgetSetCallback(s_mv.watch, s_WatchCB, GUI_MSG_MOVE | GUI_MSG_DESTROY);

    s_mv.dialog = ycDialogCreate(nullptr, "mapview", nullptr, 0, s_DialogCB);
    if (!s_mv.dialog)
        return 0;
    ycDialogAddClose(s_mv.dialog);
    s_mv.image = s_ImageOfFile("map\\plat.jpg");
    s_mv.picture = ycButtonCreate(s_mv.dialog, "map", nullptr, s_mv.image, s_mv.image, s_mv.image, s_PictureCB);
    ycButtonSetHoverNotify(s_mv.picture, 1);
    ycGUIWidgetSetHoverRepeat(s_mv.picture, 3);
    ycGUIPlaceAlign(s_mv.picture, nullptr, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
    ycGUIWidgetShow(s_mv.picture, 1);

    s_mv.title = ycStaticTextCreate(s_mv.dialog, "maptitle", "All of Yaro", 100, 0);
    ycStaticTextSetAlignX(s_mv.title, GUI_ALIGN_LEFT);
    ycGUIPlace(s_mv.title, s_mv.picture, 1, GUI_PLACE_BELOW_LEFTFLUSH, 0);
    ycGUIWidgetShow(s_mv.title, 1);

    s_mv.zoomOut = s_ZoomButton("zoom_out", "Zoom out");
    ycGUIPlace(s_mv.zoomOut, s_mv.picture, 1, GUI_PLACE_BELOW_RIGHTFLUSH, 0);
    s_mv.zoomIn = s_ZoomButton("zoom_in", "Zoom in");
    ycGUIPlace(s_mv.zoomIn, s_mv.zoomOut, 1, GUI_PLACE_LEFT, 0);

    ycGUIImage_t *spot = ycGUIImageCreate("map_spot");
    if (spot) {
        s_mv.spot = ycGraphicCreate(s_mv.picture, "mapspot", spot, nullptr);
        ycGraphicSetClickable(s_mv.spot, 0);
        ycGUIWidgetSetCallback(s_mv.spot, s_SpotCB, GUI_MSG_TICK);
        ycGUIWidgetShow(s_mv.spot, 1);
    }
    // The close button over the map's corner stays above it.
    ycGUIWidget_t *close = ycDialogGetButton(s_mv.dialog, GUI_DIALOG_CLOSE);
    if (close)
        ycGUIWidgetAddChild(s_mv.dialog, close);
    ycMapLoadPOIs();
    s_mv.lastId = s_UserId();
    ycMapViewSetZoom(1);
    return 1;
}

int ycMapViewIsShown(void)
{
    return s_mv.dialog && ycGUIWidgetIsShown(s_mv.dialog) ? 1 : 0;
}

void ycMapViewShow(int show)
{
    if (!s_mv.dialog) {
        if (!show)
            return;
        if (!s_Build()) {
            ylLogWrite(1, "ycMapViewShow: cannot create the map view\n");
            return;
        }
    }
    if (show) {
        ycGUIWidgetShow(s_mv.dialog, 1);
        ycMapViewSetZoom(1);
    } else {
        ycGUIWidgetShow(s_mv.dialog, 0);
        s_Closed();
    }
}

ycGUIWidget_t *ycMapViewDialog(void) { return s_mv.dialog; }
ycGUIWidget_t *ycMapViewPicture(void) { return s_mv.picture; }
ycGUIWidget_t *ycMapViewZoomIn(void) { return s_mv.zoomIn; }
ycGUIWidget_t *ycMapViewZoomOut(void) { return s_mv.zoomOut; }
ycGUIWidget_t *ycMapViewSpot(void) { return s_mv.spot; }
ycGUIWidget_t *ycMapViewTooltip(void) { return s_mv.tooltip; }
int ycMapViewButtonCount(void) { return (int)s_mv.buttons.size(); }
int ycMapViewAreaImageCount(void) { return (int)s_mv.areaImages.size(); }
ycGUIWidget_t *ycMapViewButton(int index)
{
    return index >= 0 && index < (int)s_mv.buttons.size() ? s_mv.buttons[(size_t)index].button : nullptr;
}
const char *ycMapViewImageName(void)
{
    return s_mv.image && s_mv.image->name ? s_mv.image->name : "";
}

void ycMapViewReset(void)
{
    s_FreeButtons();
    s_FreePictures();
    if (s_mv.tooltip)
        ycGUIWidgetDestroy(s_mv.tooltip);
    if (s_mv.dialog)
        ycGUIWidgetDestroy(s_mv.dialog);
    ycGUIWidget_t *watch = s_mv.watch;
    s_mv.watch = nullptr;
    if (watch)
        ycGUIWidgetDestroy(watch);   // its destroy message forgets the rest
    s_FreePOIs();
    s_mv = {};
    s_mv.buttonsLevel = -1;
}
