// GUI images: the image registry, the texture cache with its failed names, image list files and
// nine-piece groups.
#include "gui/ycguiimage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/y3dscreen.h"
#include "platform/kernel/plpath.h"
#include "runtime/ylog.h"
#include "runtime/yptrarray.h"
#include "runtime/yreader.h"

// Keeps a list of named source rectangles of texture maps and draws them singly or as nine-piece
// frames. ycGUIImageCreate looks for the bare name among the images, then asks the texture cache,
// which goes on to the object cache and remembers names that failed. Images only point at their
// textures; the references belong to the entries of s_textures, so an entry must outlast the
// images that show it. List positions start at 1, and 0 means not found. Frames are drawn band by
// band through s_Band, which changes the global clip rectangle that ycGUIImageGroupDraw saves and
// puts back.
static ptrArray_t *s_images;     // ycGUIImage_t, creation order
// One object can stand here more than once, because ycGUIImageCreateFromObject adds it without
// looking for it; each entry then counts for its own reference.
static ptrArray_t *s_textures;   // ygObject_t texture maps, one reference each
static ptrArray_t *s_failed;     // char * copies of names that could not be loaded
// Starts at 1 so that a caller's fresh mark of 0 differs from it and the first look goes ahead.
static uint32_t s_generation = 1;   // grows with every image registered

// Makes the array on first use, so nothing needs a start call and the lists come back after
// ycGUIImageFreeAll has cleared the pointers.
static ptrArray_t *s_Registry(ptrArray_t **array)
{
    if (!*array)
        *array = ptrArrayNew();
    return *array;
}

static int s_ImageNamed(void *element, void *name)
{
    return strcmp(((ycGUIImage_t *)element)->name, (const char *)name) == 0;
}

// An object answers to its name or its alias, and either may be null, so both are tested before
// the comparison.
static int s_TextureNamed(void *element, void *name)
{
    const ygObject_t *o = (const ygObject_t *)element;
    return (o->name && strcmp(o->name, (const char *)name) == 0) ||
           (o->alias && strcmp(o->alias, (const char *)name) == 0);
}

static int s_StringNamed(void *element, void *name) { return strcmp((const char *)element, (const char *)name) == 0; }

static ygTextureMap_t *s_Map(const ycGUIImage_t *image)
{
    return image && image->texture ? (ygTextureMap_t *)image->texture->data : nullptr;
}

// The cached texture of that name, or one fetched from the object cache; 0 for a name that failed
// before (not tried again) or fails now (remembered).
static ygObject_t *s_GetTexture(const char *name)
{
    ptrArray_t *cache = s_Registry(&s_textures);
    int at = ptrArrayFind(cache, (void *)name, 1, s_TextureNamed);
    if (at)
        return (ygObject_t *)ptrArrayGet(cache, at);
    if (ptrArrayFind(s_failed, (void *)name, 1, s_StringNamed))
        return nullptr;
    // The reference fetched here passes to the cache entry when the append succeeds.
    ygObject_t *o = ygGetTextureMap(name);
    if (o && ptrArrayAppend(cache, o))
        return o;
    // Reached when the load failed or when the cache could not grow; in the second case the
    // fetched reference goes back. Either way the name counts as failed until ycGUIImageFreeAll,
    // unless ycGUIImageCreateFromObject brings in a texture of that name, since the cache is
    // searched before the failed names.
    ygReleaseObject(o);
    char *copy = strdup(name);
    if (!copy || !ptrArrayAppend(s_Registry(&s_failed), copy))
        free(copy);
    return nullptr;
}

