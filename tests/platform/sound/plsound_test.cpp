// Sound mixer: the recorded call sequence of a positional sound, channel and session rules, wave
// checks, the null OpenAL device, and what a loopback device actually mixes.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/kernel/plpath.h"
#include "platform/sound/plsound.h"
#include "tests/support/ytestsupport.h"

namespace {

void put16(std::string &s, uint16_t v)
{
    s.push_back((char)(v & 0xff));
    s.push_back((char)(v >> 8));
}

void put32(std::string &s, uint32_t v)
{
    put16(s, (uint16_t)(v & 0xffff));
    put16(s, (uint16_t)(v >> 16));
}

std::string fmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    std::string f;
    put16(f, tag);
    put16(f, channels);
    put32(f, rate);
    put32(f, rate * channels * bits / 8);
    put16(f, (uint16_t)(channels * bits / 8));
    put16(f, bits);
    return f;
}

// 16-bit mono sine samples at 440 Hz.
std::string tone(int frames, uint32_t rate = 44100)
{
    std::string d;
    for (int i = 0; i < frames; i++)
        put16(d, (uint16_t)(int16_t)(12000 * std::sin(2 * M_PI * 440.0 * i / rate)));
    return d;
}

std::string wavFile(const std::string &fmt, const std::string &data, bool withData = true)
{
    std::string body = "WAVE";
    body += "LIST";   // a chunk to step over first
    put32(body, 3);
    body += std::string("abc\0", 4);
    body += "fmt ";
    put32(body, (uint32_t)fmt.size());
    body += fmt;
    if (withData) {
        body += "data";
        put32(body, (uint32_t)data.size());
        body += data;
    }
    std::string f = "RIFF";
    put32(f, (uint32_t)body.size());
    return f + body;
}

plSoundConfig_t config(uint32_t channels = 16)
{
    plSoundConfig_t c{};
    c.size = sizeof c;
    c.channels = channels;
    return c;
}

// The start the engine makes when it opens its context.
plSoundSession_t *startSession(plSoundBackend_t backend, uint32_t channels = 16)
{
    plSoundSetBackend(backend);
    plSoundConfig_t c = config(channels);
    plSoundSession_t *s = plSoundInitEx(&c);
    if (s) {
        EXPECT_EQ(plSoundActivate(s, 1), 0);
        EXPECT_EQ(plSoundOpenChannel(s, 0, 1), 0);
        EXPECT_EQ(plSoundSetOptions(s, 0, 1), 0);
    }
    return s;
}

plSoundWave_t memoryWave(plSoundSession_t *s, const std::string &fmt, const std::string &data)
{
    plSoundWaveSpec_t spec{fmt.data(), data.data(), data.size(), 0, 0};
    return plSoundOpenWaveEx(s, &spec, PL_SOUND_WAVE_MEMORY);
}

uint32_t playingWord(plSoundSession_t *s, int ch)
{
    plSoundChannelParams_t p;
    EXPECT_EQ(plSoundGetChannelParams(s, ch, &p), 0);
    uint32_t word;
    memcpy(&word, (const char *)&p + 160, 4);
    return word;
}

}  // namespace

