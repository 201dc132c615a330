// The sound mixer over OpenAL Soft: one AL source per channel, one AL buffer per wave. The session
// keeps every channel's settings itself, so the recording double answers the same queries.
//
// Making an AL context takes some 30 ms (the mixer's buffers are made and cleared), so a session is
// handed out once its device is open and the context is made on a thread of its own meanwhile.
// Until it is there the session only keeps what it is told; it hands all of it to AL when the
// context arrives. What cannot wait (a wave's data, a play, a render) waits for the context.
#include "platform/sound/plsound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include "platform/kernel/pllibrary.h"

#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/sound/plwave.h"

namespace {

struct Channel {
    plSoundChannelParams_t p;
    ALuint source;
    bool recPlaying;   // the recorder's own playing state
    int recRepeats;    // the recorder's plays left after the current one
};

struct Wave {
    ALuint buffer;
};

}  // namespace

struct plSoundSession_s {
    plSoundBackend_t backend;
    ALCdevice *device;
    ALCcontext *context;               // null until the context is made (or when it could not be)
    std::future<ALCcontext *> making;  // valid while the context is being made
    bool active;
    bool channelsOpen;
    bool option3D;
    int32_t volume;
    int channelCount;
    std::vector<Channel> channels;
    std::map<plSoundWave_t, Wave> waves;
    float listenerPos[3];
    float listenerAt[3];
    float listenerUp[3];
};

static std::recursive_mutex s_lock;
static std::set<plSoundSession_t *> s_sessions;
static plSoundBackend_t s_backend = PL_SOUND_BACKEND_DEVICE;
static plSoundWave_t s_nextWave = 1;
static std::vector<std::string> s_recorded;
static thread_local std::string s_lastError;

// Test aid: contexts are not made while held.
static std::mutex s_holdLock;
static std::condition_variable s_holdWake;
static bool s_hold;

static LPALCLOOPBACKOPENDEVICESOFT s_loopbackOpen;
static LPALCRENDERSAMPLESSOFT s_loopbackRender;

static const int LOOPBACK_RATE = 44100;