// Registers without looking for the name, so two list lines with the same name make two images.
// The length is passed separately so that a caller can cut the extension without copying the name
// first.
static ycGUIImage_t *s_NewImage(ygObject_t *texture, int sx, int sy, int width, int height, const char *name,
                                size_t nameLength)
{
    ycGUIImage_t *image = (ycGUIImage_t *)calloc(1, sizeof *image);
    char *copy = (char *)malloc(nameLength + 1);
    // The append comes last in the test: when any part fails, nothing has been registered and both
    // blocks can simply be freed.
    if (!image || !copy || !ptrArrayAppend(s_Registry(&s_images), image)) {
        free(image);
        free(copy);
        return nullptr;
    }
    memcpy(copy, name, nameLength);
    copy[nameLength] = 0;
    *image = ycGUIImage_t{texture, (uint16_t)sx, (uint16_t)sy, (uint16_t)width, (uint16_t)height, copy};
    s_generation++;
    return image;
}

static void s_TextureSize(ygObject_t *texture, int *width, int *height)
{
    ygTextureMap_t *map = texture ? (ygTextureMap_t *)texture->data : nullptr;
    *width = map && map->texture ? (int)map->texture->width : 0;
    *height = map && map->texture ? (int)map->texture->height : 0;
}

// Length of the name with everything from its last "." cut.
static size_t s_StemLength(const char *name)
{
    // Only the last dot counts: "a.b.bmp" gives 3, leaving "a.b".
    const char *dot = strrchr(name, '.');
    return dot ? (size_t)(dot - name) : strlen(name);
}

// The folder takes no part in the key: once "one\ok.bmp" is registered as "ok", a call for
// "two\ok.bmp" returns that same image and loads nothing.
ycGUIImage_t *ycGUIImageCreate(const char *name)
{
    if (!name)
        return nullptr;
    const char *slash = strrchr(name, '\\');
    const char *key = slash ? slash + 1 : name;
    const std::string bare(key, s_StemLength(key));
    // Tested before the load, so no texture is fetched for a name that cannot be registered.
    if (bare.size() > YC_GUI_IMAGE_NAME_MAX) {
        ylLogWrite(YL_ERROR, "ycGUIImageCreate: couldn't load texture [%s]", name);
        return nullptr;
    }
    // Looking here first lets an atlas entry stand in for a file: after a list line
    // "button_top.bmp 16 8 0 0", a call for "button_top" is answered without a texture lookup.
    if (ycGUIImage_t *found = ycGUIImageFind(bare.c_str()))
        return found;
    ygObject_t *texture = s_GetTexture(name);
    if (!texture) {
        ylLogWrite(YL_ERROR, "ycGUIImageCreate: couldn't load texture [%s]", name);
        return nullptr;
    }
    int w = 0, h = 0;
    s_TextureSize(texture, &w, &h);
    // If this runs out of memory the texture stays in the cache, and a later call finds it there.
    ycGUIImage_t *image = s_NewImage(texture, 0, 0, w, h, bare.c_str(), bare.size());
    if (!image)
        ylLogWrite(YL_ERROR, "ycGUIImageCreate: mem error building [%s]", name);
    return image;
}

// The object's name is used whole, with folder and extension, and only shortened to the maximum
// length, so ycGUIImageFind needs it in that form. When the call fails the caller still owns its
// reference.
ycGUIImage_t *ycGUIImageCreateFromObject(ygObject_t *textureObject)
{
    if (!textureObject || !textureObject->data || !textureObject->name)
        return nullptr;
    int w = 0, h = 0;
    s_TextureSize(textureObject, &w, &h);
    const size_t n = strnlen(textureObject->name, YC_GUI_IMAGE_NAME_MAX);
    ycGUIImage_t *image = s_NewImage(textureObject, 0, 0, w, h, textureObject->name, n);
    if (!image || !ptrArrayAppend(s_Registry(&s_textures), textureObject)) {
        if (image) {
            // s_NewImage has just appended the image, so the last position is this one.
            ptrArrayRemove(s_images, ptrArrayCount(s_images));
            free(image->name);
            free(image);
        }
        ylLogWrite(YL_ERROR, "ycGUIImageCreateFromObject: mem error");
        return nullptr;
    }
    return image;
}

