// Materials and texture maps over a started engine: texture-map names and aliases, the material's
// look-up order, the alpha flags from the images copied for it, animated and sliding materials,
// the flags written back, the 4444 conversion, mip levels and maps made without engine textures.
#include <cmath>
#include <filesystem>

#include "engine/content/y3dstage.h"
#include "runtime/ybyteorder.h"
#include "tools/gen/yobjfilegen.h"
#include "tools/gen/ytexgen.h"
#include "tests/world/ygworldfixture.h"
#include "world/ygmaterial.h"
#include "world/ygobjfile.h"

namespace {

// An engine image of one colour: format 0 (5551), 1 (565) or 2 (32-bit, bytes b, g, r, a).
std::string yif(int format, uint32_t pixel, int side = 4)
{
    ytgYifFrame_t f;
    f.width = f.height = side;
    f.format = format;
    int bpp = format == 2 ? 4 : 2;
    // Each pixel goes out low byte first: 0xF800 in format 1 becomes 00 F8, and 0x80F02010 in
    // format 2 becomes 10 20 F0 80, the b, g, r, a order. The frame gets no mip levels here.
    for (int i = 0; i < side * side; i++)
        for (int b = 0; b < bpp; b++)
            f.pixels.push_back((uint8_t)(pixel >> (8 * b)));
    return ytgYIF({f}, 0, false);
}

// Puts an object header with the material type before the record, which makes a complete object
// file that ygGetAnyObject can load by name once update() has placed it.
std::string materialFile(const yofMaterial_t &m)
{
    yofHeader_t h;
    h.type = YG_OBJ_MATERIAL;
    return yofHeader(h) + yofMaterial(m);
}

// Alpha is on the file's 0 to 255 scale, so the default 255 is opaque and 128 reaches the engine
// material as 128/255. The flags also decide which optional blocks (rates, offsets, angle) follow
// the fixed part of the record.
yofMaterial_t textured(const std::string &texture, float alpha = 255, uint32_t flags = 0)
{
    yofMaterial_t m;
    m.texture = texture;
    m.alpha = alpha;
    m.flags = flags;
    return m;
}

// A null object gives null data, so a failed look-up can still be caught by an assertion on the
// result. The cast checks no type: the caller must know that the object is a material.
ygMaterial_t *dataOf(ygObject_t *o)
{
    return o ? (ygMaterial_t *)o->data : nullptr;
}

ygTextureMap_t *mapOf(ygObject_t *o)
{
    return o ? (ygTextureMap_t *)o->data : nullptr;
}

class MaterialTest : public WorldTest {
protected:
    // The engine is already running when a test body begins, so a test that needs other driver
    // settings has to shut it down and start it again, as the 4444 test does.
    void SetUp() override { startEngine(); }
};

TEST_F(MaterialTest, TextureMapNamesPreferTheEngineImageUnlessTheUpdateHoldsTheName)
{
    // Only the engine image exists at this point, so asking for "pic.bmp" has to fall through to
    // "pic.yif": the object takes the name of the file that was read and keeps the requested name
    // as its alias.
    update("pic.yif", yif(1, 0xF800));
    ygObject_t *m = ygGetTextureMap("pic.bmp");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name, "pic.yif");
    EXPECT_STREQ(m->alias, "pic.bmp");
    EXPECT_EQ(m->type, YG_OBJ_TEXTUREMAP);
    EXPECT_EQ(m->flags, 0u);
    EXPECT_EQ(ygFindObject("pic.bmp"), m);
    EXPECT_EQ(ygFindObject("pic.yif"), m);
    // In the shared stage under the alias only.
    ASSERT_NE(mapOf(m)->texture, nullptr);
    EXPECT_EQ(Y3D_StageFindTexture(ygEngine.defaultStage, "pic.bmp"), mapOf(m)->texture);
    EXPECT_EQ(Y3D_StageFindTexture(ygEngine.defaultStage, "pic.yif"), nullptr);
    EXPECT_EQ(ygGetTextureMap("pic.yif"), m);
    // Two ygGetTextureMap calls have succeeded, one by alias and one by name, and each took a
    // reference. The ygFindObject calls in between took none, so a pointer from ygFindObject must
    // not be released on its own account.
    EXPECT_EQ(m->references, 2);
    // Cached under both names, the name stands for the engine image even once a file of its own
    // comes; a name that failed with its engine image stays failed.
    update("pic.bmp", yofBMP(2, 2, 0, 255, 0));
    EXPECT_EQ(ygGetTextureMap("pic.bmp"), m);
    EXPECT_EQ(m->references, 3);
    EXPECT_EQ(ygGetTextureMap("gone.bmp"), nullptr);
    update("gone.bmp", yofBMP(2, 2, 0, 255, 0));
    EXPECT_EQ(ygGetTextureMap("gone.bmp"), nullptr);