static int s_Fail(int code, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static int s_Fail(int code, const char *fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    s_lastError = buf;
    return code;
}

static void s_Record(const plSoundSession_t *s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static void s_Record(const plSoundSession_t *s, const char *fmt, ...)
{
    if (s && s->backend != PL_SOUND_BACKEND_RECORDER)
        return;
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    s_recorded.emplace_back(buf);
}

static void s_Adopt(plSoundSession_t *s, ALCcontext *context);

// Looks the session up among the open ones and makes its AL context current. Null when it is none.
// A context made meanwhile is taken over; with wait, a context still being made is waited for.
static plSoundSession_t *s_Use(plSoundSession_t *s, bool wait = false)
{
    if (!s || !s_sessions.count(s)) {
        s_Fail(PL_SOUND_ERR_SESSION, "no sound session");
        return nullptr;
    }
    if (s->making.valid() &&
        (wait || s->making.wait_for(std::chrono::seconds(0)) == std::future_status::ready))
        s_Adopt(s, s->making.get());
    if (s->context && alcGetCurrentContext() != s->context)
        alcMakeContextCurrent(s->context);
    s_lastError.clear();
    return s;
}

static Channel *s_Channel(plSoundSession_t *s, int channel)
{
    if (!s->channelsOpen || channel < 0 || channel >= (int)s->channels.size()) {
        s_Fail(PL_SOUND_ERR_CHANNEL, "channel %d is not open", channel);
        return nullptr;
    }
    return &s->channels[channel];
}

static void s_ResetParams(Channel &c)
{
    memset(&c.p, 0, sizeof c.p);
    c.p.size = sizeof c.p;
    c.p.cone[0] = 360.0f;
    c.p.cone[1] = 360.0f;
    c.p.cone[2] = 1.0f;
    c.p.distance = {sizeof(plSoundDistanceMap_t), 1.0f, 1000.0f, 1.0f};
    c.recPlaying = false;
    c.recRepeats = 0;
}

// AL hears of the session's settings once its context exists; until then the session keeps them.
static bool s_IsAL(const plSoundSession_t *s)
{
    return s->backend != PL_SOUND_BACKEND_RECORDER && s->context;
}

// A call that needs the device itself (a wave's data, a play): the context waited for. 0, or
// PL_SOUND_ERR_DEVICE when the device gave none.
static int s_NeedDevice(plSoundSession_t *s)
{
    if (s->backend == PL_SOUND_BACKEND_RECORDER || s->context)
        return PL_SOUND_OK;
    return s_Fail(PL_SOUND_ERR_DEVICE, "the audio device gave no context");
}

// The gain the listener hears: the master volume while active, silence while not.
static void s_ApplyGain(plSoundSession_t *s)
{
    if (s_IsAL(s))
        alListenerf(AL_GAIN, s->active ? (float)s->volume / 32767.0f : 0.0f);
}

// Hands a channel's settings to its AL source. Features apply only while the session places
// sounds in 3D; otherwise the source sits on the listener.
static void s_ApplySource(plSoundSession_t *s, Channel &c)
{
    if (!s_IsAL(s))
        return;
    ALuint src = c.source;
    bool placed = s->option3D && (c.p.features & PL_SOUND_FEAT_POSITION);
    if (placed) {
        alSourcei(src, AL_SOURCE_RELATIVE, AL_FALSE);
        alSource3f(src, AL_POSITION, c.p.position[0], c.p.position[1], c.p.position[2]);
    } else {
        alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(src, AL_POSITION, 0.0f, 0.0f, 0.0f);
    }
    if (placed && (c.p.features & PL_SOUND_FEAT_CONE)) {
        alSource3f(src, AL_DIRECTION, c.p.direction[0], c.p.direction[1], c.p.direction[2]);
        alSourcef(src, AL_CONE_INNER_ANGLE, c.p.cone[0]);
        alSourcef(src, AL_CONE_OUTER_ANGLE, c.p.cone[1]);
        alSourcef(src, AL_CONE_OUTER_GAIN, c.p.cone[2]);
    } else {
        alSource3f(src, AL_DIRECTION, 0.0f, 0.0f, 0.0f);   // the zero vector is no cone
    }
    if (placed && (c.p.features & PL_SOUND_FEAT_DISTANCE)) {
        alSourcef(src, AL_REFERENCE_DISTANCE, c.p.distance.minDistance);
        alSourcef(src, AL_MAX_DISTANCE, c.p.distance.maxDistance);
        alSourcef(src, AL_ROLLOFF_FACTOR, c.p.distance.rolloff);
    } else {
        alSourcef(src, AL_ROLLOFF_FACTOR, 0.0f);
    }
}

static void s_StopSource(plSoundSession_t *s, Channel &c)
{
    c.recPlaying = false;
    if (s_IsAL(s)) {
        alSourceStop(c.source);
        alSourcei(c.source, AL_BUFFER, 0);
    }
}

static bool s_Finite(float v)
{
    return std::isfinite(v);
}

static void s_CloseChannels(plSoundSession_t *s)
{
    for (Channel &c : s->channels) {
        s_StopSource(s, c);
        if (s_IsAL(s))
            alDeleteSources(1, &c.source);
    }
    s->channels.clear();
    s->channelsOpen = false;
}

static void s_FreeSession(plSoundSession_t *s)
{
    if (s->making.valid())
        s->context = s->making.get();
    if (s->context) {
        alcMakeContextCurrent(s->context);
        s_CloseChannels(s);
        for (auto &w : s->waves)
            alDeleteBuffers(1, &w.second.buffer);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(s->context);
    }
    if (s->device)
        alcCloseDevice(s->device);
    delete s;
}

// ---- the libraries' own diagnostics ----

// On a machine without an audio device, the ALSA library that OpenAL loads prints each failed step
// of opening the default device on standard error (eight lines at every start), and OpenAL one
// more. They are kept off standard error; the caller says it once, with the reason kept here.
typedef void (*s_AlsaHandler_t)(const char *file, int line, const char *function, int err, const char *fmt, ...);
static int (*s_alsaSetHandler)(s_AlsaHandler_t);
static std::string s_alsaLast;   // the last thing ALSA had to say while the device was opened

static void s_AlsaMessage(const char *, int, const char *, int, const char *fmt, ...)
{
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    s_alsaLast = text;
}

// The handler goes in only while the device is opened (under the session lock), so that ALSA's
// messages of a device in use still reach whoever runs the program.
static void s_QuietAlsa(bool on)
{
    static bool looked;
    if (!looked) {
        looked = true;
        // The library OpenAL will load, loaded first: one copy in the process, so one handler.
        if (plLibrary_t *lib = plLibraryOpen("libasound.so.2"))
            s_alsaSetHandler = (int (*)(s_AlsaHandler_t))plLibrarySymbol(lib, "snd_lib_error_set_handler");
    }
    if (on)
        s_alsaLast.clear();
    if (s_alsaSetHandler)
        s_alsaSetHandler(on ? s_AlsaMessage : nullptr);
}

void plSoundQuietLibraries(void)
{
    // OpenAL reads its log level once, when it first opens a device. One the user set is kept.
    if (!getenv("ALSOFT_LOGLEVEL"))
        setenv("ALSOFT_LOGLEVEL", "0", 1);
}

plSoundSession_t *plSoundInitEx(const plSoundConfig_t *config)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!config || config->size != sizeof(plSoundConfig_t) || config->channels > 64) {
        s_Fail(PL_SOUND_ERR_ARG, "bad sound configuration");
        return nullptr;
    }
    auto *s = new plSoundSession_s();
    s->backend = s_backend;
    s->channelCount = config->channels ? (int)config->channels : 16;
    s->volume = 32767;
    const float at[3] = {0.0f, 0.0f, -1.0f}, up[3] = {0.0f, 1.0f, 0.0f};
    memcpy(s->listenerAt, at, sizeof at);
    memcpy(s->listenerUp, up, sizeof up);

    if (s->backend == PL_SOUND_BACKEND_RECORDER) {
        s_sessions.insert(s);
        s_Record(s, "InitEx %u %u", config->size, config->channels);
        s_lastError.clear();
        return s;
    }
    std::array<ALCint, 11> attrs{};   // ended by a 0 key
    if (s->backend == PL_SOUND_BACKEND_LOOPBACK)
        attrs = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                 ALC_FREQUENCY, LOOPBACK_RATE, ALC_HRTF_SOFT, ALC_FALSE,
                 ALC_MONO_SOURCES, s->channelCount, 0};
    else
        attrs = {ALC_MONO_SOURCES, s->channelCount, 0};
    if (s->backend == PL_SOUND_BACKEND_LOOPBACK) {
        if (!s_loopbackOpen && alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
            s_loopbackOpen = (LPALCLOOPBACKOPENDEVICESOFT)alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT");
            s_loopbackRender = (LPALCRENDERSAMPLESSOFT)alcGetProcAddress(nullptr, "alcRenderSamplesSOFT");
        }
        s->device = s_loopbackOpen ? s_loopbackOpen(nullptr) : nullptr;
    } else {
        s_QuietAlsa(true);
        s->device = alcOpenDevice(nullptr);
        s_QuietAlsa(false);
    }
    if (!s->device) {
        if (s_alsaLast.empty())
            s_Fail(PL_SOUND_ERR_DEVICE, "no audio device");
        else
            s_Fail(PL_SOUND_ERR_DEVICE, "no audio device (%s)", s_alsaLast.c_str());
        delete s;
        return nullptr;
    }
    ALCdevice *device = s->device;
    auto make = [device, attrs] {
        {
            std::unique_lock<std::mutex> h(s_holdLock);
            s_holdWake.wait(h, [] { return !s_hold; });
        }
        return alcCreateContext(device, attrs.data());
    };
    try {
        s->making = std::async(std::launch::async, make);
    } catch (const std::system_error &) {
        // No thread to be had: the context is made by the first call that waits for it.
        s->making = std::async(std::launch::deferred, make);
    }
    s_sessions.insert(s);
    s_lastError.clear();
    return s;
}

