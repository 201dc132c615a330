// Images: the engine image file reader, fetches over HTTP and conversion of decoded pictures.
#include "engine/ygimage.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/codecs/pllzo.h"
#include "platform/http/plhttp.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"

// Turns picture files and web addresses into chains of ygImage frames that the caller releases
// with ygImageFree. ygReadImage chooses the route by name: the engine's own format is parsed from
// memory through a bounds-checked cursor, an http name is downloaded, and other files go to the
// picture decoder. Downloads and decoded files both end in ygImageConvertImageMagick, which copies
// the pixels out so that the decoder's picture can be destroyed. This flag is shared by all
// fetches: once cleared it is not set again, and later fetches return null without logging.
static int s_networkAvailable = 1;

// Format 2 is the default because the converter writes 4-byte pixels and does not set the format
// itself. The zeroed pointers let ygImageFree take an image that is only partly filled.
ygImage *ygImageNew(void)
{
    ygImage *im = (ygImage *)calloc(1, sizeof(ygImage));
    if (im)
        im->format = 2;
    return im;
}

// Frees the whole chain from this frame on, so a frame that is to be freed alone must have its
// next pointer cleared first. Null does nothing.
void ygImageFree(ygImage *image)
{
    while (image) {
        // Read before the frame is freed, since the link lies inside it.
        ygImage *next = image->next;
        free(image->pixels);
        for (int i = 0; i < 8; i++)
            free(image->mips[i]);
        free(image);
        image = next;
    }
}

// Returns a new buffer of exactly the expected size, owned by the caller. Data that unpacks to
// fewer bytes counts as a failure, so a result is never partly filled.
uint8_t *ygImageUnpackLZO(const uint8_t *data, uint32_t size, uint32_t expected)
{
    // At least one byte is requested, because calloc of 0 may return null and would look like a
    // lack of memory.
    uint8_t *out = (uint8_t *)calloc(expected ? expected : 1, 1);
    if (!out) {
        ylLogWrite(1, "?cannot create uncompressed image data buffer...\n");
        return nullptr;
    }
    size_t made = 0;
    if (!data || plLzoDecompress(data, size, out, expected, &made) != 0 || made != expected) {
        ylLogWrite(1, "error decompressing image\n");
        free(out);
        return nullptr;
    }
    return out;
}

int ygWriteImage(void *, yfFile_t *file)
{
    if (file)
        yfFileClose(file);
    return 0;
}

// A read cursor over the whole file in memory.
typedef struct {
    const uint8_t *data;
    size_t size, at;
} s_Cursor_t;

// Copies n bytes or none: on failure the cursor stays where it was and out is untouched.
static int s_Take(s_Cursor_t *c, void *out, size_t n)
{
    // at never exceeds size, so this subtraction cannot wrap, whereas at + n could for a huge n.
    if (c->size - c->at < n)
        return 0;
    memcpy(out, c->data + c->at, n);
    c->at += n;
    return 1;
}

// On failure *v is not written, so a caller must test the result before using the value. s_U32
// works the same way.
static int s_U16(s_Cursor_t *c, uint16_t *v)
{
    uint8_t b[2];
    if (!s_Take(c, b, 2))
        return 0;
    *v = ybGetU16(b);
    return 1;
}

static int s_U32(s_Cursor_t *c, uint32_t *v)
{
    uint8_t b[4];
    if (!s_Take(c, b, 4))
        return 0;
    *v = ybGetU32(b);
    return 1;
}

// Loads the file from its start into a new buffer that the caller frees; the file stays open.
// *size is set only on success.
static uint8_t *s_ReadAll(yfFile_t *file, size_t *size)
{
    int64_t n = yfFileGetSize(file);
    if (n < 0 || n > 0x7FFFFFFF || yfFileSeek(file, 0, 0) != 0)
        return nullptr;
    // An empty file still gets a one-byte buffer, so null means failure alone.
    uint8_t *buf = (uint8_t *)malloc(n ? (size_t)n : 1);
    if (!buf)
        return nullptr;
    if (yfFileIORead(file, buf, (size_t)n) != (long)n) {
        free(buf);
        return nullptr;
    }
    *size = (size_t)n;
    return buf;
}

