// Graphics page of the Preferences dialog: what the world scene draws (detailed terrain, fog, sky,
// clouds), the sky and horizon colours, the named sky colour sets (client/view/ycskycolors.h) and a
// preview that Cancel undoes. At start-up the page's init applies the stored switches and the last
// colours ("LastSkyColors") to the current scene and both user cameras.
//
// Call pattern: the Preferences dialog builds its Graphics page with ycGraphicsPageInit.
#pragma once
#include <cstdint>

#include "client/view/ycskycolors.h"
#include "gui/ycguiwidget.h"

#define YC_FOG_START_DEFAULT 6000.0f
#define YC_FOG_END_DEFAULT 7250.0f
#define YC_NEAR_DEFAULT 3.0f
#define YC_FAR_DEFAULT 12000.0f

typedef struct {
    int detail, sky, clouds, fog;
    int colors[6];                          // sky red, green, blue, horizon red, green, blue
    char setName[YC_SKY_NAME_MAX + 1];
} ycGraphicsValues_t;

struct ycPrefsPage;
int ycGraphicsPageInit(ycGUIWidget_t *container, struct ycPrefsPage *page,
                       void (**callback)(struct ycPrefsPage *page, int code));

// Sets the scene's switches and sky colours, and both cameras' fog colour, fog distances and far
// distance from the named set (defaults when no set has the name: fog colour = horizon).
void ycGraphicsApply(const ycGraphicsValues_t *values);
// Fog and clipping of both cameras from a set's last six values (fog colour, start, end, far);
// 0 distances take the defaults, a far distance not beyond the near one gives 3 and 12000.
void ycGraphicsApplyFog(const char values[6][YC_SKY_DIST_MAX + 1]);
// Start-up: the stored switches, the set file and "LastSkyColors".
void ycGraphicsStartUp(void);

// For tests: the page's controls by role.
enum { YC_GFX_DETAIL, YC_GFX_FOG, YC_GFX_SKY, YC_GFX_CLOUDS, YC_GFX_COMBO, YC_GFX_SAVEAS, YC_GFX_DELETE,
       YC_GFX_PREVIEW, YC_GFX_COLOR0, YC_GFX_CONTROLS = YC_GFX_COLOR0 + 6 };
ycGUIWidget_t *ycGraphicsControl(int role);
// The Save As and duplicate dialogs while they exist.
ycGUIWidget_t *ycGraphicsSaveAsDialog(void);
ycGUIWidget_t *ycGraphicsDuplicateDialog(void);
