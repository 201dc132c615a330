// Picking, hover and site labels (see ycpick.h).
#include "client/view/ycpick.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "building/build/ybmmode.h"
#include "building/leasing/ylmgr.h"
#include "client/web/ycgosite.h"
#include "client/hud/ychud.h"
#include "client/view/ycmove.h"
#include "client/shell/ycwindow.h"
#include "client/view/ycuser.h"
#include "client/view/ycterrain.h"
#include "client/web/ycweblib.h"
#include "client/web/ycwebsites.h"
#include "community/avatars/ycavmenu.h"
#include "community/avatars/ycavselect.h"
#include "community/places/yfllandmarks.h"
#include "gui/ycguiplace.h"
#include "gui/yclabels.h"
#include "runtime/net/ycomm.h"
#include "runtime/ylog.h"
#include "world/ycscenemgr.h"
#include "world/ymactor.h"
#include "world/ymscene.h"

// Turns pointer positions in the user's 3D view into hover text, navigation, popup menus and
// floating site labels. Hovers, clicks and the label pass share one scene pick through the view
// camera, where a hit without an actor means bare ground. A left click on an object leads to its
// site; on ground it starts a travel or, when none starts, a short piloted step. The hovered
// object is remembered between pointer moves, and a click that navigates clears it first.
#define S_PI 3.14159265358979323846

// hovered is the object whose text the HUD shows; with names on it can be the owner of the object
// under the pointer. It is a plain pointer that keeps nothing alive, so ycPickClearHover must run
// before that object goes away.
static struct {
    ygObject_t *hovered;
    int names;
} s_pk;

// ---- the scene through the user's view camera, the main window's cursor ----

static int s_Pick(int x, int y, float hit[3], ygObject_t **actor)
{
    *actor = nullptr;
    return ymScenePick(ycSceneMgrCurrentScene(), ycUserData.viewCamera, x, y, &hit[0], &hit[1], &hit[2], nullptr,
                       actor);
}

static void s_ViewSize(int *w, int *h)
{
    *w = *h = 0;
    if (ygCamera *c = ycUserData.viewCamera) {
        *w = (int)c->viewportWidth;
        *h = (int)c->viewportHeight;
    }
}

static bool s_ViewPosition(float *x, float *y)
{
    ygCamera *c = ycUserData.viewCamera;
    if (!c)
        return false;
    *x = c->x;
    *y = c->y;
    return true;
}

static void s_Cursor(int hand)
{
    if (plWindow_t w = ycPlatformGetMainWindow())
        plWindowSetCursor(w, hand ? PL_CURSOR_HAND : PL_CURSOR_ARROW);
}

static bool s_HasText(const char *text)
{
    return text && *text;
}

// ---- names ----

int ycSiteNameBegins(const ygObject_t *object, const char *prefix)
{
    if (!object || !prefix)
        return 0;
    ymActor_t *a = ymActorOf(const_cast<ygObject_t *>(object));
    if (a && a->base && a->base->name) {
        const char *slash = strrchr(a->base->name, '\\');
        if (ygNameBeginsNoCase(slash ? slash + 1 : a->base->name, prefix))
            return 1;
    }
    return object->name && ygNameBeginsNoCase(object->name, prefix) ? 1 : 0;
}

void ycPickSetNames(int on)
{
    s_pk.names = on ? 1 : 0;
}

int ycPickGetNames(void)
{
    return s_pk.names;
}

// ---- hover ----

ygObject_t *ycPickHovered(void)
{
    return s_pk.hovered;
}

void ycPickClearHover(void)
{
    s_pk.hovered = nullptr;
    ycHUDClear();
    s_Cursor(0);
}

void ycPickTerrainHover(int x, int y)
{
    float hit[3];
    ygObject_t *o = nullptr;
    // Leaving the view, missing the scene and resting on bare ground all end the hover. The clear
    // runs only when something was hovered, so moves over empty ground do not keep wiping the HUD.
    if (x < 0 || !s_Pick(x, y, hit, &o) || !o) {
        if (s_pk.hovered)
            ycPickClearHover();
        return;
    }
    ygObject_t *shown = o;
    if (s_pk.names && ygGetObjectOwner(o))
        shown = ygGetObjectOwner(o);
    if (s_pk.hovered) {
        // Staying on the same object returns early, so the hover event is sent once on entering
        // and not on each pointer move.
        if (s_pk.hovered == shown) {
            if (!s_pk.names)
                s_Cursor(1);
            return;
        }
        ycPickClearHover();
    }
    if (s_pk.names) {
        ycHUDSetMessage(shown->name, nullptr);
    } else {
        const char *u = o->url, *d = o->description;
        if (!s_HasText(u) && !s_HasText(d))
            return;
        if (s_HasText(u) && strncasecmp(u, "TELEPORT", 8) != 0 && strncasecmp(u, "WARP", 4) != 0) {
            if (uint32_t id = ycGetSiteId(o))
                ycCommReportEvent(id, YC_PICK_EVENT_HOVER);
            ycHUDSetMessage(d, u);
        } else {
            ycHUDSetMessage(d, nullptr);
        }
    }
    s_pk.hovered = shown;
    s_Cursor(1);
}

