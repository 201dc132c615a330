// Remote avatars: one record per friend or chat member shown in the 3D world, updated once per
// terrain-view update (ycAvatarAction, main thread). Each avatar loads its model
// ("avatar<n>_.yai", falling back to "avatar1_.yai", else a name label alone), glides to each newly
// reported position in about 1.33 seconds (jumps when it is farther than 11575.296 units), carries
// a name label shown only when nothing stands in front of it, and goes when it is no longer
// reported. The module also moves the user to friends (follow, be, go) and joins the common chat
// room of the area the user walks into.
//
// The module reads the login state, the current scene (its id: 0 world, 0x10000 + n chat scene n,
// 0x20000 empty) and its heights, the user's position camera, own avatar, play mode and
// personality; it moves and flies the user through the movements, sets gravity and the
// third-person view of the terrain view and the leading and following marks of the interface bar,
// all directly. What it needs of actors, labels, picking, collisions, scene changes, the frame
// rate and the chat room still comes through ycAvatarServices_t: the program installs its own
// (client/shell/ycavatarhooks.h); tests install doubles. An entry left null is a service that is
// not there (nothing is called, a query answers 0).
#pragma once
#include <cstdint>

#include "community/chat/ycchatmember.h"

#define YC_AVATAR_GLIDE_SECONDS 1.33f
#define YC_AVATAR_NEAR 11575.2958984375f
#define YC_AVATAR_GROUND_SLACK 12.0f
#define YC_AVATAR_EMPTY_SCENE 0x20000
#define YC_AVATAR_AREA_ROOM 255

// Flags of a record.
#define YC_AV_MOVED (1u << 31)
#define YC_AV_REPORTED (1u << 29)
#define YC_AV_LABEL (1u << 28)

// Goto modes.
#define YC_GOTO_GO 0
#define YC_GOTO_FOLLOW 1
#define YC_GOTO_BE 2
#define YC_GOTO_ANSWER 4

typedef struct ycRemoteAvatar_s {
    float position[3];
    float heading;       // [0, 360)
    float headingStep;
    float target[3];
    ycChatMember_t report;
    struct ycRemoteAvatar_s *next;
    uint32_t flags;      // YC_AV_*
    void *label;
    float step[3];
    void *scene;
    void *actor;         // null when no model could be loaded
    int avatarNumber;
    char modelFile[256];
    int glideMotion;
    float glideHeading;
    int stepsLeft;
} ycRemoteAvatar_t;

typedef struct {
    void (*changeScene)(const char *name, float x, float y, float z, float heading, float pitch);
    float (*frameRate)(void);
    // A move from `from` by `move` that hits the scene: 1 with the stopping point in stop.
    int (*collideMove)(const float from[3], const float move[3], float stop[3]);
    // Chat.
    int (*inRoom)(void);
    void (*leaveRoom)(void);
    int (*joinRoom)(const char *name, uint32_t number);
    int (*memberCount)(void);
    const ycChatMember_t *(*memberAt)(int index);
    // Actors: loaded from a model file (null when none or without a model; height of the model),
    // made persistent; placed with a heading (tenths of a degree about the vertical) and play mode.
    void *(*loadActor)(const char *file, float *height);
    void (*avatarImage)(void *actor, const char *name);   // avatar 0: the friend's own image
    void (*addActor)(void *scene, void *actor);
    void (*removeActor)(void *scene, void *actor);
    void (*releaseActor)(void *actor);
    void (*placeActor)(void *actor, float x, float y, float z, float heading, int playMode);
    void (*showActor)(void *actor, int on);
    void (*collideActor)(void *actor, int on);   // whether moves collide with it
    float (*actorHeight)(void *actor);
    // The view camera's projection of a point: 1 when it lies on the screen.
    int (*project)(const float p[3], int *sx, int *sy);
    // Whether the actor hit at a screen point is this actor (same object name).
    int (*pickIs)(int sx, int sy, void *actor);
    // Name labels (colour 0 white, 1 light blue).
    void *(*labelCreate)(const char *name, uint32_t color);
    void (*labelShow)(void *label, int sx, int sy);
    void (*labelHide)(void *label);
    void (*labelDestroy)(void *label);
} ycAvatarServices_t;

void ycAvatarSetServices(const ycAvatarServices_t *services);

// The per-frame step.
void ycAvatarAction(void);
// Updates the avatar of the list being processed that has the report's name (null), or makes a
// new one (returned; the caller links it).
ycRemoteAvatar_t *ycRemoteAvatarUpdate(const ycChatMember_t *report, int steps);
void ycAvatarRenderList(void);
void ycAvatarGoTo(const char *name, int mode);
void ycAvatarSetPendingChat(const char *room, uint32_t number);
// Drops every avatar (program end, tests).
void ycAvatarReset(void);

// The lists, newest first.
ycRemoteAvatar_t *ycAvatarFriends(void);
ycRemoteAvatar_t *ycAvatarChatMembers(void);
// The area key of the common room joined (0 for none).
uint32_t ycAvatarAreaKey(void);
// The room name of an area id ("%1.1o%2.2o%2.2o").
void ycAvatarAreaRoomName(uint32_t areaId, char out[32]);
