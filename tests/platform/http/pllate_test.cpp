// The transfer and image libraries are opened when first used, not with the program: a process
// that has not fetched, parsed a URL or read a picture has neither mapped.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/http/plhttp.h"
#include "platform/http/plurl.h"
#include "platform/image/plimage.h"
#include "tests/fixtures/yimggen.h"
#include "tests/support/ytestsupport.h"

namespace {

std::string lateMaps(void)
{
    std::ifstream in("/proc/self/maps");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool lateMapped(const char *library)
{
    return lateMaps().find(library) != std::string::npos;
}

// The file of a library this process has mapped ("/libm.so.6" gives its full name), or "".
std::string lateMappedFile(const std::string &tail)
{
    std::stringstream lines(lateMaps());
    for (std::string line; std::getline(lines, line);) {
        size_t slash = line.find('/');
        if (slash != std::string::npos && line.size() >= tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            return line.substr(slash);
    }
    return "";
}

// The first uses in a process that has not used either library yet: 0 when each library came with
// the first use that needs it and not before, else a bit for each step that went otherwise.
int lateFirstLoads(void)
{
    int bad = 0;
    if (lateMapped("/libcurl.so") || lateMapped("/libMagickCore-6.Q16.so"))
        bad |= 1;   // they came with the program
    // Telling a format from its bytes needs no library.
    std::string bmp = yigBMP24(2, 1, {{255, 0, 0}, {0, 0, 255}});
    if (plImageSniff(bmp.data(), bmp.size()) != PL_IMAGE_BMP || lateMapped("/libMagickCore-6.Q16.so"))
        bad |= 2;
    std::string why;
    plImage_t *img = plImageDecode(bmp.data(), bmp.size(), "two.bmp", &why);
    plImagePixel_t row[2];
    if (!img || plImageWidth(img) != 2 || plImageReadRow(img, 0, row) != 0 || row[0].red != 255 ||
        row[1].blue != 255)
        bad |= 4;
    plImageDestroy(img);
    if (!lateMapped("/libMagickCore-6.Q16.so") || lateMapped("/libcurl.so"))
        bad |= 8;
    plUrlParts_t parts;
    if (plUrlSplit("https://www.example.com:8443/a/b?c", &parts) != 1 || parts.host != "www.example.com" ||
        parts.port != 8443 || !lateMapped("/libcurl.so"))
        bad |= 16;
    plHttp_t *h = plHttpCreate();
    if (!h)
        bad |= 32;
    plHttpDestroy(h);
    if (bad)
        fprintf(stderr, "steps that went otherwise: 0x%x\n", bad);
    return bad;
}

// The first uses of a process without the libraries: 0 when each failed as it should, else a bit
// for each that did not.
int lateFirstUses(void)
{
    int bad = 0;
    if (plHttpCreate() != nullptr || plHttpCreate() != nullptr)
        bad |= 1;
    plUrlParts_t parts;
    if (plUrlSplit("http://www.example.com/", &parts) != 0 || plUrlIsWeb("https://a.example/"))
        bad |= 2;
    std::string bmp = yigBMP24(1, 1, {{1, 2, 3}});
    std::string why;
    if (plImageDecode(bmp.data(), bmp.size(), "one.bmp", &why) != nullptr ||
        why.find("one.bmp: the image library libMagickCore-6.Q16.so.6 could not be loaded") != 0)
        bad |= 4;
    std::string out;
    const uint8_t rgba[4] = {1, 2, 3, 255};
    if (plImageEncode(PL_IMAGE_GIF, rgba, 1, 1, 0, &out, &why) == 0 || why.find("libMagickCore") == std::string::npos)
        bad |= 8;
    if (plImageCreate(1, 1) != nullptr || plImageCoderAllowed("GIF"))
        bad |= 16;
    return bad;
}

}  // namespace

// In a process of its own (the death test starts the program again), so that no test before this
// one has opened them.
TEST(LateLibraries, TheTransferAndImageLibrariesAreLoadedAtTheirFirstUse)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(lateFirstLoads()), ::testing::ExitedWithCode(0), "");
}

// The image library started beside the caller: a picture asked for at once waits for the start and
// decodes; asking again changes nothing.
TEST(LateLibraries, TheImageLibraryStartsOnAThreadOfItsOwnWhenAskedTo)
{
    plImagePrepare();
    plImagePrepare();
    std::string gif = yigGIF(2, 2, {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}}, {{2, 2, {0, 1, 2, 3}, 0, -1}});
    std::string why;
    plImage_t *img = plImageDecode(gif.data(), gif.size(), "four.gif", &why);
    ASSERT_NE(img, nullptr) << why;
    plImagePixel_t row[2];
    ASSERT_EQ(plImageReadRow(img, 1, row), 0);
    EXPECT_EQ(row[0].red, 255);
    EXPECT_EQ(row[1].green, 255);
    plImageDestroy(img);
    EXPECT_TRUE(lateMapped("/libMagickCore-6.Q16.so"));
}

// A machine whose libraries are not the ones the program was built for: the loader finds a library
// of each name first that is not it (the mathematics library under their names, found through
// LD_LIBRARY_PATH, which the loader reads at the start of the process the death test begins). The
// program starts; the first fetch, URL and picture fail, each saying which library is missing, and
// standard error says it once for each library.
TEST(LateLibraries, AMissingLibraryIsAFailureAtItsFirstUseThatSaysWhich)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string libm = lateMappedFile("/libm.so.6");
    ASSERT_FALSE(libm.empty());
    ScratchDir dir;
    namespace fs = std::filesystem;
    fs::copy_file(libm, dir.file("libcurl.so.4"));
    fs::copy_file(libm, dir.file("libMagickCore-6.Q16.so.6"));
    const char *old = getenv("LD_LIBRARY_PATH");
    std::string saved = old ? old : "";
    setenv("LD_LIBRARY_PATH", dir.path().c_str(), 1);
    EXPECT_EXIT(
        {
            int bad = lateFirstUses();
            fflush(stderr);
            _exit(bad);
        },
        ::testing::ExitedWithCode(0),
        "^[^\n]*: the transfer library libcurl\\.so\\.4 could not be loaded \\([^\n]*curl_[^\n]*\\): web pages, "
        "updates and pictures from the network are not available\n"
        "[^\n]*: the image library libMagickCore-6\\.Q16\\.so\\.6 could not be loaded \\([^\n]*\\): pictures "
        "cannot be read or written\n$");
    if (old)
        setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
    else
        unsetenv("LD_LIBRARY_PATH");
}
