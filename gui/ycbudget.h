// The budget bar (kind 3): a value against a maximum, shown as a thumb inside a frame of the
// built-in "budget_" images. Never hit; a disabled bar shows the frame without the thumb.
#pragma once
#include <cstdint>

#include "gui/ycguiwidget.h"

typedef struct {
    uint16_t maximum;   // nonzero
    uint16_t value;     // 0..maximum
} ycBudget_t;

// Parent 0: the controls layer. The maximum must be nonzero; the height is the bar's.
ycGUIWidget_t *ycBudgetCreate(ycGUIWidget_t *parent, const char *name, uint16_t maximum, int width);
uint16_t ycBudgetGetValue(ycGUIWidget_t *widget);
// Clamped to the maximum.
void ycBudgetSetValue(ycGUIWidget_t *widget, uint16_t value);
