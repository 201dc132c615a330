// Small helpers the generator's parts share: a scratch folder for the engine writers that write
// to paths, whole-file reads, failure text and picture encoding.
#pragma once
#include <cstdint>
#include <string>

typedef struct ydwWork_s {
    std::string dir;   // removed with its files when the record goes
    ~ydwWork_s();
} ydwWork_t;

bool ydwWorkOpen(ydwWork_t *work, std::string *why);
std::string ydwReadWhole(const std::string &path);
// Sets *why (when asked) and returns false.
bool ydwFail(std::string *why, const std::string &text);
// An engine image (.yif, compressed, 32-bit) of RGBA rows top first.
std::string ydwYif(int width, int height, const uint8_t *rgba);
// GIF or JPEG by the name's extension, from RGBA rows top first.
bool ydwEncode(const std::string &name, const uint8_t *rgba, int width, int height, std::string *out,
               std::string *why);
// A 64 x 64 engine image of RGBA rows top first, scaled down by taking every n-th pixel.
std::string ydwPreview(const uint8_t *rgba, int width, int height);
