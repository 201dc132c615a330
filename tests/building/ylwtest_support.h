// Shared set-up of the lease tests: a recorder in place of the module's sends (every record with
// its id, priority and bytes as the format of its id sizes it), doubles for the Leasing Manager,
// logo, gravity, cursor and HUD services that count their calls, and the session record of a
// connected member.
#pragma once
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "building/ylease.h"
#include "building/ylwmsg.h"
#include "building/ylwtract.h"
#include "tests/peers/ypserverset.h"

typedef std::vector<uint8_t> LeaseBytes;

struct ylwSent {
    int channel, priority, msgId;
    LeaseBytes record;
    template <typename T> T as() const
    {
        T t = {};
        memcpy(&t, record.data(), record.size() < sizeof t ? record.size() : sizeof t);
        return t;
    }
};

struct ylwCalls {
    std::vector<int> failures;    // codes reported
    int pages = 0;
    int logoEnds = 0;
    std::vector<int> gravity;     // every switch, in order
    std::vector<int> cursor;
    std::vector<std::string> hud; // "title|second" (null as "-")
};

extern std::vector<ylwSent> ylwTestSent;
extern int ylwTestFailWith;   // what the recorder answers (0 = sent)
extern ylwCalls ylwTestCalls;

// Installs the recorder and the doubles and clears both; the module sees the scene and cameras
// given (null: none).
void ylwTestInstall(ygObject_t *scene, ygCamera *position, ygCamera *view = nullptr);
// Removes them again and shuts the module down.
void ylwTestRemove(void);
// The records of that id sent so far.
std::vector<ylwSent> ylwTestSentOf(int msgId);
// A connected member (1001, 2001), or the anonymous account with member 0.
void ylwTestSession(uint32_t memberId, int connState = 1);

// Drains the client's receive queue 0 until the condition holds (real time, at most 10 s: a bound for
// a loaded machine). With opened set, the channel-opened message marks the App Server up; every other
// message goes through the client's handler table, as the connection manager would hand it on.
bool ylwTestDrainUntil(const std::function<bool()> &cond, bool opened = false);

// Starts the loopback servers seeded from the default fixture, keeping their files in folder, and
// connects the client's App Server channel to them through the real message layer (cipher,
// formats, the request layer when requests is set); fails the test when any step fails.
void ylwTestConnect(ypServerSet &set, const std::string &folder, bool requests = true);