// An AL source for every channel, in the current context. When the device runs out, the sources
// made so far are deleted again; the count made is returned either way.
static size_t s_GenSources(plSoundSession_t *s)
{
    for (size_t i = 0; i < s->channels.size(); i++) {
        alGetError();
        alGenSources(1, &s->channels[i].source);
        if (alGetError() != AL_NO_ERROR) {
            for (size_t j = 0; j < i; j++)
                alDeleteSources(1, &s->channels[j].source);
            return i;
        }
    }
    return s->channels.size();
}

// The context has been made (or not): AL gets what the session kept meanwhile.
static void s_Adopt(plSoundSession_t *s, ALCcontext *context)
{
    s->context = context;
    if (!context)
        return;   // the session stays silent: a wave or a play says why
    alcMakeContextCurrent(context);
    alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
    alListener3f(AL_POSITION, s->listenerPos[0], s->listenerPos[1], s->listenerPos[2]);
    const float ori[6] = {s->listenerAt[0], s->listenerAt[1], s->listenerAt[2],
                          s->listenerUp[0], s->listenerUp[1], s->listenerUp[2]};
    alListenerfv(AL_ORIENTATION, ori);
    s_ApplyGain(s);
    if (!s->channelsOpen)
        return;
    if (s_GenSources(s) < s->channels.size()) {
        s->channels.clear();
        s->channelsOpen = false;
        return;
    }
    for (Channel &c : s->channels)
        s_ApplySource(s, c);
}

