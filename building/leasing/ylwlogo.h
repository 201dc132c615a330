// Logo highlighting: the App Server can ask for the logo of a site to stand out (messages 117 and
// 118). A highlighted logo has the diffuse and specular colours of its materials scaled (red
// divided by 100, green and blue multiplied by 100), marked so that no material is scaled twice
// the same way; ending the highlights scales every listed logo back and empties the list.
//
// A site's logos are the solid actors of the current scene whose model is named by the site's
// scene name ("ad" and eleven digits of its location id) and that stand in the location's tract
// of the scene's 8 x 8 tract grid.
//
//     ycMsgSetHandler(YLW_MSG_LOGO_A, ylwHighlightLogoARespProc);
//     ...
//     ylwEndHighlightLogo();
//
// Both operations run one main-loop step so that the change is drawn at once. Main thread only.
#pragma once
#include <cstdint>

#include "world/ygobject.h"

// The scene name of a location: "ad" and eleven decimal digits (plat, then the y and x digits of
// region, sector, tract, unit and the lowest six bits).
void ylwLogoSceneName(uint32_t location, char out[32]);
// The tract cell (0..7 each) of a location in the current scene's tract grid.
void ylwLogoCell(uint32_t location, int *cx, int *cy);

int ylwHighlightLogoARespProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int ylwHighlightLogoBRespProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
void ylwHighlightLogo(uint32_t location);
void ylwEndHighlightLogo(void);
// Scales the colours of a logo actor's materials (its model's slots and its own override
// material): 1, or 0 for a null or invalid actor.
int s_SetLogoHighLight(ygObject_t *logo, int on);
// One colour of three floats scaled by k: red / k, green and blue x k.
void ylwScaleColour(float *rgb, float k);
// The logos highlighted now (not held beyond the list's own references).
int ylwHighlightCount(void);
