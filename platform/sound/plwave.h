// PCM wave data for the sound mixer: RIFF wave files and bare PCM formats, checked and unpacked
// into samples that the mixer can hand to the device.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct {
    int channels;   // 1 or 2
    int bits;       // 8 or 16
    uint32_t rate;  // frames per second
    std::vector<uint8_t> samples;   // whole frames only
} plWavePcm_t;

// The 16-byte PCM format (a "fmt " chunk's body) and its samples. Trailing bytes that make no
// whole frame are dropped. false with the reason in *why when the format is not one we play.
bool plWaveFromFormat(const uint8_t *format, const uint8_t *samples, size_t length, plWavePcm_t *out,
                      std::string *why);
// A RIFF wave file in memory.
bool plWaveParse(const uint8_t *bytes, size_t size, plWavePcm_t *out, std::string *why);
// A RIFF wave file named as content names it ("\" or "/", relative to the program folder, any
// case). Absolute names, ".." parts and drive prefixes are refused.
bool plWaveReadFile(const char *name, plWavePcm_t *out, std::string *why);