void plSoundTestHoldContexts(int hold)
{
    {
        std::lock_guard<std::mutex> h(s_holdLock);
        s_hold = hold != 0;
    }
    s_holdWake.notify_all();
}

int plSoundCloseSession(plSoundSession_t *s)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_Use(s, true))
        return PL_SOUND_ERR_SESSION;
    s_Record(s, "CloseSession");
    s_sessions.erase(s);
    s_FreeSession(s);
    return PL_SOUND_OK;
}

int plSoundActivate(plSoundSession_t *s, int on)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_Use(s))
        return PL_SOUND_ERR_SESSION;
    s_Record(s, "Activate %d", on);
    s->active = on != 0;
    s_ApplyGain(s);
    return PL_SOUND_OK;
}

int plSoundOpenChannel(plSoundSession_t *s, int kind, int on)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_Use(s))
        return PL_SOUND_ERR_SESSION;
    s_Record(s, "OpenChannel %d %d", kind, on);
    if (kind != 0 || (on != 0 && on != 1))
        return s_Fail(PL_SOUND_ERR_ARG, "unknown channel kind %d or switch %d", kind, on);
    if (!on) {
        s_CloseChannels(s);
        return PL_SOUND_OK;
    }
    if (s->channelsOpen)
        return PL_SOUND_OK;
    s->channels.resize(s->channelCount);
    for (Channel &c : s->channels) {
        s_ResetParams(c);
        c.source = 0;
    }
    if (s_IsAL(s)) {
        size_t got = s_GenSources(s);
        if (got < s->channels.size()) {
            s->channels.clear();
            return s_Fail(PL_SOUND_ERR_DEVICE, "the audio device gave only %zu channels", got);
        }
        for (Channel &c : s->channels)
            s_ApplySource(s, c);
    }
    s->channelsOpen = true;
    return PL_SOUND_OK;
}

int plSoundSetOptions(plSoundSession_t *s, int option, int value)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_Use(s))
        return PL_SOUND_ERR_SESSION;
    s_Record(s, "SetOptions %d %d", option, value);
    if (option != PL_SOUND_OPT_3D || (value != 0 && value != 1))
        return s_Fail(PL_SOUND_ERR_ARG, "unknown option %d = %d", option, value);
    s->option3D = value == 1;
    for (Channel &c : s->channels)
        s_ApplySource(s, c);
    return PL_SOUND_OK;
}

