// World labels in the labels layer, positioned each frame by their owners through the placement
// offset (ycGUIPlaceOffset, then ycGUIPlaceUpdate):
// - avatar labels (kind 2): a name tag over another user's avatar, white or light blue, with its
//   bottom-centre on the offset point; a press notifies the listener with ycAvatarLabelEvent_t.
//   A module switch hides them all (neither drawn nor hit).
// - seed-site labels (kind 19): centred black text (wrapped at 1000) marking a place, drawn under
//   the other labels and never hit; their position is the offset point.
#pragma once
#include <cstdint>

#include "gui/yctextblock.h"
#include "gui/ycguiwidget.h"

typedef struct {
    char *name;
    uint32_t colour;   // 0 white, 1 light blue; others draw as 0
} ycAvatarLabel_t;

// Payload of an avatar label's GUI_MSG_NOTIFY.
typedef struct {
    const char *name;
    uint32_t button;
    int32_t x, y;
} ycAvatarLabelEvent_t;

typedef struct {
    ycTextBlock_t *text;
} ycSeedSiteLabel_t;

// The name is required; the listener is optional.
ycGUIWidget_t *ycAvatarLabelCreate(const char *name, ycGUICallback_t listener);
void ycAvatarLabelSetColor(ycGUIWidget_t *widget, uint32_t index);
int ycAvatarLabelsShown(void);
void ycAvatarLabelsShow(int on);

// The text is required.
ycGUIWidget_t *ycSeedSiteLabelCreate(const char *text);
// 0 Arial 9, 1 Arial 12, 2 Arial 15; others are ignored. The text re-wraps.
void ycSeedSiteLabelSetSize(ycGUIWidget_t *widget, int size);