    // With the ".bmp" itself in the updates folder the ".bmp" is read.
    update("own.yif", yif(1, 0xF800));
    update("own.bmp", yofBMP(2, 2, 0, 255, 0));
    ygObject_t *own = ygGetTextureMap("own.bmp");
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->name, "own.bmp");
    EXPECT_EQ(own->alias, nullptr);
    // The width tells which file was read: yif() makes images 4 pixels wide by default, while the
    // bitmap written above is 2 wide.
    EXPECT_EQ(mapOf(own)->texture->width, 2u);
    EXPECT_EQ(Y3D_StageFindTexture(ygEngine.defaultStage, "own.bmp"), mapOf(own)->texture);
    EXPECT_EQ(ygFindObject("own.yif"), nullptr);

    // A name without extension looks for "<name>.yif" first.
    update("plain.yif", yif(1, 0x001F));
    ygObject_t *plain = ygGetTextureMap("plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->name, "plain.yif");

    // Released on a thread with flag 8, the map leaves the shared stage.
    onThread(8, [&] { ygReleaseObject(own); });
    EXPECT_EQ(Y3D_StageFindTexture(ygEngine.defaultStage, "own.bmp"), nullptr);
    EXPECT_EQ(ygFindObject("own.bmp"), nullptr);
}

TEST_F(MaterialTest, MaterialLooksForItsTextureInOrder)
{
    // Each of the first four rows leaves out the file that won the row before, so the next place
    // in the order has to answer. The last row has no file at all: the material still loads, with
    // a null texture map and a logged line.
    struct {
        std::vector<std::string> files;
        const char *found;
    } cases[] = {
        {{"wall.yif", "wall.bmp", "Logos\\wall.bmp", "Textures\\wall.bmp"}, "wall.yif"},
        {{"wall.bmp", "Logos\\wall.bmp", "Textures\\wall.bmp"}, "wall.bmp"},
        {{"Logos\\wall.bmp", "Textures\\wall.bmp"}, "Logos\\wall.bmp"},
        {{"Textures\\wall.bmp"}, "Textures\\wall.bmp"},
        {{"Textures\\wall.yif"}, "Textures\\wall.yif"},   // the folder's engine image first
        {{}, nullptr},
    };
    for (auto &c : cases) {
        // Files of the previous row have to go, or a place earlier in the order would still
        // answer. The cache reset at the end of the loop does the same for objects, since "mat"
        // and the texture names are used again in the next row.
        std::filesystem::remove_all(dir.file("updates"));
        for (const std::string &f : c.files)
            update(f, f.find(".yif") != std::string::npos ? yif(1, 0x07E0) : yofBMP(2, 2, 9, 9, 9));
        update("mat", materialFile(textured("wall.bmp")));
        ygObject_t *o = ygGetAnyObject("mat");
        ASSERT_NE(o, nullptr);
        ygObject_t *tm = dataOf(o)->textureMap;
        if (!c.found) {
            EXPECT_EQ(tm, nullptr);
            EXPECT_TRUE(logHas("ygReadMaterial: ?cannot find texture map \"wall.bmp\" for \"mat\"...\n"));
            EXPECT_EQ(dataOf(o)->material->texture, nullptr);
        } else {
            ASSERT_NE(tm, nullptr) << c.found;
            EXPECT_STREQ(tm->name, c.found);
            // The engine material points at the texture owned by the map rather than at a copy, so
            // the map must live as long as the material uses it.
            EXPECT_EQ(dataOf(o)->material->texture, mapOf(tm)->texture);
        }
        ygObjectCacheReset();
    }
}