// ---- clicks ----

// A travel makes no path to ground this near (the glide height): a click there would do nothing.
#define S_STEP_REACH 84.0f

// Steps the user straight to ground too near for a travel, turned towards it, as a travel there
// would end: the pilot walks along the heading and lands on the spot. Nothing while moves are
// barred (the Leasing Manager, build mode) or the spot is where the user stands.
static void s_StepTo(const float hit[3])
{
    ygCamera *c = ycUserData.positionCamera;
    if (!c || ycLeaseMgrRunning() || ycConstructGUIIsActive())
        return;
    float dx = hit[0] - c->x, dy = hit[1] - c->y, d = std::hypot(dx, dy);
    // The bounds keep out the spot the user already stands on and far ground, so a travel that
    // fails at 200 units does not become a piloted move.
    if (d < 1.0f || d > S_STEP_REACH)
        return;
    float heading = (float)(std::atan2(dy, dx) * 180.0 / S_PI);
    if (heading < 0)
        heading += 360.0f;
    // The braces zero the record, so targetZ is 0 until the piloting step writes the surface
    // height. ycSetPilot takes ownership, so p must be neither used nor deleted after that call.
    ycPilot_t *p = new ycPilot_t{};
    p->targetX = hit[0];
    p->targetY = hit[1];
    p->finalHeading = heading;
    p->finalPitch = c->pitch;
    p->cruiseHeight = S_STEP_REACH;
    ycSetPilot(p);
    ygCameraSetOrientation(c, heading, c->pitch, c->roll);
    ylLogWrite(YL_DEBUG, "ycTerrainClick: a step of %.2f to %.2f %.2f", d, hit[0], hit[1]);
}

void ycPickTerrainClick(int x, int y)
{
    float hit[3];
    ygObject_t *o = nullptr;
    if (x < 0 || !s_Pick(x, y, hit, &o))
        return;
    ylLogWrite(YL_DEBUG, "ycTerrainClick: %d, %d: %s at %.2f %.2f %.2f\n", x, y, o && o->name ? o->name : "ground",
               hit[0], hit[1], hit[2]);
    if (o) {
        ycGoToPickedActor(o, hit);
        return;
    }
    int started = 0;
    // The travel returns 0 when none started, as with ground that is too near; s_StepTo then
    // tries, and does nothing beyond its reach or without a position camera.
    if (ycUserData.positionCamera)
        started = ygTravelSetup(ycUserData.positionCamera, hit, nullptr, 0.1f, 0.0f);
    if (!started)
        s_StepTo(hit);
}

void ycGoToPickedActor(ygObject_t *o, const float hit[3])
{
    if (!o || !hit)
        return;
    // The avatar selection takes the click on one of its own figures.
    if (!ycAvatarSelectPick(o)) {
        if (s_pk.hovered)
            ycPickClearHover();
        if (uint32_t id = ycGetSiteId(o))
            ycCommReportEvent(id, YC_PICK_EVENT_CLICK);
        float target[3] = {hit[0], hit[1], hit[2]};
        float standOff = 80.0f;
        bool hasUrl = s_HasText(o->url) || s_HasText(o->actualURL);
        ymActor_t *a = ymActorOf(o);
        if (ycSiteNameBegins(o, "scm") ||
            (hasUrl && (ycSiteNameBegins(o, "ad") || ycSiteNameBegins(o, "bd") || ycSiteNameBegins(o, "wel")))) {
            if (a) {
                // The distance from which the middle of the object is seen 10 degrees up.
                const double ten = 10.0 * S_PI / 180.0;
                float g = ymSceneGetHeight(ycSceneMgrCurrentScene(), hit[0], hit[1], 1e38f, 1);
                // This is the height of the box's middle above the ground. With a box from 20 to
                // 80 and ground at 10 it is 30 + 20 - 10 = 40, and 40 * cos 10 / sin 10 puts the
                // user about 227 units away.
                double rise = (a->boxMax[2] - a->boxMin[2]) * 0.5 + a->boxMin[2] - g;
                standOff = (float)(std::cos(ten) * rise / std::sin(ten));
            }
            if (standOff < 80.0f)
                standOff = 80.0f;
        } else if (!hasUrl && ycSiteNameBegins(o, "jw")) {
            // With no address to open, the move ends almost exactly on the x and y that
            // ycGetCellAnchor yields for the hit point, while target z stays the picked height.
            standOff = 0.01f;
            ycGetCellAnchor(target[0], target[1], &target[0], &target[1]);
        }
        const char *url = s_HasText(o->actualURL) ? o->actualURL : o->url;
        ycGoToSite(url, target, o, standOff, 0.0f);
    }
    // Pick events fire even when the avatar selection took the click and no navigation was
    // started.
    ymActorFirePickEvents(o);
}