// Reads one frame into im; a message tail ("?missing image data...") on failure, null on success.
static const char *s_ReadFrame(s_Cursor_t *c, ygImage *im, int compressed, const char *name, char *why, size_t whySize)
{
    uint32_t dataSize;
    uint16_t w, h;
    uint8_t format;
    if (!s_U32(c, &dataSize) || !s_U16(c, &w) || !s_U16(c, &h) || w == 0 || h == 0)
        return "?missing image size...";
    if (!s_Take(c, &format, 1))
        return "?missing image format...";
    uint32_t bpp = format == 2 ? 4 : 2;
    // Worked out in 64 bits because a frame of 65535 x 65535 with 4-byte pixels needs 17179344900
    // bytes, which 32 bits cannot hold.
    const uint64_t frameBytes = (uint64_t)w * h * bpp;
    if (frameBytes > UINT32_MAX)
        return "?missing image size...";
    uint32_t expected = (uint32_t)frameBytes;
    // The file's compression flag covers only frames larger than 8 in both directions; a 64 x 8
    // frame is stored raw even in a compressed file. For a packed 16 x 16 frame of 1024 bytes, the
    // limit below accepts 3 data bytes (3 * 256 + 256 = 1024) and refuses 2.
    bool packed = compressed && w > 8 && h > 8;
    // A size that does not match the frame, or that runs past the file, is a lying header. So is a
    // packed frame larger than its data can unpack to (LZO1X makes at most 255 bytes of one byte it
    // reads), which would otherwise have its whole claimed buffer made before the data is looked at.
    if ((!packed && dataSize != expected) || dataSize > c->size - c->at ||
        (packed && frameBytes > (uint64_t)dataSize * 256 + 256))
        return "?missing image data...";
    const uint8_t *src = c->data + c->at;
    // The cursor moves by the declared size, so the first mip level is found there whatever the
    // decompressor makes of the data.
    c->at += dataSize;
    if (packed) {
        im->pixels = ygImageUnpackLZO(src, dataSize, expected);
        if (!im->pixels) {
            // The text goes into the caller's buffer, so the returned pointer stays valid after
            // this function ends.
            snprintf(why, whySize, "error decompressing image %s", name);
            return why;
        }
    } else {
        im->pixels = (uint8_t *)malloc(expected);
        if (!im->pixels)
            return "?cannot create image data buffer...";
        memcpy(im->pixels, src, expected);
    }
    // Eight size fields follow each frame, for sides 128 down to 1. With 4-byte pixels, level 3
    // has side 16 and takes 16 * 16 * 4 = 1024 bytes.
    for (int l = 0; l < 8; l++) {
        int side = 128 >> l;
        uint32_t levelBytes = (uint32_t)side * side * bpp, size;
        if (!s_U32(c, &size)) {
            snprintf(why, whySize, "?missing %d mmap size...", side);
            return why;
        }
        // A size of 0 marks an absent level; its pointer stays null and no data follows.
        if (!size)
            continue;
        // In a compressed file, levels 0 to 3 (sides 128 to 16) are packed and the smaller ones
        // are raw.
        bool levelPacked = compressed && side >= 16;
        // No unpacking limit is needed as for the frame: a level's buffer depends on its side
        // alone and is at most 128 * 128 * 4 = 65536 bytes.
        if ((!levelPacked && size != levelBytes) || size > c->size - c->at) {
            snprintf(why, whySize, "?missing %d mmap data...", side);
            return why;
        }
        const uint8_t *lsrc = c->data + c->at;
        c->at += size;
        if (levelPacked) {
            im->mips[l] = ygImageUnpackLZO(lsrc, size, levelBytes);
            if (!im->mips[l]) {
                snprintf(why, whySize, "error decompressing %d mmap %s", side, name);
                return why;
            }
        } else {
            im->mips[l] = (uint8_t *)malloc(levelBytes);
            if (!im->mips[l]) {
                snprintf(why, whySize, "?cannot create %d mmap buffer...", side);
                return why;
            }
            memcpy(im->mips[l], lsrc, levelBytes);
        }
    }
    // The sizes are set only once everything has been read. After a failure the image keeps the
    // buffers it already has, and freeing the chain releases them.
    im->width = w;
    im->height = h;
    im->format = format;
    im->next = nullptr;
    return nullptr;
}

