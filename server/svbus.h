// What the instances of a shared database tell each other, through the database's notifications
// alone: a record for a member logged in at another instance, a record for every member, a site
// published, the list of instances changed. Each instance listens on a channel of its own and on
// one they all share (named after the data set, so that groups in two schemas of one database do
// not hear each other); a body too large for a notification is stored as a row and its id sent.
// On its own database (SQLite) nothing goes anywhere and nothing arrives.
//
//     svBusStart(st);                                  // after svInstanceStart
//     svBusSend(st, other.id, SV_BUS_RELAY, 29, 0, "bob", "ann", record);
//     svBusRelay(st, "bob", 29, 0, "ann", record, holdIt);   // wherever bob is, at the turn's end
//     every loop turn: svBusTick(st);                  // takes what arrived and hands it on
//     svBusStop();
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "server/store/svstore.h"

typedef enum {
    SV_BUS_RELAY = 'R',       // a record for the member `to` (held when it is off line by then)
    SV_BUS_EVERYONE = 'E',    // a record for every member logged in
    SV_BUS_PUBLISHED = 'P',   // a site was published: the Update Server's clients walk again
    SV_BUS_INSTANCES = 'I',   // an instance started or stopped: the rooms' hosts are read again
} svBusKind_t;

// Listens on this instance's channel and the shared one, and watches the database's socket from
// the connection loop. 0, or -1 (not on a shared database, or it does not answer).
int svBusStart(svStore_t *st);
void svBusStop(void);
// Sends to one instance (by id) or, with instance 0, to every other one. The record is of the
// id's registered size; `sender` is the name this instance stamped on it. 0 or -1.
int svBusSend(svStore_t *st, uint32_t instance, svBusKind_t kind, int msgId, int route, const std::string &to,
              const std::string &sender, const void *record);
// A relay (SV_BUS_RELAY) for the member `to` wherever it is logged in at another live instance. The
// relays of a loop turn wait for the turn's posted work, where one statement finds every
// recipient's instance and notifies it (svBusFlush): one round trip to the database a turn, not two
// a relay. `absent` (when given) runs there for a recipient logged in at no other live instance,
// and at once when the instance is not on a shared database.
void svBusRelay(svStore_t *st, const std::string &to, int msgId, int route, const std::string &sender,
                const void *record, std::function<void()> absent = nullptr);
// Sends the relays waiting now (the loop does it each turn they wait; tests and the stop call it).
void svBusFlush(void);
// A site was published here: this instance's Update Server's clients walk again and the other
// instances are told.
void svBusPublished(svStore_t *st);
// Takes the notifications that arrived and hands each to its service; after a lost connection
// reads the instances again (and a publish made meanwhile wakes the Update Server) and keeps the
// socket watched; once this instance registered again under a new id, listens there, puts its
// rooms and members back in the database and tells the others. Cheap when nothing came.
void svBusTick(svStore_t *st);
// Messages passed (tests and the log).
typedef struct {
    uint64_t sent, received, stored;   // stored: bodies too large to travel whole
} svBusStats_t;
void svBusGetStats(svBusStats_t *out);
