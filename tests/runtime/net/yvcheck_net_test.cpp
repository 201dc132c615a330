// Version check and update against a loopback App Server and a loopback HTTP server: the request
// records, no-update and update replies, the user agent, progress, cancel, and which downloads are
// installed: only a complete HTTP 200 body whose detached signature verifies against the update key
// is started (a script that leaves a marker file).
#include "runtime/net/yvcheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "platform/codecs/plsign.h"
#include "platform/kernel/plfile.h"
#include "platform/store/plstore.h"
#include "runtime/net/ymsocket.h"
#include "tests/peers/yphttpserver.h"
#include "tests/peers/ypmsgserver.h"
#include "tests/runtime/net/ymtest_support.h"

namespace {

// Writes its marker under another name first: the test waits for the marker's name, and a file
// that exists is then whole.
const char kInstaller[] = "#!/bin/sh\nd=\"$(dirname \"$0\")\"\n"
                          "echo installed > \"$d/marker.tmp\" && mv \"$d/marker.tmp\" \"$d/marker.txt\"\n";

class VersionTest : public MsgLayerTest {
protected:
    void SetUp() override
    {
        MsgLayerTest::SetUp();
        tmp = dir.file("tmp");
        ASSERT_EQ(plDirCreate(tmp.c_str()), 0);
        setenv("TMPDIR", tmp.c_str(), 1);
        ASSERT_EQ(plSignGenerateKey(secret, pub), PL_SIGN_OK);
        ASSERT_EQ(plStoreSet(PL_STORE_MACHINE, YVP_VERSIONS_KEY, YV_COMPONENT, "1027"), 0);
        ASSERT_EQ(plStoreSet(PL_STORE_MACHINE, YVP_VERSIONS_KEY, YVP_UPDATE_KEY_VALUE, pub), 0);
        ASSERT_TRUE(ymskIsStarted());   // ymInit starts the socket layer
        ASSERT_EQ(yvInit(), 0);
    }
    void TearDown() override
    {
        yvDestroy();
        ymskDestroy();
        unsetenv("TMPDIR");
        MsgLayerTest::TearDown();
    }
    void startAppServer()
    {
        app = std::make_unique<ypMsgServer>(ypKeyBlock(11), 5, [this](ypConn &c, const ypFrame &f) {
            std::lock_guard<std::mutex> g(lock);
            auto it = replies.find(f.msgId);
            if (it != replies.end())
                c.send(f.msgId + 1, it->second.data());
        });
        ASSERT_EQ(ymOpenChannelToPeer(YV_CHANNEL, "127.0.0.1", app->port(), 0, YM_FLAG_CLIENT), YM_OK);
        ymAwaitOpened();
    }
    // The App Server offers an update of sizeKB at url (sizeKB 0: no update).
    void offer(int32_t sizeKB, const std::string &url, int32_t flag = 1)
    {
        std::lock_guard<std::mutex> g(lock);
        replies[40] = Rec().u32(0).u32((uint32_t)sizeKB).u32((uint32_t)flag).text("file-77", 32).b;
        replies[42] = Rec().u32(0).text(url.c_str(), 200).b;
    }
    std::vector<ypFrame> requests()
    {
        std::vector<ypFrame> out;
        for (auto &f : app->frames())
            if (f.msgId != YM_MSG_KEY_EXCHANGE)
                out.push_back(f);
        return out;
    }
    // A signature of bytes made with the test's key (or another key pair when wrongKey).
    std::string sign(const std::string &bytes, bool wrongKey = false)
    {
        dir.write("tosign.bin", bytes);
        char s2[PL_SIGN_KEY_HEX + 1], p2[PL_SIGN_KEY_HEX + 1];
        if (wrongKey) {
            EXPECT_EQ(plSignGenerateKey(s2, p2), PL_SIGN_OK);
        }
        uint8_t sig[PL_SIGN_SIG_LEN];
        EXPECT_EQ(plSignFile("tosign.bin", wrongKey ? s2 : secret, sig), PL_SIGN_OK);
        return std::string((const char *)sig, sizeof sig);
    }
    // Waits (real time, up to 15 s) until the update leaves its running states.
    int waitDone()
    {
        int st = 0, pct = 0;
        for (int i = 0; i < 1500; i++) {
            st = yvGetUpdateProgress(&pct);
            if (st != YV_STATE_STARTING && st != YV_STATE_DOWNLOADING)
                return st;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return st;
    }
    bool waitFile(const std::string &name)
    {
        for (int i = 0; i < 500 && !dir.exists(name); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return dir.exists(name);
    }
    // Names left in the temp folder.
    int tempFiles()
    {
        int n = 0;
        for (auto &e : std::filesystem::directory_iterator(tmp)) {
            (void)e;
            n++;
        }
        return n;
    }

    std::string tmp;
    char secret[PL_SIGN_KEY_HEX + 1], pub[PL_SIGN_KEY_HEX + 1];
    std::unique_ptr<ypMsgServer> app;
    std::mutex lock;
    std::map<int, Bytes> replies;
};

}  // namespace

TEST_F(VersionTest, NoUpdateReplyEndsTheCheckWithoutAskingForTheUrl)
{
    startAppServer();
    offer(0, "http://unused/");
    int32_t size = 7, flag = 7;
    EXPECT_EQ(yvCheckVersions(&size, &flag), 0);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(flag, 0);
    auto got = requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msgId, 40);
    EXPECT_EQ(got[0].record, Rec().u32(1027).text("W32_CLIENT", 16).b);
}

TEST_F(VersionTest, UpdateOfferAsksForTheUrlAndRefusals)
{
    startAppServer();
    offer(1234, "http://127.0.0.1:1/setup.bin", 5);
    int32_t size = 0, flag = 0;
    EXPECT_EQ(yvCheckVersions(&size, &flag), 0);
    EXPECT_EQ(size, 1234);
    EXPECT_EQ(flag, 1);
    auto got = requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].msgId, 42);
    EXPECT_EQ(got[1].record, Rec().text("file-77", 32).b);

    // A refused check, and a refused URL, fail the check.
    {
        std::lock_guard<std::mutex> g(lock);
        replies[40] = Rec().u32(3).u32(10).u32(0).text("f", 32).b;
    }
    EXPECT_EQ(yvCheckVersions(&size, &flag), -1);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(logged("yvCheckVersions: client check failed"));
    offer(10, "http://x/");
    {
        std::lock_guard<std::mutex> g(lock);
        replies[42] = Rec().u32(9).text("", 200).b;
    }
    EXPECT_EQ(yvCheckVersions(&size, &flag), -1);
    EXPECT_TRUE(logged("yvCheckVersions: client URL failed"));
    EXPECT_EQ(yvCheckOneVersion("", 1, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(yvGetUpdtUrl(nullptr, nullptr), -1);

    // Without an installed version nothing is sent at all.
    size_t before = requests().size();
    ASSERT_EQ(plStoreDelete(PL_STORE_MACHINE, YVP_VERSIONS_KEY, YV_COMPONENT), 0);
    EXPECT_EQ(yvCheckVersions(&size, &flag), -1);
    EXPECT_TRUE(logged("yvCheckVersions: client version peek failed"));
    EXPECT_EQ(requests().size(), before);
    EXPECT_EQ(yvInit(), -1);
    EXPECT_TRUE(logged("yvInit: called multiple times"));
}

TEST_F(VersionTest, ReplyTimesOutOnTheClockAndStrayRepliesAreDropped)
{
    startAppServer();   // answers nothing
    ManualClock clock;
    std::atomic<int> result{99};
    std::thread t([&] { result = yvCheckOneVersion("W32_CLIENT", 1, nullptr, nullptr, nullptr); });
    ASSERT_TRUE(clock.waitForWaiters(1));
    clock.advance(9999);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(result.load(), 99);
    clock.advance(1);
    t.join();
    EXPECT_EQ(result.load(), -1);
    EXPECT_TRUE(logged("yvSend: Response timed out 40"));

    // A peer on another channel cannot answer for the App Server.
    char host[16];
    int port = 0;
    ASSERT_EQ(ymOpenListenChannel(23, 2, 0, host, &port), YM_OK);
    ypConn peer;
    ASSERT_EQ(peer.connect(port), 0);
    ASSERT_EQ(peer.handshake(6), 0);
    result = 99;
    std::thread u([&] { result = yvGetUpdtUrl("file-77", nullptr); });
    ASSERT_TRUE(app->waitFrames(3));
    ASSERT_EQ(peer.send(43, Rec().u32(0).text("http://evil/", 200).b), 0);
    for (int i = 0; i < 500 && !logged("reply 43 from channel 23"); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(logged("yvResponseMessages: reply 43 from channel 23"));
    EXPECT_EQ(result.load(), 99);
    ASSERT_TRUE(clock.waitForWaiters(1));
    clock.advance(10000);
    u.join();
    EXPECT_EQ(result.load(), -1);
}

TEST_F(VersionTest, SignedUpdateDownloadsWithProgressAndInstalls)
{
    std::string body = kInstaller;
    body.append(70000, '#');   // shell comment padding: a download of several reads
    std::string sig = sign(body);
    ypHttpServer http([&](const ypHttpRequest &r) {
        ypHttpResponse resp;
        if (r.target == "/u/setup.bin")
            resp.bytes = ypHttpReply(200, body);
        else if (r.target == "/u/setup.bin.sig")
            resp.bytes = ypHttpReply(200, sig);
        else
            resp.bytes = ypHttpReply(404, "no");
        return resp;
    });
    startAppServer();
    offer(68, http.url("/u/setup.bin"));
    int32_t size = 0, flag = 0;
    ASSERT_EQ(yvCheckVersions(&size, &flag), 0);
    ASSERT_EQ(size, 68);
    EXPECT_EQ(yvInstall(), -1);   // nothing downloaded yet
    ASSERT_EQ(yvStartUpdate(), 0);
    EXPECT_EQ(yvStartUpdate(), -1);
    int st = waitDone();
    EXPECT_EQ(st, YV_STATE_COMPLETE);
    auto reqs = http.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].target, "/u/setup.bin");
    EXPECT_EQ(reqs[0].header("User-Agent"), "Yaro Automatic Updater");
    EXPECT_EQ(reqs[1].target, "/u/setup.bin.sig");
    EXPECT_TRUE(logged("yvpDLThread: read"));
    EXPECT_EQ(yvCheckVersions(&size, &flag), -1);   // not idle any more

    EXPECT_EQ(yvInstall(), 0);
    ASSERT_TRUE(waitFile("marker.txt"));
    EXPECT_EQ(dir.read("marker.txt"), "installed\n");
    EXPECT_EQ(dir.read("YaroTemp.exe"), body);
    EXPECT_EQ(tempFiles(), 0);
}

