// Shared between the lease message and overlay modules: the installed hooks with their defaults.
#pragma once
#include "building/ylease.h"

extern ylwHooks_t ylwHooks;

ygObject_t *ylwScene(void);
ygCamera *ylwPositionCamera(void);
ygCamera *ylwViewCamera(void);
const char *ylwLeaseUrl(void);

#define YLW_CALL(hook, ...) \
    do { \
        if (ylwHooks.hook) \
            ylwHooks.hook(__VA_ARGS__); \
    } while (0)

// The HUD's title and second line (null empties a line), through the hook when one is installed.
void ylwHudText(const char *title, const char *second);