TEST_F(MaterialTest, URLTextureIsAskedForUnchanged)
{
    // The name is a URL, so the usual swap of ".bmp" for ".yif" must not happen; the log is
    // searched for both spellings to show it. The failed fetch costs the material its texture map
    // but does not stop it from loading.
    update("mat", materialFile(textured("http://127.0.0.1:1/logo.bmp")));
    ygObject_t *o = ygGetAnyObject("mat");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(dataOf(o)->textureMap, nullptr);
    EXPECT_TRUE(logHas("ygReadTextureMap: \"http://127.0.0.1:1/logo.bmp\": ?couldn't read image...\n"));
    EXPECT_FALSE(logHas("\"http://127.0.0.1:1/logo.yif\""));
    EXPECT_TRUE(logHas("\"Textures\\http://127.0.0.1:1/logo.bmp\""));   // the folders are tried too
}

TEST_F(MaterialTest, AlphaFlagsFollowTheImagesCopiedForTheMaterial)
{
    update("opaque.yif", yif(1, 0xFFFF));
    update("holes.yif", yif(0, 0x7FFF));   // 5551 without its alpha bit
    // Three materials share "holes.yif", and the order in which they are loaded below matters: the
    // first one to ask for the image has it copied, and the later ones find the map in the cache.
    update("m565", materialFile(textured("opaque.yif", 128)));
    update("m5551", materialFile(textured("holes.yif", 128)));
    update("again5551", materialFile(textured("holes.yif", 128)));
    update("solid5551", materialFile(textured("holes.yif", 255)));
    ygObject_t *a = ygGetAnyObject("m565");
    ygObject_t *b = ygGetAnyObject("m5551");
    ygObject_t *c = ygGetAnyObject("again5551");   // the map is cached now: nothing copied
    ygObject_t *d = ygGetAnyObject("solid5551");
    ASSERT_TRUE(a && b && c && d);
    // The mask 6 picks bits 2 and 4. Alpha 128 over an image without clear pixels gives 2; over
    // one with them it gives 4. With the map already cached, alpha 128 gives 2 again, and alpha
    // 255 gives neither bit.
    EXPECT_EQ(dataOf(a)->flags & 6, 2u);
    EXPECT_EQ(dataOf(b)->flags & 6, 4u);
    EXPECT_EQ(dataOf(c)->flags & 6, 2u);
    EXPECT_EQ(dataOf(d)->flags & 6, 0u);
    EXPECT_EQ(dataOf(b)->material->flags & 6, 4);
    EXPECT_FLOAT_EQ(dataOf(a)->material->alpha, 128.0f / 255.0f);
    EXPECT_EQ(dataOf(b)->textureMap, dataOf(c)->textureMap);
    // The materials m5551, again5551 and solid5551 each hold one reference to the same map, which
    // makes 3.
    EXPECT_EQ(dataOf(b)->textureMap->references, 3);
    // A 32-bit image with a clear pixel counts as having alpha too.
    ytgYifFrame_t f;
    f.width = f.height = 2;
    // Four pixels of four bytes, with the alpha last. The second pixel alone has alpha 0, and that
    // is enough to turn the result from 2 into 4.
    f.pixels = {1, 2, 3, 255, 1, 2, 3, 0, 1, 2, 3, 255, 1, 2, 3, 255};
    update("cut.yif", ytgYIF({f}, 0, false));
    update("mcut", materialFile(textured("cut.yif", 200)));
    ygObject_t *e = ygGetAnyObject("mcut");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(dataOf(e)->flags & 6, 4u);
}