ycGUIImage_t *ycGUIImageFind(const char *name)
{
    if (!name)
        return nullptr;
    return (ycGUIImage_t *)ptrArrayGet(s_images, ptrArrayFind(s_images, (void *)name, 1, s_ImageNamed));
}

// A decimal number 0..65535 and nothing else.
static int s_ReadU16(const char *word, uint16_t *out)
{
    // strtoul would accept leading blanks and a sign, and would turn "-1" into a huge number;
    // requiring a digit first rules these out.
    if (!word || *word < '0' || *word > '9')
        return 0;
    char *end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success, so an old value would
    // reject a good number.
    errno = 0;
    unsigned long v = strtoul(word, &end, 10);
    // "12px" stops at "p" and fails, "70000" is over the range, "65535" passes.
    if (errno || *end || v > 65535)
        return 0;
    *out = (uint16_t)v;
    return 1;
}

int ycGUIImageBuildList(const char *textureName, const char *listName)
{
    // The atlas takes one cache entry however many images the list makes of it, so all of them
    // share one reference.
    ygObject_t *texture = textureName ? s_GetTexture(textureName) : nullptr;
    if (!texture) {
        ylLogWrite(YL_ERROR, "ycGUIImageBuildList: couldn't load [%s]", textureName ? textureName : "");
        return 1;
    }
    FILE *fp = listName && *listName ? fopen(plPathResolve(listName).c_str(), "r") : nullptr;
    if (!fp) {
        ylLogWrite(YL_ERROR, "ycGUIImageBuildList: couldn't load [%s]", listName ? listName : "");
        return 2;
    }
    char *words[YG_MAX_WORDS];
    int count = 0;
    int lineNo = 0;
    while (char *line = ygReadTokens(fp, words, &count, '#')) {
        lineNo++;
        // Has to come before the stem is measured, because an empty line has no first word to
        // read.
        if (count == 0)
            continue;
        uint16_t v[4];
        const size_t stem = s_StemLength(words[0]);
        // The count is tested first, so words beyond the end of the line are not read. The number
        // tests also fill v as they go.
        if (count != 5 || stem > YC_GUI_IMAGE_NAME_MAX || !s_ReadU16(words[1], &v[0]) ||
            !s_ReadU16(words[2], &v[1]) || !s_ReadU16(words[3], &v[2]) || !s_ReadU16(words[4], &v[3])) {
            ylLogWrite(YL_ERROR, "ycGUIImageBuildList: bad line %d - [%s]", lineNo, line);
            continue;
        }
        // The file gives the size before the position, so the pairs are swapped here: "ok.bmp 32
        // 16 64 0" becomes image "ok" with sx 64, sy 0, width 32 and height 16.
        if (!s_NewImage(texture, v[2], v[3], v[0], v[1], words[0], stem))
            ylLogWrite(YL_ERROR, "ycGUIImageBuildList: mem error at line %d", lineNo);
    }
    fclose(fp);
    return 0;
}

static void s_FreeImage(void *element)
{
    free(((ycGUIImage_t *)element)->name);
    free(element);
}

static void s_ReleaseTexture(void *element) { ygReleaseObject((ygObject_t *)element); }

void ycGUIImageFree(ycGUIImage_t *image)
{
    int at = image ? ptrArrayFind(s_images, image, 1, nullptr) : 0;
    if (!at)
        return;
    ptrArrayRemove(s_images, at);
    // Read now, because the next line frees the image.
    ygObject_t *texture = image->texture;
    s_FreeImage(image);
    if (!texture)
        return;
    // The image has already left the list, so a match means that another image still shows the
    // texture.
    for (int i = 1; i <= ptrArrayCount(s_images); i++)
        if (((ycGUIImage_t *)ptrArrayGet(s_images, i))->texture == texture)
            return;
    int held = 0;
    // Every entry of the texture is taken out and counted before any reference goes back, so the
    // object still exists when its name is read below.
    while (int t = ptrArrayFind(s_textures, texture, 1, nullptr)) {
        ptrArrayRemove(s_textures, t);
        held++;
    }
    // A texture of the object cache gets its references back; one made outside it is freed.
    if (texture->name && ygFindObject(texture->name) == texture) {
        while (held-- > 0)
            ygReleaseObject(texture);
    } else if (held) {
        ygFreeObject(texture);
    }
}

