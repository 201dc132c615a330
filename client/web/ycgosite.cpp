// Going to sites and typed URLs (see ycgosite.h).
#include "client/web/ycgosite.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "client/shell/ycconfig.h"
#include "client/shell/ycemail.h"
#include "client/view/ycmove.h"
#include "client/view/ycpick.h"
#include "client/web/ycurlhist.h"
#include "client/view/ycuser.h"
#include "client/web/ycweblib.h"
#include "client/web/ycwebsites.h"
#include "gui/ycedittext.h"
#include "platform/http/plurl.h"
#include "platform/kernel/plpath.h"
#include "runtime/ylog.h"
#include "world/ycscenemgr.h"
#include "world/ymlocid.h"
#include "world/ymscene.h"

#define S_NO_START_HEIGHT 1e38f
#define S_PI 3.14159265358979323846

static int s_SceneId(void)
{
    return ycSceneMgrGetSceneId(ycSceneMgrCurrentScene());
}

static float s_Height(float x, float y, float startZ, int terrainOnly)
{
    return ymSceneGetHeight(ycSceneMgrCurrentScene(), x, y, startZ, terrainOnly);
}

static bool s_HasText(const char *text)
{
    return text && *text;
}

// The page of a special site object ("map", "dir", "hlp", "clu") from the configuration, or the
// URL as given.
static std::string s_SpecialUrl(const char *url, const float *target, const ygObject_t *site)
{
    std::string given = url ? url : "";
    if (!site)
        return given;
    static const struct {
        const char *prefix;
        char *const *value;
        bool withLocation;
    } specials[] = {
        {"map", &ycConfig.mapUrl, true},
        {"dir", &ycConfig.dirUrl, true},
        {"hlp", &ycConfig.helpUrl, false},
        {"clu", &ycConfig.loreUrl, true},
    };
    for (const auto &s : specials) {
        if (!ycSiteNameBegins(site, s.prefix))
            continue;
        const char *value = *s.value;
        if (!value)
            return given;
        if (!s.withLocation)
            return value;
        char digits[16];
        uint32_t id = ymLocationIdFromXY((uint32_t)(target[0] * 0.25f), (uint32_t)(target[1] * 0.25f));
        snprintf(digits, sizeof digits, "%011o", id);
        return std::string(value) + digits;
    }
    return given;
}

static bool s_LandsFromAbove(const ygObject_t *site)
{
    if (!site || s_HasText(site->url) || s_HasText(site->actualURL))
        return false;
    static const char *const prefixes[] = {"vol", "pts", "ptt", "ptu", "ptv", "ptw", "ptx", "pty"};
    for (const char *p : prefixes)
        if (ycSiteNameBegins(site, p))
            return true;
    return false;
}

void ycGoToSite(const char *url, float *target, ygObject_t *site, float standOff, float heading)
{
    if (url && strncasecmp(url, "mailto:", 7) == 0) {
        ycEmail(url);
        return;
    }
    ycUrlHistorySetCurrent(url, nullptr);
    if (s_SceneId() != 0) {
        if (s_HasText(url)) {
            ycPagePending = 1;
            ycFetchUrl(url, 0);
            ycUrlHistoryAdd(url);
            ycShowDocViewer();
        }
        return;
    }
    if (!target)
        return;
    std::string page = s_SpecialUrl(url, target, site);
    if (!page.empty()) {
        ycPagePending = 1;
        ycFetchUrl(page.c_str(), 0);
        ycUrlHistoryAdd(page.c_str());
    }
    ygCamera *c = ycUserData.positionCamera;
    if (!c)
        return;
    double d = std::hypot((double)target[0] - c->x, (double)target[1] - c->y);
    if (d >= YC_FLIGHT_DISTANCE && !site) {
        ycFlightSetup(c, target, standOff, heading, -180.0f);
        return;
    }
    if (s_LandsFromAbove(site)) {
        target[2] = s_Height(target[0], target[1], S_NO_START_HEIGHT, 0);
    } else {
        float ground = s_Height(target[0], target[1], S_NO_START_HEIGHT, 1);
        target[2] = s_Height(target[0], target[1], ground + 3.0f, 0);
    }
    ygTravelSetup(c, target, site, standOff, heading);
}

std::string ycGoSiteNormalizeUrl(const char *text)
{
    if (!text || !*text)
        return std::string();
    while (*text == ' ' || *text == '\t')
        text++;
    bool scheme = strchr(text, ':') != nullptr;
    std::string s(text);
    for (char &c : s)
        if (c == '\\')
            c = '/';
    if (!s.empty() && s.back() == '/')
        s.pop_back();
    int words = 0;
    bool inWord = false;
    for (char c : s) {
        if (c == '.') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            words++;
        }
    }
    if (words == 0)
        return std::string();
    if (words == 1)
        return scheme ? s + ".com" : "http://www." + s + ".com";
    return scheme ? s : "http://" + s;
}

static const ycWebsiteRef_t *s_SignOfAddress(const std::string &url);