TEST_F(MaterialTest, AnimatedImageAndSlidingMaterialsJoinTheAnimatedList)
{
    // Three palette entries, red, green and blue, and each frame is filled with one index, so the
    // colour of a pixel tells which frame a texture holds. GIF delays count hundredths of a
    // second, so 10 reads back as 0.1.
    std::vector<uint8_t> palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    std::vector<std::vector<uint8_t>> frames = {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}};
    update("spin.gif", yofGIF(2, 2, frames, palette, 10));
    update("spin", materialFile(textured("spin.gif")));
    ygObject_t *o = ygGetAnyObject("spin");
    ASSERT_NE(o, nullptr);
    ygMaterial_t *m = dataOf(o);
    ygTextureMap_t *map = mapOf(m->textureMap);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(listLength(map->frames), 3);
    // The first list item is the map's main texture itself, not a second copy of it, so code that
    // frees both the list and the texture must not free that one twice.
    EXPECT_EQ(map->frames->item, map->texture);
    EXPECT_EQ(map->frame, map->frames);
    EXPECT_NEAR(map->delay, 0.1f, 1e-6);
    EXPECT_EQ(m->material->frames->count, 3);
    EXPECT_EQ(m->material->texture, map->texture);
    EXPECT_NEAR(m->material->frameTime, 0.1f, 1e-6);
    EXPECT_TRUE(ygMaterialIsAnimated(m));
    // Each frame holds its own picture, first frame first.
    uint32_t r, g, b, a;
    void *px;
    int pitch;
    Y3DTEXTURE *second = (Y3DTEXTURE *)map->frames->next->item;
    ASSERT_EQ(Y3D_TextureLockRead(second, 0, &px, &pitch), 1);
    // The pixel is read as 32 bits, so this relies on the engine having chosen a 32-bit format for
    // the frames. The lock is read-only and is given back right after the unpack.
    Y3D_PixelUnpack(&second->pixelFormat.channels, *(uint32_t *)px, &r, &g, &b, &a);
    Y3D_TextureUnlock(second, 0);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(g, 255u);
    // At 0.1 seconds a frame, 0.15 lies past the first frame and short of the third, so the second
    // texture must be showing.
    ygAnimateMaterials(0.15f);
    EXPECT_EQ(m->material->texture, second);

    // A still texture with 0x20000 reads the rates without sliding; 0x10000 slides.
    update("still.yif", yif(1, 0));
    yofMaterial_t rates = textured("still.yif", 255, 0x20000);
    rates.rates[0] = 0.5f;
    rates.rates[1] = -0.25f;
    update("rates", materialFile(rates));
    // The flags are replaced, not added to, so this file has 0x10000 without 0x20000. Either flag
    // brings in the rates, but 0x10000 is the one that sets the slide and puts the material among
    // the animated ones.
    rates.flags = 0x10000;
    update("slides", materialFile(rates));
    ygMaterial_t *r2 = dataOf(ygGetAnyObject("rates"));
    ygMaterial_t *s2 = dataOf(ygGetAnyObject("slides"));
    ASSERT_TRUE(r2 && s2);
    EXPECT_EQ(r2->material->slide, 0);
    EXPECT_FLOAT_EQ(r2->material->slideSpeed[0], 0.5f);
    EXPECT_FLOAT_EQ(r2->material->slideSpeed[1], -0.25f);
    EXPECT_FALSE(ygMaterialIsAnimated(r2));
    EXPECT_EQ(s2->material->slide, 1);
    EXPECT_TRUE(ygMaterialIsAnimated(s2));
    // One second at a rate of 0.5 moves the first offset by 0.5. The material that has the same
    // rate but no slide stays at 0.
    ygAnimateMaterials(1.0f);
    EXPECT_FLOAT_EQ(s2->material->offset[0], 0.5f);
    EXPECT_FLOAT_EQ(r2->material->offset[0], 0.0f);
    // Freed on a thread with flag 8, a material leaves the list.
    ygObject_t *slides = ygFindObject("slides");
    onThread(8, [&] { ygReleaseObject(slides); });
    EXPECT_EQ(ygFindObject("slides"), nullptr);
}

