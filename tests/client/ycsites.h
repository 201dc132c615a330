// Shared by the going-to-sites and URL history tests: the page viewer binding over recording
// imports (fetch, show, same server by host), the loopback App Server its locates go to (which
// hears them and answers none, so that the time-out does), with the content rating the console's "rating" command sets
// (general, 128). Every call is recorded as one text. Header-only, so only the tests that use it link the binding.
#pragma once
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "building/find/yflocate.h"
#include "building/leasing/ylwmsg.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ymcipher.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ymsocket.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/peers/ypserverset.h"
#include "tests/peers/ypworld.h"

#include "client/shell/ycconsolecmd.h"
#include "client/web/ycweblib.h"
#include "client/view/ycmarkers.h"
#include "client/web/ycwebsites.h"
#include "runtime/ytable.h"
#include "tests/support/ytestsupport.h"
#include "tools/gen/ymodelgen.h"

typedef std::vector<std::string> SiteCalls;

inline SiteCalls &SitesCalls(void)
{
    static SiteCalls calls;
    return calls;
}

inline void SitesRecord(const std::string &call)
{
    SitesCalls().push_back(call);
}

// The loopback App Server the binding's locates go to, and how many of its locate requests were
// read already.
struct SitesAppServer {
    std::unique_ptr<ypServerSet> set;
    bool ownLayer = false;
    size_t heard = 0;
};

inline SitesAppServer &SitesApp(void)
{
    static SitesAppServer app;
    return app;
}

