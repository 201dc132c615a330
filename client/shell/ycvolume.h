// Master volume: the level of the engine's sound session, shown by the interface bar's "sound"
// check box.
//
// Call pattern: the interface bar reads ycGetMasterVolume at start; its check box and the window's
// volume keys call ycSetMasterVolume. Main thread only.
#pragma once

// Master volume as a level 0..255; -1 without a sound session.
int ycGetMasterVolume(void);
// Sets the mixer's volume and the interface bar's "sound" check box.
void ycSetMasterVolume(int level);
