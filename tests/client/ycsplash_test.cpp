// Splash and About box on the window double: which pictures are used, the version text drawn
// into the picture, one box at a time and the ways the About box closes; printing through "lp".
#include "client/shell/ycsplash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/shell/ycwindow.h"
#include "platform/kernel/plclock.h"
#include "platform/image/plimage.h"
#include "platform/kernel/plprocess.h"
#include "platform/window/plwindow.h"
#include "tests/client/yclient_support.h"

namespace {

class SplashTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1); }
    void TearDown() override
    {
        ycSplashClose();
        ycPlatformDestroy();
        plWindowShutdown();
    }
    void Pump()
    {
        plMsg_t m;
        while (plPeekMessage(&m))
            plDispatchMessage(&m);
    }
    ClientLog log;
};

TEST_F(SplashTest, OnlyAPictureWithTheUsualHeaderIsUsed)
{
    const struct {
        const char *what;
        std::string bytes;   // empty: no file
        int used;
    } cases[] = {
        {"none", "", 0},
        {"usual", ClientBitmap(300, 260, 0xffffff), 1},
        {"short info header", ClientBitmap(300, 260, 0xffffff, 12), 0},
        {"not a bitmap", "GIF89a" + std::string(60, '\0'), 0},
        {"cut short", ClientBitmap(300, 260, 0xffffff).substr(0, 30), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(log.dir.file(YC_SPLASH_FILE).c_str());
        if (!c.bytes.empty())
            log.dir.write(YC_SPLASH_FILE, c.bytes);
        ycSplashShow(0);
        EXPECT_EQ(ycSplashWindow() != 0, c.used != 0);
        ycSplashClose();
        EXPECT_EQ(ycSplashWindow(), 0u);
    }
}

TEST_F(SplashTest, SplashIsCentredAtThePictureSizeWithTheVersionText)
{
    log.dir.write(YC_SPLASH_FILE, ClientBitmap(300, 260, 0xffffff));
    ycSplashShow(0);
    plWindow_t w = ycSplashWindow();
    ASSERT_NE(w, 0u);
    int width = 0, height = 0, x = 0, y = 0;
    plWindowGetClientSize(w, &width, &height);
    plWindowGetClientOrigin(w, &x, &y);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 260);
    EXPECT_EQ(x, (1024 - 300) / 2);
    EXPECT_EQ(y, (768 - 260) / 2);
    EXPECT_STREQ(ycVersionText(), "v1.2.0");
    // Black ink of the text just right of and below (160, 232); white around it.
    int ink = 0;
    for (int py = YC_VERSION_Y; py < YC_VERSION_Y + 14; py++)
        for (int px = YC_VERSION_X; px < YC_VERSION_X + 40; px++) {
            uint32_t p = 0xffffff;
            ASSERT_TRUE(plWindowReadPixel(w, px, py, &p));
            ink += p == 0;
        }
    EXPECT_GT(ink, 10);
    uint32_t p = 0;
    ASSERT_TRUE(plWindowReadPixel(w, YC_VERSION_X - 2, YC_VERSION_Y - 2, &p));
    EXPECT_EQ(p, 0xffffffu);
}

