// Personalities and the login menu: the member's personalities (at most five) with the four
// personality requests to the App Server, the Personality Options and Personality Information
// dialogs, the personality button of the interface bar and the login menu ("loginmenu"), which is
// the way into every login, account and personality dialog.
//
// Requests (10 s) go through ycLoginRequest under the wait cursor. A personality name is
// also a file name of the avatar images ("Updates\Logos\NAME"), so a name that is no plain file
// name is refused before it is sent (ycPersonalityNameIsPlain).
//
// Friends, chat, the avatar layer, the scene manager and the Leasing Manager are called directly;
// ycAccountAlert and ycAccountBusy are the GUI's alert and the wait cursor shared with the
// registration and account dialogs.
//
// Call pattern: ycLoginMenuCreate once the configured interface exists; the login manager calls
// ycLoginUpdatePersonality. Main thread only.
#pragma once
#include <cstdint>

#include "runtime/net/yurequest.h"

#define YC_PERSONALITY_MAX 5
#define YC_PERSONALITY_ERROR "Personality Error"
#define YC_SPACES_TEXT                                                                                               \
    "Logins, passwords, personalities and Security words may not contain spaces. Please make sure that the above " \
    "mentioned fields contain only letters, numbers or symbols."

// The GUI's alert (titled), and the wait cursor on or off.
void ycAccountAlert(const char *text, const char *title);
void ycAccountBusy(int on);

// Entries 1 to 5: the member's personalities of the last list reply; entry 0: a new one.
extern ycPersonality_t ycPersonalityList[YC_PERSONALITY_MAX + 1];

// 1 for a name that can stand as a file name: 1 to 31 characters, none of "/", "\", "..", and
// no control characters.
int ycPersonalityNameIsPlain(const char *name);

// The login menu under the configured "loginmenu" and the personality button's listener.
void ycLoginMenuCreate(void);
// Enables the login menu's items for the present state (also done when the menu opens).
void ycLoginMenuUpdate(void);
// The login menu's actions by (submenu, item): submenu 0 the menu itself, 1 "Login Options",
// 2 "Account Options".
void ycLoginMenuChoose(int submenu, int item);
void ycLoginUpdatePersonality(void);

void ycPersonalityShowOptions(void);
void ycPersonalityFillOptions(void);
void ycPersonalityShowInfo(const char *name);
void ycPersonalityShowMine(void);
void ycPersonalitySetAvatar(int avatar);
// Refreshes the local list (request 72); the result code, 0 on success.
int ycPersonalityRefresh(uint32_t *count);
void ycPersonalitySwitch(const char *name, int reshow);
void ycPersonalityNew(void);
void ycPersonalityDelete(const char *name);
// Saves entry 0..5 (request 70); 0 on success, else the failure code (shown).
int ycPersonalitySave(int entry);
ycPersonality_t *ycPersonalityFind(const char *name, int *index);
void ycPersonalityFillButton(void);

// Frees the dialogs (shutdown) and wipes nothing secret (personalities hold none).
void ycPersonalityDestroy(void);