// Parses a 2-byte frame count, 4 delay bytes and a compression flag, then the frames. One failed
// frame discards the whole chain. A count of 0 gives a single image without pixels.
ygImage *ygReadYGImage(const char *name, yfFile_t *file)
{
    const char *nm = name ? name : "";
    if (!file) {
        ylLogWrite(1, "ygReadYGImage: \"%s\": ?invalid input file...\n", nm);
        return nullptr;
    }
    ygImage *first = ygImageNew();
    if (!first) {
        ylLogWrite(1, "ygReadYGImage: \"%s\": ?cannot create a new image...\n", nm);
        yfFileClose(file);
        return nullptr;
    }
    size_t size = 0;
    uint8_t *all = s_ReadAll(file, &size);
    yfFileClose(file);
    // If loading failed the cursor is empty, so the first read below reports the failure and needs
    // no separate check.
    s_Cursor_t c = {all, all ? size : 0, 0};
    uint16_t frames;
    uint32_t delayBits;
    uint8_t flag;
    const char *fail = nullptr;
    char why[160];
    if (!s_U16(&c, &frames))
        fail = "?missing number of images...\n";
    else if (!s_U32(&c, &delayBits))
        fail = "?missing inter-frame delay...\n";
    else if (!s_Take(&c, &flag, 1))
        fail = "?missing compression flag...\n";
    float delay = 0;
    // The file holds the bit pattern of a float, so the bits are copied; an assignment would
    // convert them as an integer.
    memcpy(&delay, &delayBits, 4);
    ygImage *last = first;
    for (uint32_t i = 0; i < frames && !fail; i++) {
        ygImage *im = first;
        if (i > 0) {
            im = ygImageNew();
            if (!im) {
                fail = "?cannot create a new image...\n";
                break;
            }
            // Linked before its data is read, so that freeing the chain from first also frees a
            // frame that fails halfway.
            last->next = im;
            last = im;
        }
        fail = s_ReadFrame(&c, im, flag != 0, nm, why, sizeof why);
        im->delay = delay;
    }
    free(all);
    if (fail) {
        // The decompression messages already contain the name; the others have it put in front.
        if (strncmp(fail, "error decompressing", 19) == 0)
            ylLogWrite(1, "ygReadYGImage: %s\n", fail);
        else
            ylLogWrite(1, "ygReadYGImage: \"%s\": %s%s", nm, fail, fail[strlen(fail) - 1] == '\n' ? "" : "\n");
        ygImageFree(first);
        return nullptr;
    }
    first->delay = delay;
    return first;
}

void ygImageKeyMatte(plImage_t *frame, uint8_t red, uint8_t green, uint8_t blue)
{
    int w = plImageWidth(frame), h = plImageHeight(frame);
    if (w <= 0 || h <= 0)
        return;
    plImagePixel_t *row = (plImagePixel_t *)malloc(sizeof(plImagePixel_t) * (size_t)w);
    if (!row)
        return;
    for (int y = 0; y < h; y++) {
        if (plImageReadRow(frame, y, row) != 0)
            break;
        for (int x = 0; x < w; x++) {
            plImagePixel_t *p = &row[x];
            // With a key of 250, a channel value of 246 (4 away) matches and 244 (6 away) does
            // not. Opacity here runs opposite to alpha: 255 is fully transparent. Each pixel is
            // overwritten, so an earlier matte is lost.
            bool near = abs(p->red - red) <= 5 && abs(p->green - green) <= 5 && abs(p->blue - blue) <= 5;
            p->opacity = near ? 255 : 0;
        }
        if (plImageWriteRow(frame, y, row) != 0)
            break;
    }
    free(row);
}

// Builds one ygImage for each picture in the list and leaves the list to the caller. A failure on
// one picture frees all frames built so far; an empty list gives null.
ygImage *ygImageConvertImageMagick(plImage_t *list)
{
    ygImage *first = nullptr, *last = nullptr;
    for (plImage_t *fr = list; fr; fr = plImageNext(fr)) {
        if (plImageIsColourMapped(fr)) {
            // Done before the matte step, which compares and rewrites the colours of the frame's
            // pixels.
            plImageSyncColourMap(fr);
            if (plImageHasMatte(fr)) {
                uint8_t r, g, b;
                plImageMatteColour(fr, &r, &g, &b);
                ygImageKeyMatte(fr, r, g, b);
            }
        }
        if (!plImageHasMatte(fr))
            plImageSetOpaque(fr);
        int w = plImageWidth(fr), h = plImageHeight(fr);
        ygImage *im = ygImageNew();
        if (!im) {
            ylLogWrite(1, "ygImageConvertImageMagick: ?cannot create a new image...\n");
            ygImageFree(first);
            return nullptr;
        }
        im->width = (uint16_t)w;
        im->height = (uint16_t)h;
        // The picture's delay is in hundredths of a second: 25 becomes 0.25 seconds.
        im->delay = plImageDelay(fr) * 0.01f;
        // The 16-bit casts above may have cut a large size, but any side over 65535 gets no buffer
        // here, so such an image is dropped before it is used.
        im->pixels = w > 0 && h > 0 && w <= 0xFFFF && h <= 0xFFFF ? (uint8_t *)calloc((size_t)w * h, 4) : nullptr;
        if (!im->pixels) {
            ylLogWrite(1, "ygImageConvertImageMagick: ?cannot create image buffer...\n");
            // This frame is not linked yet, so it has to be freed apart from the chain.
            ygImageFree(im);
            ygImageFree(first);
            return nullptr;
        }
        for (int y = 0; y < h; y++)
            plImageExportRowBGRA(fr, y, im->pixels + (size_t)y * w * 4);
        if (last)
            last->next = im;
        else
            first = im;
        last = im;
    }
    return first;
}