TEST(SoundRecorder, PositionalSoundIsRecordedCallByCall)
{
    plSoundRecorderClear();
    plSoundSession_t *s = startSession(PL_SOUND_BACKEND_RECORDER);
    ASSERT_NE(s, nullptr);
    plSoundWave_t w = memoryWave(s, fmtBody(1, 1, 22050, 16), tone(100, 22050));
    ASSERT_NE(w, 0u);
    ASSERT_EQ(plSoundSetListenerPosition(s, 1, 2, 3, 0), 0);
    ASSERT_EQ(plSoundSetListenerOrientation(s, 1, 0, 0, 0, 0, 1, 0), 0);
    int ch = plSoundFindChannel(s, 0, 0);
    ASSERT_EQ(ch, 0);
    plSoundDistanceMap_t map{16, 25.0f, 62.5f, 1.0f};
    EXPECT_EQ(plSoundSetSourcePosition(s, ch, 0, 10.0f, 20.5f, -2.0f), 0);
    EXPECT_EQ(plSoundSetSourceCone2(s, ch, 0, 1, 0, 0, 360, 0, 0), 0);
    EXPECT_EQ(plSoundSetDistanceMapping(s, ch, 0, &map), 0);
    EXPECT_EQ(plSoundEnableChannel(s, ch, 0, 0x109), 0);
    EXPECT_EQ(plSoundPlayEx(s, ch, 1, w, 0, 0), 0);
    EXPECT_EQ(playingWord(s, ch), 1u);
    EXPECT_EQ(plSoundRecorderEndPlayback(s, ch), 0);
    EXPECT_EQ(playingWord(s, ch), 0u);
    EXPECT_EQ(plSoundFlushChannel(s, ch, 0), 0);
    EXPECT_EQ(plSoundFreeWave(s, w), 0);
    EXPECT_EQ(plSoundCloseSession(s), 0);

    std::string wn = "w" + std::to_string(w);
    std::vector<std::string> want = {
        "InitEx 64 16",
        "Activate 1",
        "OpenChannel 0 1",
        "SetOptions 0 1",
        "OpenWaveEx 8 memory 200 = " + wn,
        "SetListenerPosition 1 2 3 0",
        "SetListenerOrientation 1 0 0 0 0 1 0",
        "FindChannel 0 0 = 0",
        "SetSourcePosition 0 0 10 20.5 -2",
        "SetSourceCone2 0 0 1 0 0 360 0 0",
        "SetDistanceMapping 0 0 16 25 62.5 1",
        "EnableChannel 0 0 0x109",
        "PlayEx 0 1 " + wn + " 0 0 = 0",
        "GetChannelParams 0 = 0 playing 1",
        "GetChannelParams 0 = 0 playing 0",
        "FlushChannel 0 0",
        "FreeWave " + wn,
        "CloseSession",
    };
    EXPECT_EQ(plSoundRecorderLines(), want);
}

TEST(SoundRecorder, ChannelsAreTakenUntilNoneIsFreeAndFlushGivesThemBack)
{
    plSoundSession_t *s = startSession(PL_SOUND_BACKEND_RECORDER, 2);
    ASSERT_NE(s, nullptr);
    plSoundWave_t w = memoryWave(s, fmtBody(1, 1, 8000, 8), std::string(80, '\x80'));
    EXPECT_EQ(plSoundFindChannel(s, 0, 0), 0);
    EXPECT_EQ(plSoundFindChannel(s, 0, 0), 1);
    EXPECT_EQ(plSoundFindChannel(s, 0, 0), -1);
    EXPECT_EQ(plSoundPlayEx(s, 1, 1, w, -1, 0), 0);
    // A loop for ever keeps sounding past the wave's end; a counted repeat plays once more.
    EXPECT_EQ(plSoundRecorderEndPlayback(s, 1), 0);
    EXPECT_EQ(playingWord(s, 1), 1u);
    EXPECT_EQ(plSoundPlayEx(s, 1, 1, w, 1, 0), 0);
    plSoundRecorderEndPlayback(s, 1);
    EXPECT_EQ(playingWord(s, 1), 1u);
    plSoundRecorderEndPlayback(s, 1);
    EXPECT_EQ(playingWord(s, 1), 0u);

    EXPECT_EQ(plSoundFlushChannel(s, 0, 0), 0);
    plSoundChannelParams_t p;
    ASSERT_EQ(plSoundGetChannelParams(s, 0, &p), 0);
    EXPECT_EQ(p.held, 0u);
    EXPECT_EQ(plSoundFindChannel(s, 0, 0), 0);

    // Channel indices, flags, modes and wave handles are checked.
    EXPECT_EQ(plSoundSetSourcePosition(s, 2, 0, 0, 0, 0), PL_SOUND_ERR_CHANNEL);
    EXPECT_EQ(plSoundSetSourcePosition(s, -1, 0, 0, 0, 0), PL_SOUND_ERR_CHANNEL);
    EXPECT_EQ(plSoundSetSourcePosition(s, 0, 1, 0, 0, 0), PL_SOUND_ERR_ARG);
    EXPECT_EQ(plSoundSetSourcePosition(s, 0, 0, NAN, 0, 0), PL_SOUND_ERR_ARG);
    EXPECT_EQ(plSoundPlayEx(s, 0, 1, w + 1000, 0, 0), PL_SOUND_ERR_WAVE);
    EXPECT_EQ(plSoundPlayEx(s, 0, 2, w, 0, 0), PL_SOUND_ERR_ARG);
    EXPECT_EQ(plSoundEnableChannel(s, 0, 0, 0x200), PL_SOUND_ERR_ARG);
    plSoundDistanceMap_t badSize{12, 1, 2, 1}, badRange{16, 10, 5, 1};
    EXPECT_EQ(plSoundSetDistanceMapping(s, 0, 0, &badSize), PL_SOUND_ERR_ARG);
    EXPECT_EQ(plSoundSetDistanceMapping(s, 0, 0, &badRange), PL_SOUND_ERR_ARG);
    EXPECT_EQ(plSoundSetDistanceMapping(s, 0, 0, nullptr), PL_SOUND_ERR_ARG);

    // Freeing a wave that a channel plays stops that channel.
    EXPECT_EQ(plSoundPlayEx(s, 0, 1, w, -1, 0), 0);
    EXPECT_EQ(plSoundFreeWave(s, w), 0);
    EXPECT_EQ(playingWord(s, 0), 0u);
    EXPECT_EQ(plSoundFreeWave(s, w), PL_SOUND_ERR_WAVE);

    // Closing the channels leaves none to find until they are opened again.
    EXPECT_EQ(plSoundOpenChannel(s, 0, 0), 0);
    EXPECT_EQ(plSoundFindChannel(s, 0, 0), -1);
    EXPECT_EQ(plSoundOpenChannel(s, 0, 1), 0);
    EXPECT_EQ(plSoundFindChannel(s, 0, 0), 0);
    plSoundCloseSession(s);
}