TEST_F(VersionTest, ProgressNeverFallsStopsAt99AndCancelEndsIdle)
{
    std::string body(200 * 1024, 'z');
    ypHttpServer http([&](const ypHttpRequest &) {
        ypHttpResponse resp;
        resp.bytes = ypHttpReply(200, body);
        resp.stallAt = resp.bytes.size() - 50 * 1024;   // 150 KB arrive, then nothing
        return resp;
    });
    startAppServer();
    offer(100, http.url("/big.bin"));   // the server underestimates: 100 KB announced in the reply
    int32_t size = 0, flag = 0;
    ASSERT_EQ(yvCheckVersions(&size, &flag), 0);
    ASSERT_EQ(yvStartUpdate(), 0);
    ASSERT_TRUE(http.waitStalled());
    int pct = 0, last = 0, st = 0;
    for (int i = 0; i < 1000 && pct < 99; i++) {
        st = yvGetUpdateProgress(&pct);
        EXPECT_GE(pct, last);
        last = pct;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(st, YV_STATE_DOWNLOADING);
    EXPECT_EQ(pct, 99);   // more than the announced size has come, yet it is not done
    EXPECT_EQ(yvCancelUpdate(), 0);
    EXPECT_EQ(waitDone(), YV_STATE_IDLE);
    EXPECT_TRUE(logged("yvpDownloadCancel: cancelling download"));
    EXPECT_EQ(tempFiles(), 0);   // the partial download is gone
    EXPECT_EQ(yvInstall(), -1);
    EXPECT_FALSE(dir.exists("YaroTemp.exe"));
    http.release();
}

TEST_F(VersionTest, FailedOrUnverifiedDownloadsAreNeverStarted)
{
    std::string body = kInstaller;
    struct Case {
        const char *name;
        std::string reply;      // of the program
        std::string sigReply;   // of its signature
        bool noKey;
        int state;              // after the download
        int install;            // yvInstall's result
    } cases[] = {
        {"404", ypHttpReply(404, body), ypHttpReply(200, sign(body)), false, YV_STATE_IDLE, -1},
        {"short body", ypHttpReply(200, body).substr(0, ypHttpReply(200, body).size() - 5),
         ypHttpReply(200, sign(body)), false, YV_STATE_IDLE, -1},
        {"no signature", ypHttpReply(200, body), ypHttpReply(404, ""), false, YV_STATE_IDLE, -1},
        {"bad signature", ypHttpReply(200, body), ypHttpReply(200, sign(body, true)), false, YV_STATE_COMPLETE, -1},
        {"truncated signature", ypHttpReply(200, body), ypHttpReply(200, sign(body).substr(0, 63)), false,
         YV_STATE_COMPLETE, -1},
        {"no key", ypHttpReply(200, body), ypHttpReply(200, sign(body)), true, YV_STATE_COMPLETE, -1},
        // An empty program downloads completely but cannot be started.
        {"empty body", ypHttpReply(200, ""), ypHttpReply(200, sign("")), false, YV_STATE_COMPLETE, -1},
    };
    startAppServer();
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        ypHttpServer http([&](const ypHttpRequest &r) {
            ypHttpResponse resp;
            resp.bytes = r.target == "/p.bin" ? c.reply : c.sigReply;
            return resp;
        });
        if (c.noKey) {
            ASSERT_EQ(plStoreDelete(PL_STORE_MACHINE, YVP_VERSIONS_KEY, YVP_UPDATE_KEY_VALUE), 0);
        }
        offer(1, http.url("/p.bin"));
        int32_t size = 0, flag = 0;
        ASSERT_EQ(yvCheckVersions(&size, &flag), 0);
        ASSERT_EQ(yvStartUpdate(), 0);
        EXPECT_EQ(waitDone(), c.state);
        EXPECT_EQ(yvInstall(), c.install);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(dir.exists("marker.txt"));
        EXPECT_FALSE(dir.exists("YaroTemp.exe"));
        EXPECT_EQ(tempFiles(), 0);
        // Back to idle for the next case: a new module run.
        yvDestroy();
        ASSERT_EQ(yvInit(), 0);
        plStoreSet(PL_STORE_MACHINE, YVP_VERSIONS_KEY, YVP_UPDATE_KEY_VALUE, pub);
    }
    EXPECT_TRUE(logged("yvpInstall: signature check failed"));
    EXPECT_TRUE(logged("yvpInstall: no update key set"));
    EXPECT_TRUE(logged("yvpInstall: couldn't launch installer"));
    EXPECT_TRUE(logged("yvpDLThread: couldn't fetch signature"));
}
