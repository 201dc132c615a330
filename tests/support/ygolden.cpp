// Golden frames kept as PNG files, compared exactly; failures leave the frame and a difference
// image behind for a reviewer.
#include "tests/support/ygolden.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include <png.h>

namespace {

// Compares a frame with its stored PNG and, when they differ, leaves pictures of the failure on
// disk. goldenMatches is the entry: its vector and presenter forms end in the pointer form, which
// either rewrites the golden or reads it and compares size, then pixels. Pixels are ARGB words in
// memory and RGBA bytes in the file, so reading and writing each reorder them. PngFile closes its
// file on every return, including those reached after a libpng error.
struct PngFile {
    FILE *fp;
    explicit PngFile(FILE *f) : fp(f) {}
    ~PngFile()
    {
        if (fp)
            fclose(fp);
    }
};

std::string s_GoldenPath(const std::string &name)
{
    return std::string(YARO_GOLDEN_DIR) + "/" + name + ".png";
}

std::string s_FailurePath(const std::string &name)
{
    // Made on demand in the working folder; a folder that already exists is no error. The path is
    // returned in absolute form, so the failure message can be used from elsewhere.
    std::filesystem::create_directories("golden-failures");
    return std::filesystem::absolute("golden-failures/" + name).string();
}

bool s_Updating(void)
{
    const char *v = getenv("YARO_UPDATE_GOLDENS");
    // Only the exact value "1" turns rewriting on; unset, empty or other values compare as usual.
    return v && strcmp(v, "1") == 0;
}

// Differing pixels in full red over a dimmed grey copy of the expected frame.
std::vector<uint32_t> s_Difference(const uint32_t *actual, const std::vector<uint32_t> &expected)
{
    std::vector<uint32_t> d(expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        if (actual[i] != expected[i]) {
            d[i] = 0xFFFF0000u;
        } else {
            uint32_t p = expected[i];
            // The mean of the three channels is cut to a third and raised by 32, so greys run from
            // 32 for black to 85 + 32 = 117 for white. Even the brightest matching area stays dim
            // beside the red.
            uint32_t grey = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3 / 3 + 32;
            d[i] = 0xFF000000u | grey << 16 | grey << 8 | grey;
        }
    }
    return d;
}

}   // namespace

