// Shared by the client tests: a scratch program folder with the log open at level 4 in it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ytestsupport.h"
#include "world/ygobject.h"

class ClientLog {
public:
    ClientLog();
    ~ClientLog();
    // The texts logged since the last call (every level), each followed by "|".
    std::string lines();
    ScratchDir dir;

private:
    size_t seen = 0;
};

// The texts of a log's lines from byte `seen` on (every level), each followed by "|"; `seen` moves
// to the end of the log.
std::string ClientLogLines(const std::string &log, size_t &seen);

// A 24-bit picture file of one colour (0xRRGGBB) with an information header of infoSize bytes
// (40 is the usual one; 12 the old short form).
std::string ClientBitmap(int width, int height, uint32_t rgb, int infoSize = 40);

// The friends protocol as a signed-in user has it: the message layer up with the peer listen
// channel open, Ann signed in and Bob a friend with the given flags; every record the protocol
// would put on the wire is kept. Needs the thread layer (ClientLog or the bar's set-up).
class ClientFriends {
public:
    explicit ClientFriends(uint32_t bobFlags);
    ~ClientFriends();
    // The status codes (message 32) and leader commands (message 34, "<command> <url>") sent
    // since the last call.
    std::vector<uint32_t> statusCodes();
    std::vector<std::string> leaderCommands();
    // Leader positions sent: the flight's target x, y, z, stand-off, heading and pitch of each.
    std::vector<std::vector<float>> leaderPositions();
};

// Level ground under a real scene: a terrain object over a field of one elevation, with the
// tracts around a point loaded as the scene manager loads them where the user goes. The elevation
// field is put back when the object goes.
class LevelGround {
public:
    explicit LevelGround(int16_t height = 300);
    ~LevelGround();
    // Gives the scene the terrain (its world starting at origin on both axes) when it has none,
    // loads the tracts around (x, y) and answers the ground height there.
    float load(ygObject_t *scene, float x, float y, float origin);

private:
    std::vector<int16_t> saved;
    int16_t height;
};

// A solid panel standing in the scene: one quad (both faces) over the four corners, given from
// the actor's origin at (x, y, z), its model written under the name to the updates folder of the
// program folder the first time. The scene holds it.
ygObject_t *ClientPanel(ygObject_t *scene, const char *name, const std::vector<float> &corners, float x, float y,
                        float z);

// The user's view and position cameras (ycUserData) made for picking: perspective, 640 x 480, a
// 65 degree lens from 1 to 10000, looking north along +y; each put at (x, y, z).
void ClientPickCameras(float x, float y, float z);

// A sign of a web site standing in the scene: a solid logo actor (a triangle 6 high, its model
// written to the updates folder of the program folder the first time) with the URL and actual
// URL, its middle at (x, y, z). The scene holds it.
ygObject_t *ClientSign(ygObject_t *scene, const char *url, const char *actualUrl, float x, float y, float z);
