// A started GUI over the software device in a headless window, for tests that read what the user
// is shown (alerts, dialogs) without a full dialog fixture.
#pragma once
#include <gtest/gtest.h>

#include "engine/y3dcontext.h"
#include "engine/y3ddevice.h"
#include "engine/y3dfont.h"
#include "gui/ycgui.h"
#include "platform/device/pldraw.h"
#include "platform/device/plpresent.h"
#include "runtime/ytimer.h"

// start() in SetUp (under ASSERT_NO_FATAL_FAILURE), stop() in TearDown.
struct ycTestGui {
    plDrawProfile_t profile;
    plPresenter_t *window = nullptr;

    void start()
    {
        plDrawProfileDefault(&profile);
        plDrawSetProfile(&profile);
        ASSERT_EQ(Y3D_Init(0), Y3D_OK);
        window = plPresenterCreateHeadless(10, 20, 640, 480);
        ASSERT_TRUE(window);
        ASSERT_EQ(Y3D_CreateContext(window, 0, 640, 480, 32, 0, 0, 0), Y3D_OK);
        ycTimerInit();
        ASSERT_EQ(ycGUIInit(), 1);
        ycGUIResize(640, 480);
    }
    void stop()
    {
        if (!window)
            return;
        ycGUIDestroy();
        ygFontFreeAll();   // the cached fonts' textures go with the device
        ycTimerDestroy();
        Y3D_Close();
        plPresenterDestroy(window);
        window = nullptr;
        plDrawSetProfile(nullptr);
    }
};