TEST(SoundRecorder, NoSessionOrAClosedOneIsRefusedEverywhere)
{
    plSoundSetBackend(PL_SOUND_BACKEND_RECORDER);
    plSoundConfig_t bad = config();
    bad.size = 60;
    EXPECT_EQ(plSoundInitEx(&bad), nullptr);
    EXPECT_EQ(plSoundInitEx(nullptr), nullptr);

    plSoundSession_t *s = startSession(PL_SOUND_BACKEND_RECORDER);
    plSoundWave_t w = memoryWave(s, fmtBody(1, 1, 8000, 8), std::string(8, 'x'));
    ASSERT_NE(w, 0u);
    ASSERT_EQ(plSoundCloseSession(s), 0);
    for (plSoundSession_t *dead : {s, (plSoundSession_t *)nullptr}) {
        int32_t v = 7;
        plSoundChannelParams_t p;
        plSoundDistanceMap_t map{16, 1, 2, 1};
        EXPECT_EQ(plSoundFreeWave(dead, w), PL_SOUND_ERR_SESSION);
        EXPECT_EQ(plSoundFindChannel(dead, 0, 0), -1);
        EXPECT_EQ(memoryWave(dead, fmtBody(1, 1, 8000, 8), "xx"), 0u);
        EXPECT_EQ(plSoundGetChannelParams(dead, 0, &p), PL_SOUND_ERR_SESSION);
        EXPECT_EQ(plSoundSetDistanceMapping(dead, 0, 0, &map), PL_SOUND_ERR_SESSION);
        EXPECT_EQ(plSoundPlayEx(dead, 0, 1, w, 0, 0), PL_SOUND_ERR_SESSION);
        EXPECT_EQ(plSoundFlushChannel(dead, 0, 0), PL_SOUND_ERR_SESSION);
        EXPECT_EQ(plSoundSetListenerPosition(dead, 0, 0, 0, 0), PL_SOUND_ERR_SESSION);
        EXPECT_EQ(plSoundGetVolume(dead, 0, &v), PL_SOUND_ERR_SESSION);
        EXPECT_EQ(v, 7);
        EXPECT_EQ(plSoundCloseSession(dead), PL_SOUND_ERR_SESSION);
        EXPECT_STREQ(plSoundLastError(), "no sound session");
    }
}

