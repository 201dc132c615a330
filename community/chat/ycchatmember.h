// The position record of another user: kept by the chat room for its members and filled by the
// friends protocol for friends on request, so that the avatar layer reads both alike.
#pragma once
#include <cstdint>

typedef struct {
    char name[32];
    uint32_t mode;       // the member's mode word; for a friend its flags
    uint32_t rank;
    float x, y, z;       // world units
    float heading;       // degrees
    float pitch;         // degrees
    uint32_t avatar;
    uint32_t playMode;
    uint32_t sceneId;
    char text[256];      // the away text for friends
} ycChatMember_t;
