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
// Drops the App Server's state (at stop).
void svAppReset(void);

// ---- chat server (svchat.cpp) ----
extern const svService_t svChatService;
int svChatMemberCount(const std::string &room);
// One room info (22) per room for a room list, each naming the chat server's address.
typedef void (*svChatRowFn_t)(void *ctx, const uint8_t *record);
void svChatRooms(void *ctx, svChatRowFn_t row, const std::string &address);
// The room a client asks for by a name, as it is kept (an area's readable name asks for the area).
std::string svChatRoomKey(const std::string &asked);
void svChatReset(void);

// ---- Update Server (svupdt.cpp) ----
extern const svService_t svUpdtService;
// A site was published: every client's site update walks again and takes it.
void svUpdtPublished(void);
void svUpdtReset(void);