TEST(SoundRecorder, MasterVolumeKeepsTheFullScale)
{
    plSoundSession_t *s = startSession(PL_SOUND_BACKEND_RECORDER);
    int32_t v = -1;
    ASSERT_EQ(plSoundGetVolume(s, 0, &v), 0);
    EXPECT_EQ(v, 32767);
    for (int32_t level : {0, 1, 16383, 32767}) {
        ASSERT_EQ(plSoundSetVolume(s, 0, 1, level), 0);
        ASSERT_EQ(plSoundGetVolume(s, 0, &v), 0);
        EXPECT_EQ(v, level);
    }
    const struct {
        int target, scale;
        int32_t volume;
    } bad[] = {{0, 1, -1}, {0, 1, 32768}, {1, 1, 10}, {0, 0, 10}};
    for (const auto &b : bad)
        EXPECT_EQ(plSoundSetVolume(s, b.target, b.scale, b.volume), PL_SOUND_ERR_ARG) << b.volume;
    EXPECT_EQ(plSoundGetVolume(s, 0, &v), 0);
    EXPECT_EQ(v, 32767);
    EXPECT_EQ(plSoundGetVolume(s, 1, &v), PL_SOUND_ERR_ARG);
    plSoundCloseSession(s);
}

TEST(SoundWave, FilesAndFormatsAreCheckedBeforeTheyPlay)
{
    ScratchDir dir;
    std::string good = wavFile(fmtBody(1, 2, 11025, 16), tone(50, 11025) + tone(50, 11025) + "z");
    std::string cut = wavFile(fmtBody(1, 1, 8000, 8), std::string(100, 'a'));
    // The program folder is a sub-folder, so that a file lies just outside it.
    dir.write("outside.wav", good);
    const struct {
        const char *name;
        std::string bytes;
    } files[] = {
        {"sounds/bird.wav", good},
        {"notriff.wav", "RIFX" + good.substr(4)},
        {"adpcm.wav", wavFile(fmtBody(2, 1, 8000, 4), "abcd")},
        {"deep.wav", wavFile(fmtBody(1, 1, 8000, 24), "abcdef")},
        {"nodata.wav", wavFile(fmtBody(1, 1, 8000, 8), "", false)},
        {"shortfmt.wav", wavFile(fmtBody(1, 1, 8000, 8).substr(0, 12), "abcd")},
        {"empty.wav", wavFile(fmtBody(1, 2, 8000, 16), "abc")},
        {"cut.wav", cut.substr(0, cut.size() - 60)},   // the data chunk claims more than is there
    };
    for (const auto &f : files)
        dir.write(std::string("prog/") + f.name, f.bytes);
    plSetProgramDir(dir.file("prog"));

    plSoundSession_t *s = startSession(PL_SOUND_BACKEND_RECORDER);
    std::string absolute = dir.path() + "/prog/sounds/bird.wav";
    const struct {
        const char *name;
        bool ok;
        const char *why;
    } cases[] = {
        {"sounds/bird.wav", true, ""},
        {"SOUNDS\\Bird.WAV", true, ""},   // content names use "\" and any case
        {".\\sounds\\bird.wav", true, ""},
        {"cut.wav", true, ""},
        {"missing.wav", false, "no wave file"},
        {"notriff.wav", false, "not a RIFF wave file"},
        {"adpcm.wav", false, "is not PCM"},
        {"deep.wav", false, "not playable"},
        {"nodata.wav", false, "no data chunk"},
        {"shortfmt.wav", false, "format chunk is short"},
        {"empty.wav", false, "no samples"},
        {"../outside.wav", false, "leaves the program folder"},
        {"..\\outside.wav", false, "leaves the program folder"},
        {"sounds\\..\\..\\outside.wav", false, "leaves the program folder"},
        {absolute.c_str(), false, "not relative"},
        {"C:\\sounds\\bird.wav", false, "not relative"},
        {"", false, "not relative"},
    };
    for (const auto &c : cases) {
        plSoundWaveSpec_t spec{c.name, nullptr, 0, 0, 0};
        plSoundWave_t w = plSoundOpenWaveEx(s, &spec, PL_SOUND_WAVE_FILE);
        EXPECT_EQ(w != 0, c.ok) << c.name;
        EXPECT_NE(std::string(plSoundLastError()).find(c.why), std::string::npos)
            << c.name << ": " << plSoundLastError();
    }
    EXPECT_EQ(memoryWave(s, fmtBody(3, 1, 8000, 32), "abcd"), 0u);
    EXPECT_EQ(memoryWave(s, fmtBody(1, 3, 8000, 16), "abcdef"), 0u);
    plSoundWaveSpec_t spec{"sounds/bird.wav", nullptr, 0, 0, 0};
    EXPECT_EQ(plSoundOpenWaveEx(s, &spec, 2), 0u);
    EXPECT_EQ(plSoundOpenWaveEx(s, nullptr, PL_SOUND_WAVE_FILE), 0u);
    plSoundCloseSession(s);
}

