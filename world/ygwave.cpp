// RIFF chunk walk of wave files held in memory.
#include "world/ygwave.h"

#include <cstring>

#include "runtime/ybyteorder.h"

// Finds the PCM format and the samples in a RIFF image by stepping from chunk to chunk, taking the
// first "fmt " and the first "data" in either order and stopping once both are known. ygWaveOpen
// then hands the result to the mixer. The samples pointer leads into the caller's bytes, so they
// must live until then.
int ygWaveParse(const uint8_t *bytes, size_t size, ygWave_t *wave)
{
    if (!bytes || size < 12 || memcmp(bytes, "RIFF", 4) != 0 || memcmp(bytes + 8, "WAVE", 4) != 0)
        return YG_WAVE_BAD_HEADER;
    bool haveFormat = false, haveData = false;
    size_t at = 12;
    while (size - at >= 8 && !(haveFormat && haveData)) {
        const uint8_t *chunk = bytes + at;
        size_t length = ybGetU32(chunk + 4);
        size_t room = size - at - 8;
        if (memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
            if (length < 16 || room < 16)
                return YG_WAVE_BAD_HEADER;
            memcpy(wave->format, chunk + 8, 16);
            if (ybGetU16(wave->format) != 1)
                return YG_WAVE_NOT_PCM;
            haveFormat = true;
        } else if (memcmp(chunk, "data", 4) == 0 && !haveData) {
            wave->samples = chunk + 8;
            wave->length = length < room ? length : room;   // cut at the end of the file
            haveData = true;
        }
        // Below this test the step ends at size at the latest, so size - at cannot wrap: length 5
        // with room 6 moves 8 + 5 + 1 bytes, exactly to the end.
        if (length >= room)
            break;
        at += 8 + length + (length & 1);   // chunks are padded to even lengths
    }
    if (!haveFormat)
        return YG_WAVE_BAD_HEADER;
    return haveData ? YG_WAVE_OK : YG_WAVE_NO_DATA;
}

plSoundWave_t ygWaveOpen(plSoundSession_t *session, ygWave_t *wave)
{
    plSoundWaveSpec_t spec = {wave->format, wave->samples, wave->length, 0, 0};
    return plSoundOpenWaveEx(session, &spec, PL_SOUND_WAVE_MEMORY);
}
