// Community services that the connection manager calls: the peer connection pool, the friends
// service, the chat room, the login manager and the message handlers of chat, friends and locate.
#pragma once
#include <cstdint>

// Peer pool: -1 when the range holds more than 100 channels, else 0. host and port point at the
// connection manager's own words, which the peer listen channel fills once it is open.
int yfPeerInit(int firstChannel, int lastChannel, int listenChannel, const char *host, const int *port);
void yfPeerConnected(int channel);
void yfPeerChannelClosed(int channel);
void yfPeerSocketClosed(int32_t socketWord);

// Friends service: 0, or a failure code the caller logs. yfDestroy is in community/friends/yfriends.h.
int yfrActivate(uint32_t memberId, uint32_t personalityId, const char *personalityName);
void yfrSendPosition(void);
void yfrClearList(void);

// Chat room.
void ychLeave(void);
void ycChatLeaveRoom(void);
void ycChatSendPosition(void);

// Login manager.
void ycLoginPrompt(void);
void ycLoginAuto(void);
void ycLoginUpdatePersonality(void);