// Writes a material to a file and gives the bytes.
std::string written(const ScratchDir &dir, ygMaterial_t *m)
{
    // The helper does not close the file, and reads it back as soon as the writer returns, so the
    // writer has to be done with it by then.
    yfFile_t *f = yfFileIOOpen(dir.file("out.mat").c_str(), YF_MODE_CREATE);
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(ygWriteMaterial(m, f), 1);
    return dir.read("out.mat");
}

TEST_F(MaterialTest, WritingKeepsRatesAndAngleFlagsByValue)
{
    update("still.yif", yif(1, 0));
    // The fixed part is 48 bytes with the flags in its last four, at offset 44. Rates and offsets
    // add 8 bytes each, the angle 4, and the name a length byte plus 10. The rows therefore come
    // to 59, 63 and 75 bytes.
    struct {
        uint32_t flags;
        float angle;
        uint32_t written;
        size_t size;
    } cases[] = {
        {0x80000, 0.0f, 0x00000, 48 + 1 + 10},            // angle 0: flag and angle dropped
        {0x80000, 0.5f, 0x80000, 48 + 4 + 1 + 10},
        {0x20000 | 0x40000, 0, 0x60000, 48 + 8 + 8 + 1 + 10},   // rates kept, no slide
    };
    int i = 0;
    for (auto &c : cases) {
        yofMaterial_t in = textured("still.yif", 255, c.flags);
        in.angle = c.angle;
        // Rates and offsets are filled in for each row, but only the third has the flags for them.
        // The sizes of the other two show that values without their flag are not written.
        in.rates[0] = 2;
        in.offsets[1] = 0.75f;
        std::string name = "w" + std::to_string(i++);
        update(name, materialFile(in));
        ygMaterial_t *m = dataOf(ygGetAnyObject(name.c_str()));
        ASSERT_NE(m, nullptr);
        std::string out = written(dir, m);
        ASSERT_EQ(out.size(), c.size) << name;
        EXPECT_EQ(ybGetU32((const uint8_t *)out.data() + 44), c.written) << name;
        EXPECT_EQ(m->flags, c.written);
        // The length byte 10 counts the closing zero as well as the nine letters of "still.yif",
        // so the tail of the file is 11 bytes.
        EXPECT_EQ(out.substr(out.size() - 11), std::string("\x0astill.yif", 10) + '\0');
        if (c.written & 0x20000) {
            EXPECT_FLOAT_EQ(ybGetF32((const uint8_t *)out.data() + 48), 2.0f);
        }
    }
    // A texture-map name of 255 bytes and its zero is too long.
    ygMaterial_t *m = ygNewMaterial();
    // 255 letters and the zero make 256, one more than the length byte can hold. The writer must
    // refuse the name, as a wrapped length would make the file unreadable.
    ygObject_t *longName = ygCreateObject(std::string(255, 'n').c_str(), YG_OBJ_TEXTUREMAP);
    m->textureMap = longName;
    yfFile_t *f = yfFileIOOpen(dir.file("long.mat").c_str(), YF_MODE_CREATE);
    EXPECT_EQ(ygWriteMaterial(m, f), 0);
    EXPECT_TRUE(logHas("ygWriteMaterial: ?texture map name too long...\n"));
    ygFreeMaterial(m);
    EXPECT_EQ(ygWriteMaterial(nullptr, nullptr), 0);
    EXPECT_TRUE(logHas("ygWriteMaterial: ?invalid output file...\n"));
}

