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
// takes the frame rate from the terrain view, changes scenes through the scene manager, joins and
// reads the chat room through the chat module, and makes the figures (world actors in the current
// scene) and their name labels (the GUI's avatar labels) itself, all directly. Each figure is held
// twice: by its record (released when the avatar goes) and by the scene it stands in, so a scene
// that goes first leaves the record a live actor to release.
//
// Call pattern: the terrain view calls ycAvatarAction once per update while the GUI and the scene
// manager are up; the avatar menu, the friends window and a friend's go-to answer call
// ycAvatarGoTo; the locate menus call ycAvatarSetPendingChat before the user walks into the chosen
// area; the program calls ycAvatarReset at its end, before the GUI and the scenes go. Main thread
// only.
#pragma once
#include <cstdint>

#include "community/chat/ycchatmember.h"
#include "gui/ycguiwidget.h"
#include "world/ygobject.h"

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
    ycGUIWidget_t *label;
    float step[3];
    ygObject_t *scene;   // the scene the figure was added to
    ygObject_t *actor;   // null when no model could be loaded
    int avatarNumber;
    char modelFile[256];
    int glideMotion;
    float glideHeading;
    int stepsLeft;
} ycRemoteAvatar_t;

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
