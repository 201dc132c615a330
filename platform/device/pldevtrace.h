// Test aids of the software device: a recorder that keeps every device call with its arguments,
// fault injection that makes named calls fail with a chosen result, and frame capture: a device's
// draw stream of one frame with everything a replay needs (states, matrices, vertices, indices and
// texture contents), written to bytes and replayed on another device.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/device/plsurface.h"

// Starts recording (and empties the record), stops it, and hands out what was recorded: one line
// per call, the call's name then its arguments ("SetRenderState 14 1").
void plDevRecordStart(void);
void plDevRecordStop(void);
std::vector<std::string> plDevRecordTake(void);

// The next `count` calls of `call` (its name as recorded) return `result` without doing anything;
// count -1 fails every call until cleared.
void plDevFailCall(const char *call, plResult_t result, int count);
void plDevFailClear(void);

// Inside the device: records the call when recording (printf-style arguments) and gives the
// injected result for it, PL_OK when none.
plResult_t plDevTrace(const char *call, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Pixels drawn since the last reset (queued triangles drawn first): those of triangles through the
// span loops specialised by render state, and those through the general pixel path (lines and
// points always take it).
void plRasterPixelCounts(uint64_t *specialised, uint64_t *general);
void plRasterPixelCountsReset(void);
// Tiles drawn and tiles that kept the last scene's pixels since the start. Off draws every tile of
// every scene (on by default).
void plRasterTileCounts(uint64_t *drawn, uint64_t *kept);
void plRasterSetKeep(bool on);

// ---------------------------------------------------------------------------------------------
// Frame capture. A capture follows the first device that draws or clears after it starts: it
// opens with that device's whole state (render and stage states, matrices, viewport, target and
// depth formats), then keeps its clears, state changes, scenes and draws in order. Each texture a
// draw samples is kept once per change of its contents, as the ARGB levels the device samples.
//
// With YARO_DEVICE_TRACE naming a folder, a running program captures on request: a file
// "request" in that folder holding a name makes the device capture the next drawn frame (from one
// presentation to the next) and write it as "<name>.ytrace" there, then remove the request.
void plDevCaptureStart(void);
// Stops and hands out the capture; empty when nothing was captured.
std::vector<uint8_t> plDevCaptureTake(void);

// A capture made ready to replay: its textures made on a display object, its calls checked.
typedef struct plDevReplay_s plDevReplay_t;
typedef struct plDraw_s plDraw_t;
typedef struct plDevice_s plDevice_t;
// Null when the bytes are not a whole, well-formed capture; *error then says why.
plDevReplay_t *plDevReplayOpen(const std::vector<uint8_t> &bytes, plDraw_t *draw, std::string *error);
void plDevReplayClose(plDevReplay_t *r);
// The captured target's size and formats (zFormat PL_FMT_UNKNOWN: no depth buffer).
void plDevReplayTarget(const plDevReplay_t *r, uint32_t *width, uint32_t *height, plFormatId_t *color,
                       plFormatId_t *zFormat);
// Draws, vertices drawn (indices where indexed) and texture contents the capture holds.
void plDevReplayCounts(const plDevReplay_t *r, uint32_t *draws, uint64_t *vertices, uint32_t *textures);
// Puts the captured state on a device whose target has the captured size, then issues every call;
// the first failing call's result, else PL_OK. The device must not be in a scene.
plResult_t plDevReplayRun(plDevReplay_t *r, plDevice_t *dev);

// Inside the device: the capture's hooks, each doing nothing while no capture runs.
void plDevCaptureRenderState(plDevice_t *dev, uint32_t state, uint32_t value);
void plDevCaptureStageState(plDevice_t *dev, uint32_t stage, uint32_t type, uint32_t value);
void plDevCaptureTransform(plDevice_t *dev, uint32_t which, const float m[16]);
void plDevCaptureViewport(plDevice_t *dev);
void plDevCaptureScene(plDevice_t *dev, bool begin);
void plDevCaptureClear(plDevice_t *dev, uint32_t rectCount, const plRect_t *rects, uint32_t flags, uint32_t argb,
                       float z, uint32_t stencil);
void plDevCaptureDraw(plDevice_t *dev, uint32_t primType, uint32_t fvf, uint32_t stride, const void *vertices,
                      uint32_t vertexCount, const uint16_t *indices, uint32_t indexCount);
// A frame was shown (a blit to the primary or a flip): ends a requested capture, checks for a request.
void plDevCapturePresented(void);
// A surface chain is going away: its textures' capture keys must not match a new one.
void plDevCaptureForget(const plSurface_t *s);
// True while a requested capture waits for frames to be drawn (a request file in the
// YARO_DEVICE_TRACE folder, or a capture armed or running): a frame that would repeat the last
// one is drawn all the same then.
bool plDevCaptureWanted(void);
