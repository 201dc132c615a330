// The sound mixer: sessions, channels, waves, 3D sources and listener, cones, distance mapping and
// master volume, played through OpenAL Soft. A recording double stands in for the device in tests.
//
// Every call takes the session first. A null or closed session is "no session": the call does
// nothing and returns PL_SOUND_ERR_SESSION (or 0 / -1 where it returns a handle or an index),
// so callers that outlive the session stay safe. Calls may come from any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct plSoundSession_s plSoundSession_t;
typedef uintptr_t plSoundWave_t;   // 0 = no wave

enum {
    PL_SOUND_OK = 0,
    PL_SOUND_ERR_SESSION = -1,   // no session, or it was closed
    PL_SOUND_ERR_ARG = -2,       // bad argument (value out of range, unknown mode, bad record size)
    PL_SOUND_ERR_CHANNEL = -3,   // channel index outside the open channels
    PL_SOUND_ERR_WAVE = -4,      // unknown wave handle
    PL_SOUND_ERR_DEVICE = -5,    // the audio device refused
};

// Session configuration, 64 bytes. Only the size and the channel count mean anything.
typedef struct {
    uint32_t size;            // sizeof: 64
    uint32_t reserved1[4];
    uint32_t channels;        // channels to mix, 1..64 (0 takes 16)
    uint32_t reserved2[10];
} plSoundConfig_t;

// Wave description for plSoundOpenWaveEx. PL_SOUND_WAVE_FILE: source is the name of a RIFF wave
// file under the program folder, the rest zero. PL_SOUND_WAVE_MEMORY: source points to the 16
// bytes of a PCM wave format (the body of a "fmt " chunk, little-endian), samples to the sample
// bytes and length is their size. Samples are copied: the caller may free them afterwards.
typedef struct {
    const void *source;
    const void *samples;
    uintptr_t length;
    uintptr_t reserved1;
    uintptr_t reserved2;
} plSoundWaveSpec_t;

enum { PL_SOUND_WAVE_FILE = 1, PL_SOUND_WAVE_MEMORY = 8 };

// Channel features (plSoundEnableChannel). A channel without POSITION plays flat, at the listener.
enum {
    PL_SOUND_FEAT_POSITION = 0x001,   // placed at its source position
    PL_SOUND_FEAT_CONE = 0x008,       // louder inside its cone
    PL_SOUND_FEAT_DISTANCE = 0x100,   // fades with distance by its distance mapping
    PL_SOUND_FEAT_ALL = 0x109,
};

// Session options (plSoundSetOptions).
enum {
    PL_SOUND_OPT_3D = 0,   // 1: channels with POSITION are placed in 3D; 0 (the default): all flat
};

// Distance mapping: full volume up to minDistance, fading linearly by rolloff to maxDistance.
typedef struct {
    uint32_t size;   // sizeof: 16
    float minDistance;
    float maxDistance;
    float rolloff;
} plSoundDistanceMap_t;

// What a channel is doing. playing sits at byte 160, where callers look for it.
typedef struct {
    uint32_t size;           // filled in: sizeof
    uint32_t held;           // 1 while taken by plSoundFindChannel or plSoundPlayEx
    uint32_t features;
    float position[3];
    float direction[3];
    float cone[3];           // inner angle, outer angle (degrees), gain outside the cone (0..1)
    plSoundDistanceMap_t distance;
    int32_t loops;           // of the last play: -1 for ever, n to repeat n times after the first
    uint32_t reserved0;
    uint64_t wave;           // wave of the last play, 0 when none
    uint32_t reserved[20];
    uint32_t playing;        // nonzero while the channel sounds
    uint32_t reserved2[3];
} plSoundChannelParams_t;

static_assert(sizeof(plSoundConfig_t) == 64, "the configuration record is 64 bytes");
static_assert(offsetof(plSoundConfig_t, channels) == 20, "the channel count is the sixth word");
static_assert(sizeof(plSoundDistanceMap_t) == 16, "the distance mapping record is 16 bytes");
static_assert(offsetof(plSoundChannelParams_t, playing) == 160, "playing is the word at byte 160");

// Once at process start, before any thread: the sound library's own diagnostics stay off standard
// error (a missing audio device is the caller's one line, with plSoundLastError's reason). An
// ALSOFT_LOGLEVEL the user set is kept.
void plSoundQuietLibraries(void);

