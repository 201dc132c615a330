// Start-up splash and About box.
#include "client/shell/ycsplash.h"

#include <cstdio>
#include <string>
#include <vector>

#include "client/shell/ycwindow.h"
#include "platform/font/plfont.h"
#include "platform/image/plimage.h"
#include "platform/kernel/plfile.h"
#include "platform/kernel/plthread.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"

#define YC_BMP_FILE_HEADER 14
#define YC_BMP_INFO_HEADER 40
// The About box's OK button, in the picture's pixels.
#define YC_OK_X 410
#define YC_OK_Y 217
#define YC_OK_W 70
#define YC_OK_H 30
// How long the splash may take to reach the screen before the start goes on regardless.
#define YC_SPLASH_SHOW_MS 2000

typedef struct {
    plWindow_t window;
    plWindow_t owner;
    int about;
    int width, height;
    std::vector<uint32_t> pixels;   // X8R8G8B8, the picture with the version text
} ycSplash_t;

static ycSplash_t s_splash;
// The picture is being read on a helper: its pixels are not to be touched.
static bool s_loading;
static plThreadId_t s_loader;
static int s_loaded;   // the helper's result, once joined

const char *ycVersionText(void)
{
    static char text[16];
    snprintf(text, sizeof text, "v%d.%d.%d", 1, 2, 0);
    return text;
}

plWindow_t ycSplashWindow(void)
{
    return s_splash.window;
}

int ycSplashIsAbout(void)
{
    return s_splash.window && s_splash.about;
}

int ycSplashCheckBitmap(const char *fileName, int *width, int *height)
{
    uint8_t head[YC_BMP_FILE_HEADER + YC_BMP_INFO_HEADER];
    plFile_t f = plFileOpen(fileName, PL_OPEN_READ);
    if (f == PL_FILE_NONE)
        return 0;
    long got = plFileRead(f, head, sizeof head);
    plFileClose(f);
    if (got < (long)sizeof head || head[0] != 'B' || head[1] != 'M')
        return 0;
    if (ybGetU32(head + YC_BMP_FILE_HEADER) != YC_BMP_INFO_HEADER)
        return 0;
    int32_t w = ybGetI32(head + YC_BMP_FILE_HEADER + 4);
    int32_t h = ybGetI32(head + YC_BMP_FILE_HEADER + 8);
    if (h < 0)
        h = -h;   // rows stored top first
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096)
        return 0;
    *width = w;
    *height = h;
    return 1;
}

int ycSplashDecodePlainBitmap(const uint8_t *bytes, size_t size, std::vector<uint32_t> *pixels)
{
    if (!bytes || !pixels || size < YC_BMP_FILE_HEADER + YC_BMP_INFO_HEADER || bytes[0] != 'B' || bytes[1] != 'M')
        return 0;
    const uint8_t *info = bytes + YC_BMP_FILE_HEADER;
    uint32_t offset = ybGetU32(bytes + 10);
    int32_t w = ybGetI32(info + 4), h = ybGetI32(info + 8);
    uint16_t planes = ybGetU16(info + 12), bits = ybGetU16(info + 14);
    uint32_t compression = ybGetU32(info + 16);
    if (ybGetU32(info) != YC_BMP_INFO_HEADER || planes != 1 || compression != 0 || (bits != 24 && bits != 32))
        return 0;
    const bool topFirst = h < 0;
    if (topFirst)
        h = -h;
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096)
        return 0;
    const size_t bytesPerPixel = bits / 8, stride = ((size_t)w * bytesPerPixel + 3) & ~(size_t)3;
    if (offset < YC_BMP_FILE_HEADER + YC_BMP_INFO_HEADER || offset > size || (size - offset) / stride < (size_t)h)
        return 0;
    pixels->assign((size_t)w * h, 0);
    for (int y = 0; y < h; y++) {
        const uint8_t *src = bytes + offset + stride * (size_t)(topFirst ? y : h - 1 - y);
        uint32_t *dst = pixels->data() + (size_t)y * w;
        for (int x = 0; x < w; x++, src += bytesPerPixel)
            dst[x] = ((uint32_t)src[2] << 16) | ((uint32_t)src[1] << 8) | src[0];
    }
    return 1;
}