// The start reads the picture before the window layer is up; the splash shows what was read, the
// picture as it is when a new one was put in place meanwhile, and a read nobody shows ends with the
// close.
TEST(SplashRead, APictureReadBeforeTheWindowLayerIsTheOneShown)
{
    ClientLog log;
    auto versionInk = [](plWindow_t w) {
        int ink = 0;
        for (int py = YC_VERSION_Y; py < YC_VERSION_Y + 14; py++)
            for (int px = YC_VERSION_X; px < YC_VERSION_X + 40; px++) {
                uint32_t p = 0xffffff;
                EXPECT_TRUE(plWindowReadPixel(w, px, py, &p));
                ink += p == 0;
            }
        return ink;
    };
    const struct {
        const char *what;
        int width;       // the picture when read
        int replacedBy;  // its width when shown (0: as read)
    } cases[] = {{"as read", 300, 0}, {"replaced", 300, 340}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        log.dir.write(YC_SPLASH_FILE, ClientBitmap(c.width, 260, 0xffffff));
        ycSplashRead();
        ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
        if (c.replacedBy) {   // put in place whole, as an update does
            log.dir.write("Startup.new", ClientBitmap(c.replacedBy, 260, 0xffffff));
            ASSERT_EQ(std::rename(log.dir.file("Startup.new").c_str(), log.dir.file(YC_SPLASH_FILE).c_str()), 0);
        }
        ycSplashShow(0);
        plWindow_t w = ycSplashWindow();
        ASSERT_NE(w, 0u);
        int width = 0, height = 0;
        plWindowGetClientSize(w, &width, &height);
        EXPECT_EQ(width, c.replacedBy ? c.replacedBy : c.width);
        EXPECT_EQ(height, 260);
        EXPECT_GT(versionInk(w), 10);
        uint32_t p = 0;
        ASSERT_TRUE(plWindowReadPixel(w, width - 1, 0, &p));
        EXPECT_EQ(p, 0xffffffu);
        ycSplashClose();
        ycPlatformDestroy();
        plWindowShutdown();
    }
    // Read and never shown (another copy runs, or there is no display): the close waits for it.
    log.dir.write(YC_SPLASH_FILE, ClientBitmap(300, 260, 0xffffff));
    ycSplashRead();
    ycSplashClose();
    EXPECT_EQ(ycSplashWindow(), 0u);
    ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
    ycSplashShow(0);
    EXPECT_NE(ycSplashWindow(), 0u);
    ycSplashClose();
    ycPlatformDestroy();
    plWindowShutdown();
}

TEST_F(SplashTest, AboutBoxIsOneAtATimeAndClosesEveryWay)
{
    log.dir.write(YC_SPLASH_FILE, ClientBitmap(500, 260, 0xffffff));
    ycShowAboutBox();
    plWindow_t first = ycSplashWindow();
    ASSERT_NE(first, 0u);
    ycShowAboutBox();
    EXPECT_FALSE(plWindowIsWindow(first));
    EXPECT_TRUE(ycSplashIsAbout());

    const char *ways[] = {"key", "OK click", "close", "click beside OK"};
    for (const char *way : ways) {
        SCOPED_TRACE(way);
        ycShowAboutBox();
        plWindow_t w = ycSplashWindow();
        std::string s = way;
        if (s == "key")
            plWindowScriptKey(w, (plKey_t)'Q', 0, 1);
        else if (s == "OK click")
            plWindowScriptMouse(w, PL_MSG_BUTTONUP, PL_BUTTON_LEFT, 420, 230);
        else if (s == "close")
            plWindowScriptClose(w);
        else
            plWindowScriptMouse(w, PL_MSG_BUTTONUP, PL_BUTTON_LEFT, 100, 100);
        Pump();
        bool stays = s == "click beside OK";
        EXPECT_EQ(plWindowIsWindow(w) != 0, stays);
        EXPECT_EQ(ycSplashWindow() != 0, stays);
    }
}

// An uncompressed bitmap whose every pixel differs: bits 24 or 32, rows stored bottom first
// unless topFirst; compression and cut (bytes left off the end) make damaged or other kinds.
std::string PlainBitmap(int w, int h, int bits, bool topFirst, uint32_t compression = 0, size_t cut = 0)
{
    const size_t bpp = (size_t)bits / 8, stride = ((size_t)w * bpp + 3) & ~(size_t)3;
    std::string s(54 + stride * h, '\0');
    auto put = [&s](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; i++)
            s[at + i] = (char)(v >> (8 * i));
    };
    s[0] = 'B';
    s[1] = 'M';
    put(2, (uint32_t)s.size(), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, (uint32_t)w, 4);
    put(22, (uint32_t)(topFirst ? -h : h), 4);
    put(26, 1, 2);
    put(28, (uint32_t)bits, 2);
    put(30, compression, 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            size_t at = 54 + stride * (size_t)(topFirst ? y : h - 1 - y) + bpp * x;
            s[at] = (char)(x * 37 + y);            // blue
            s[at + 1] = (char)(y * 53 + 7);        // green
            s[at + 2] = (char)(x * 11 ^ y * 29);   // red
            if (bpp == 4)
                s[at + 3] = (char)0xff;
        }
    return s.substr(0, s.size() - cut);
}