bool goldenWritePng(const std::string &path, const uint32_t *argb, uint32_t width, uint32_t height)
{
    if (!argb || width < 1 || height < 1)
        return false;
    // Written under a temporary name and renamed at the end, so a failure midway leaves an
    // existing picture at the path untouched.
    std::string tmp = path + ".tmp";
    PngFile f(fopen(tmp.c_str(), "wb"));
    if (!f.fp)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        // Reached when either structure could not be made; libpng accepts a null png here.
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Built before setjmp, so a jump back from a libpng error does not skip its destructor.
    std::vector<uint8_t> row((size_t)width * 4);
    // libpng reports errors by jumping back to this point, where setjmp then returns nonzero.
    // Every libpng call that can fail must come after it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f.fp);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            uint32_t p = argb[(size_t)y * width + x];
            // Taken apart by shifts, so the byte order of the machine does not matter: 0x80FF4020
            // is stored as FF 40 20 80, with alpha last.
            row[x * 4 + 0] = (uint8_t)(p >> 16);
            row[x * 4 + 1] = (uint8_t)(p >> 8);
            row[x * 4 + 2] = (uint8_t)p;
            row[x * 4 + 3] = (uint8_t)(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Flushed explicitly so that a write error, such as a full disk, shows up before the rename.
    if (fflush(f.fp) != 0)
        return false;
    fclose(f.fp);
    // Cleared so that PngFile's destructor does not close the file a second time.
    f.fp = nullptr;
    std::error_code ec;
    // Replaces an older picture in one step; its error code decides the result.
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

bool goldenReadPng(const std::string &path, std::vector<uint32_t> *argb, uint32_t *width, uint32_t *height)
{
    PngFile f(fopen(path.c_str(), "rb"));
    if (!f.fp)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Decoded into local vectors that outlive a jump to the error branch. The caller's outputs are
    // set only after the whole file has been read.
    std::vector<uint32_t> out;
    std::vector<uint8_t> row;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f.fp);
    png_read_info(png, info);
    // Whatever the file's own layout, read it as 8-bit RGBA.
    png_set_expand(png);
    // Samples of 16 bits are cut to their high byte.
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Applies only to pictures without alpha, which come out fully opaque; existing alpha is kept.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Brings the row size up to date with the conversions above, which the check below depends on.
    png_read_update_info(png, info);
    uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // Four bytes per pixel are what the row buffer and the loop below count on, so any other
    // layout is refused before a row is read.
    if (png_get_rowbytes(png, info) != (size_t)w * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    out.resize((size_t)w * h);
    row.resize((size_t)w * 4);
    for (uint32_t y = 0; y < h; y++) {
        png_read_row(png, row.data(), nullptr);
        for (uint32_t x = 0; x < w; x++) {
            const uint8_t *p = &row[x * 4];
            // The reverse of goldenWritePng: bytes FF 40 20 80 become 0x80FF4020.
            out[(size_t)y * w + x] = (uint32_t)p[3] << 24 | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    *argb = std::move(out);
    *width = w;
    *height = h;
    return true;
}

::testing::AssertionResult goldenMatches(const std::string &name, const uint32_t *argb, uint32_t width,
                                         uint32_t height)
{
    if (!argb || width < 1 || height < 1)
        return ::testing::AssertionFailure() << name << ": no frame";
    std::string golden = s_GoldenPath(name);
    // In this mode nothing is compared; the frame becomes the new golden and the test passes.
    if (s_Updating()) {
        if (!goldenWritePng(golden, argb, width, height))
            return ::testing::AssertionFailure() << name << ": cannot write " << golden;
        return ::testing::AssertionSuccess();
    }
    std::vector<uint32_t> expected;
    uint32_t ew = 0, eh = 0;
    std::string actualPath = s_FailurePath(name + "-actual.png");
    if (!goldenReadPng(golden, &expected, &ew, &eh)) {
        goldenWritePng(actualPath, argb, width, height);
        return ::testing::AssertionFailure() << name << ": no readable golden " << golden << " (frame written to "
                                             << actualPath << "; scripts/update-goldens.sh makes goldens)";
    }
    // Checked before the pixels, as the loop below indexes the frame by the golden's pixel count.
    if (ew != width || eh != height) {
        goldenWritePng(actualPath, argb, width, height);
        return ::testing::AssertionFailure() << name << ": frame is " << width << " x " << height << ", golden "
                                             << ew << " x " << eh << " (frame written to " << actualPath << ")";
    }
    size_t differ = 0, first = 0;
    // Runs from the end to the start, so first is left at the lowest differing index. The test
    // before the decrement keeps the unsigned index from wrapping, also at size 0.
    for (size_t i = expected.size(); i-- > 0;) {
        if (argb[i] != expected[i]) {
            differ++;
            first = i;
        }
    }
    if (differ == 0)
        return ::testing::AssertionSuccess();
    std::string diffPath = s_FailurePath(name + "-diff.png");
    goldenWritePng(actualPath, argb, width, height);
    goldenWritePng(diffPath, s_Difference(argb, expected).data(), width, height);
    char buf[96];
    // The index is turned back into a column and a row: in a frame 640 wide, index 1290 is (10,
    // 2).
    snprintf(buf, sizeof buf, "first at (%zu, %zu): %08X, golden %08X", first % width, first / width, argb[first],
             expected[first]);
    return ::testing::AssertionFailure() << name << ": " << differ << " pixels differ, " << buf << "; frame "
                                         << actualPath << ", difference " << diffPath;
}

::testing::AssertionResult goldenMatches(const std::string &name, const std::vector<uint32_t> &argb,
                                         uint32_t width, uint32_t height)
{
    // The pointer form cannot know how many pixels it was given, so a vector of the wrong size is
    // refused here before it is read past its end.
    if (argb.size() != (size_t)width * height)
        return ::testing::AssertionFailure() << name << ": frame holds " << argb.size() << " pixels, not "
                                             << width << " x " << height;
    return goldenMatches(name, argb.data(), width, height);
}

::testing::AssertionResult goldenMatches(const std::string &name, plPresenter_t *presenter)
{
    uint32_t w = 0, h = 0;
    // Without a presenter the frame stays null and the size 0, which the pointer form reports as
    // "no frame".
    const uint32_t *f = presenter ? plPresenterLastFrame(presenter, &w, &h) : nullptr;
    return goldenMatches(name, f, w, h);
}