void ycPickTerrainRightClick(int x, int y)
{
    float hit[3];
    ygObject_t *o = nullptr;
    if (x < 0 || !s_Pick(x, y, hit, &o))
        return;
    ylLogWrite(YL_DEBUG, "ycTerrainRightClick: %d, %d: %s\n", x, y, o && o->name ? o->name : "ground");
    if (o) {
        ymActorFirePickEvents(o);
        if (ycAvatarPopupMenu(o, x, y))
            return;
    }
    // o may be null here, since bare ground also reaches the landmark popup, but only in the scene
    // with id 0.
    if (ycSceneMgrGetSceneId(ycSceneMgrCurrentScene()) == 0)
        yflLandmarkPopupMenu(o, x, y, hit[0], hit[1]);
}

void ycPickClick(int button, int x, int y)
{
    if (button == 1)
        ycPickTerrainClick(x, y);
    else if (button == 2)
        ycPickTerrainRightClick(x, y);
}

// ---- site labels ----

void ycPickLabelDestroy(void *label)
{
    ycGUIWidgetDestroy((ycGUIWidget_t *)label);
}

namespace {
struct Candidate {
    ycWebsiteRef_t *site;
    float distance;
    int sx, sy;
};
}   // namespace

static bool s_SameText(const char *a, const char *b)
{
    return a && b && strcmp(a, b) == 0;
}

void ycUpdateSiteLabels(void)
{
    if (!ycTerrainGetLabels())
        return;
    ptrArray_t *sites = ycGetWebsitesInScene();
    float vx, vy;
    if (!sites || !s_ViewPosition(&vx, &vy))
        return;
    int w, h;
    s_ViewSize(&w, &h);
    std::vector<Candidate> found;
    for (int i = 1; i <= ptrArrayCount(sites); i++) {
        ycWebsiteRef_t *r = (ycWebsiteRef_t *)ptrArrayGet(sites, i);
        if (!r->labelled)
            continue;
        if (r->label)
            ycGUIWidgetShow((ycGUIWidget_t *)r->label, 0);
        const float p[3] = {r->x, r->y, r->z};
        int sx, sy;
        // The point must fall in the middle half of the width and the middle three quarters of the
        // height: in an 800 by 600 view, x 200 to 600 and y 75 to 525.
        if (ygCameraProjectPoint(ycUserData.viewCamera, p, &sx, &sy) != 0 || sx < w / 4 || sx > w - w / 4 ||
            sy < h / 8 || sy > h - h / 8)
            continue;
        float d = std::hypot(r->x - vx, r->y - vy);
        if (d > YC_LABEL_REACH)
            continue;
        float hit[3];
        ygObject_t *o = nullptr;
        // Picking at the projected point tells whether the site is really in sight: an object in
        // front of it would be hit instead.
        if (!s_Pick(sx, sy, hit, &o) || !o)
            continue;
        // Addresses are compared as pointers, not as text, so the reference must hold the very
        // strings of the object; equal copies would not match.
        if (!((r->url && o->url == r->url) || (r->actualUrl && o->actualURL == r->actualUrl)))
            continue;
        found.push_back({r, d, sx, sy});
        if (found.size() >= YC_LABEL_MAX_CANDIDATES)
            break;
    }
    // Nearest first, so that among sites with the same address the closest one gets the label;
    // equal distances keep the list order.
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate &a, const Candidate &b) { return a.distance < b.distance; });
    // These pointers lead into found, which must not grow from here on, or a reallocation would
    // leave them dangling.
    std::vector<const Candidate *> shown;
    for (const Candidate &c : found) {
        bool twin = false;
        for (const Candidate *s : shown)
            if (s_SameText(s->site->url, c.site->url) || s_SameText(s->site->actualUrl, c.site->actualUrl))
                twin = true;
        if (twin)
            continue;
        ycWebsiteRef_t *r = c.site;
        if (!r->label)
            r->label = ycSeedSiteLabelCreate(ycShortSiteName(r->url ? r->url : r->actualUrl).c_str());
        ycGUIWidget_t *label = (ycGUIWidget_t *)r->label;
        if (!label)
            continue;
        // The sizes split the 1024 reach into thirds: a site 500 units away lies between 341.3 and
        // 682.7 and gets size 1.
        ycSeedSiteLabelSetSize(label, c.distance < 341.33334f ? 2 : c.distance < 682.6667f ? 1 : 0);
        ycGUIWidgetShow(label, 1);
        ycGUIPlaceOffset(label, c.sx, c.sy, 0);
        ycGUIPlaceUpdate(label);
        shown.push_back(&c);
    }
}

