// Avatar selection and custom avatar images: the selection scene in which the user picks the avatar
// of a personality, the custom image of each personality (avatar 0) kept as a file, offering the
// own image to friends, taking friends' images when they offer theirs, and putting those images on
// the friends' avatars. Start-up tidies the image files.
//
// Files below the program folder (NAME a personality or friend name):
//   Updates\Logos\NAME                   the custom image of NAME
//   Updates\Logos\local\custom_NAME      a friend's image as received
//   Updates\Logos\tempavatar#            the image just chosen, resized
//   Updates\Logos\tempavatar##..., Updates\Logos\avatar_NAME#...  texture copies (one "#" more
//                                         each time, so the texture is read afresh)
// A NAME that is no plain file name (ycPersonalityNameIsPlain) is never used in a path: an offer
// from such a friend is an ordinary file offer. A friend's image is taken without asking only up to
// YC_AVATAR_IMAGE_MAX bytes, and is put on the avatar only once the image decodes.
//
// The module calls the remote avatars, the peer transfer and the open-file dialog directly. Main
// thread only.
#pragma once
#include <cstdint>

#include "community/friends/yfmsg.h"
#include "world/ygobject.h"

#define YC_AVATAR_IMAGE_MAX (256 * 1024)
#define YC_AVATAR_SELECT_MAX 100

// Start-up: the selection dialog, and the tidying of the image files; 0.
int ycAvatarInit(void);
// Shutdown: the dialog, the selection avatars and the custom texture go.
void ycAvatarSelectDestroy(void);

// Opens the selection scene for a personality: 0 when it opened or a friend follows the user (then
// nothing happens), 1 when there was no avatar to show.
int ycAvatarSelect(int avatar, const char *name);
int ycAvatarSelectIsActive(void);
// A click in the 3D view while selecting: 1 when the actor was one of the selection avatars.
int ycAvatarSelectPick(ygObject_t *actor);
// The image chosen in the open dialog (owned by the callee, which frees it; null: cancelled).
void ycAvatarSelectImageChosen(char *path);

void ycAvatarSaveChosen(const char *name);
// The texture of the current personality's own image, one reference for the caller; or null.
ygObject_t *GetCustom(void);
void ycAvatarSend(const char *friendName);
// Every file offer comes here first: 1 when it was an avatar image and was handled here.
int ycAvatarAccept(const yfFriendMsg_t *offer);
// A receive from the friend ended: its image goes on the friend's avatar.
void ycReplaceAvatar(const char *name);

// Put a name's image on an actor: the existing texture copy, or a new one.
void s_AddExistingLogo(ygObject_t *actor, const char *name);
void s_AddNewLogo(ygObject_t *actor, const char *name);

// The path of a file below the program folder, "Updates\Logos\" + rest (for tests and callers).
void ycAvatarLogoPath(const char *rest, char *out, int size);
