// The image library adapter. The bytes are sniffed first; the library is then told the coder by
// name ("GIF:"), so it never guesses from content or file names, and its policy allows only the
// coders we hand it and no delegate programs at all.
#include "platform/image/plimage.h"

#include <magick/MagickCore.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <future>
#include <mutex>
#include <system_error>

#include "platform/kernel/pllibrary.h"

struct plImage_s {
    Image *image;   // the library's frame; the first wrapper's image heads the library's list
    bool keyed;     // the colour map had a transparent entry
    uint8_t key[3];
    plImage_s *next;
};

static const char s_policy[] =
    "<policymap>"
    "<policy domain=\"delegate\" rights=\"none\" pattern=\"*\"/>"
    "<policy domain=\"coder\" rights=\"none\" pattern=\"*\"/>"
    "<policy domain=\"coder\" rights=\"read\" pattern=\"{BMP,GIF,JPEG,RGB,RGBA,TGA}\"/>"
    "<policy domain=\"coder\" rights=\"read | write\" pattern=\"{GIF,JPEG}\"/>"
    "<policy domain=\"path\" rights=\"none\" pattern=\"@*\"/>"
    "</policymap>";

// The library is opened by name at its first use, not linked: it and the libraries it brings take
// a good part of the program's start to load, and nothing needs a picture decoded that early.
#define PL_MAGICK_LIBRARY "libMagickCore-6.Q16.so.6"
#define PL_MAGICK_FUNCTIONS(X) \
    X(AcquireExceptionInfo) \
    X(AcquireImage) \
    X(AcquireImageInfo) \
    X(AppendImageToList) \
    X(AutoOrientImage) \
    X(BlobToImage) \
    X(CloneString) \
    X(CoalesceImages) \
    X(CompositeImage) \
    X(ConstituteImage) \
    X(CropImage) \
    X(DestroyExceptionInfo) \
    X(DestroyImage) \
    X(DestroyImageInfo) \
    X(DestroyImageList) \
    X(ExportImagePixels) \
    X(FlipImage) \
    X(GetAuthenticPixels) \
    X(GetNextImageInList) \
    X(ImageToBlob) \
    X(ImagesToBlob) \
    X(IsRightsAuthorized) \
    X(MagickCoreGenesis) \
    X(PingBlob) \
    X(RelinquishMagickMemory) \
    X(ResizeImage) \
    X(ScaleImage) \
    X(SetImageBackgroundColor) \
    X(SetImageOpacity) \
    X(SetImageStorageClass) \
    X(SetMagickResourceLimit) \
    X(SetMagickSecurityPolicy) \
    X(SyncAuthenticPixels) \
    X(SyncImage)

static struct {
#define PL_MAGICK_SLOT(name) decltype(&::name) name;
    PL_MAGICK_FUNCTIONS(PL_MAGICK_SLOT)
#undef PL_MAGICK_SLOT
} s_mc;

static std::once_flag s_startOnce;
static bool s_loaded;          // the library and every function used here are there
static bool s_started;         // ... and it holds our policy
static std::string s_missing;  // why the library is not there

