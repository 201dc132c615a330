// Find menus and the App Server's URL locator. At start-up (ycLocateInit) the interface's
// "findmenu" gets the Community submenu (categories from "FindCat", named communities from
// "NamCom"), the Search submenu (the keyword search, "The Internet" and one "Using <engine>" item
// per line of "SearchEng"), the bookmark and landmark menus of "favemenu", the Chat submenu and
// the Chat Selection dialog. Choosing a community travels there (flies beyond 11575.296 units);
// the keyword search asks the App Server (171) and its answer (172) places labelled search
// markers; a chat room is entered by its scene, or for an exterior room by flying to its sector.
//
// The URL locator asks where a URL's site lies (169) and hands the answer (170) to the caller's
// callback; every pending request has its own token, and an answer under another token is dropped.
//
// Call pattern: ycLocateInit () once the GUI, the interface bar and the terrain view run;
// ycLocateSetHandlers () enters the 170 and 172 handlers; yflLocateURL (url, value, cb) from the
// bookmarks and the page viewer binding. Main thread only.
#pragma once
#include <cstdint>

#include "client/web/ycweblib.h"
#include "community/chat/ychatsession.h"
#include "engine/ygcamera.h"
#include "gui/ycguiwidget.h"
#include "world/ygobject.h"
#include "world/ymlocid.h"

#define YFL_LOCATE_PENDING_MAX 64   // locate requests waiting for their answer at one time
#define YFL_FLY_DISTANCE 11575.2958984375f

// Start-up step: always 0 (a menu file that cannot be read leaves its menu empty).
int ycLocateInit(void);
// Enters the 170 and 172 handlers in the client message handler table.
void ycLocateSetHandlers(void);
// Drops the menus' records, the pending locates and the chat choice (the widgets go with the GUI).
void ycLocateShutdown(void);

// Sends 169 {url cut to 255 characters, value, token} with priority 0; the callback is kept under
// the token until the answer. The result of the send; -1 without a URL or callback, or when 64
// requests are pending already.
int yflLocateURL(const char *url, long value, ycLocateCallback_t callback);
int yflLocateURLRespProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int yflKeywordRespProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
// A room of a room-list reply for the Chat Selection list (called by the chat rooms).
void yflChatListAddRoom(const char *line, uint32_t members, const char *room, uint32_t number);

// The exterior room the user last chose in Chat Selection and is flying to (the area room of its
// sector): 1 with its name (at most 31 characters) and number, 0 when none was chosen.
int yflPendingChatRoom(char *name, int size, uint32_t *number);
// Forgets that choice (the room's number is used once, when the user arrives).
void yflClearPendingChatRoom(void);

// The location id of an exterior room's name "ABBCC" (octal digit groups: plat, region, sector):
// the centre of its sector. 0 when the name does not read.
ymLocationId_t yflExteriorRoomLocation(const char *room);

// What the tests read: the menus' widgets and the current keyword.
ycGUIWidget_t *yflCommunityMenu(void);
ycGUIWidget_t *yflSearchMenu(void);
ycGUIWidget_t *yflChatMenu(void);
ycGUIWidget_t *yflChatSelection(void);
ycGUIWidget_t *yflKeywordDialog(void);
const char *yflCurrentKeyword(void);
int yflLocatePendingCount(void);
