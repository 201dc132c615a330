// Scratch folder, whole-file reads and picture encoding for the world generator.
#include "tools/worldgen/ydwwork.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/image/plimage.h"
#include "tools/gen/ytexgen.h"

// Gives the generator a scratch folder that lasts as long as its record, reads files back as
// strings and turns RGBA pixels into encoded pictures, with failure text passed back through
// ydwFail.
ydwWork_s::~ydwWork_s()
{
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
}

bool ydwWorkOpen(ydwWork_t *work, std::string *why)
{
    std::error_code ec;
    std::string base = (std::filesystem::temp_directory_path(ec) / "ydwXXXXXX").string();
    // mkdtemp writes the real name over the X's in base; dir is set only after that succeeds, so a
    // failed open leaves dir as it was.
    if (ec || !mkdtemp(base.data()))
        return ydwFail(why, "cannot make a scratch folder");
    work->dir = base;
    return true;
}

std::string ydwReadWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened gives an empty string, just as an empty file does.
    s << in.rdbuf();
    return s.str();
}

bool ydwFail(std::string *why, const std::string &text)
{
    if (why)
        *why = text;
    return false;
}

bool ydwEncode(const std::string &name, const uint8_t *rgba, int width, int height, std::string *out,
               std::string *why)
{
    std::string reason;
    if (plImageEncode(plImageFormatForName(name.c_str()), rgba, width, height, 88, out, &reason) != 0)
        return ydwFail(why, name + ": " + reason);
    return true;
}

std::string ydwYif(int width, int height, const uint8_t *rgba)
{
    ytgYifFrame_t f;
    f.width = width, f.height = height, f.format = 2;
    for (size_t i = 0; i < (size_t)width * height; i++) {
        const uint8_t *p = &rgba[i * 4];
        // Red and blue change places: RGBA 10, 20, 30, 255 is stored as 30, 20, 10, 255.
        f.pixels.insert(f.pixels.end(), {p[2], p[1], p[0], p[3]});
    }
    return ytgYIF({f}, 0, true);
}

std::string ydwPreview(const uint8_t *rgba, int width, int height)
{
    std::string small(64 * 64 * 4, '\0');
    // With height 128, row 3 copies source row 6; with height 32, rows 0 and 1 both copy row 0.
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            memcpy(&small[(size_t)(y * 64 + x) * 4], &rgba[((size_t)(y * height / 64) * width + x * width / 64) * 4], 4);
    return ydwYif(64, 64, (const uint8_t *)small.data());
}