// Session. plSoundInitEx opens the default audio device (or the backend chosen for tests) and
// returns null when there is none or the configuration is bad. A new session is inactive (silent)
// with its channels closed until plSoundActivate and plSoundOpenChannel. The device's mixing
// context is made on a thread of its own after plSoundInitEx has returned: settings made before it
// is there take effect when it is, and a wave opened, a play or a render waits for it (a device that
// gave no context then fails them with PL_SOUND_ERR_DEVICE).
plSoundSession_t *plSoundInitEx(const plSoundConfig_t *config);
int plSoundCloseSession(plSoundSession_t *s);
int plSoundActivate(plSoundSession_t *s, int on);
// kind 0 is the wave channels (the only kind); on 1 opens them, 0 flushes and closes them.
int plSoundOpenChannel(plSoundSession_t *s, int kind, int on);
int plSoundSetOptions(plSoundSession_t *s, int option, int value);

// Waves. A handle, or 0 on failure (plSoundLastError says why).
plSoundWave_t plSoundOpenWaveEx(plSoundSession_t *s, const plSoundWaveSpec_t *spec, int mode);
// Channels that play the wave are stopped first; they stay held.
int plSoundFreeWave(plSoundSession_t *s, plSoundWave_t wave);

// Channels. The flags arguments define nothing yet: pass 0 (anything else is refused).
// plSoundFindChannel (kind 0, flags 0) takes a free channel and returns its index, -1 when none.
int plSoundFindChannel(plSoundSession_t *s, int kind, int flags);
int plSoundGetChannelParams(plSoundSession_t *s, int channel, plSoundChannelParams_t *out);
int plSoundSetSourcePosition(plSoundSession_t *s, int channel, int flags, float x, float y, float z);
int plSoundSetSourceCone2(plSoundSession_t *s, int channel, int flags, float dx, float dy, float dz,
                          float innerAngle, float outerAngle, float outerGain);
int plSoundSetDistanceMapping(plSoundSession_t *s, int channel, int flags, const plSoundDistanceMap_t *map);
int plSoundEnableChannel(plSoundSession_t *s, int channel, int flags, uint32_t features);
// mode 1 starts the wave now, replacing what the channel played; loops -1 repeats for ever,
// 0 plays once, n plays n more times. 0 when playback started.
int plSoundPlayEx(plSoundSession_t *s, int channel, int mode, plSoundWave_t wave, int loops, int flags);
// Stops the channel, resets its settings and frees it.
int plSoundFlushChannel(plSoundSession_t *s, int channel, int flags);

// Listener, in the same frame as the sources.
int plSoundSetListenerPosition(plSoundSession_t *s, float x, float y, float z, int flags);
int plSoundSetListenerOrientation(plSoundSession_t *s, float fx, float fy, float fz, float ux, float uy,
                                  float uz, int flags);

// Master volume (target 0) on the linear scale 0..32767 (scale 1, the only one); a new session
// has 32767.
int plSoundGetVolume(plSoundSession_t *s, int target, int32_t *volume);
int plSoundSetVolume(plSoundSession_t *s, int target, int scale, int32_t volume);

// The reason for the calling thread's last failure, as text ("" after a success).
const char *plSoundLastError(void);

// ---- Test aids ----

typedef enum {
    PL_SOUND_BACKEND_DEVICE = 0,     // the default OpenAL device (ALSOFT_DRIVERS=null for a null one)
    PL_SOUND_BACKEND_LOOPBACK = 1,   // OpenAL rendering into memory on demand (plSoundLoopbackRender)
    PL_SOUND_BACKEND_RECORDER = 2,   // no audio at all: every call is recorded as a text line
} plSoundBackend_t;

// The backend that later plSoundInitEx calls use (the device by default).
void plSoundSetBackend(plSoundBackend_t backend);
// While held (1), the mixing contexts of new sessions are not made; 0 lets them be made.
void plSoundTestHoldContexts(int hold);
// Loopback sessions: mixes the next frames into out as interleaved stereo floats at 44100 Hz.
int plSoundLoopbackRender(plSoundSession_t *s, float *out, int frames);
// Recorder: the calls made so far on recorder sessions ("PlayEx 0 1 w1 -1 0 = 0"), oldest first.
std::vector<std::string> plSoundRecorderLines(void);
void plSoundRecorderClear(void);
// Recorder: the channel's wave ends now, as a device would report at its end.
int plSoundRecorderEndPlayback(plSoundSession_t *s, int channel);