int ycGUIImageCount(void) { return ptrArrayCount(s_images); }
int ycGUIImageTextureCount(void) { return ptrArrayCount(s_textures); }

void ycGUIImageFreeAll(void)
{
    // Images go before the textures they point at; s_FreeImage frees only the image and its name.
    ptrArrayFree(s_images, s_FreeImage);
    // A texture of the object cache gets each reference back; one made outside it is freed, once.
    std::vector<ygObject_t *> own;
    // Runs downwards so that removing entry i does not shift the entries still to be visited.
    for (int i = ptrArrayCount(s_textures); i >= 1; i--) {
        ygObject_t *texture = (ygObject_t *)ptrArrayGet(s_textures, i);
        if (texture && !(texture->name && ygFindObject(texture->name) == texture)) {
            // Taken out so that the release pass below does not meet it. The object itself is
            // freed only after the loop, since a second entry for it would otherwise have its name
            // read after the free.
            ptrArrayRemove(s_textures, i);
            if (std::find(own.begin(), own.end(), texture) == own.end())
                own.push_back(texture);
        }
    }
    for (ygObject_t *texture : own)
        ygFreeObject(texture);
    // Only textures of the object cache are left by now, and each entry gives back its one
    // reference.
    ptrArrayFree(s_textures, s_ReleaseTexture);
    ptrArrayFree(s_failed, free);
    s_images = s_textures = s_failed = nullptr;
    // The failed names are forgotten as well, so raising the number makes callers look again for
    // skins they had found missing.
    s_generation++;
}

// With a mark of 0 and the number at 1, the first call returns 1 and the next 0; after one more
// image is registered it returns 1 again. The mark is set before the caller loads anything, so
// images made by that look lead to one further look.
int ycGUIImageWorthLooking(uint32_t *mark)
{
    if (*mark == s_generation)
        return 0;
    *mark = s_generation;
    return 1;
}

void ycGUIImageDraw(ycGUIImage_t *image, int x, int y, int width, int height, int alpha)
{
    if (!image || alpha == 0)
        return;
    // The whole source rectangle is passed whatever the target size, so a different width or
    // height stretches the picture.
    ygGUIImageDraw(s_Map(image), x, y, width ? width : image->width, height ? height : image->height, alpha,
                   image->sx, image->sy, image->width, image->height);
}

void ycGUIImageDrawRotated(ycGUIImage_t *image, int x, int y, int width, int height, int alpha, float degrees)
{
    if (!image || alpha == 0)
        return;
    // The turning point comes from the image's own size, not the drawn one: an image 32 wide drawn
    // 64 wide at x 100 turns about 116.
    ygGUIImageDrawRotated(s_Map(image), x, y, width ? width : image->width, height ? height : image->height, alpha,
                          image->sx, image->sy, image->width, image->height, x + (image->width >> 1),
                          y + (image->height >> 1), degrees);
}

// ---- groups ----

static int s_W(const ycGUIImage_t *i) { return i ? i->width : 0; }
static int s_H(const ycGUIImage_t *i) { return i ? i->height : 0; }
static int s_Max3(int a, int b, int c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); }

