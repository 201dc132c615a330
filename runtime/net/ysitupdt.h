// Site update: walks the Update Server's request sequence on a thread of its own (primitives,
// mobiles, the lots and logos of the 256 top-level areas, the FindCat and NamCom menus), joins
// the blob packets into "Blobs/updtfile", hands every finished update file to the update-data
// processor, keeps the dates of the requests in "yaroTstamps" and writes the menu files.
#pragma once
#include <cstdint>
#include <cstdio>

#define YSU_STAMP_COUNT 514      // 0..255 lots, 256..511 logos, 512 mobiles, 513 primitives
#define YSU_STAMP_MOBILES 512
#define YSU_STAMP_PRIMS 513

#define YSU_MSG_UPDATE_REQ 149   // "lssl"
#define YSU_MSG_BLOB 150         // "lllr4000"
#define YSU_MSG_END_UPDATE 153   // "l"
#define YSU_MSG_FINDCAT_REQ 154  // "l"
#define YSU_MSG_FINDCAT 155      // "llr4000"
#define YSU_MSG_NAMCOM_REQ 156   // "l"
#define YSU_MSG_NAMCOM 157       // "llr4000"

#define YSU_PACKET_DATA 4000
#define YSU_ENTRY_LEN 72         // u32 first value, i32 second value, char[64] name
#define YSU_ENTRY_NAME_LEN 64

// Request kinds.
#define YSU_KIND_PRIMS 1
#define YSU_KIND_MOBILES 2
#define YSU_KIND_LOGOS 3
#define YSU_KIND_LOTS 4
#define YSU_KIND_FINDCAT 5
#define YSU_KIND_NAMCOM 6

// Thread states.
#define YSU_STATE_NONE (-1)      // never started
#define YSU_STATE_STOP 0
#define YSU_STATE_DUE 3          // the next request is to be sent
#define YSU_STATE_WAITING 4      // a request is out, its answer not complete

// 153 "l" and the menu requests 154 and 156 "l".
typedef struct {
    uint32_t value;              // modification date, or the menu version
} ysuWord_t;

// 155 and 157 "llr4000": one packet of a menu blob.
typedef struct {
    uint32_t packet;             // 1-based
    uint32_t packetCount;
    uint32_t dataLen;
    uint8_t data[YSU_PACKET_DATA];
} ysuMenuPacket_t;

// The service above that the site update calls (the idiom of runtime/yhooks.h), installed for the
// world layer at start-up, before ysuStart:
// process: the update-data processor that every finished update file goes to. It gets the file
// open for binary reading at its start, runs on the site-update thread and returns nonzero on
// success. Null: a finished file counts as not processed, so its date is asked for again next time.
typedef int (*ysuProcessHook_t)(FILE *stream);
typedef struct {
    ysuProcessHook_t process;
} ysuHooks_t;
// Fills the one-entry table (null clears it). Called while no site-update thread runs.
void ysuSetProcessHook(ysuProcessHook_t hook);

// The work of ycUpdtStart and ycUpdtStop (which the connection manager calls).
// Start: when no site-update thread runs, drops what is left in receive queue 1 from before (no
// handler runs for it), reads the timestamps, makes the "Blobs" folder and an empty reassembly
// file and starts the thread at the primitives request.
void ysuStart(void);
// Stop: the thread ends at its next turn and the Update Server is no longer wanted. From any
// other thread the call returns once the thread has ended.
void ysuStop(void);

// Handlers of the client message handler table (receive queue 1, site-update thread).
int ysuDataRespProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int ysuEndUpdtProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int ysuMenuRespProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);

// What tests may read of the module.
typedef struct {
    int32_t state;
    int32_t kind;
    int32_t index;
    uint32_t fileCounter;        // finished update files named so far
    int32_t threadAlive;         // 1 from start until the thread has left its loop
    uint32_t blobPackets;        // packets queued for blobs not yet complete (0 while the thread runs)
    uint32_t stamps[YSU_STAMP_COUNT];
} ysuInfo_t;
void ysuGetInfo(ysuInfo_t *out);
