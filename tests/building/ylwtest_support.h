// Shared set-up of the lease tests: a recorder in place of the module's sends (every record with
// its id, priority and bytes as the format of its id sizes it), the scene as the scene manager's
// current one and the cameras as the user's, a main window of the window layer's double (whose
// cursor the tests read), the lease URL setting, and the session record of a connected member.
// The Leasing Manager, logo highlighting, the terrain view's gravity and the HUD are the real
// modules; the HUD and the wizard's pages need the GUI, which ylwTestHudUp brings up.
#pragma once
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "building/leasing/ylease.h"
#include "building/leasing/ylwmsg.h"
#include "building/leasing/ylwtract.h"
#include "engine/ygcamera.h"
#include "platform/window/plwindow.h"
#include "tests/peers/ypserverset.h"
#include "world/ygobject.h"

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

extern std::vector<ylwSent> ylwTestSent;
extern int ylwTestFailWith;   // what the recorder answers (0 = sent)

#define YLW_TEST_LEASE_URL "https://lease.example/apply"

// Installs the recorder and clears it; the scene becomes the current one and the cameras the
// user's (null: none); the lease URL is YLW_TEST_LEASE_URL.
void ylwTestInstall(ygObject_t *scene, ygCamera *position, ygCamera *view = nullptr);
// Removes them again, shuts the module down, ends a wizard the tests began and takes down a GUI
// that ylwTestHudUp brought up.
void ylwTestRemove(void);

// Brings the GUI up (unless it is up) and builds the HUD from three small images written with
// `update` (a name under the updates folder and its bytes).
void ylwTestHudUp(const std::function<void(const std::string &, const std::string &)> &update);
// The HUD's lines as "title|second", an empty line as "-".
std::string ylwTestHud(void);
// The main window's cursor; 1 while it is the wait cursor. ylwTestSetCursor sets it as another
// module would (the hand: a cursor the lease modules never set, to see that they leave it).
plCursor_t ylwTestCursor(void);
int ylwTestWaitCursor(void);
void ylwTestSetCursor(plCursor_t cursor);
// Makes the Leasing Manager run with that page shown (GUI up), as the lease messages find it
// while the wizard waits for them.
void ylwTestWizardAt(int page);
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