TEST(SplashPicture, PlainBitmapsReadAsTheImageLibraryReadsThemAndOtherKindsAreLeftToIt)
{
    const struct {
        const char *what;
        std::string bytes;
    } plain[] = {
        {"24 bits, rows padded, bottom first", PlainBitmap(7, 5, 24, false)},
        {"24 bits, top first", PlainBitmap(6, 4, 24, true)},
        {"32 bits, bottom first", PlainBitmap(5, 3, 32, false)},
    };
    for (const auto &c : plain) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> ours;
        ASSERT_EQ(ycSplashDecodePlainBitmap((const uint8_t *)c.bytes.data(), c.bytes.size(), &ours), 1);
        std::string why;
        plImage_t *img = plImageDecode(c.bytes.data(), c.bytes.size(), "x.bmp", &why);
        ASSERT_NE(img, nullptr) << why;
        const int w = plImageWidth(img), h = plImageHeight(img);
        ASSERT_EQ(ours.size(), (size_t)w * h);
        std::vector<uint8_t> row((size_t)w * 4);
        for (int y = 0; y < h; y++) {
            ASSERT_EQ(plImageExportRowBGRA(img, y, row.data()), 0);
            for (int x = 0; x < w; x++)
                ASSERT_EQ(ours[(size_t)y * w + x],
                          (uint32_t)row[x * 4 + 2] << 16 | (uint32_t)row[x * 4 + 1] << 8 | row[x * 4])
                    << x << "," << y;
        }
        plImageDestroy(img);
    }

    const struct {
        const char *what;
        std::string bytes;
    } refused[] = {
        {"run-length coded", PlainBitmap(4, 4, 24, false, 1)},
        {"16 bits", PlainBitmap(4, 4, 16, false)},
        {"pixels cut short", PlainBitmap(7, 5, 24, false, 0, 3)},
        {"headers only", PlainBitmap(7, 5, 24, false).substr(0, 54)},
        {"not a bitmap", "GIF89a" + std::string(60, '\0')},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> ours;
        EXPECT_EQ(ycSplashDecodePlainBitmap((const uint8_t *)c.bytes.data(), c.bytes.size(), &ours), 0);
    }
}

class PrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A stand-in printer command first on the search path: it writes down its arguments, whole
        // before the file shows under its name (the test reads it as soon as it is there).
        dir.write("bin/lp", "#!/bin/sh\nd=\"$(dirname \"$0\")/..\"\nprintf '%s|' \"$@\" > \"$d/args.tmp\" && "
                            "mv \"$d/args.tmp\" \"$d/args.txt\"\n");
        ASSERT_EQ(plProcessSetExecutable("bin/lp"), 0);
        const char *path = getenv("PATH");
        oldPath = path ? path : "";
        setenv("PATH", (dir.path() + "/bin:" + oldPath).c_str(), 1);
        dir.write("Lease/doc one.txt", "terms");
    }
    void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }
    // Waits (bounded) for the stand-in to have written its arguments.
    std::string Args()
    {
        for (int i = 0; i < 500 && !dir.exists("args.txt"); i++)
            plSleep(10);
        return dir.exists("args.txt") ? dir.read("args.txt") : "";
    }
    ScratchDir dir;
    std::string oldPath;
};

TEST_F(PrintTest, PrintsAPlainNameOfTheFolderAndRefusesTheRest)
{
    EXPECT_EQ(ycPlatformPrintFile("Lease", "doc one.txt"), 0);
    EXPECT_EQ(Args(), "--|" + dir.path() + "/Lease/doc one.txt|");

    const char *refused[] = {"../secret", "a/b", "a\\b", "..", ".", "", "missing.txt"};
    for (const char *name : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ycPlatformPrintFile("Lease", name), 1);
    }
}

}  // namespace