// Draws text in black at (x, y), its top-left corner, over the pixels.
static void s_Text(std::vector<uint32_t> &pixels, int width, int height, int x, int y, const char *text)
{
    std::string why;
    plFont_t *font = plFontCreate("MS Sans Serif", 11, &why);
    if (!font)
        return;
    plFontMetrics_t m;
    int ascent = plFontGetMetrics(font, &m) == 0 ? m.ascent : 9;
    std::vector<uint32_t> ink(pixels.size(), 0);
    plFontDrawText(font, ink.data(), width, height, x, y + ascent, text, (int)std::string(text).size());
    plFontFree(font);
    for (size_t i = 0; i < ink.size(); i++)
        if (ink[i] & 0xffffff)
            pixels[i] = 0;
}

// The picture at its own size with the version text (and the OK button in the About box).
static int s_Load(void)
{
    s_splash.pixels.clear();
    s_splash.width = s_splash.height = 0;
    int w, h;
    if (!ycSplashCheckBitmap(YC_SPLASH_FILE, &w, &h))
        return 0;
    plFile_t f = plFileOpen(YC_SPLASH_FILE, PL_OPEN_READ);
    if (f == PL_FILE_NONE)
        return 0;
    int64_t size = plFileSize(f);
    std::vector<uint8_t> bytes(size > 0 && size < (64 << 20) ? (size_t)size : 0);
    long got = bytes.empty() ? -1 : plFileRead(f, bytes.data(), bytes.size());
    plFileClose(f);
    if (got != (long)bytes.size())
        return 0;
    if (ycSplashDecodePlainBitmap(bytes.data(), bytes.size(), &s_splash.pixels)) {
        if (s_splash.pixels.size() != (size_t)w * h) {   // the file changed since its headers were checked
            s_splash.pixels.clear();
            return 0;
        }
    } else {
        std::string why;
        plImage_t *img = plImageDecode(bytes.data(), bytes.size(), YC_SPLASH_FILE, &why);
        if (!img || plImageWidth(img) != w || plImageHeight(img) != h) {
            if (img)
                plImageDestroy(img);
            ylLogWrite(YL_ERROR, "ycSplash: ?unable to read %s: %s", YC_SPLASH_FILE, why.c_str());
            return 0;
        }
        s_splash.pixels.assign((size_t)w * h, 0);
        std::vector<uint8_t> row((size_t)w * 4);
        for (int y = 0; y < h; y++) {
            if (plImageExportRowBGRA(img, y, row.data()) != 0)
                continue;
            for (int x = 0; x < w; x++)
                s_splash.pixels[(size_t)y * w + x] =
                    ((uint32_t)row[x * 4 + 2] << 16) | ((uint32_t)row[x * 4 + 1] << 8) | row[x * 4];
        }
        plImageDestroy(img);
    }
    s_splash.width = w;
    s_splash.height = h;
    s_Text(s_splash.pixels, w, h, YC_VERSION_X, YC_VERSION_Y, ycVersionText());
    return 1;
}

static void s_DrawOk(void)
{
    int w = s_splash.width, h = s_splash.height;
    for (int y = YC_OK_Y; y < YC_OK_Y + YC_OK_H && y < h; y++)
        for (int x = YC_OK_X; x < YC_OK_X + YC_OK_W && x < w; x++) {
            bool edge = y == YC_OK_Y || y == YC_OK_Y + YC_OK_H - 1 || x == YC_OK_X || x == YC_OK_X + YC_OK_W - 1;
            s_splash.pixels[(size_t)y * w + x] = edge ? 0 : 0xc0c0c0;
        }
    s_Text(s_splash.pixels, w, h, YC_OK_X + 27, YC_OK_Y + 9, "OK");
}

// Centred on the screen at the picture's size; shown without taking the focus.
static void s_Position(void)
{
    if (!s_splash.window)
        return;
    plDisplayInfo_t d;
    plDisplayGetInfo(&d);
    plWindowPlace(s_splash.window, (d.width - s_splash.width) / 2, (d.height - s_splash.height) / 2,
                  s_splash.width, s_splash.height);
    plWindowSetOwner(s_splash.window, plWindowIsWindow(s_splash.owner) ? s_splash.owner : 0);
    plWindowShow(s_splash.window, PL_SHOW_NORMAL);
    plWindowPresent(s_splash.window, s_splash.pixels.data(), s_splash.width, s_splash.height,
                    s_splash.width * 4, 0, 0);
    // While the display puts the splash on the screen, the wait cursor that the start sets over the
    // main window during the first warp is looked up in the cursor theme (10-15 ms the first time,
    // an animated cursor's frames read and sent; nothing once looked up).
    plWindowLoadCursor(PL_CURSOR_WAIT);
    // The start-up that follows does not pump the toolkit for a while: unless the picture is drawn
    // now, the splash stands black on the screen until it does.
    plWindowWaitShown(s_splash.window, YC_SPLASH_SHOW_MS);
}