TEST(SoundDevice, NullDeviceStartsPlaysAndStops)
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    plSoundSession_t *s = startSession(PL_SOUND_BACKEND_DEVICE);
    ASSERT_NE(s, nullptr) << plSoundLastError();
    plSoundWave_t w = memoryWave(s, fmtBody(1, 1, 44100, 16), tone(4410));
    ASSERT_NE(w, 0u) << plSoundLastError();
    int ch = plSoundFindChannel(s, 0, 0);
    ASSERT_GE(ch, 0);
    plSoundDistanceMap_t map{16, 25.0f, 62.5f, 1.0f};
    EXPECT_EQ(plSoundSetSourcePosition(s, ch, 0, 5, 0, 0), 0);
    EXPECT_EQ(plSoundSetSourceCone2(s, ch, 0, 1, 0, 0, 360, 0, 0), 0);
    EXPECT_EQ(plSoundSetDistanceMapping(s, ch, 0, &map), 0);
    EXPECT_EQ(plSoundEnableChannel(s, ch, 0, 0x109), 0);
    EXPECT_EQ(plSoundPlayEx(s, ch, 1, w, -1, 0), 0);
    EXPECT_EQ(playingWord(s, ch), 1u);
    EXPECT_EQ(plSoundFlushChannel(s, ch, 0), 0);
    EXPECT_EQ(playingWord(s, ch), 0u);
    EXPECT_EQ(plSoundSetVolume(s, 0, 1, 0), 0);
    EXPECT_EQ(plSoundFreeWave(s, w), 0);
    EXPECT_EQ(plSoundCloseSession(s), 0);
}

// In a process of its own: OpenAL reads its driver list once, so after an earlier test opened the
// null driver this one would open it too.
TEST(SoundDevice, NoAudioDeviceMeansNoSession)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "nosuchdriver", 1);
            plSoundSetBackend(PL_SOUND_BACKEND_DEVICE);
            plSoundConfig_t c = config();
            if (plSoundSession_t *s = plSoundInitEx(&c)) {
                plSoundCloseSession(s);
                fprintf(stderr, "a session opened\n");
                _exit(1);
            }
            fprintf(stderr, "%s\n", plSoundLastError());
            _exit(strcmp(plSoundLastError(), "no audio device") == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^no audio device\n$");
}

// Without a sound card, ALSA's eight lines and OpenAL's one stay off standard error; the reason is
// kept for the caller's one line. In a process of its own: OpenAL reads its settings once. A machine
// with a working ALSA device opens it and has nothing to show (status 2).
TEST(SoundDevice, WithoutASoundCardTheLibrariesStayOffStandardError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "alsa", 1);
            plSoundQuietLibraries();
            plSoundSetBackend(PL_SOUND_BACKEND_DEVICE);
            plSoundConfig_t c = config();
            if (plSoundSession_t *s = plSoundInitEx(&c)) {
                plSoundCloseSession(s);
                _exit(2);
            }
            _exit(strncmp(plSoundLastError(), "no audio device (", 17) == 0 ? 0 : 1);
        },
        [](int status) { return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2); },
        ::testing::Matcher<const std::string &>(::testing::Eq(std::string())));
}

namespace {

struct Mix {
    double left = 0, right = 0;
};

Mix render(plSoundSession_t *s, int frames)
{
    std::vector<float> buf(frames * 2);
    EXPECT_EQ(plSoundLoopbackRender(s, buf.data(), frames), 0);
    Mix m;
    for (int i = 0; i < frames; i++) {
        m.left += buf[2 * i] * buf[2 * i];
        m.right += buf[2 * i + 1] * buf[2 * i + 1];
    }
    return m;
}

}  // namespace

