// GUI images: every picture the GUI draws is a named rectangle of a texture map. Images are
// registered once under their bare name (no folder, no extension) and looked up by it; they come
// from single image files (ycGUIImageCreate), from atlases described by image list files
// (ycGUIImageBuildList) or from texture maps the program loaded itself. Frames of any size are
// drawn from nine-piece groups: corners at their natural size, edges stretched along their length
// and a stretched middle.
//
// Call pattern: ycGUIImageBuildList ("gui.bmp", "gui.lst") once at start; a kind then calls
// ycGUIImageCreate ("button_top") on its first creation, builds a group with
// ycGUIImageGroupCreate and draws it with ycGUIImageGroupDraw inside its render. A missing image
// (null) is skipped when drawing and counts as size 0. ycGUIImageFreeAll (from ycGUIDestroy)
// releases every image and texture; groups belong to whoever made them (ycGUIImageGroupFree).
//
// An image list file is read with the configuration line reader: "#" starts a comment, blank
// lines are skipped, every other line is "name width height x y" (name's extension is cut; the
// numbers are decimal, 0..65535). Lines are counted from 1, blank and comment lines included.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "world/ygobject.h"

#define YC_GUI_IMAGE_NAME_MAX 255

typedef struct {
    ygObject_t *texture;      // texture-map object, held by the texture cache
    uint16_t sx, sy;          // top-left of the source rectangle, texels
    uint16_t width, height;   // source size, also the natural drawing size
    char *name;               // owned; at most YC_GUI_IMAGE_NAME_MAX characters
} ycGUIImage_t;

typedef struct {
    ycGUIImage_t *topleft, *top, *topright;
    ycGUIImage_t *left, *middle, *right;
    ycGUIImage_t *botleft, *bottom, *botright;
    uint16_t borderLeft, borderTop, borderRight, borderBottom;
} ycGUIImageGroup_t;

// The image registered under the key (the name after its last "\", cut at its last "."), or a
// new one of the whole texture of the full name; 0 (logged) when the texture cannot be had.
ycGUIImage_t *ycGUIImageCreate(const char *name);
// A new image of the object's whole texture, named by the object; the texture cache takes over
// the caller's reference to the object. 0 for an object without texture data.
ycGUIImage_t *ycGUIImageCreateFromObject(ygObject_t *textureObject);
// The registered image of exactly this name, or 0; loads nothing.
ycGUIImage_t *ycGUIImageFind(const char *name);
// Loads the atlas texture, then registers one image per line of the list file (a name under the
// program folder). Failures and bad lines are logged; reading goes on after a bad line. 0 when the
// texture and the list were read, 1 when the texture could not be loaded, 2 when the list could not.
int ycGUIImageBuildList(const char *textureName, const char *listName);
void ycGUIImageFreeAll(void);
// For a skin that may be missing: 1 when it is worth looking for (never looked for through this
// mark, or images were registered since), recording the look in *mark (0: never looked). A skin
// that is not there is then looked for again only when new images could hold it, not every frame.
int ycGUIImageWorthLooking(uint32_t *mark);
// Takes one image out of the registry and frees it. Its texture leaves the texture cache when no
// other image shows it: a texture of the object cache gets its reference back, one made outside it
// (ycGUIImageCreateFromObject) is freed. Nothing may draw the image afterwards. Null is ignored.
void ycGUIImageFree(ycGUIImage_t *image);
// Images registered and textures held (for tests and the soak's counts).
int ycGUIImageCount(void);
int ycGUIImageTextureCount(void);

// Width or height 0 means the image's own. Nothing for a null image or alpha 0.
void ycGUIImageDraw(ycGUIImage_t *image, int x, int y, int width, int height, int alpha);
// Turned by degrees about (x + image width / 2, y + image height / 2).
void ycGUIImageDrawRotated(ycGUIImage_t *image, int x, int y, int width, int height, int alpha, float degrees);

// A new group, or 0 when all nine are null (or memory runs out, logged).
ycGUIImageGroup_t *ycGUIImageGroupCreate(ycGUIImage_t *topleft, ycGUIImage_t *top, ycGUIImage_t *topright,
                                         ycGUIImage_t *left, ycGUIImage_t *middle, ycGUIImage_t *right,
                                         ycGUIImage_t *botleft, ycGUIImage_t *bottom, ycGUIImage_t *botright);
void ycGUIImageGroupFree(ycGUIImageGroup_t *group);
// The group of the images named prefix + "topleft", "top", "topright", "left", "middle", "right",
// "botleft", "bottom", "botright"; 0 when none of them exists.
ycGUIImageGroup_t *ycGUIImageGroupLoad(const char *prefix);
// Draws the frame over (x, y, width, height); a width or height of 0 takes the borders' sum. The
// clip rectangle in force before the call is in force again after it.
void ycGUIImageGroupDraw(ycGUIImageGroup_t *group, int x, int y, int width, int height, int alpha);
// The pixels ycGUIImageGroupDraw with alpha 255 at (x, y, width, height) fills with its middle
// piece alone, when that piece is a still image whose texels, and those around them a filter may
// reach, are all opaque: what lay beneath does not show there. 1 with rect = left, top, right,
// bottom (not cut to the screen); 0 when there is no such rectangle.
int ycGUIImageGroupCoveredRect(const ycGUIImageGroup_t *group, int x, int y, int width, int height, int rect[4]);
