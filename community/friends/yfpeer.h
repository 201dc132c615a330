// Peer file transfer: friends send files client to client. The sender opens one of the peer
// channels of the pool to the receiver's listen port and sends the file in chunks of at most 3996
// bytes, each acknowledged before the next; the receiver takes the connection on its peer listen
// channel. Each transfer runs on a thread of its own (thread layer) on each side; at most one send
// and one receive per friend at a time. The offer and acceptance travel through the App Server
// (community/friends/yfmsg.h).
//
// A thread is told what to do through its signal word: the main thread writes a received chunk's
// state into the receive thread's word and a received control code into the send thread's word;
// 32767 asks either to stop. The threads clear their word with compare-and-swap, so a stop that
// comes in meanwhile is never lost. Every look at a friend record takes the friends lock.
//
// Chunks are taken only from the connection the user accepted: the first chunk (state 1, or 3 for
// an empty file) binds its socket only while an accepted receive from that sender waits and no
// socket is bound; afterwards only that socket counts. Anything else is logged, dropped, and its
// socket closed. A chunk that comes before the previous one was written is refused. A receive whose
// connection is lost before the end of the file deletes what it wrote.
//
// The peer pool callbacks (yfPeerInit, yfPeerConnected, yfPeerChannelClosed, yfPeerSocketClosed)
// are declared in community/ycommunity.h; the connection manager calls them.
#pragma once
#include <cstdint>

#include "community/ycommunity.h"
#include "community/friends/yfriends.h"

#define YF_PEER_MAX 100
#define YF_CHUNK_MAX 3996
#define YF_CHUNK_FIELD 4000
#define YF_DEADMAN_MS 60000
#define YF_LINGER_MS 5000
#define YF_CONNECT_MS 5000

#define YF_MSG_CHUNK 19
#define YF_MSG_CONTROL 20

// Chunk states.
#define YF_CHUNK_FIRST 1
#define YF_CHUNK_NEXT 2
#define YF_CHUNK_END 3
#define YF_CHUNK_ABORT 4

// Control codes.
#define YF_CTL_WRITTEN 5
#define YF_CTL_FAILED 6
#define YF_CTL_ENDED 7
// Posted by a receive thread to the own receive queue as it ends, never sent to a peer: the
// receive ended short of the file without the sender's abort, cut off (the sender's connection
// lost, or silent for 60 s) or failed here (a write error, more data than offered); or it ended
// otherwise (the whole file, the sender's abort, the user's stop).
#define YF_CTL_RECEIVE_CUT 8
#define YF_CTL_RECEIVE_FAILED 9
#define YF_CTL_RECEIVE_ENDED 10

// Pool entry states.
#define YF_PEER_CONNECTED 1
#define YF_PEER_CONNECTING 2
#define YF_PEER_CLOSED 3
#define YF_PEER_CLOSING 4
#define YF_PEER_FREE 5

// Message 19 "c32br4000".
typedef struct {
    char sender[32];
    uint32_t state;   // YF_CHUNK_*
    uint32_t length;
    uint8_t data[YF_CHUNK_FIELD];
} yfChunk_t;

// Message 20 "c32l".
typedef struct {
    char name[32];
    uint32_t code;   // YF_CTL_*
} yfControl_t;

// Takes the file a friend offered: creates localPath empty (replacing a file there), starts the
// receive thread and tells the friend where to connect (kind 6). The receive stops, and the file is
// deleted, once the friend sends more than the size of the last offer it made. -1 while inactive, without a listen
// port or when the thread cannot start; -2 without arguments or when the file cannot be created;
// -50 unknown friend, -56 not reachable, -58 while a receive from that friend waits or runs.
int yfAcceptFile(const char *offeredPath, const char *localPath, const char *name);
// Starts sending the offered file once the friend's acceptance names where to connect: address as
// dotted IPv4, port 1 to 65535. -1 while inactive or when the thread cannot start; -2 without
// arguments, with a bad address or port, a file that cannot be read or a path other than the one
// offered (case counts); -50, -56, and -58 while a send to the friend runs.
int yfSendFile(const char *path, const char *name, const char *address, int port);
// The user stops a receive: 0 when the receive thread was asked to stop; -2 without a thread (a
// bound socket is closed); -1 while inactive, -2 without a name, -50 unknown friend.
int yfCancelReceive(const char *name);
// A chunk (message 19) from a socket of the listen channel: 0 when taken, -1 while inactive, -2
// when refused (bad arguments, socket 0, a socket or sender that is not the accepted one, a chunk
// before the previous one was written), -50 unknown sender.
int yfReceiveFile(int32_t socketWord, const char *sender, int length, int state, const void *data);
// A control (message 20) from channel: the friend's send channel, or 0 for what a send thread
// posted itself. 0 when handed to the send thread; -1 for another message id or an unknown
// friend; -2 from another channel.
int yfFileAck(int channel, int msgId, const yfControl_t *control);

// Closes a connected pool entry's channel. 0, or -1 when the channel is unknown or not connected.
int yfPeerClose(int channel);
// The state of the pool entry of a channel (YF_PEER_*), 0 for none.
int yfPeerState(int channel);
// Joins the transfer threads that have ended; each running one is waited for up to timeoutMs
// (-1: no limit). Returns how many are still running.
int yfPeerJoinThreads(int32_t timeoutMs);