TEST(SoundLoopback, PositionConeDistanceAndVolumeShapeTheMix)
{
    plSoundSession_t *s = startSession(PL_SOUND_BACKEND_LOOPBACK);
    ASSERT_NE(s, nullptr) << plSoundLastError();
    plSoundWave_t w = memoryWave(s, fmtBody(1, 1, 44100, 16), tone(44100));
    ASSERT_NE(w, 0u);
    // The listener looks north (+y) with z up, so east (+x) is on the right.
    ASSERT_EQ(plSoundSetListenerOrientation(s, 0, 1, 0, 0, 0, 1, 0), 0);
    int ch = plSoundFindChannel(s, 0, 0);
    plSoundDistanceMap_t map{16, 2.0f, 20.0f, 1.0f};
    plSoundSetSourcePosition(s, ch, 0, 5, 0, 0);
    plSoundSetDistanceMapping(s, ch, 0, &map);
    plSoundEnableChannel(s, ch, 0, PL_SOUND_FEAT_POSITION | PL_SOUND_FEAT_DISTANCE);
    ASSERT_EQ(plSoundPlayEx(s, ch, 1, w, -1, 0), 0);
    Mix east = render(s, 2048);
    EXPECT_GT(east.right, 4 * east.left);

    plSoundSetSourcePosition(s, ch, 0, -5, 0, 0);
    render(s, 1024);   // let the mixer's fade settle
    Mix west = render(s, 2048);
    EXPECT_GT(west.left, 4 * west.right);

    // Beyond the far end of the distance mapping nothing is heard; without the feature it is.
    plSoundSetSourcePosition(s, ch, 0, -25, 0, 0);
    render(s, 1024);
    Mix far = render(s, 2048);
    EXPECT_LT(far.left + far.right, 1e-6);
    plSoundEnableChannel(s, ch, 0, PL_SOUND_FEAT_POSITION);
    render(s, 1024);
    Mix farNoFade = render(s, 2048);
    EXPECT_GT(farNoFade.left, 0.1 * west.left);

    // A cone pointing away with a silent outside leaves the listener in silence.
    plSoundSetSourcePosition(s, ch, 0, -5, 0, 0);
    plSoundSetSourceCone2(s, ch, 0, -1, 0, 0, 30, 60, 0);
    plSoundEnableChannel(s, ch, 0, PL_SOUND_FEAT_POSITION | PL_SOUND_FEAT_CONE);
    render(s, 1024);
    Mix away = render(s, 2048);
    EXPECT_LT(away.left + away.right, 1e-6);
    plSoundSetSourceCone2(s, ch, 0, 1, 0, 0, 30, 60, 0);
    render(s, 1024);
    Mix toward = render(s, 2048);
    EXPECT_GT(toward.left, 0.5 * west.left);

    // With 3D switched off every channel plays flat, the same on both sides.
    plSoundSetOptions(s, PL_SOUND_OPT_3D, 0);
    render(s, 1024);
    Mix flat = render(s, 2048);
    EXPECT_NEAR(flat.left, flat.right, 0.01 * flat.left);
    EXPECT_GT(flat.left, 0);

    // Master volume 0 and an inactive session are silent; full volume is heard again.
    plSoundSetVolume(s, 0, 1, 0);
    render(s, 1024);
    Mix quiet = render(s, 2048);
    EXPECT_LT(quiet.left + quiet.right, 1e-6);
    plSoundSetVolume(s, 0, 1, 32767);
    plSoundActivate(s, 0);
    render(s, 1024);
    Mix inactive = render(s, 2048);
    EXPECT_LT(inactive.left + inactive.right, 1e-6);
    plSoundActivate(s, 1);
    render(s, 1024);
    Mix back = render(s, 2048);
    EXPECT_NEAR(back.left, flat.left, 0.05 * flat.left);
    plSoundCloseSession(s);
}