TEST_F(MaterialTest, DamagedMaterialsAndForeignTexturesAreRefused)
{
    // These flags bring in every optional block: 48 fixed bytes, rates to 56, offsets to 64, the
    // angle to 68, then the length byte and 10 bytes of name. Each cut below ends inside one part,
    // so 60 stops halfway through the offsets, 68 just before the length byte and 72 three letters
    // into the name.
    std::string good = yofMaterial(textured("still.yif", 255, 0x10000 | 0x40000 | 0x80000));
    struct {
        size_t size;
        const char *line;
    } cuts[] = {
        {47, "error reading material data"}, {52, "error reading tiling data"},
        {60, "error reading offset data"},   {66, "error reading angle data"},
        {68, "error reading texture map name"}, {72, "error reading texture map name"},
    };
    yofHeader_t h;
    for (auto &c : cuts) {
        std::string name = "cut" + std::to_string(c.size);
        update(name, yofHeader(h) + good.substr(0, c.size));
        EXPECT_EQ(ygGetAnyObject(name.c_str()), nullptr);
        EXPECT_TRUE(logHas(std::string("ygReadMaterial: ?") + c.line + " for \"" + name + "\"...\n")) << name;
    }
    // A texture name that is cached as something else.
    ygObject_t *other = ygCreateObject("thing.yif", YG_OBJ_LIGHT);
    ASSERT_NE(other, nullptr);
    update("odd", materialFile(textured("thing.yif")));
    EXPECT_EQ(ygGetAnyObject("odd"), nullptr);
    EXPECT_TRUE(logHas("ygReadMaterial: \"odd\": ?\"thing.yif\" is not a texture map...\n"));
    // One reference remains from creating the light. A refused material has to give back whatever
    // it took while looking the name up, or the light could never be freed.
    EXPECT_EQ(other->references, 1);
}

TEST_F(MaterialTest, ThirtyTwoBitImagesConvertTo4444WithoutAn8888Format)
{
    plProfileDriver_t &d = profile.drivers[0];
    const plPixelFormat_t gone = plPixelFormatOf(PL_FMT_A8R8G8B8);
    uint32_t n = 0;
    // Closes the gap in place and keeps the order of the other formats. The write index n never
    // passes i, so no entry is overwritten before it has been read.
    for (uint32_t i = 0; i < d.textureFormatCount; i++)
        if (memcmp(&d.textureFormats[i], &gone, sizeof gone) != 0)
            d.textureFormats[n++] = d.textureFormats[i];
    d.textureFormatCount = n;
    // The changed format list takes effect when the engine starts, so the running one is shut down
    // first, then its window is destroyed. The pointer is cleared so that startEngine does not
    // meet a destroyed window.
    ygEngineShutdown();
    plPresenterDestroy(window);
    window = nullptr;
    startEngine();
    ASSERT_EQ(ygEngine.rgbaFormat->kind, YG_TEXFMT_RGBA4);

    update("c.yif", yif(2, 0x80F02010u));   // blue 0x10, green 0x20, red 0xF0, alpha 0x80
    ygObject_t *o = ygGetTextureMap("c.yif");
    ASSERT_NE(o, nullptr);
    Y3DTEXTURE *t = mapOf(o)->texture;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->pixelFormat.bitsPerPixel, 16u);
    void *px;
    int pitch;
    ASSERT_EQ(Y3D_TextureLockRead(t, 0, &px, &pitch), 1);
    // The pitch counts bytes, so the row step is made on a byte pointer and the cast to 16-bit
    // pixels comes after it. This reads column 3 of row 3, the last pixel of the 4 x 4 image.
    uint16_t last = ((uint16_t *)((uint8_t *)px + 3 * pitch))[3];
    Y3D_TextureUnlock(t, 0);
    uint32_t r, g, b, a;
    // The raw unpack leaves the low four bits zero, so a stored 8 comes back as 0x80. Widening by
    // repeating the bits would give 0x88 and fail the checks.
    Y3D_PixelUnpackRaw(&t->pixelFormat.channels, last, &r, &g, &b, &a);
    // Each channel keeps its high four bits.
    EXPECT_EQ(r, 0xF0u);
    EXPECT_EQ(g, 0x20u);
    EXPECT_EQ(b, 0x10u);
    EXPECT_EQ(a, 0x80u);
}