// Only s is folded to lower case, so prefix must be given in lower case. A shorter s ends the
// loop, because its closing zero differs from the prefix character.
static int s_PrefixNoCase(const char *s, const char *prefix)
{
    for (; *prefix; s++, prefix++) {
        char a = *s, b = *prefix;
        if (a >= 'A' && a <= 'Z')
            a = (char)(a - 'A' + 'a');
        if (a != b)
            return 0;
    }
    return 1;
}

ygImage *ygReadImage(const char *name, yfFile_t *file)
{
    const char *nm = name ? name : "";
    const char *dot = strrchr(nm, '.');
    // Only the start of the extension is compared, in any case, so "a.YIF" and "a.yif2" both go to
    // the engine format.
    if (dot && s_PrefixNoCase(dot + 1, "yif"))
        return ygReadYGImage(name, file);
    if (s_PrefixNoCase(nm, "http://")) {
        if (file)
            yfFileClose(file);
        return ygFetchImage(name);
    }
    if (!file) {
        ylLogWrite(1, "ygReadImage: \"%s\": ?invalid input file...\n", nm);
        return nullptr;
    }
    size_t size = 0;
    uint8_t *all = s_ReadAll(file, &size);
    yfFileClose(file);
    std::string why;
    plImage_t *pic = all ? plImageDecode(all, size, nm, &why) : nullptr;
    free(all);
    if (!pic) {
        ylLogWrite(1, "ygReadImage: ?error loading \"%s\"...%s%s\n", nm, why.empty() ? "" : " ", why.c_str());
        return nullptr;
    }
    ygImage *im = ygImageConvertImageMagick(pic);
    plImageDestroy(pic);
    return im;
}

typedef struct {
    std::string body;
} s_Fetch_t;

// Gathers the body piece by piece as it arrives; its total size is bounded by maxBytes in the
// request, not here.
static int s_Sink(void *ctx, const void *data, size_t len, long, int64_t)
{
    s_Fetch_t *f = (s_Fetch_t *)ctx;
    f->body.append((const char *)data, len);
    return 0;
}

// Downloads into memory, decodes and converts. A client that cannot be created or a host name that
// cannot be resolved switches off all later fetches; other failures concern this address only.
ygImage *ygFetchImage(const char *url)
{
    if (!s_networkAvailable)
        return nullptr;
    if (!url || !*url) {
        ylLogWrite(1, "ygFetchImage: ?missing URL...\n");
        return nullptr;
    }
    plHttp_t *h = plHttpCreate();
    if (!h) {
        ylLogWrite(1, "ygFetchImage: ?cannot connect to network: error = 0x%x...\n", (unsigned)PL_HTTP_FAILED);
        s_networkAvailable = 0;
        return nullptr;
    }
    s_Fetch_t got;
    // Zeroed first, so that request fields not set below hold 0.
    plHttpRequest_t req = {};
    req.url = url;
    req.userAgent = "Yaro/1.0";
    req.connectTimeoutMs = 10000;
    req.totalTimeoutMs = 30000;
    req.maxRedirects = 5;
    // A picture must leave room in the buffer: one that fills it is refused as too large.
    req.maxBytes = YG_FETCH_LIMIT - 1;
    req.sink = s_Sink;
    req.sinkCtx = &got;
    plHttpReply_t reply;
    plHttpResult_t r = plHttpPerform(h, &req, &reply);
    plHttpDestroy(h);
    if (r == PL_HTTP_NOT_RESOLVED) {
        ylLogWrite(1, "ygFetchImage: ?cannot open \"%s\": error = 0x%x (%s)...\n", url, (unsigned)-r, plHttpResultText(r));
        s_networkAvailable = 0;
        return nullptr;
    }
    if (r == PL_HTTP_TOO_LARGE) {
        ylLogWrite(1, "ygFetchImage: ?error reading \"%s\": picture too large (%d bytes or more)...\n", url, YG_FETCH_LIMIT);
        return nullptr;
    }
    if (r != PL_HTTP_OK || reply.status != 200) {
        ylLogWrite(1, "ygFetchImage: ?error reading \"%s\": error = 0x%x (%s, status %ld)...\n", url, (unsigned)-r,
                   plHttpResultText(r), reply.status);
        return nullptr;
    }
    const char *slash = strrchr(url, '/');
    std::string why;
    // The decoder is given the part after the last slash as the name, so "a/b.png" is passed as
    // "b.png".
    plImage_t *pic = plImageDecode(got.body.data(), got.body.size(), slash ? slash + 1 : url, &why);
    if (!pic) {
        ylLogWrite(1, "ygFetchImage: ?error loading \"%s\"...%s%s\n", url, why.empty() ? "" : " ", why.c_str());
        return nullptr;
    }
    ygImage *im = ygImageConvertImageMagick(pic);
    plImageDestroy(pic);
    return im;
}
