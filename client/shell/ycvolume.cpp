// Master volume: the engine's sound session and the interface bar's "sound" check box.
#include "client/shell/ycvolume.h"

#include "client/hud/ycinterface.h"
#include "engine/y3dengine.h"
#include "platform/sound/plsound.h"

int ycGetMasterVolume(void)
{
    int32_t v = 0;
    if (!ygEngine.sound || plSoundGetVolume(ygEngine.sound, 0, &v) != 0)
        return -1;
    // Rounded, not cut: a level is stored cut to the mixer's scale, and cutting it again on the
    // way back lost a step each time, so the volume sank whenever it was saved and restored.
    return (int)((double)v / 32767.0 * 255.0 + 0.5);
}

void ycSetMasterVolume(int level)
{
    level = level < 0 ? 0 : level > 255 ? 255 : level;
    if (ygEngine.sound)
        plSoundSetVolume(ygEngine.sound, 0, 1, (int32_t)((double)level / 255.0 * 32767.0));
    ycInterfaceSetSound(level);
}
