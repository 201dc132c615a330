// Master volume over the engine's sound session (the sound recorder) and the real interface bar:
// the level goes to the mixer and checks or clears the bar's "sound" box.
#include "client/shell/ycvolume.h"

#include <gtest/gtest.h>

#include "client/hud/ycinterface.h"
#include "client/view/ycuser.h"
#include "engine/y3dengine.h"
#include "gui/yccheckbox.h"
#include "platform/sound/plsound.h"
#include "tests/client/ycbar.h"

namespace {

class VolumeTest : public BarTest {
protected:
    void SetUp() override
    {
        BarTest::SetUp();
        ASSERT_EQ(startBar(), 0);
    }
    void TearDown() override
    {
        ycInterfaceReset();
        ycUserData = {};
        BarTest::TearDown();
    }
    static uint32_t soundBox() { return ycCheckboxGetState(ycGUIWidgetFind("sound", nullptr)); }
};

} // namespace

TEST_F(VolumeTest, MasterVolumeGoesToTheMixerAndTheSoundBox)
{
    plSoundSession_t *engineSound = ygEngine.sound;
    ygEngine.sound = nullptr;
    EXPECT_EQ(ycGetMasterVolume(), -1);   // no mixer session
    plSoundConfig_t config = {};
    config.size = sizeof config;
    config.channels = 1;
    ygEngine.sound = plSoundInitEx(&config);   // the engine's session, as the context opens it
    ASSERT_NE(ygEngine.sound, nullptr);
    int32_t v = -1;
    ycSetMasterVolume(0);
    plSoundGetVolume(ygEngine.sound, 0, &v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(soundBox(), 0u);
    ycSetMasterVolume(255);
    plSoundGetVolume(ygEngine.sound, 0, &v);
    EXPECT_EQ(v, 32767);
    EXPECT_EQ(soundBox(), 1u);
    EXPECT_EQ(ycGetMasterVolume(), 255);
    ycSetMasterVolume(128);
    plSoundGetVolume(ygEngine.sound, 0, &v);
    EXPECT_EQ(v, 16447);                    // 128 / 255 x 32767 cut
    EXPECT_EQ(ycGetMasterVolume(), 128);
    EXPECT_EQ(soundBox(), 1u);
    // Every level reads back as it was set, so a volume saved and restored (switching away from
    // the program and back) stays where it was however often it is done.
    for (int level = 0; level <= 255; level++) {
        ycSetMasterVolume(level);
        EXPECT_EQ(ycGetMasterVolume(), level);
    }
    ycSetMasterVolume(80);
    for (int i = 0; i < 10; i++)
        ycSetMasterVolume(ycGetMasterVolume());
    EXPECT_EQ(ycGetMasterVolume(), 80);
    ycSetMasterVolume(-5);                  // kept within 0..255
    EXPECT_EQ(soundBox(), 0u);
    plSoundCloseSession(ygEngine.sound);
    ygEngine.sound = engineSound;
}