ycGUIImageGroup_t *ycGUIImageGroupCreate(ycGUIImage_t *topleft, ycGUIImage_t *top, ycGUIImage_t *topright,
                                         ycGUIImage_t *left, ycGUIImage_t *middle, ycGUIImage_t *right,
                                         ycGUIImage_t *botleft, ycGUIImage_t *bottom, ycGUIImage_t *botright)
{
    if (!topleft && !top && !topright && !left && !middle && !right && !botleft && !bottom && !botright)
        return nullptr;
    ycGUIImageGroup_t *g = (ycGUIImageGroup_t *)calloc(1, sizeof *g);
    if (!g) {
        ylLogWrite(YL_ERROR, "ycGUIImageGroupCreate: mem error");
        return nullptr;
    }
    *g = ycGUIImageGroup_t{topleft, top, topright, left, middle, right, botleft, bottom, botright, 0, 0, 0, 0};
    g->borderTop = (uint16_t)s_Max3(s_H(topleft), s_H(top), s_H(topright));
    g->borderBottom = (uint16_t)s_Max3(s_H(botleft), s_H(bottom), s_H(botright));
    // One piece in the middle row is enough to decide both sides: with only a middle piece both
    // side borders are 0, however wide the corners are. ycGUIImageGroupDraw uses these two only
    // when its width is 0, as each band takes its side widths from its own pieces.
    if (left || middle || right) {
        g->borderLeft = (uint16_t)s_W(left);
        g->borderRight = (uint16_t)s_W(right);
    } else {
        g->borderLeft = (uint16_t)s_W(topleft ? topleft : botleft);
        g->borderRight = (uint16_t)s_W(topright ? topright : botright);
    }
    return g;
}

// The pieces stay in the registry; the group only points at them.
void ycGUIImageGroupFree(ycGUIImageGroup_t *group) { free(group); }

// One band of three pieces from x to x1 between bandTop and bandBottom. The corners (or, for the
// middle band, the edges) keep their width; the middle piece stretches over what is left. Each
// piece is clipped to its part of the band. Corner images sit with their top at imageTop, or with
// their bottom on imageTop when above is set; stretch makes every piece as high as the band.
static void s_Band(ycGUIImage_t *first, ycGUIImage_t *centre, ycGUIImage_t *last, int x, int width, int bandTop,
                   int bandBottom, int imageTop, int above, int stretch, int alpha)
{
    const int bandH = bandBottom - bandTop;
    // With above set, pieces of different heights line up along their lower edge at imageTop.
    auto top = [&](const ycGUIImage_t *i) { return stretch ? bandTop : above ? imageTop - s_H(i) : imageTop; };
    auto height = [&](const ycGUIImage_t *i) { return stretch ? bandH : s_H(i); };
    int x0 = x, x1 = x + width;
    ygGUISetClipRect(x0, bandTop, x1 - x0, bandH);
    // ycGUIImageDraw reads a height of 0 as the image's own, so a piece without height must not
    // get that far.
    if (first && height(first) > 0)
        ycGUIImageDraw(first, x0, top(first), first->width, height(first), alpha);
    x0 += s_W(first);
    if (x0 >= x1)
        return;
    // The clip now starts after the first piece, which therefore wins when space is short: at x 0
    // and width 15 with sides of 10, the last piece is placed at 5 but shows only from 10 to 15.
    ygGUISetClipRect(x0, bandTop, x1 - x0, bandH);
    if (last && height(last) > 0)
        ycGUIImageDraw(last, x1 - last->width, top(last), last->width, height(last), alpha);
    x1 -= s_W(last);
    // Also keeps the centre's width above 0, which ycGUIImageDraw would take as the natural width.
    // With x 10, width 100 and sides of 8 and 12, the centre runs from 18 to 98.
    if (x0 >= x1)
        return;
    ygGUISetClipRect(x0, bandTop, x1 - x0, bandH);
    if (centre && height(centre) > 0)
        ycGUIImageDraw(centre, x0, top(centre), x1 - x0, height(centre), alpha);
}