static intptr_t s_Proc(plWindow_t window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case PL_MSG_PAINT:
        if (!s_loading)
            plWindowPresent(window, s_splash.pixels.data(), s_splash.width, s_splash.height, s_splash.width * 4, 0, 0);
        return 0;
    case PL_MSG_CLOSE:
        ycSplashClose();
        return 0;
    case PL_MSG_KEYDOWN:
        if (s_splash.about) {
            ycSplashClose();
            return 0;
        }
        break;
    case PL_MSG_BUTTONUP: {
        int x = PL_POINTX(lParam), y = PL_POINTY(lParam);
        if (s_splash.about && wParam == PL_BUTTON_LEFT && x >= YC_OK_X && x < YC_OK_X + YC_OK_W &&
            y >= YC_OK_Y && y < YC_OK_Y + YC_OK_H) {
            ycSplashClose();
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return plDefWindowProc(window, message, wParam, lParam);
}

static uint32_t s_LoadMain(void *)
{
    s_loaded = s_Load();
    return 0;
}

// Starts reading the picture on a helper; false when no helper could be had.
static bool s_StartLoad(void)
{
    s_loaded = 0;
    s_loader = plThreadNewId();
    s_loading = plThreadStart(s_loader, s_LoadMain, nullptr) != 0;
    return s_loading;
}

// Waits for a read under way; what it read (1 with the picture), 0 with none under way.
static int s_EndLoad(void)
{
    if (!s_loading)
        return 0;
    plThreadJoin(s_loader, -1, nullptr);
    s_loading = false;
    return s_loaded;
}

void ycSplashRead(void)
{
    int width, height;
    if (s_loading || !ycSplashCheckBitmap(YC_SPLASH_FILE, &width, &height))
        return;
    s_StartLoad();
}

static void s_CloseWindow(void)
{
    plWindow_t w = s_splash.window;
    s_splash.window = 0;
    if (w)
        plWindowDestroy(w);
}

static void s_Open(plWindow_t owner, int about)
{
    s_CloseWindow();
    s_splash.owner = owner;
    s_splash.about = about;
    // Without a usable picture there is nothing to show: the splash has no size.
    int width, height;
    if (!ycSplashCheckBitmap(YC_SPLASH_FILE, &width, &height)) {
        s_EndLoad();
        return;
    }
    // The picture is read and its version text drawn on a helper while the toolkit makes the
    // window (hidden until placed) at the size the picture's header gives; the start-up splash's
    // helper may have been started before the toolkit (ycSplashRead).
    int loaded = 0;
    if (!s_loading && !s_StartLoad())
        loaded = s_Load();
    unsigned style = PL_WS_POPUP | (about ? 0u : PL_WS_NOFOCUS | PL_WS_TOPMOST);
    plWindow_t window = loaded || s_loading ? plWindowCreateStyled("Yaro", width, height, s_Proc, style) : 0;
    if (s_loading)
        loaded = s_EndLoad();
    // A read begun before the picture was replaced holds the old one (or failed while it was
    // being written): it is read again now.
    if (!loaded || s_splash.width != width || s_splash.height != height)
        loaded = s_Load();
    if (!loaded || s_splash.width != width || s_splash.height != height) {
        if (window)
            plWindowDestroy(window);
        return;
    }
    if (about)
        s_DrawOk();
    s_splash.window = window;
    s_Position();
}

void ycSplashShow(plWindow_t owner)
{
    s_Open(owner, 0);
}

void ycShowAboutBox(void)
{
    s_Open(ycPlatformGetMainWindow(), 1);
    if (s_splash.window)
        plWindowRaise(s_splash.window);
}

void ycSplashSetOwner(plWindow_t owner)
{
    s_splash.owner = owner;
    if (plWindowIsWindow(owner))
        s_Position();
}

void ycSplashClose(void)
{
    s_EndLoad();
    s_CloseWindow();
}
