// Picture decoding for the engine: BMP, GIF, JPEG and TGA from bytes, raw RGB/RGBA by size, over
// the image library. The format is told from the bytes before the library sees them, the library
// is held to those coders by its policy, and a name is never used to pick a decoder.
//
// A decoded picture is a list of frames (plImage_t, one per frame); the list owns its frames.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

typedef struct plImage_s plImage_t;

typedef enum {
    PL_IMAGE_UNKNOWN = 0,
    PL_IMAGE_BMP,
    PL_IMAGE_GIF,
    PL_IMAGE_JPEG,
    PL_IMAGE_TGA,
} plImageFormat_t;

// One pixel as the library keeps it, in 8-bit values. opacity 0 is opaque, 255 transparent.
typedef struct {
    uint8_t red, green, blue, opacity;
} plImagePixel_t;

// The format the bytes hold, PL_IMAGE_UNKNOWN for anything else (PNG, PCX, text, garbage...).
plImageFormat_t plImageSniff(const void *bytes, size_t size);
const char *plImageFormatName(plImageFormat_t format);

// Bounds of decoding: the library holds no picture over PL_IMAGE_MAX_AREA pixels (in memory only)
// nor lists over PL_IMAGE_MAX_FRAMES frames, and a picture whose frames declare more than
// PL_IMAGE_PIXELS_PER_BYTE pixels per byte of the file (past PL_IMAGE_SMALL_AREA) is refused from
// its headers, before any pixel is decoded.
#define PL_IMAGE_MAX_AREA (64u << 20)
#define PL_IMAGE_MAX_FRAMES 4096u
#define PL_IMAGE_PIXELS_PER_BYTE 4096u
#define PL_IMAGE_SMALL_AREA (1u << 16)
// Starts the image library (opens it, reads its configuration and sets its policy) on a thread of
// its own, so that the first picture does not wait for that; nothing once it is started or being
// started. A picture asked for meanwhile waits for the start to end. The thread is joined at exit.
void plImagePrepare(void);
// Decodes a picture held in memory. nameHint names it in the reason text only. Null on failure,
// with the reason in *why when asked.
plImage_t *plImageDecode(const void *bytes, size_t size, const char *nameHint, std::string *why);
// Decodes raw pixels, rows top first: channels 3 (red, green, blue) or 4 (with alpha, 255 opaque).
// size must be exactly width x height x channels.
plImage_t *plImageReadRaw(const void *bytes, size_t size, int width, int height, int channels,
                          std::string *why);
// The largest width and height among the frames of a picture held in memory and the screen they are
// drawn on, read from its headers without decoding pixels (BMP, GIF, JPEG and TGA only). 0, or -1 with the reason in *why.
int plImagePing(const void *bytes, size_t size, int *width, int *height, std::string *why);
// Frees the whole list that starts at the frame.
void plImageDestroy(plImage_t *list);

plImage_t *plImageNext(const plImage_t *frame);
int plImageWidth(const plImage_t *frame);
int plImageHeight(const plImage_t *frame);
// Frame delay in hundredths of a second.
int plImageDelay(const plImage_t *frame);
// 1 when the frame is colour-mapped (its pixels are indices into a colour map).
int plImageIsColourMapped(const plImage_t *frame);
// Writes the colour map into the pixels and makes the frame direct-colour. 0, or -1.
int plImageSyncColourMap(plImage_t *frame);
// 1 when the frame has a matte (opacity) channel.
int plImageHasMatte(const plImage_t *frame);
// The frame's matte colour: for a colour-mapped picture with a transparent entry (a GIF's
// transparent index) that entry's colour, else the library's matte colour.
void plImageMatteColour(const plImage_t *frame, uint8_t *red, uint8_t *green, uint8_t *blue);
// Makes every pixel opaque. 0, or -1.
int plImageSetOpaque(plImage_t *frame);
// Row y of the frame as plImagePixel_t (width entries); 0, or -1 when the row cannot be had.
int plImageReadRow(plImage_t *frame, int y, plImagePixel_t *out);
// Writes row y back (width entries); 0, or -1.
int plImageWriteRow(plImage_t *frame, int y, const plImagePixel_t *in);
// Row y as bytes blue, green, red, alpha (alpha 255 opaque, 255 minus the opacity); 0, or -1.
int plImageExportRowBGRA(const plImage_t *frame, int y, uint8_t *out);

// Writing: GIF and JPEG only, from RGBA bytes (rows top first, alpha 255 opaque). The same pixels give
// the same bytes on every run. A GIF keeps at most 256 colours (the library reduces them) and makes
// pixels with alpha below 128 its transparent entry; a JPEG drops alpha.
#define PL_IMAGE_MAX_SIDE 16384
// The format a file name asks for by its extension (".gif", ".jpg", ".jpeg", any case), else
// PL_IMAGE_UNKNOWN.
plImageFormat_t plImageFormatForName(const char *name);
// Encodes into *out; quality 1..100 for JPEG (unused for GIF). 0, or -1 with the reason in *why.
int plImageEncode(plImageFormat_t format, const uint8_t *rgba, int width, int height, int quality,
                  std::string *out, std::string *why);

// An animation's frames drawn out in full: every frame of the new list is the whole picture as it
// shows at that frame (frame offsets and disposal applied). Null on failure.
plImage_t *plImageCoalesce(const plImage_t *list, std::string *why);
// Every frame of the list zoomed to width x height (1..PL_IMAGE_MAX_SIDE) into a new list, delays
// kept. Null on failure.
plImage_t *plImageZoom(const plImage_t *list, int width, int height, std::string *why);
// Encodes every frame of a list (GIF: an animation with the frames' delays; JPEG: the first frame)
// with the same rules as plImageEncode. 0, or -1 with the reason in *why.
int plImageEncodeList(plImageFormat_t format, const plImage_t *list, int quality, std::string *out,
                      std::string *why);

// Picture operations. Each works on one frame and gives a new single-frame picture (the caller
// destroys it with plImageDestroy) or null; the frame passed in is left as it was.
// A width x height picture, opaque black, 8 bits per channel. Sides 1..PL_IMAGE_MAX_SIDE.
plImage_t *plImageCreate(int width, int height);
// Top row becomes the bottom row.
plImage_t *plImageFlip(const plImage_t *frame);
// The width x height rectangle at (x, y), clipped to the frame; null when nothing of it lies inside.
plImage_t *plImageCrop(const plImage_t *frame, int x, int y, int width, int height);
// Resampled to width x height (sides 1..PL_IMAGE_MAX_SIDE).
plImage_t *plImageScale(const plImage_t *frame, int width, int height);
// Draws source over dest with its top left at (x, y); what falls outside dest is dropped. 0, or -1.
int plImageComposite(plImage_t *dest, const plImage_t *source, int x, int y);

// Test aid: 1 when the library's policy lets the named coder read ("GIF", "PNG", ...).
int plImageCoderAllowed(const char *coder);