// Opens the library with every function this adapter calls; false (with the reason in s_missing,
// said once on standard error) when it or one of them cannot be had.
static bool s_Load(void)
{
    plLibrary_t *lib = plLibraryOpen(PL_MAGICK_LIBRARY);
    bool ok = lib != nullptr;
#define PL_MAGICK_LOOKUP(name) \
    if (ok && !(s_mc.name = reinterpret_cast<decltype(s_mc.name)>(plLibrarySymbol(lib, #name)))) \
        ok = false;
    PL_MAGICK_FUNCTIONS(PL_MAGICK_LOOKUP)
#undef PL_MAGICK_LOOKUP
    if (ok)
        return true;
    s_missing = std::string("the image library ") + PL_MAGICK_LIBRARY + " could not be loaded (" + plLibraryError() +
                "): pictures cannot be read or written";
    fprintf(stderr, "%s: %s\n", program_invocation_short_name, s_missing.c_str());
    plLibraryClose(lib);
    s_mc = {};
    return false;
}

// Why the library cannot read or write: not there, or its policy not set.
static std::string s_NotStarted(void)
{
    return s_loaded ? std::string("the image library's policy could not be set") : s_missing;
}

// The library's resource limits: no picture larger than the sides we take, pixels held in memory
// only (never a cache file on disk), so a hostile header is refused rather than served. The
// library's time limit is left alone: it counts from the process's first picture, not per picture,
// and ends the whole program when it runs out; the proportion check below bounds the time instead.
static void s_SetLimits(void)
{
    // The library takes sizes below its limits, not up to them.
    s_mc.SetMagickResourceLimit(WidthResource, PL_IMAGE_MAX_SIDE + 1);
    s_mc.SetMagickResourceLimit(HeightResource, PL_IMAGE_MAX_SIDE + 1);
    s_mc.SetMagickResourceLimit(AreaResource, PL_IMAGE_MAX_AREA);
    s_mc.SetMagickResourceLimit(MemoryResource, (MagickSizeType)PL_IMAGE_MAX_AREA * 8);   // 16-bit RGBA
    s_mc.SetMagickResourceLimit(MapResource, (MagickSizeType)PL_IMAGE_MAX_AREA * 8);
    s_mc.SetMagickResourceLimit(DiskResource, 0);
    s_mc.SetMagickResourceLimit(ListLengthResource, PL_IMAGE_MAX_FRAMES);
}

static void s_Start(void)
{
    std::call_once(s_startOnce, [] {
        if (!(s_loaded = s_Load()))
            return;
        s_mc.MagickCoreGenesis(nullptr, MagickFalse);
        ExceptionInfo *ex = s_mc.AcquireExceptionInfo();
        s_started = s_mc.SetMagickSecurityPolicy(s_policy, ex) != MagickFalse;
        s_mc.DestroyExceptionInfo(ex);
        s_SetLimits();
    });
}

void plImagePrepare(void)
{
    // A future of std::async waits for its thread when it is destroyed, at the latest at exit.
    static std::future<void> s_preparing;
    static std::once_flag once;
    std::call_once(once, [] {
        try {
            s_preparing = std::async(std::launch::async, s_Start);
        } catch (const std::system_error &) {
            // No thread to be had: the first picture starts the library.
        }
    });
}

static uint16_t s_Le16(const uint8_t *p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

static bool s_IsTga(const uint8_t *b, size_t size)
{
    if (size < 18)
        return false;
    unsigned idLen = b[0], mapType = b[1], type = b[2];
    unsigned mapLen = s_Le16(b + 5), mapEntry = b[7];
    unsigned width = s_Le16(b + 12), height = s_Le16(b + 14), depth = b[16], desc = b[17];
    if (mapType > 1 || width == 0 || height == 0 || (desc & 0xc0) != 0 || (desc & 0x0f) > 8)
        return false;
    unsigned base = type & ~8u;
    if (type != base && type != base + 8)
        return false;
    if (base == 1) {
        if (mapType != 1 || mapLen == 0 || (depth != 8 && depth != 16))
            return false;
    } else if (base == 2) {
        if (depth != 15 && depth != 16 && depth != 24 && depth != 32)
            return false;
    } else if (base == 3) {
        if (depth != 8 && depth != 16)
            return false;
    } else {
        return false;
    }
    size_t mapBytes = 0;
    if (mapType == 1) {
        if (mapEntry != 15 && mapEntry != 16 && mapEntry != 24 && mapEntry != 32)
            return false;
        mapBytes = (size_t)mapLen * ((mapEntry + 7) / 8);
    }
    size_t head = 18 + idLen + mapBytes;
    if (type & 8)   // run-length: at least one packet after the header
        return head < size;
    return head + (size_t)width * height * ((depth + 7) / 8) <= size;
}

plImageFormat_t plImageSniff(const void *bytes, size_t size)
{
    const uint8_t *b = (const uint8_t *)bytes;
    if (!b)
        return PL_IMAGE_UNKNOWN;
    if (size >= 4 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff)
        return PL_IMAGE_JPEG;
    if (size >= 13 && (memcmp(b, "GIF87a", 6) == 0 || memcmp(b, "GIF89a", 6) == 0))
        return PL_IMAGE_GIF;
    if (size >= 26 && b[0] == 'B' && b[1] == 'M') {
        uint32_t dib = b[14] | b[15] << 8 | b[16] << 16 | (uint32_t)b[17] << 24;
        if (dib == 12 || dib == 16 || dib == 40 || dib == 52 || dib == 56 || dib == 64 || dib == 108 || dib == 124)
            return PL_IMAGE_BMP;
    }
    if (s_IsTga(b, size))
        return PL_IMAGE_TGA;
    return PL_IMAGE_UNKNOWN;
}

const char *plImageFormatName(plImageFormat_t format)
{
    switch (format) {
    case PL_IMAGE_BMP: return "BMP";
    case PL_IMAGE_GIF: return "GIF";
    case PL_IMAGE_JPEG: return "JPEG";
    case PL_IMAGE_TGA: return "TGA";
    default: return "unknown";
    }
}

static plImage_t *s_Fail(std::string *why, const std::string &text)
{
    if (why)
        *why = text;
    return nullptr;
}

static std::string s_Reason(const ExceptionInfo *ex)
{
    std::string r = ex->reason ? ex->reason : "the image library gave no picture";
    if (ex->description)
        r += std::string(" (") + ex->description + ")";
    return r;
}

// Wraps the library's list, one record per frame, and notes each colour map's transparent entry.
static plImage_t *s_Wrap(Image *list)
{
    plImage_t *first = nullptr, **tail = &first;
    for (Image *img = list; img; img = s_mc.GetNextImageInList(img)) {
        plImage_t *f = new plImage_s();
        f->image = img;
        if (img->storage_class == PseudoClass && img->matte && img->colormap)
            for (size_t i = 0; i < img->colors; i++)
                if (img->colormap[i].opacity == TransparentOpacity) {
                    f->keyed = true;
                    f->key[0] = ScaleQuantumToChar(img->colormap[i].red);
                    f->key[1] = ScaleQuantumToChar(img->colormap[i].green);
                    f->key[2] = ScaleQuantumToChar(img->colormap[i].blue);
                    break;
                }
        *tail = f;
        tail = &f->next;
    }
    return first;
}

// Settings that name the coder outright, so the library never guesses it.
static ImageInfo *s_InfoFor(const char *coder)
{
    ImageInfo *info = s_mc.AcquireImageInfo();
    snprintf(info->filename, sizeof info->filename, "%s:picture", coder);
    snprintf(info->magick, sizeof info->magick, "%s", coder);
    info->affirm = MagickTrue;
    return info;
}

// Hands the bytes to the named coder. Errors refuse the picture; warnings (a cut-off JPEG) keep it.
static plImage_t *s_Read(const char *coder, const void *bytes, size_t size, const char *rawSize,
                         const std::string &name, std::string *why)
{
    s_Start();
    if (!s_started)
        return s_Fail(why, name + ": " + s_NotStarted());
    ImageInfo *info = s_InfoFor(coder);
    ExceptionInfo *ex = s_mc.AcquireExceptionInfo();
    if (rawSize) {
        (void)s_mc.CloneString(&info->size, rawSize);
        info->depth = 8;
    }
    Image *img = s_mc.BlobToImage(info, bytes, size, ex);
    plImage_t *out = nullptr;
    if (img && ex->severity >= ErrorException) {
        s_mc.DestroyImageList(img);
        img = nullptr;
    }
    // A TGA keeps its rows in file order and says where the first one goes; turn it upright here,
    // as every other reader of the format does.
    if (img && strcmp(coder, "TGA") == 0 && s_mc.GetNextImageInList(img) == nullptr &&
        img->orientation != UndefinedOrientation && img->orientation != TopLeftOrientation) {
        Image *upright = s_mc.AutoOrientImage(img, img->orientation, ex);
        s_mc.DestroyImageList(img);
        img = upright;
    }
    if (!img)
        s_Fail(why, name + ": " + s_Reason(ex));
    else
        out = s_Wrap(img);
    s_mc.DestroyExceptionInfo(ex);
    s_mc.DestroyImageInfo(info);
    return out;
}

// The frames' headers, read without their pixels: refused when the frames together declare more
// pixels than their bytes can hold. No coder of these formats packs more than a few thousand
// pixels into a byte (a GIF code of 12 bits names at most 4096 of them), so a frame beyond that is
// mostly missing data the decoder would make up, at the full cost of its size.
static bool s_InProportion(const char *coder, const void *bytes, size_t size, const std::string &name,
                           std::string *why)
{
    ImageInfo *info = s_InfoFor(coder);
    ExceptionInfo *ex = s_mc.AcquireExceptionInfo();
    Image *img = s_mc.PingBlob(info, bytes, size, ex);
    bool ok = true;
    if (img) {
        uint64_t area = 0;
        for (Image *i = img; i; i = s_mc.GetNextImageInList(i))
            area += (uint64_t)i->columns * i->rows;
        uint64_t most = std::max<uint64_t>(PL_IMAGE_SMALL_AREA, (uint64_t)size * PL_IMAGE_PIXELS_PER_BYTE);
        if (area > most) {
            ok = false;
            s_Fail(why, name + ": its frames declare " + std::to_string(area) + " pixels, more than its " +
                            std::to_string(size) + " bytes can hold");
        }
        s_mc.DestroyImageList(img);
    }
    // A header the library cannot read is left to the decoder, which says why.
    s_mc.DestroyExceptionInfo(ex);
    s_mc.DestroyImageInfo(info);
    return ok;
}

plImage_t *plImageDecode(const void *bytes, size_t size, const char *nameHint, std::string *why)
{
    std::string name = nameHint ? nameHint : "picture";
    plImageFormat_t f = plImageSniff(bytes, size);
    if (f == PL_IMAGE_UNKNOWN)
        return s_Fail(why, name + ": not a BMP, GIF, JPEG or TGA picture");
    s_Start();
    if (s_started && !s_InProportion(plImageFormatName(f), bytes, size, name, why))
        return nullptr;
    return s_Read(plImageFormatName(f), bytes, size, nullptr, name, why);
}

plImage_t *plImageReadRaw(const void *bytes, size_t size, int width, int height, int channels,
                          std::string *why)
{
    if (!bytes || width <= 0 || height <= 0 || (channels != 3 && channels != 4))
        return s_Fail(why, "raw picture: bad size or channel count");
    if ((uint64_t)width * (uint64_t)height * (uint64_t)channels != size)
        return s_Fail(why, "raw picture: " + std::to_string(size) + " bytes are not " + std::to_string(width) +
                               " x " + std::to_string(height) + " x " + std::to_string(channels));
    char dims[48];
    snprintf(dims, sizeof dims, "%dx%d", width, height);
    return s_Read(channels == 3 ? "RGB" : "RGBA", bytes, size, dims, "raw picture", why);
}

int plImagePing(const void *bytes, size_t size, int *width, int *height, std::string *why)
{
    plImageFormat_t f = plImageSniff(bytes, size);
    if (f == PL_IMAGE_UNKNOWN) {
        s_Fail(why, "not a BMP, GIF, JPEG or TGA picture");
        return -1;
    }
    s_Start();
    if (!s_started) {
        s_Fail(why, s_NotStarted());
        return -1;
    }
    const char *coder = plImageFormatName(f);
    ImageInfo *info = s_InfoFor(coder);
    ExceptionInfo *ex = s_mc.AcquireExceptionInfo();
    Image *img = s_mc.PingBlob(info, bytes, size, ex);
    int rc = -1;
    if (img && ex->severity < ErrorException) {
        size_t w = 0, h = 0;
        for (Image *i = img; i; i = s_mc.GetNextImageInList(i)) {
            // An animation's frames are drawn on its screen, which may be larger.
            w = std::max({w, i->columns, i->page.width});
            h = std::max({h, i->rows, i->page.height});
        }
        *width = (int)std::min<size_t>(w, INT32_MAX);
        *height = (int)std::min<size_t>(h, INT32_MAX);
        rc = 0;
    } else {
        s_Fail(why, s_Reason(ex));
    }
    if (img)
        s_mc.DestroyImageList(img);
    s_mc.DestroyExceptionInfo(ex);
    s_mc.DestroyImageInfo(info);
    return rc;
}

void plImageDestroy(plImage_t *list)
{
    if (!list)
        return;
    s_mc.DestroyImageList(list->image);
    while (list) {
        plImage_t *next = list->next;
        delete list;
        list = next;
    }
}

plImage_t *plImageNext(const plImage_t *frame)
{
    return frame ? frame->next : nullptr;
}

int plImageWidth(const plImage_t *frame)
{
    return frame ? (int)frame->image->columns : 0;
}

int plImageHeight(const plImage_t *frame)
{
    return frame ? (int)frame->image->rows : 0;
}

int plImageDelay(const plImage_t *frame)
{
    return frame ? (int)frame->image->delay : 0;
}

int plImageIsColourMapped(const plImage_t *frame)
{
    return frame && frame->image->storage_class == PseudoClass ? 1 : 0;
}

int plImageSyncColourMap(plImage_t *frame)
{
    if (!frame)
        return -1;
    if (frame->image->storage_class != PseudoClass)
        return 0;
    if (s_mc.SyncImage(frame->image) == MagickFalse)
        return -1;
    return s_mc.SetImageStorageClass(frame->image, DirectClass) != MagickFalse ? 0 : -1;
}

int plImageHasMatte(const plImage_t *frame)
{
    return frame && frame->image->matte ? 1 : 0;
}

void plImageMatteColour(const plImage_t *frame, uint8_t *red, uint8_t *green, uint8_t *blue)
{
    uint8_t c[3] = {0, 0, 0};
    if (frame && frame->keyed) {
        memcpy(c, frame->key, 3);
    } else if (frame) {
        c[0] = ScaleQuantumToChar(frame->image->matte_color.red);
        c[1] = ScaleQuantumToChar(frame->image->matte_color.green);
        c[2] = ScaleQuantumToChar(frame->image->matte_color.blue);
    }
    if (red)
        *red = c[0];
    if (green)
        *green = c[1];
    if (blue)
        *blue = c[2];
}

int plImageSetOpaque(plImage_t *frame)
{
    if (!frame)
        return -1;
    return s_mc.SetImageOpacity(frame->image, OpaqueOpacity) != MagickFalse ? 0 : -1;
}

static Quantum s_CharToQuantum(uint8_t v)
{
    return (Quantum)((double)v * QuantumRange / 255.0 + 0.5);
}

static bool s_RowOk(const plImage_t *frame, int y, const void *buf)
{
    return frame && buf && y >= 0 && (size_t)y < frame->image->rows;
}

int plImageReadRow(plImage_t *frame, int y, plImagePixel_t *out)
{
    if (!s_RowOk(frame, y, out))
        return -1;
    ExceptionInfo *ex = s_mc.AcquireExceptionInfo();
    const PixelPacket *p = s_mc.GetAuthenticPixels(frame->image, 0, y, frame->image->columns, 1, ex);
    s_mc.DestroyExceptionInfo(ex);
    if (!p)
        return -1;
    for (size_t x = 0; x < frame->image->columns; x++) {
        out[x].red = ScaleQuantumToChar(GetPixelRed(p + x));
        out[x].green = ScaleQuantumToChar(GetPixelGreen(p + x));
        out[x].blue = ScaleQuantumToChar(GetPixelBlue(p + x));
        // Without a matte channel the library leaves opacity unkept (resampling fills it with
        // whatever it had); such a frame is opaque.
        out[x].opacity = frame->image->matte ? ScaleQuantumToChar(GetPixelOpacity(p + x)) : 0;
    }
    return 0;
}

int plImageWriteRow(plImage_t *frame, int y, const plImagePixel_t *in)
{
    if (!s_RowOk(frame, y, in))
        return -1;
    ExceptionInfo *ex = s_mc.AcquireExceptionInfo();
    PixelPacket *p = s_mc.GetAuthenticPixels(frame->image, 0, y, frame->image->columns, 1, ex);
    int rc = -1;
    if (p) {
        for (size_t x = 0; x < frame->image->columns; x++) {
            SetPixelRed(p + x, s_CharToQuantum(in[x].red));
            SetPixelGreen(p + x, s_CharToQuantum(in[x].green));
            SetPixelBlue(p + x, s_CharToQuantum(in[x].blue));
            SetPixelOpacity(p + x, s_CharToQuantum(in[x].opacity));
            if (in[x].opacity)
                frame->image->matte = MagickTrue;
        }
        rc = s_mc.SyncAuthenticPixels(frame->image, ex) != MagickFalse ? 0 : -1;
    }
    s_mc.DestroyExceptionInfo(ex);
    return rc;
}

int plImageExportRowBGRA(const plImage_t *frame, int y, uint8_t *out)
{
    if (!s_RowOk(frame, y, out))
        return -1;
    ExceptionInfo *ex = s_mc.AcquireExceptionInfo();
    MagickBooleanType ok = s_mc.ExportImagePixels(frame->image, 0, y, frame->image->columns, 1, "BGRA", CharPixel, out, ex);
    s_mc.DestroyExceptionInfo(ex);
    return ok != MagickFalse ? 0 : -1;
}

int plImageCoderAllowed(const char *coder)
{
    s_Start();
    return coder && s_loaded && s_mc.IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, coder) != MagickFalse ? 1 : 0;
}

// ---- writing ----

plImageFormat_t plImageFormatForName(const char *name)
{
    const char *dot = name ? strrchr(name, '.') : nullptr;
    if (!dot || strchr(dot, '/') || strchr(dot, '\\'))
        return PL_IMAGE_UNKNOWN;
    if (strcasecmp(dot, ".gif") == 0)
        return PL_IMAGE_GIF;
    if (strcasecmp(dot, ".jpg") == 0 || strcasecmp(dot, ".jpeg") == 0)
        return PL_IMAGE_JPEG;
    return PL_IMAGE_UNKNOWN;
}

static int s_EncodeFail(std::string *why, const std::string &text)
{
    s_Fail(why, text);
    return -1;
}

// One frame to write from RGBA bytes; a GIF frame with any pixel half-transparent or less gets its
// transparent entry.
static Image *s_Constitute(plImageFormat_t format, const uint8_t *rgba, int width, int height, ExceptionInfo *ex)
{
    bool keyed = false;
    size_t count = (size_t)width * height;
    for (size_t i = 0; i < count && !keyed; i++)
        keyed = rgba[i * 4 + 3] < 128;
    Image *img = s_mc.ConstituteImage((size_t)width, (size_t)height, "RGBA", CharPixel, rgba, ex);
    if (!img)
        return nullptr;
    // JPEG has no transparency: the colours stand as they are.
    img->matte = format == PL_IMAGE_GIF && keyed ? MagickTrue : MagickFalse;
    return img;
}

// Writes the library's list (and destroys it).
static int s_WriteList(plImageFormat_t format, Image *list, int quality, std::string *out, std::string *why)
{
    const char *coder = plImageFormatName(format);
    ImageInfo *info = s_InfoFor(coder);
    ExceptionInfo *ex = s_mc.AcquireExceptionInfo();
    if (format == PL_IMAGE_JPEG)
        info->quality = (size_t)quality;
    for (Image *img = list; img; img = s_mc.GetNextImageInList(img)) {
        snprintf(img->magick, sizeof img->magick, "%s", coder);
        snprintf(img->filename, sizeof img->filename, "%s:picture", coder);
        if (format == PL_IMAGE_JPEG)
            img->quality = (size_t)quality;
    }
    size_t length = 0;
    // A single picture goes through the one-picture writer; an animation needs the list writer.
    void *blob = s_mc.GetNextImageInList(list) ? s_mc.ImagesToBlob(info, list, &length, ex) : s_mc.ImageToBlob(info, list, &length, ex);
    int rc = 0;
    if (!blob || length == 0 || ex->severity >= ErrorException) {
        s_Fail(why, std::string("picture to write: ") + s_Reason(ex));
        rc = -1;
    } else {
        out->assign((const char *)blob, length);
    }
    if (blob)
        s_mc.RelinquishMagickMemory(blob);
    s_mc.DestroyImageList(list);
    s_mc.DestroyImageInfo(info);
    s_mc.DestroyExceptionInfo(ex);
    return rc;
}

// The writer's set-up: the library started, one thread for its colour reduction (the GIF coder
// splits its work over threads; one thread keeps the bytes the same on every run and machine).
static bool s_StartWriting(std::string *why)
{
    s_Start();
    if (!s_started) {
        s_Fail(why, s_NotStarted());
        return false;
    }
    static std::once_flag oneThread;
    std::call_once(oneThread, [] { (void)s_mc.SetMagickResourceLimit(ThreadResource, 1); });
    return true;
}

int plImageEncode(plImageFormat_t format, const uint8_t *rgba, int width, int height, int quality,
                  std::string *out, std::string *why)
{
    if (format != PL_IMAGE_GIF && format != PL_IMAGE_JPEG)
        return s_EncodeFail(why, "only GIF and JPEG pictures are written");
    if (!rgba || !out || width <= 0 || height <= 0 || width > PL_IMAGE_MAX_SIDE || height > PL_IMAGE_MAX_SIDE)
        return s_EncodeFail(why, "picture to write: bad size or no pixels");
    if (format == PL_IMAGE_JPEG && (quality < 1 || quality > 100))
        return s_EncodeFail(why, "JPEG quality must be 1..100");
    if (!s_StartWriting(why))
        return -1;
    ExceptionInfo *ex = s_mc.AcquireExceptionInfo();
    Image *img = s_Constitute(format, rgba, width, height, ex);
    if (!img) {
        std::string reason = s_Reason(ex);
        s_mc.DestroyExceptionInfo(ex);
        return s_EncodeFail(why, "picture to write: " + reason);
    }
    s_mc.DestroyExceptionInfo(ex);
    return s_WriteList(format, img, quality, out, why);
}

int plImageEncodeList(plImageFormat_t format, const plImage_t *list, int quality, std::string *out,
                      std::string *why)
{
    if (format != PL_IMAGE_GIF && format != PL_IMAGE_JPEG)
        return s_EncodeFail(why, "only GIF and JPEG pictures are written");
    if (!list || !out)
        return s_EncodeFail(why, "picture to write: no frames");
    if (format == PL_IMAGE_JPEG && (quality < 1 || quality > 100))
        return s_EncodeFail(why, "JPEG quality must be 1..100");
    if (!s_StartWriting(why))
        return -1;
    Image *frames = nullptr;
    ExceptionInfo *ex = s_mc.AcquireExceptionInfo();
    for (const plImage_t *f = list; f; f = format == PL_IMAGE_JPEG ? nullptr : f->next) {
        int w = plImageWidth(f), h = plImageHeight(f);
        if (w <= 0 || h <= 0 || w > PL_IMAGE_MAX_SIDE || h > PL_IMAGE_MAX_SIDE) {
            s_mc.DestroyImageList(frames);
            s_mc.DestroyExceptionInfo(ex);
            return s_EncodeFail(why, "picture to write: bad size");
        }
        std::string rgba((size_t)w * h * 4, '\0');
        Image *img = nullptr;
        if (s_mc.ExportImagePixels(f->image, 0, 0, (size_t)w, (size_t)h, "RGBA", CharPixel, &rgba[0], ex) != MagickFalse)
            img = s_Constitute(format, (const uint8_t *)rgba.data(), w, h, ex);
        if (!img) {
            std::string reason = s_Reason(ex);
            s_mc.DestroyImageList(frames);
            s_mc.DestroyExceptionInfo(ex);
            return s_EncodeFail(why, "picture to write: " + reason);
        }
        img->delay = f->image->delay;
        img->ticks_per_second = f->image->ticks_per_second;
        img->iterations = list->image->iterations;
        img->dispose = NoneDispose;
        s_mc.AppendImageToList(&frames, img);
    }
    s_mc.DestroyExceptionInfo(ex);
    return s_WriteList(format, frames, quality, out, why);
}

// ---- coalescing and zoom ----

plImage_t *plImageCoalesce(const plImage_t *list, std::string *why)
{
    if (!list)
        return s_Fail(why, "coalesce: no frames");
    ExceptionInfo *ex = s_mc.AcquireExceptionInfo();
    Image *img = s_mc.CoalesceImages(list->image, ex);
    if (img && ex->severity >= ErrorException) {
        s_mc.DestroyImageList(img);
        img = nullptr;
    }
    plImage_t *out = img ? s_Wrap(img) : s_Fail(why, "coalesce: " + s_Reason(ex));
    s_mc.DestroyExceptionInfo(ex);
    return out;
}

plImage_t *plImageZoom(const plImage_t *list, int width, int height, std::string *why)
{
    if (!list || width < 1 || height < 1 || width > PL_IMAGE_MAX_SIDE || height > PL_IMAGE_MAX_SIDE)
        return s_Fail(why, "zoom: bad size or no frames");
    ExceptionInfo *ex = s_mc.AcquireExceptionInfo();
    Image *zoomed = nullptr;
    for (const plImage_t *f = list; f; f = f->next) {
        Image *z = s_mc.ResizeImage(f->image, (size_t)width, (size_t)height, UndefinedFilter, 1.0, ex);
        if (!z || ex->severity >= ErrorException) {
            if (z)
                s_mc.DestroyImage(z);
            std::string reason = s_Reason(ex);
            s_mc.DestroyImageList(zoomed);
            s_mc.DestroyExceptionInfo(ex);
            return s_Fail(why, "zoom: " + reason);
        }
        s_mc.AppendImageToList(&zoomed, z);
    }
    s_mc.DestroyExceptionInfo(ex);
    return s_Wrap(zoomed);
}

// ---- operations ----

static bool s_SideOk(int side)
{
    return side > 0 && side <= PL_IMAGE_MAX_SIDE;
}

// Wraps the library's result of an operation, destroying anything past its first frame.
static plImage_t *s_Result(Image *img, ExceptionInfo *ex)
{
    if (img && ex->severity >= ErrorException) {
        s_mc.DestroyImageList(img);
        img = nullptr;
    }
    s_mc.DestroyExceptionInfo(ex);
    return img ? s_Wrap(img) : nullptr;
}

plImage_t *plImageCreate(int width, int height)
{
    if (!s_SideOk(width) || !s_SideOk(height))
        return nullptr;
    s_Start();
    if (!s_loaded)
        return nullptr;
    ImageInfo *info = s_mc.AcquireImageInfo();
    char dims[48];
    snprintf(dims, sizeof dims, "%dx%d", width, height);
    (void)s_mc.CloneString(&info->size, dims);
    info->depth = 8;
    Image *img = s_mc.AcquireImage(info);
    s_mc.DestroyImageInfo(info);
    if (!img)
        return nullptr;
    img->background_color.red = img->background_color.green = img->background_color.blue = 0;
    img->background_color.opacity = OpaqueOpacity;
    if (img->columns != (size_t)width || img->rows != (size_t)height || s_mc.SetImageBackgroundColor(img) == MagickFalse) {
        s_mc.DestroyImage(img);
        return nullptr;
    }
    return s_Wrap(img);
}

plImage_t *plImageFlip(const plImage_t *frame)
{
    if (!frame)
        return nullptr;
    ExceptionInfo *ex = s_mc.AcquireExceptionInfo();
    return s_Result(s_mc.FlipImage(frame->image, ex), ex);
}

plImage_t *plImageCrop(const plImage_t *frame, int x, int y, int width, int height)
{
    if (!frame || width <= 0 || height <= 0 || x < 0 || y < 0 || (size_t)x >= frame->image->columns ||
        (size_t)y >= frame->image->rows)
        return nullptr;
    RectangleInfo r = {(size_t)width, (size_t)height, x, y};
    ExceptionInfo *ex = s_mc.AcquireExceptionInfo();
    Image *img = s_mc.CropImage(frame->image, &r, ex);
    if (img) {   // the library keeps the crop's place on the old canvas; this picture starts at 0, 0
        img->page.width = img->columns;
        img->page.height = img->rows;
        img->page.x = img->page.y = 0;
    }
    return s_Result(img, ex);
}

plImage_t *plImageScale(const plImage_t *frame, int width, int height)
{
    if (!frame || !s_SideOk(width) || !s_SideOk(height))
        return nullptr;
    ExceptionInfo *ex = s_mc.AcquireExceptionInfo();
    return s_Result(s_mc.ScaleImage(frame->image, (size_t)width, (size_t)height, ex), ex);
}

int plImageComposite(plImage_t *dest, const plImage_t *source, int x, int y)
{
    if (!dest || !source)
        return -1;
    return s_mc.CompositeImage(dest->image, OverCompositeOp, source->image, x, y) != MagickFalse ? 0 : -1;
}
