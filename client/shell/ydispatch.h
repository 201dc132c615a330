// Dispatcher: one turn of the main loop. Each step takes every pending window message, decides
// whether a frame is due, runs the per-frame callbacks, rests until the next thing is due (a
// window message, another thread's wake-up through plWindowWake, the world's turn just before the
// next frame, the next frame, the next timer)
// and notices an idle user. A
// stack of state words switches whole activities (drawing, world update) on and off.
#pragma once
#include <cstdint>

// Per-frame callback: 0 to go on, nonzero to quit.
typedef int (*ydCallback_t)(void);

// State word bits that other modules test.
#define YD_STATE_DRAW 2     // the terrain view draws and the immediate repaint runs
#define YD_STATE_UPDATE 8   // the terrain view's per-frame update runs

// Shared with the client shell, read and written on the main thread only.
extern int ydFrameDue;              // 1 when this step's frame is due: the render callback draws only then
extern int ydFrameCap;              // frames per second, 25 at start; 0: no frame after the first
extern double ydAverageFrameTime;   // seconds, over the last five due frames

// Pushes the state word 15; 0, or 1 when it cannot.
int ydDispatcherInit(void);
// Frees the callback list (not the functions) and the state stack.
void ydDispatcherDestroy(void);
// 0, or 1 (logged) when no memory can be had; the stack is then unchanged.
int ydDispatcherPushState(uint32_t word);
// The word on top of the state stack, 0 when it is empty.
uint32_t ydDispatcherGetState(void);
// Puts the callback first, so callbacks run in the reverse order of their registration.
// 0, or 1 for a null callback.
int ydDispatcherAddCallback(ydCallback_t callback);
// One turn. Returns the quit message's exit code in the turn that takes it; otherwise the result
// means nothing. Long operations call it themselves to keep the window alive.
int ydDispatcherStep(void);
// How long the step may rest now, in ms: until the next timer, or until the world's turn a
// millisecond before the next frame is due and, once it had that turn, until the frame; at most
// 100 ms (1 ms in a step called from inside another, so that a long operation is not slowed).
uint32_t ydDispatcherRestMs(void);
// 1 once a step has taken the quit message.
int ydDispatcherQuitting(void);
