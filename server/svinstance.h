// The instances that share one database, as the services see them: this process registered with
// its address and ports, its heartbeat, the expiry of instances gone silent, and which live
// instance hosts a room. Rooms are spread by rendezvous hashing on the instance's address and App
// port: every instance computes the same answer from the same list, an instance that dies gives
// up only its own rooms, and one that joins takes only its share.
//
//     svInstanceStart(st, "10.0.0.5", 7000, 7002, 7001, plClockWallSeconds(), &why);
//     svInstanceBeatStart("postgresql://...", &why);   // beats on a thread of its own from here on
//     every loop turn: svInstanceTick(st, plClockWallSeconds());
//     const svInstance_t *host = svInstanceForRoom(live, "30000");   // null when none is live
//     answer to a chat server request: svInstanceChatAddress("Welcome Plaza", "127.0.0.1:7002", now);
//     svInstanceStop(st);
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "server/store/svstore.h"

#define SV_INSTANCE_BEAT 5      // seconds between heartbeats
#define SV_INSTANCE_EXPIRY 15   // seconds of silence after which an instance counts as dead

// This process's row: 0 when it is not registered.
extern svInstance_t svInstanceSelf;

// Registers this process. 0, or -1 with *why.
int svInstanceStart(svStore_t *st, const std::string &address, uint16_t appPort, uint16_t chatPort, uint16_t updtPort,
                    int64_t now, std::string *why);
// Beats from a thread of its own over a connection of its own to the database `where`, every
// SV_INSTANCE_BEAT seconds whatever the loop is doing, and expires the silent instances (only
// once this one has itself been in touch with the database for SV_INSTANCE_EXPIRY seconds, so
// that after an outage the first one back does not expire the rest). After svInstanceStart;
// svInstanceStop ends it. 0, or -1 with *why.
int svInstanceBeatStart(const char *where, std::string *why);
// With the beat thread running: registers again when the thread found this row expired, and
// reads the live ones again, when SV_INSTANCE_BEAT has passed. Without it (a test's own clock):
// beats when SV_INSTANCE_BEAT has passed (registering again when another instance expired this
// one's row), expires the silent ones and reads the live ones again. Cheap between beats.
void svInstanceTick(svStore_t *st, int64_t now);
// Reads the live instances now (another one said it started or stopped).
void svInstanceRead(svStore_t *st, int64_t now);
// Takes this process's row away (an orderly stop: its rooms move at once).
void svInstanceStop(svStore_t *st);
// The live instance that hosts the room, or null when the list is empty.
const svInstance_t *svInstanceForRoom(const std::vector<svInstance_t> &live, const std::string &roomKey);
// The live instances as last read (at the start and at every beat); empty when not registered.
const std::vector<svInstance_t> &svInstanceLive(void);
// The chat server ("address:port") that hosts a room, named as a client names it (without
// case): the live instance the hash gives, else `local` (one process on its own database). An
// instance silent for longer than SV_INSTANCE_EXPIRY at `now` (wall seconds) counts as gone.
std::string svInstanceChatAddress(const std::string &room, const std::string &local, int64_t now);