plSoundWave_t plSoundOpenWaveEx(plSoundSession_t *s, const plSoundWaveSpec_t *spec, int mode)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_Use(s, true))
        return 0;
    plWavePcm_t pcm;
    int rc;
    std::string what;
    if (!spec || !spec->source || (mode != PL_SOUND_WAVE_FILE && mode != PL_SOUND_WAVE_MEMORY)) {
        rc = s_Fail(PL_SOUND_ERR_ARG, "bad wave record or mode %d", mode);
    } else if (mode == PL_SOUND_WAVE_FILE) {
        what = (const char *)spec->source;
        rc = plWaveReadFile(what.c_str(), &pcm, &s_lastError) ? PL_SOUND_OK : PL_SOUND_ERR_ARG;
    } else {
        what = "memory " + std::to_string(spec->length);
        rc = plWaveFromFormat((const uint8_t *)spec->source, (const uint8_t *)spec->samples, spec->length, &pcm,
                              &s_lastError)
                 ? PL_SOUND_OK
                 : PL_SOUND_ERR_ARG;
    }
    plSoundWave_t id = 0;
    if (rc == PL_SOUND_OK)
        rc = s_NeedDevice(s);
    if (rc == PL_SOUND_OK) {
        Wave w{0};
        if (s_IsAL(s)) {
            ALenum fmt = pcm.channels == 1 ? (pcm.bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                           : (pcm.bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
            alGetError();
            alGenBuffers(1, &w.buffer);
            if (alGetError() == AL_NO_ERROR)
                alBufferData(w.buffer, fmt, pcm.samples.data(), (ALsizei)pcm.samples.size(), (ALsizei)pcm.rate);
            if (alGetError() != AL_NO_ERROR) {
                if (w.buffer)
                    alDeleteBuffers(1, &w.buffer);
                rc = s_Fail(PL_SOUND_ERR_DEVICE, "the audio device took no wave data");
            }
        }
        if (rc == PL_SOUND_OK) {
            id = s_nextWave++;
            s->waves[id] = w;
        }
    }
    s_Record(s, "OpenWaveEx %d %s = w%lu", mode, what.c_str(), (unsigned long)id);
    return id;
}

int plSoundFreeWave(plSoundSession_t *s, plSoundWave_t wave)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_Use(s))
        return PL_SOUND_ERR_SESSION;
    s_Record(s, "FreeWave w%lu", (unsigned long)wave);
    auto it = s->waves.find(wave);
    if (it == s->waves.end())
        return s_Fail(PL_SOUND_ERR_WAVE, "unknown wave %lu", (unsigned long)wave);
    // A buffer still queued on a source cannot be deleted: stop those channels first.
    for (Channel &c : s->channels)
        if (c.p.wave == wave) {
            s_StopSource(s, c);
            c.p.wave = 0;
        }
    if (s_IsAL(s))
        alDeleteBuffers(1, &it->second.buffer);
    s->waves.erase(it);
    return PL_SOUND_OK;
}

int plSoundFindChannel(plSoundSession_t *s, int kind, int flags)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_Use(s))
        return -1;
    int found = -1;
    if (kind != 0 || flags != 0) {
        s_Fail(PL_SOUND_ERR_ARG, "unknown channel kind %d or flags %d", kind, flags);
    } else {
        for (size_t i = 0; s->channelsOpen && i < s->channels.size(); i++)
            if (!s->channels[i].p.held) {
                s->channels[i].p.held = 1;
                found = (int)i;
                break;
            }
        if (found < 0)
            s_Fail(-1, "no free channel");
    }
    s_Record(s, "FindChannel %d %d = %d", kind, flags, found);
    return found;
}

