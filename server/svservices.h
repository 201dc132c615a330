// The three services of the process and what they ask of each other. Each service's handlers run
// on the loop thread (svnet.h).
#pragma once
#include <cstdint>
#include <string>

#include "server/svnet.h"

// ---- App Server (svapp.cpp) ----
extern const svService_t svAppService;
// Whether a member is logged in under that personality name with those ids (the chat server's
// check of a join).
bool svAppIsLoggedIn(const std::string &name, uint32_t member, uint32_t personality);
// Members logged in now.
uint32_t svAppMembersOnline(void);
// At the stop, before every connection closes: those logged in here are off line in the shared
// database and their friends at the other instances hear them leave.
void svAppLeavingAll(void);
// Drops the App Server's state (at stop).
void svAppReset(void);
// From another instance of a shared database: a record for the member logged in here under that
// name (held for its next login when it is an instant message and the member went meanwhile),
// stamped there with the sender's name; and a record for every member logged in here.
void svAppDeliver(const std::string &to, int msgId, int route, const std::string &sender, const uint8_t *record);
void svAppToEveryone(int msgId, const uint8_t *record);
// Marks every member logged in here on line at this instance again (after the database lost
// them: a new registration or a new connection), and hands each the instant messages held for it
// meanwhile (the other instances took it for off line).
void svAppOnlineAgain(void);

// ---- chat server (svchat.cpp) ----
extern const svService_t svChatService;
int svChatMemberCount(const std::string &room);
// One room info (22) per room for a room list, each naming the chat server's address: this
// process's rooms, and over a shared database the other live instances' rooms with their hosts.
typedef void (*svChatRowFn_t)(void *ctx, const uint8_t *record);
void svChatRooms(void *ctx, svChatRowFn_t row, const std::string &address);
// The room a client asks for by a name, as it is kept (an area's readable name asks for the area).
std::string svChatRoomKey(const std::string &asked);
// Writes every room of this process again under its instance's row (registered again under a new
// id: the expiry of the old one took its rooms out of the others' lists).
void svChatShareAgain(void);
void svChatReset(void);

// ---- Update Server (svupdt.cpp) ----
extern const svService_t svUpdtService;
// A site was published: every client's site update walks again and takes it.
void svUpdtPublished(void);
void svUpdtReset(void);
