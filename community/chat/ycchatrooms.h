// Chat rooms: the chat feature's start and end, joining rooms by name and number through the App
// Server, the handlers of the App Server's and the chat server's answers (12, 22 to 27), the
// members of the current room with their positions (at most 50, sorted by name without case), the
// announced room list (at most 1000), the user's own member state once a second when it changed,
// the join error texts, and the chat window's room display. Main thread only.
//
// The rooms call their neighbours directly: the interface bar's chat buttons, the find menus' Chat
// Selection list, the scene manager, the "Room Transition Error" box and the preference store.
#pragma once
#include <cstddef>
#include <cstdint>

#include "community/chat/ycchatmember.h"
#include "community/chat/ychatsession.h"

#define YC_CHAT_MEMBERS 50
#define YC_CHAT_ROOMS 1000

// Enters the chat scene of that file through the scene manager; 0 when entered, 1 when the program
// folder holds no such file (the world is not left).
int ycChatSwitchScene(const char *name);
// One turn of the program's main loop (nothing without a main window or once quitting): what the
// chat protocol runs while a chat connection opens (ychSetConnectWait).
void ycChatWaitTurn(void);

// Start-up step: 0, or 1 when the chat window cannot be made. ycChatDestroy stores the window's
// rectangle and visibility in the preferences and destroys it.
int ycChatInit(void);
void ycChatDestroy(void);

// name, and either nothing (start), the App Server's reply or a join response's result (continue).
int ycChatJoinRoom(const char *name, const ychServerResp_t *reply, const uint32_t *result, uint32_t number);
void ycChatLeaveRoom(void);
void ycChatSendPosition(void);
void ycChatPrintLine(const char *text, int colour);
void ycChatSetEnterMsgs(int flag);
int ycChatGetEnterMsgs(void);
const ycChatRoomInfo_t *ycChatFindRoomInfo(const char *name, uint32_t number);
const ycChatRoom_t *ycChatCurrentRoom(void);
// The join error text of a result code, and showing it.
const char *ycChatErrorText(int code);

int ycChatServerRespProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int ycChatRoomInfoProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int ycChatJoinRespProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int ycChatMemberStateProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int ycChatMemberEnterProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int ycChatMemberLeaveProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int ycChatTextProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
// Enters the seven handlers in the client message handler table.
void ycChatSetHandlers(void);

// The member array (sorted by name without case).
int ycChatMemberCount(void);
const ycChatMember_t *ycChatMemberAt(int index);
// Index of a name (without case), or -1.
int ycChatFindMember(const char *name);
// Inserts a name in sorted order with every other field zero: its index, or -1 when 50 are
// present or the name is there already.
int ycChatInsertMember(const char *name);
void ycChatRemoveMember(const char *name);
void ycChatClearMembers(void);
// The room list.
int ycChatRoomCount(void);
// The room flags of the joined room, for the room settings.
uint32_t ycChatRoomFlags(void);
// For tests: forgets the room list, the current room, the pending join and the report state.
void ycChatResetRooms(void);