// Takes the message layer's deliveries to their handlers until cond holds (10 s at most); the
// channel's opened message marks the connection up.
inline bool SitesDrainUntil(const std::function<bool()> &cond)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        int ch, id, len;
        int32_t w;
        void *rec;
        if (ymGetNextMessage(0, &ch, &w, &id, &rec, &len) == YM_DELIVERED) {
            if (id == YM_MSG_OPENED)
                ycCommSetConnState(YC_CONN_UP);
            else if (ycMsgHandler_t h = ycMsgAcceptsChannel(id, ch) ? ycMsgGetHandler(id) : nullptr)
                h(ch, w, id, rec, len);
            free(rec);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

// The App Server channel open to a loopback App Server (its own folder), the locate answers'
// handler entered. ownLayer: start the message layer here too (else the caller's is up). The
// server hears locates and answers none (the caller's time-out does) unless answers is set.
inline void SitesStartAppServer(const std::string &folder, bool ownLayer, bool answers = false)
{
    SitesAppServer &app = SitesApp();
    app.ownLayer = ownLayer;
    app.heard = 0;
    if (ownLayer) {
        uint8_t a[YM_KEYBLOCK_LEN];
        ymCipherGetKeyBlock(YM_KEYBLOCK_A, a);
        ASSERT_EQ(ymCipherSetKey(YM_CIPHER_3DES, a, YM_KEYBLOCK_LEN), 0);
        ASSERT_EQ(ymInit(60, 199), YM_OK);
    }
    ASSERT_EQ(ypRegisterFormats(), 0);
    app.set = std::make_unique<ypServerSet>();
    ypServerOptions o;
    o.world = ypWorldFixturePath();
    o.folder = folder;
    std::string error;
    ASSERT_EQ(app.set->start(o, &error), 0) << error;
    if (!answers)
        app.set->app->noReply(YLW_MSG_LOCATE_REQ);
    ycMsgInitHandlers();
    ycLocateSetHandlers();
    ASSERT_EQ(ymOpenChannelToPeer(YC_APP_CHANNEL, "127.0.0.1", app.set->app->port(), 0, YM_FLAG_CLIENT), YM_OK);
    ASSERT_TRUE(SitesDrainUntil([] { return ycCommConnState() == YC_CONN_UP; }));
}

inline void SitesStopAppServer(void)
{
    SitesAppServer &app = SitesApp();
    if (!app.set)
        return;
    ycLocateShutdown();
    app.set->stop();
    app.set.reset();
    ycCommSetConnState(YC_CONN_DOWN);
    if (app.ownLayer) {
        ymskDestroy();
        ymDestroy();
    } else {
        ymClearChannel(YC_APP_CHANNEL);
    }
}

// The locates the App Server heard since the last call, each "<url> <value>": the binding's
// requests still waiting for an answer tell how many to wait for.
inline SiteCalls SitesLocatesHeard(void)
{
    SitesAppServer &app = SitesApp();
    SiteCalls heard;
    if (!app.set)
        return heard;
    size_t sent = (size_t)yflLocatePendingCount();
    if (sent > app.heard) {
        EXPECT_TRUE(app.set->app->waitFor(YLW_MSG_LOCATE_REQ, sent)) << sent << " locates sent";
    }
    std::vector<ypFrame> frames = app.set->app->framesOf(YLW_MSG_LOCATE_REQ);
    for (size_t i = app.heard; i < frames.size(); i++) {
        ypRec q(YLW_MSG_LOCATE_REQ, frames[i].record);
        heard.push_back(q.s(0) + " " + std::to_string(q.u(1)));
    }
    app.heard = frames.size();
    return heard;
}

// The calls since the last take, the locates the App Server heard last.
inline SiteCalls SitesTake(void)
{
    SiteCalls c;
    c.swap(SitesCalls());
    for (const std::string &l : SitesLocatesHeard())
        c.push_back("locate " + l);
    return c;
}

inline int SitesImp_Fetch(const char *url, ...)
{
    SitesRecord(std::string("fetch ") + url);
    return 0;
}

inline int SitesImp_Show(void)
{
    SitesRecord("show");
    return 0;
}

inline std::string SitesImp_Host(const char *url)
{
    const char *p = strstr(url, "://");
    p = p ? p + 3 : url;
    return std::string(p, strcspn(p, "/?#"));
}

inline int SitesImp_Same(const char *a, const char *b)
{
    return a && b && SitesImp_Host(a) == SitesImp_Host(b);
}

// The real target marker in the scene, of a one-triangle model written to the program folder's
// updates (the marker is an actor of "blanktarget.y3c"). Taken down with ycTargetDestroy.
inline void SitesTargetMarker(const ScratchDir &folder, ygObject_t *scene)
{
    ymgModel_t m;
    m.slots = {"stone"};
    ymgNode_t root;
    root.name = "root";
    root.vertices = {0, 0, 0, 2, 0, 0, 0, 2, 4};
    root.faces = {ymgFace_t()};
    m.nodes.push_back(root);
    folder.write("updates/blanktarget.y3c", ymgModel(m));
    folder.write("updates/blanktarget.Y3M", "MATERIAL stone { }\n");
    ycTargetInitialize(scene);
}

// Where the target marker puts the place made up from a URL's text: its two hashes, each a
// 16-unit step from the world's middle, the forward one high in x and low in y.
inline void SitesFallbackPlace(const char *url, float *x, float *y)
{
    float a = (float)ygTableHash(url), b = (float)ygTable2Hash(url);
    *x = (a * 256.0f + b) * 16.0f + 524288.0f;
    *y = (b * 256.0f + a) * 16.0f + 524288.0f;
}

inline void SitesInstallBinding(void)
{
    SitesCalls().clear();
    ycWebLibImports_t imp = {};
    imp.ywFetchUrl = SitesImp_Fetch;
    imp.ywShowPage = SitesImp_Show;
    imp.ywTwoUrlsAreFromSameServer = SitesImp_Same;
    ycWebLibSetImports(&imp);
    ycConsoleRunLine(nullptr, "rating(128)");
    ycNavRequest.mode = 0;
    ycPagePending = 0;
}

inline void SitesRemoveBinding(void)
{
    ycWebLibSetImports(nullptr);
    ycConsoleReset();
    ycSetString(&ycNavRequest.url, nullptr);
    ycNavRequest = ycNavRequest_t{};
    ycPagePending = 0;
}
