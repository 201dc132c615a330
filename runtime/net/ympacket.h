// Frame packing: message records to wire frames by their registered formats and back, the
// internal messages 96 to 99 and the raw text lines of stream channels.
//
// Frame: 0x55 0x11, L (u16 big-endian) = frame length - 11, message id (u16 BE), route id (u16 BE),
// priority byte, the packed fields, then 2 to 9 zero bytes up to a multiple of 8. On an enciphered
// socket the whole frame is enciphered in 8-byte blocks.
#pragma once
#include <cstdint>

#include "runtime/net/ymcipher.h"

#define YMPK_HEADER_LEN 9
#define YMPK_MAGIC0 0x55
#define YMPK_MAGIC1 0x11
#define YMPK_MAX_FRAME 8162   // the largest frame a socket reassembles

// A frame of a record whose registered size is recordSize is at most this long.
#define YMPK_FRAME_BOUND(recordSize) ((((uint32_t)(recordSize)) + 18u) & ~7u)

typedef struct {
    uint8_t magic[2];
    uint16_t length;    // L
    uint16_t msgId;
    uint16_t route;
    uint8_t priority;
} ymFrameHeader_t;

// Reads a header from 9 bytes (big-endian fields).
void ympkReadHeader(const uint8_t *bytes, ymFrameHeader_t *h);

int ympkInit(void);
void ympkDestroy(void);

// Builds a frame (malloc'd, the caller frees it). 0, -1 (id not registered, bad record) or -4.
int ympkPackMessage(int route, int cipherCode, int msgId, const void *record, uint8_t **frame, int *frameLen,
                    int priority);
// Builds the record of a payload (malloc'd, the caller frees it). Every field must lie within the
// payload; a field that does not fit refuses the payload. 0, -1 or -4.
int s_ympkUnPackData(int msgId, const uint8_t *payload, int payloadLen, void **record, int *recordLen);
// Consumes the complete frames at the front of buf (deciphering them in place). Returns the count
// of bytes at the end that do not form a whole frame yet (0 when none), or -1 on a broken stream.
int ympkReceivedBuffer(int channel, int slot, int cipherCode, uint8_t *buf, int count);
// The same two with a key of the socket's own in place of a cipher code (null: no cipher).
int ympkPackMessageKey(int route, ymCipherKey_t *key, int msgId, const void *record, uint8_t **frame, int *frameLen,
                       int priority);
int ympkReceivedBufferKey(int channel, int slot, ymCipherKey_t *key, uint8_t *buf, int count);
// The same for a text-stream channel: each line becomes a message 95. The length of the
// incomplete last line, 0, or -4.
int ympkReceivedText(int channel, int slot, const uint8_t *buf, int count);
// Posts a copy of a record to receive queue 0 of this process. 0, -1 or -4.
int ympkSendSelf(int msgId, const void *record, int priority);

// The socket layer takes the key exchange (97) and the peer's close notice (96) of frames that have
// no direct callback; it installs its handlers when it starts (null removes them). Without them
// those frames are dropped with a log line. The record is freed when the handler returns.
typedef int (*ympkSocketHandler_t)(int channel, int32_t socketWord, void *record);
void ympkSetSocketHandlers(ympkSocketHandler_t keyExchange, ympkSocketHandler_t peerClosed);

// Internal posts into the channel's receive queue at priority 0.
int s_ympkPostLost(int channel, int32_t socketWord);
int s_ympkPostOpened(int channel, int32_t socketWord, const char *text);
