// A world-model test: a scratch program folder with the file manager and the thread layer up, the
// log in "world.log", and, when asked, a started engine over the software device with a headless
// window. The object cache is emptied after each test.
#pragma once
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/y3dengine.h"
#include "platform/device/pldraw.h"
#include "platform/device/plpresent.h"
#include "platform/sound/plsound.h"
#include "runtime/yfmgr.h"
#include "runtime/ylog.h"
#include "runtime/ypostoffice.h"
#include "runtime/ythread.h"
#include "tests/support/ytestsupport.h"
#include "world/ygobject.h"

class WorldTest : public ::testing::Test {
protected:
    ScratchDir dir;
    plDrawProfile_t profile;
    plPresenter_t *window = nullptr;

    WorldTest()
    {
        ytInit();
        dir.write("world.log", "");
        EXPECT_EQ(ylLogOpen(4, "world.log"), 0);
        yfFMInitialize();   // no pack index here: only the mutex and the updates folder matter
        plDrawProfileDefault(&profile);
        ygObjectStatsOn = 1;
    }
    ~WorldTest() override
    {
        ygObjectCacheReset();
        ygObjectStatsOn = 0;
        if (ygEngine.context || window) {
            ygEngineShutdown();
            plPresenterDestroy(window);
            plDrawSetProfile(nullptr);
            plSoundSetBackend(PL_SOUND_BACKEND_DEVICE);
        }
        yfFMReset();
        ylLogReset();
        // The post office's thread uses the thread layer's mutexes: it ends before they go.
        ypoDestroyPostOffice();
        ytDestroy();
    }
    // The engine with a 640 x 480 context; tests change `profile` first.
    void startEngine()
    {
        plSoundSetBackend(PL_SOUND_BACKEND_RECORDER);
        plDrawSetProfile(&profile);
        ASSERT_EQ(ygEngineInitialize(), 0);
        ygDeviceInfo *dev = ygEngineGetDevice(0);
        ASSERT_NE(dev, nullptr);
        window = plPresenterCreateHeadless(0, 0, 640, 480);
        ygEngineContext c = {dev, 640, 480, 16, (ygZBufferMode *)dev->zModes->item, window, 0};
        ASSERT_EQ(ygEngineCreateContext(&c), 0);
    }
    // A file under the updates folder ("\" in names as the client writes them).
    void update(std::string name, const std::string &bytes)
    {
        for (char &c : name)
            if (c == '\\')
                c = '/';
        dir.write("updates/" + name, bytes);
    }
    std::string log() const { return dir.read("world.log"); }
    bool logHas(const std::string &text) const { return log().find(text) != std::string::npos; }
    int logCount(const std::string &text) const
    {
        std::string l = log();
        int n = 0;
        for (size_t at = l.find(text); at != std::string::npos; at = l.find(text, at + 1))
            n++;
        return n;
    }
    // Runs fn on a thread of its own with the given thread flags and waits for it.
    static void onThread(uint32_t flags, const std::function<void()> &fn)
    {
        std::thread t([&] {
            ytThreadFlag(flags, 0);
            fn();
        });
        t.join();
    }
};
