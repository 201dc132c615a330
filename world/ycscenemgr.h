// Scene manager calls that the connection manager uses: the current scene and its number.
#pragma once

typedef struct ycScene ycScene_t;

// The current scene, or null.
ycScene_t *ycSceneMgrCurrentScene(void);
// 0 for the world scene, 0x10000 + n for chat scene n, -1 for none.
int ycSceneMgrGetSceneId(ycScene_t *scene);