TEST_F(MaterialTest, MipLevelsFollowTheFrame)
{
    ygImage im = {};
    uint8_t dummy[1] = {0};
    // Counting starts at half the frame's side and stops at the first gap. A side of 64 needs 32
    // down to 1, six levels; 0xF7 lacks the 16 level, so 256 gets just 128, 64 and 32. Frames that
    // are not square, or are 1 x 1, have none.
    struct {
        uint16_t side, height;
        uint32_t present;   // bit i: mips[i] (128 >> i) is there
        int count;
    } cases[] = {
        {256, 256, 0xFF, 8}, {64, 64, 0xFF, 6}, {256, 256, 0xF7, 3},
        {256, 128, 0xFF, 0}, {256, 256, 0, 0},  {1, 1, 0xFF, 0},
    };
    for (auto &c : cases) {
        im.width = c.side;
        im.height = c.height;
        for (int i = 0; i < 8; i++)
            im.mips[i] = (c.present >> i) & 1 ? dummy : nullptr;
        EXPECT_EQ(ygImageMipCount(&im), c.count) << c.side << " " << c.present;
    }
    // A 32 x 32 frame with levels 16..1: six texture levels, the second holding the 16 level.
    ytgYifFrame_t f;
    f.width = f.height = 32;
    f.format = 1;
    f.pixels.assign(32 * 32 * 2, 0);
    // Index 3 is the 16 x 16 level and index 7 the single pixel, at two bytes a pixel. The fill
    // byte is 0x10 + i, so a pixel of the 16 level reads as 0x1313, which identifies it in texture
    // level 1.
    for (int i = 3; i < 8; i++)
        f.mips[i].assign((size_t)(128 >> i) * (128 >> i) * 2, (uint8_t)(0x10 + i));
    update("mip.yif", ytgYIF({f}, 0, false));
    ygObject_t *o = ygGetTextureMap("mip.yif");
    ASSERT_NE(o, nullptr);
    Y3DTEXTURE *t = mapOf(o)->texture;
    EXPECT_EQ(t->levels, 6u);
    void *px;
    int pitch;
    ASSERT_EQ(Y3D_TextureLockRead(t, 1, &px, &pitch), 1);
    EXPECT_EQ(*(uint16_t *)px, 0x1313);
    Y3D_TextureUnlock(t, 1);
}

TEST_F(MaterialTest, SiteUpdateThreadMakesEmptyMaps)
{
    update("pic.yif", yif(1, 0xF800));
    update("mat", materialFile(textured("pic.yif")));
    // On a thread with these flags the material and its map are still made and linked, but without
    // engine textures, so code that runs there must expect null in texture and frames. An ASSERT
    // inside the lambda leaves the lambda alone; the checks after it still run.
    onThread(4 | 8 | 16, [&] {
        ygObject_t *o = ygGetAnyObject("mat");
        ASSERT_NE(o, nullptr);
        ygTextureMap_t *map = mapOf(dataOf(o)->textureMap);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->texture, nullptr);
        EXPECT_EQ(map->frames, nullptr);
        EXPECT_EQ(dataOf(o)->material->texture, nullptr);
        ygTextureMap_t *empty = ygCreateTextureFromImage(nullptr);
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->texture, nullptr);
        ygFreeTextureMap(empty);
        // Releasing the material also releases the map it holds, so both names are gone from the
        // cache afterwards.
        ygReleaseObject(o);
    });
    EXPECT_EQ(ygFindObject("mat"), nullptr);
    EXPECT_EQ(ygFindObject("pic.yif"), nullptr);
    // Without a context nothing is made.
    ygEngineCloseContext();
    // With no context even a valid image yields no map. The image stays with the caller after the
    // failure, so it is freed here.
    ygImage *im = ygImageNew();
    EXPECT_EQ(ygCreateTextureFromImage(im), nullptr);
    EXPECT_TRUE(logHas("ygCreateTextureFromImage: ?no engine context..."));
    ygImageFree(im);
    EXPECT_EQ(ygReadTextureMap("nofile", nullptr), nullptr);
    EXPECT_TRUE(logHas("ygReadTextureMap: \"nofile\": ?invalid input file...\n"));
}

}   // namespace