static bool s_Playing(plSoundSession_t *s, Channel &c)
{
    if (s->backend == PL_SOUND_BACKEND_RECORDER)
        return c.recPlaying;
    if (!s_IsAL(s))
        return false;   // nothing plays before the context exists
    ALint state = AL_STOPPED;
    alGetSourcei(c.source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING || state == AL_PAUSED;
}

int plSoundGetChannelParams(plSoundSession_t *s, int channel, plSoundChannelParams_t *out)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_Use(s))
        return PL_SOUND_ERR_SESSION;
    Channel *c = s_Channel(s, channel);
    int rc = !c ? PL_SOUND_ERR_CHANNEL : !out ? s_Fail(PL_SOUND_ERR_ARG, "no parameter record") : PL_SOUND_OK;
    if (rc == PL_SOUND_OK) {
        *out = c->p;
        out->playing = s_Playing(s, *c) ? 1 : 0;
    }
    s_Record(s, "GetChannelParams %d = %d playing %u", channel, rc, rc == PL_SOUND_OK ? out->playing : 0u);
    return rc;
}

// Shared opening of the per-channel setters: session, channel and flags checked.
static Channel *s_ChannelCall(plSoundSession_t *s, int channel, int flags, int *rc)
{
    Channel *c = s_Channel(s, channel);
    *rc = PL_SOUND_OK;
    if (!c)
        *rc = PL_SOUND_ERR_CHANNEL;
    else if (flags != 0)
        *rc = s_Fail(PL_SOUND_ERR_ARG, "unknown flags %d", flags);
    return *rc == PL_SOUND_OK ? c : nullptr;
}

int plSoundSetSourcePosition(plSoundSession_t *s, int channel, int flags, float x, float y, float z)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_Use(s))
        return PL_SOUND_ERR_SESSION;
    s_Record(s, "SetSourcePosition %d %d %g %g %g", channel, flags, x, y, z);
    int rc;
    Channel *c = s_ChannelCall(s, channel, flags, &rc);
    if (!c)
        return rc;
    if (!s_Finite(x) || !s_Finite(y) || !s_Finite(z))
        return s_Fail(PL_SOUND_ERR_ARG, "position is not a number");
    c->p.position[0] = x;
    c->p.position[1] = y;
    c->p.position[2] = z;
    s_ApplySource(s, *c);
    return PL_SOUND_OK;
}

int plSoundSetSourceCone2(plSoundSession_t *s, int channel, int flags, float dx, float dy, float dz,
                          float innerAngle, float outerAngle, float outerGain)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_Use(s))
        return PL_SOUND_ERR_SESSION;
    s_Record(s, "SetSourceCone2 %d %d %g %g %g %g %g %g", channel, flags, dx, dy, dz, innerAngle, outerAngle,
             outerGain);
    int rc;
    Channel *c = s_ChannelCall(s, channel, flags, &rc);
    if (!c)
        return rc;
    const float v[6] = {dx, dy, dz, innerAngle, outerAngle, outerGain};
    for (float f : v)
        if (!s_Finite(f))
            return s_Fail(PL_SOUND_ERR_ARG, "cone value is not a number");
    // Angles beyond a full turn or a gain beyond 0..1 mean the nearest value that exists.
    c->p.direction[0] = dx;
    c->p.direction[1] = dy;
    c->p.direction[2] = dz;
    c->p.cone[0] = std::fmin(std::fmax(innerAngle, 0.0f), 360.0f);
    c->p.cone[1] = std::fmin(std::fmax(outerAngle, 0.0f), 360.0f);
    c->p.cone[2] = std::fmin(std::fmax(outerGain, 0.0f), 1.0f);
    s_ApplySource(s, *c);
    return PL_SOUND_OK;
}