// ---- short names and site ids ----

std::string ycShortSiteName(const char *url)
{
    if (!url)
        return std::string();
    std::string s(url, strnlen(url, 2047));
    for (char &c : s)
        if (c == '\\')
            c = '/';
    size_t at = s.find("://");
    if (at != std::string::npos)
        s.erase(0, at + 3);
    if (s.size() >= 3 && strncasecmp(s.c_str(), "ww", 2) == 0) {
        if (s[2] == 'w' || s[2] == 'W') {
            size_t dot = s.find('.');
            if (dot != std::string::npos)
                s.erase(0, dot + 1);
        } else if (s[2] >= '0' && s[2] <= '9' && s.size() >= 4 && s[3] == '.') {
            s.erase(0, 4);
        }
    }
    // The first ending found in this order wins, so "name.co.uk/x" is cut to "name"; the steps
    // further down serve addresses with none of these endings.
    size_t cut = s.find(".com");
    if (cut == std::string::npos)
        cut = s.find(".co.");
    for (const char *end : {".org", ".edu", ".net", ".gov"})
        if (cut == std::string::npos)
            cut = s.find(end);
    if (cut != std::string::npos)
        return s.substr(0, cut);
    size_t q = s.rfind('?');
    if (q != std::string::npos)
        s.erase(q);
    if (!s.empty() && s.back() == '/')
        s.pop_back();
    size_t dot = s.rfind('.');
    // The last dot is cut only when no slash comes before it: "name.de/shop" gives "name", while
    // "name.de/x.html" stays whole. Without a slash, find returns npos, which counts as past the
    // dot.
    if (dot != std::string::npos && s.find('/') > dot)
        s.erase(dot);
    return s;
}

static std::string s_LeadingDigits(const std::string &s)
{
    size_t n = 0;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9')
        n++;
    return s.substr(0, n);
}

// A text cut after its leading digits when it begins with one.
static std::string s_CutDigits(const char *text)
{
    std::string s = text ? text : "";
    return !s.empty() && s[0] >= '0' && s[0] <= '9' ? s_LeadingDigits(s) : s;
}

uint32_t ycGetSiteId(ygObject_t *o)
{
    if (!o || (!s_HasText(o->url) && !s_HasText(o->actualURL)))
        return 0;
    if (o->flags & YG_OBJF_SITEID)
        return o->siteId;
    ymActor_t *a = ymActorOf(o);
    const char *tag = a ? a->tag : nullptr;
    std::string A, b0;
    if (tag) {
        b0 = tag;
        A = s_CutDigits(ymActorGetTag(ymActorGetRoot(o)));
    } else {
        const char *name = o->name ? o->name : "";
        if (name[0] >= '0' && name[0] <= '9') {
            A = s_CutDigits(name);
        } else {
            ygObject_t *parent = a ? a->parent : nullptr;
            if (!parent || !s_HasText(parent->name))
                return 0;
            A = s_CutDigits(parent->name);
        }
        b0 = a && a->attachNode && a->attachNode->name[0] ? a->attachNode->name : "0000";
    }
    size_t digit = b0.find_first_of("0123456789");
    std::string b = digit == std::string::npos ? "0000" : b0.substr(digit, 4);
    // Seven digits take up to four more characters from b and nine take two: "1234567" with
    // "n0012" gives "12345670012". Other lengths are used alone, cut to 11.
    std::string text = A.size() == 7 ? A + b : A.size() == 9 ? A + b.substr(0, 2) : A.substr(0, 11);
    // Read as an octal number: its leading octal digits.
    uint32_t id = 0;
    // "17" gives 1 * 8 + 7 = 15, and "18" stops at the 8 and gives 1. Eleven octal digits can
    // exceed 32 bits, in which case the unsigned arithmetic drops the top bits.
    for (char c : text) {
        if (c < '0' || c > '7')
            break;
        id = id * 8 + (uint32_t)(c - '0');
    }
    // Zero is not cached, so an object without an id is worked out again on the next call.
    if (id) {
        o->siteId = id;
        o->flags |= YG_OBJF_SITEID;
    }
    return id;
}