void ycGUIImageGroupDraw(ycGUIImageGroup_t *g, int x, int y, int width, int height, int alpha)
{
    if (!g || alpha == 0)
        return;
    if (width == 0)
        width = g->borderLeft + g->borderRight;
    if (height == 0)
        height = g->borderTop + g->borderBottom;
    if (width <= 0 || height <= 0)
        return;
    const Y3DCLIPRECT saved = Y3D_ClipRect;
    // For y 100, height 50 and borders of 10 and 12, the middle band runs from 110 to 138.
    const int T = y + g->borderTop, B = y + height - g->borderBottom;
    int topEnd = T, bottomStart = B;
    // A frame lower than its two borders is split in half. With height 16 in the same example T is
    // 110 and B is 104, so the bands meet at 108; the pieces keep their places at T and B and are
    // clipped there, leaving their outer rows visible.
    if (B < T)
        topEnd = bottomStart = y + (height >> 1);
    if (g->borderTop)
        s_Band(g->topleft, g->top, g->topright, x, width, y, topEnd, T, 1, 0, alpha);
    if (g->borderBottom)
        s_Band(g->botleft, g->bottom, g->botright, x, width, bottomStart, y + height, B, 0, 0, alpha);
    if (topEnd < bottomStart)
        s_Band(g->left, g->middle, g->right, x, width, topEnd, bottomStart, topEnd, 0, 1, alpha);
    if (saved.enabled)
        ygGUISetClipRect(saved.left, saved.top, saved.right - saved.left, saved.bottom - saved.top);
    else
        ygGUIClearClipRect();
}

int ycGUIImageGroupCoveredRect(const ycGUIImageGroup_t *g, int x, int y, int width, int height, int rect[4])
{
    // The middle band and piece as ycGUIImageGroupDraw and s_Band place them.
    if (!g || !g->middle)
        return 0;
    if (width == 0)
        width = g->borderLeft + g->borderRight;
    if (height == 0)
        height = g->borderTop + g->borderBottom;
    // These sums must stay the same as those in ycGUIImageGroupDraw and s_Band, or the caller
    // would be told that pixels are covered when they are not.
    const int T = y + g->borderTop, B = y + height - g->borderBottom;
    const int x0 = x + s_W(g->left), x1 = x + width - s_W(g->right);
    if (width <= 0 || height <= 0 || B <= T || x0 >= x1 || x0 >= x + width)
        return 0;
    const ycGUIImage_t *m = g->middle;
    const ygTextureMap_t *map = s_Map(m);
    // A map with frame set is not a still image, so testing one texture would not settle what is
    // drawn.
    if (!map || map->frame || !map->texture || m->width == 0 || m->height == 0)
        return 0;
    // The pixel centres sample the source rectangle from half a pixel's step inside its edges, so
    // a bilinear filter reads at most the one texel beyond each edge.
    const int sx = m->sx, sy = m->sy;
    if (!Y3D_TextureOpaqueRect(map->texture, sx - 1, sy - 1, sx + m->width + 1, sy + m->height + 1))
        return 0;
    rect[0] = x0;
    rect[1] = T;
    rect[2] = x1;
    rect[3] = B;
    return 1;
}

ycGUIImageGroup_t *ycGUIImageGroupLoad(const char *prefix)
{
    // The order has to match the parameters of ycGUIImageGroupCreate, since the images are handed
    // over by index.
    static const char *pieces[9] = {"topleft", "top",     "topright", "left",    "middle",
                                    "right",   "botleft", "bottom",   "botright"};
    ycGUIImage_t *im[9];
    for (int i = 0; i < 9; i++) {
        // Room for 63 characters: the longest piece names take 8, so a prefix of up to 55 fits
        // whole.
        char name[64];
        snprintf(name, sizeof name, "%s%s", prefix, pieces[i]);
        im[i] = ycGUIImageCreate(name);
    }
    return ycGUIImageGroupCreate(im[0], im[1], im[2], im[3], im[4], im[5], im[6], im[7], im[8]);
}
