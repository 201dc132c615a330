// RIFF wave files held in memory: the "fmt " chunk's 16-byte PCM format and the "data" chunk's
// samples, found by walking the chunks with their lengths checked against the file, so chunks
// before "fmt " (such as "LIST") are stepped over and trailing chunks are never taken for samples.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/sound/plsound.h"

enum {
    YG_WAVE_OK = 0,
    YG_WAVE_BAD_HEADER = 1,   // not RIFF/WAVE, no "fmt " chunk, or one shorter than 16 bytes
    YG_WAVE_NOT_PCM = 2,      // format tag other than 1
    YG_WAVE_NO_DATA = 3,      // no "data" chunk
};

typedef struct {
    uint8_t format[16];       // tag, channels, rate, bytes per second, block align, bits (LE)
    const uint8_t *samples;   // into the bytes parsed
    size_t length;            // the data chunk's length, cut at the end of the file
} ygWave_t;

// YG_WAVE_OK and the wave, or the code of the first fault.
int ygWaveParse(const uint8_t *bytes, size_t size, ygWave_t *wave);
// Opens the parsed wave in the mixer from memory (the samples are copied); 0 on failure.
plSoundWave_t ygWaveOpen(plSoundSession_t *session, ygWave_t *wave);