int plSoundSetDistanceMapping(plSoundSession_t *s, int channel, int flags, const plSoundDistanceMap_t *map)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_Use(s))
        return PL_SOUND_ERR_SESSION;
    if (map)
        s_Record(s, "SetDistanceMapping %d %d %u %g %g %g", channel, flags, map->size, map->minDistance,
                 map->maxDistance, map->rolloff);
    else
        s_Record(s, "SetDistanceMapping %d %d null", channel, flags);
    int rc;
    Channel *c = s_ChannelCall(s, channel, flags, &rc);
    if (!c)
        return rc;
    if (!map || map->size != sizeof(plSoundDistanceMap_t))
        return s_Fail(PL_SOUND_ERR_ARG, "bad distance mapping record");
    if (!s_Finite(map->minDistance) || !s_Finite(map->maxDistance) || !s_Finite(map->rolloff) ||
        map->minDistance < 0.0f || map->maxDistance < map->minDistance || map->rolloff < 0.0f)
        return s_Fail(PL_SOUND_ERR_ARG, "distance mapping %g %g %g is not a range", map->minDistance,
                      map->maxDistance, map->rolloff);
    c->p.distance = *map;
    s_ApplySource(s, *c);
    return PL_SOUND_OK;
}

int plSoundEnableChannel(plSoundSession_t *s, int channel, int flags, uint32_t features)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_Use(s))
        return PL_SOUND_ERR_SESSION;
    s_Record(s, "EnableChannel %d %d 0x%x", channel, flags, features);
    int rc;
    Channel *c = s_ChannelCall(s, channel, flags, &rc);
    if (!c)
        return rc;
    if (features & ~(uint32_t)PL_SOUND_FEAT_ALL)
        return s_Fail(PL_SOUND_ERR_ARG, "unknown features 0x%x", features);
    c->p.features = features;
    s_ApplySource(s, *c);
    return PL_SOUND_OK;
}

int plSoundPlayEx(plSoundSession_t *s, int channel, int mode, plSoundWave_t wave, int loops, int flags)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_Use(s, true))
        return PL_SOUND_ERR_SESSION;
    int rc;
    Channel *c = s_ChannelCall(s, channel, flags, &rc);
    auto w = s->waves.find(wave);
    if (c && (mode != 1 || loops < -1))
        rc = s_Fail(PL_SOUND_ERR_ARG, "unknown play mode %d or loop count %d", mode, loops);
    else if (c && w == s->waves.end())
        rc = s_Fail(PL_SOUND_ERR_WAVE, "unknown wave %lu", (unsigned long)wave);
    if (rc == PL_SOUND_OK)
        rc = s_NeedDevice(s);
    if (rc == PL_SOUND_OK) {
        s_StopSource(s, *c);
        c->p.held = 1;
        c->p.wave = wave;
        c->p.loops = loops;
        if (s_IsAL(s)) {
            alGetError();
            alSourcei(c->source, AL_LOOPING, loops == -1 ? AL_TRUE : AL_FALSE);
            // A count of repeats is the buffer queued that many more times.
            for (int i = 0; i <= (loops > 0 ? loops : 0); i++)
                alSourceQueueBuffers(c->source, 1, &w->second.buffer);
            s_ApplySource(s, *c);
            alSourcePlay(c->source);
            if (alGetError() != AL_NO_ERROR) {
                s_StopSource(s, *c);
                rc = s_Fail(PL_SOUND_ERR_DEVICE, "the audio device did not start channel %d", channel);
            }
        } else {
            c->recPlaying = true;
            c->recRepeats = loops;
        }
    }
    s_Record(s, "PlayEx %d %d w%lu %d %d = %d", channel, mode, (unsigned long)wave, loops, flags, rc);
    return rc;
}

int plSoundFlushChannel(plSoundSession_t *s, int channel, int flags)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_Use(s))
        return PL_SOUND_ERR_SESSION;
    s_Record(s, "FlushChannel %d %d", channel, flags);
    int rc;
    Channel *c = s_ChannelCall(s, channel, flags, &rc);
    if (!c)
        return rc;
    s_StopSource(s, *c);
    s_ResetParams(*c);
    s_ApplySource(s, *c);
    return PL_SOUND_OK;
}