TEST(SoundLoopback, PlayOnceEndsLoopsGoOnAndRepeatsCount)
{
    plSoundSession_t *s = startSession(PL_SOUND_BACKEND_LOOPBACK);
    ASSERT_NE(s, nullptr) << plSoundLastError();
    plSoundWave_t w = memoryWave(s, fmtBody(1, 1, 44100, 16), tone(4410));   // 0.1 s
    int once = plSoundFindChannel(s, 0, 0), loop = plSoundFindChannel(s, 0, 0), twice = plSoundFindChannel(s, 0, 0);
    ASSERT_EQ(plSoundPlayEx(s, once, 1, w, 0, 0), 0);
    ASSERT_EQ(plSoundPlayEx(s, loop, 1, w, -1, 0), 0);
    ASSERT_EQ(plSoundPlayEx(s, twice, 1, w, 1, 0), 0);
    render(s, 4000);
    EXPECT_EQ(playingWord(s, once), 1u);
    render(s, 1000);
    EXPECT_EQ(playingWord(s, once), 0u);
    EXPECT_EQ(playingWord(s, twice), 1u);
    render(s, 4000);
    EXPECT_EQ(playingWord(s, twice), 0u);
    EXPECT_EQ(playingWord(s, loop), 1u);
    plSoundChannelParams_t p;
    ASSERT_EQ(plSoundGetChannelParams(s, once, &p), 0);
    EXPECT_EQ(p.held, 1u);   // ended, but held until flushed
    // Freeing a wave while it sounds stops the channel and leaves the session usable.
    EXPECT_EQ(plSoundFreeWave(s, w), 0);
    EXPECT_EQ(playingWord(s, loop), 0u);
    render(s, 100);
    plSoundCloseSession(s);
}

// The mixing context is made after the session is handed out. What the engine's start and the
// first frames tell the session before it is there (channels, 3D, listener, sources, distance
// mappings) reaches the mix once it is; a wave and a play made before it wait for it and sound.
TEST(SoundLoopback, SettingsMadeBeforeTheMixingContextIsThereReachTheMix)
{
    plSoundTestHoldContexts(1);
    plSoundSession_t *s = startSession(PL_SOUND_BACKEND_LOOPBACK);
    ASSERT_NE(s, nullptr) << plSoundLastError();
    ASSERT_EQ(plSoundSetListenerOrientation(s, 0, 1, 0, 0, 0, 1, 0), 0);
    int east = plSoundFindChannel(s, 0, 0), farWest = plSoundFindChannel(s, 0, 0);
    ASSERT_GE(east, 0);
    ASSERT_GE(farWest, 0);
    plSoundDistanceMap_t map{16, 2.0f, 20.0f, 1.0f};
    EXPECT_EQ(plSoundSetSourcePosition(s, east, 0, 5, 0, 0), 0);
    EXPECT_EQ(plSoundSetSourcePosition(s, farWest, 0, -25, 0, 0), 0);
    for (int ch : {east, farWest}) {
        EXPECT_EQ(plSoundSetDistanceMapping(s, ch, 0, &map), 0);
        EXPECT_EQ(plSoundEnableChannel(s, ch, 0, PL_SOUND_FEAT_POSITION | PL_SOUND_FEAT_DISTANCE), 0);
    }
    EXPECT_EQ(plSoundSetVolume(s, 0, 1, 32767), 0);
    EXPECT_EQ(playingWord(s, east), 0u);
    // The context comes while the wave waits for it.
    std::thread release([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        plSoundTestHoldContexts(0);
    });
    plSoundWave_t w = memoryWave(s, fmtBody(1, 1, 44100, 16), tone(44100));
    release.join();
    ASSERT_NE(w, 0u) << plSoundLastError();
    ASSERT_EQ(plSoundPlayEx(s, east, 1, w, -1, 0), 0);
    ASSERT_EQ(plSoundPlayEx(s, farWest, 1, w, -1, 0), 0);
    EXPECT_EQ(playingWord(s, east), 1u);
    Mix m = render(s, 2048);
    // East of a listener looking north is on the right; the source beyond its mapping's far end
    // on the left is silent.
    EXPECT_GT(m.right, 0.0);
    EXPECT_GT(m.right, 4 * m.left);
    plSoundCloseSession(s);

    // A session closed before its context came closes cleanly.
    plSoundTestHoldContexts(1);
    plSoundSession_t *early = startSession(PL_SOUND_BACKEND_LOOPBACK);
    ASSERT_NE(early, nullptr);
    std::thread later([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        plSoundTestHoldContexts(0);
    });
    EXPECT_EQ(plSoundCloseSession(early), 0);
    later.join();
    EXPECT_EQ(plSoundActivate(early, 1), PL_SOUND_ERR_SESSION);
}