void ycGoSiteTypedUrl(const char *text, ycGUIWidget_t *urlField)
{
    if (!text || !*text)
        return;
    std::string url = ycGoSiteNormalizeUrl(text);
    // Blanks or dots alone name no place.
    if (url.empty())
        return;
    // The address of a site whose sign stands here opens the page a click on the sign opens (a
    // page of the world itself, which needs no network); the App Server still says where the site
    // lies, and the sign's own place stands in when it cannot.
    const ycWebsiteRef_t *sign = s_SignOfAddress(url);
    const char *page = sign ? (s_HasText(sign->actualUrl) ? sign->actualUrl : sign->url) : url.c_str();
    if (!ycSetString(&ycNavRequest.url, page))
        return;
    ycUrlHistoryAddTyped(text);
    if (urlField)
        ycComboSetText(urlField, url.c_str());
    ycLocateUrl(sign ? url.c_str() : ycNavRequest.url, ycContentRating(), ycURLPositionGoToSite);
}

// ---- pages of the world itself ----

bool ycUrlIsWorldPage(const char *url, std::string *path)
{
    std::string file;
    if (!url || strncasecmp(url, "file:", 5) != 0 || !plUrlFileInside(url, plPathResolve("pages"), &file))
        return false;
    if (path)
        *path = file;
    return true;
}

// The sign of the current scene whose click opens the page file `path`, or null.
static const ycWebsiteRef_t *s_SignOpening(const std::string &path)
{
    ptrArray_t *sites = ycGetWebsitesInScene();
    for (int i = 1; sites && i <= ptrArrayCount(sites); i++) {
        const ycWebsiteRef_t *r = (const ycWebsiteRef_t *)ptrArrayGet(sites, i);
        if (!r)
            continue;
        const char *page = s_HasText(r->actualUrl) ? r->actualUrl : r->url;
        std::string file;
        if (ycUrlIsWorldPage(page, &file) && file == path)
            return r;
    }
    return nullptr;
}

// The sign of the current scene whose site address is the web address url, or null. Both are
// normalised as a typed address is; http and https name the same site, and the host compares
// without case.
static const ycWebsiteRef_t *s_SignOfAddress(const std::string &url)
{
    if (!plUrlIsWeb(url.c_str()))
        return nullptr;
    auto key = [](const std::string &u) {
        size_t at = u.find("://");
        std::string rest = at == std::string::npos ? u : u.substr(at + 3);
        size_t end = rest.find('/');
        for (size_t i = 0; i < (end == std::string::npos ? rest.size() : end); i++)
            rest[i] = (char)tolower((unsigned char)rest[i]);
        return rest;
    };
    std::string want = key(url);
    ptrArray_t *sites = ycGetWebsitesInScene();
    for (int i = 1; sites && i <= ptrArrayCount(sites); i++) {
        const ycWebsiteRef_t *r = (const ycWebsiteRef_t *)ptrArrayGet(sites, i);
        if (r && s_HasText(r->url) && plUrlIsWeb(r->url) && key(ycGoSiteNormalizeUrl(r->url)) == want)
            return r;
    }
    return nullptr;
}

std::string ycWorldPageSharedName(const char *url)
{
    std::string path;
    if (!url || !ycUrlIsWorldPage(url, &path))
        return url ? url : "";
    // The shortest tail of the file's path that names the same file below "pages".
    for (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
        std::string name = "file:pages/" + path.substr(slash + 1), same;
        if (ycUrlIsWorldPage(name.c_str(), &same) && same == path)
            return name;
    }
    return url;
}

std::string ycSiteAddressOfPage(const char *url)
{
    std::string path;
    if (!ycUrlIsWorldPage(url, &path))
        return std::string();
    const ycWebsiteRef_t *sign = s_SignOpening(path);
    return sign && s_HasText(sign->url) && plUrlIsWeb(sign->url) ? std::string(sign->url) : std::string();
}

// Where a click on the sign would stop: in front of its middle (the site list's height), seen 10
// degrees up, at least 80 away.
static float s_StandOff(const ycWebsiteRef_t *sign)
{
    const double ten = 10.0 * S_PI / 180.0;
    float ground = s_Height(sign->x, sign->y, S_NO_START_HEIGHT, 1);
    float standOff = (float)(std::cos(ten) * (sign->z - ground) / std::sin(ten));
    return standOff >= 80.0f ? standOff : 80.0f;
}

int ycWorldPageSign(const char *url, float *x, float *y, float *standOff)
{
    std::string path;
    const ycWebsiteRef_t *sign = ycUrlIsWorldPage(url, &path) ? s_SignOpening(path) : nullptr;
    if (!sign)
        return 0;
    *x = sign->x;
    *y = sign->y;
    *standOff = s_StandOff(sign);
    ylLogWrite(YL_DEBUG, "ycLocateWorldPage: %s at its sign %f, %f, stand-off %f", url, sign->x, sign->y, *standOff);
    return 1;
}

int ycLocateWorldPage(const char *url, long value, ycLocateCallback_t callback)
{
    std::string path;
    if (!ycUrlIsWorldPage(url, &path))
        return 0;
    float x, y, standOff;
    if (!ycWorldPageSign(url, &x, &y, &standOff)) {
        ylLogWrite(YL_DEBUG, "ycLocateWorldPage: no sign opens %s; the page has no place", url);
        if (callback == ycURLPositionGoToSite)
            ycURLPositionShowPage(value);
        return 1;
    }
    if (callback)
        callback(x, y, -standOff, value, 0);
    return 1;
}