int plSoundSetListenerPosition(plSoundSession_t *s, float x, float y, float z, int flags)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_Use(s))
        return PL_SOUND_ERR_SESSION;
    s_Record(s, "SetListenerPosition %g %g %g %d", x, y, z, flags);
    if (flags != 0 || !s_Finite(x) || !s_Finite(y) || !s_Finite(z))
        return s_Fail(PL_SOUND_ERR_ARG, "bad listener position");
    s->listenerPos[0] = x;
    s->listenerPos[1] = y;
    s->listenerPos[2] = z;
    if (s_IsAL(s))
        alListener3f(AL_POSITION, x, y, z);
    return PL_SOUND_OK;
}

int plSoundSetListenerOrientation(plSoundSession_t *s, float fx, float fy, float fz, float ux, float uy,
                                  float uz, int flags)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_Use(s))
        return PL_SOUND_ERR_SESSION;
    s_Record(s, "SetListenerOrientation %g %g %g %g %g %g %d", fx, fy, fz, ux, uy, uz, flags);
    const float v[6] = {fx, fy, fz, ux, uy, uz};
    for (float f : v)
        if (!s_Finite(f))
            return s_Fail(PL_SOUND_ERR_ARG, "orientation is not a number");
    if (flags != 0)
        return s_Fail(PL_SOUND_ERR_ARG, "unknown flags %d", flags);
    memcpy(s->listenerAt, v, sizeof s->listenerAt);
    memcpy(s->listenerUp, v + 3, sizeof s->listenerUp);
    if (s_IsAL(s))
        alListenerfv(AL_ORIENTATION, v);
    return PL_SOUND_OK;
}

int plSoundGetVolume(plSoundSession_t *s, int target, int32_t *volume)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_Use(s))
        return PL_SOUND_ERR_SESSION;
    int rc = target != 0 || !volume ? s_Fail(PL_SOUND_ERR_ARG, "bad volume target %d", target) : PL_SOUND_OK;
    if (rc == PL_SOUND_OK)
        *volume = s->volume;
    s_Record(s, "GetVolume %d = %d", target, rc == PL_SOUND_OK ? s->volume : rc);
    return rc;
}

int plSoundSetVolume(plSoundSession_t *s, int target, int scale, int32_t volume)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_Use(s))
        return PL_SOUND_ERR_SESSION;
    s_Record(s, "SetVolume %d %d %d", target, scale, volume);
    if (target != 0 || scale != 1 || volume < 0 || volume > 32767)
        return s_Fail(PL_SOUND_ERR_ARG, "bad volume %d (target %d, scale %d)", volume, target, scale);
    s->volume = volume;
    s_ApplyGain(s);
    return PL_SOUND_OK;
}

const char *plSoundLastError(void)
{
    return s_lastError.c_str();
}

void plSoundSetBackend(plSoundBackend_t backend)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    s_backend = backend;
}

int plSoundLoopbackRender(plSoundSession_t *s, float *out, int frames)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_Use(s, true))
        return PL_SOUND_ERR_SESSION;
    if (s->backend != PL_SOUND_BACKEND_LOOPBACK || !out || frames < 0)
        return s_Fail(PL_SOUND_ERR_ARG, "not a loopback session");
    if (!s->context)
        return s_Fail(PL_SOUND_ERR_DEVICE, "the audio device gave no context");
    s_loopbackRender(s->device, out, frames);
    return PL_SOUND_OK;
}

std::vector<std::string> plSoundRecorderLines(void)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    return s_recorded;
}

void plSoundRecorderClear(void)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    s_recorded.clear();
}

int plSoundRecorderEndPlayback(plSoundSession_t *s, int channel)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_Use(s))
        return PL_SOUND_ERR_SESSION;
    if (s->backend != PL_SOUND_BACKEND_RECORDER)
        return s_Fail(PL_SOUND_ERR_ARG, "not a recorder session");
    Channel *c = s_Channel(s, channel);
    if (!c)
        return PL_SOUND_ERR_CHANNEL;
    // A loop for ever starts over; a counted repeat plays once more.
    if (c->recRepeats > 0)
        c->recRepeats--;
    else if (c->recRepeats == 0)
        c->recPlaying = false;
    return PL_SOUND_OK;
}
