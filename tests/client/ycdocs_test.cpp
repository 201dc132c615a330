// What the README and the in-program User Manual tell users, held against the program and its seed:
// the key table of the manual's page and of the README are one table, and each of its rows does in
// the terrain view what it says; the README's Ctrl and Alt table names every accelerator of the
// main window; the README lists every demo account of the loopback servers' seed with its password
// and security password.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "client/view/ycmousenav.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "client/shell/ydispatch.h"
#include "tests/client/ycterrain.h"

namespace {

// The checkout's root, two folders above the goldens.
std::string Source(const std::string &name)
{
    std::ifstream in(std::string(YARO_GOLDEN_DIR) + "/../../" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Trim(std::string s)
{
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The cells of a Markdown table row "| a | b |", backquotes around a cell dropped.
std::vector<std::string> Cells(const std::string &line)
{
    std::vector<std::string> out;
    size_t at = line.find('|');
    while (at != std::string::npos) {
        size_t next = line.find('|', at + 1);
        if (next == std::string::npos)
            break;
        std::string cell = Trim(line.substr(at + 1, next - at - 1));
        if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`' && cell != "`")
            cell = cell.substr(1, cell.size() - 2);
        out.push_back(cell);
        at = next;
    }
    return out;
}

typedef std::vector<std::pair<std::string, std::string>> Rows;

// The rows of the README's table whose header row begins with `header`.
Rows ReadmeTable(const std::string &readme, const std::string &header)
{
    Rows rows;
    std::istringstream in(readme);
    std::string line;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (!inTable) {
            inTable = line.rfind(header, 0) == 0;
            continue;
        }
        if (line.empty() || line[0] != '|')
            break;
        std::vector<std::string> c = Cells(line);
        if (c.size() >= 2 && c[0].find("---") == std::string::npos)
            rows.push_back({c[0], c[1]});
    }
    return rows;
}

// The rows of the manual page's key table (its <td> pairs).
Rows ManualTable(const std::string &page)
{
    Rows rows;
    size_t at = page.find("<table id=\"keys\"");
    size_t end = page.find("</table>", at);
    while (at != std::string::npos && (at = page.find("<tr><td>", at)) != std::string::npos && at < end) {
        size_t k = at + 8, kEnd = page.find("</td><td>", k);
        size_t a = kEnd + 9, aEnd = page.find("</td></tr>", a);
        if (kEnd == std::string::npos || aEnd == std::string::npos)
            break;
        rows.push_back({page.substr(k, kEnd - k), page.substr(a, aEnd - a)});
        at = aEnd;
    }
    return rows;
}

// The scan codes a row's keys name ("E, I, Up, keypad 8"; "1 to 0" the ten digits).
std::vector<uint32_t> Scans(const std::string &keys)
{
    static const std::map<std::string, uint32_t> named = {
        {"Esc", 1},        {"`", 41},         {"comma", 51},     {"Space", 57},     {"Up", 200},
        {"Down", 208},     {"Left", 203},     {"Right", 205},    {"PgUp", 201},     {"PgDn", 209},
        {"Home", 199},     {"End", 207},      {"Ins", 210},      {"Del", 211},      {"keypad 1", 79},
        {"keypad 2", 80},  {"keypad 3", 81},  {"keypad 4", 75},  {"keypad 5", 76},  {"keypad 6", 77},
        {"keypad 7", 71},  {"keypad 8", 72},  {"keypad 9", 73},  {"keypad +", 78},  {"keypad -", 74},
    };
    // Letters by their place on the keyboard, as scan codes count them.
    static const std::string rows[3] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static const uint32_t rowStart[3] = {16, 30, 44};
    if (keys == "1 to 0")
        return {2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    std::vector<uint32_t> out;
    std::istringstream in(keys);
    std::string key;
    while (std::getline(in, key, ',')) {
        key = Trim(key);
        auto n = named.find(key);
        if (n != named.end()) {
            out.push_back(n->second);
            continue;
        }
        bool found = false;
        for (int r = 0; r < 3 && !found && key.size() == 1; r++) {
            size_t i = rows[r].find(key[0]);
            if (i != std::string::npos) {
                out.push_back(rowStart[r] + (uint32_t)i);
                found = true;
            }
        }
        EXPECT_TRUE(found) << "a key the test does not know: \"" << key << "\"";
    }
    return out;
}

// What a held move key sets going: a controller and the sign of its speed.
struct Motion {
    int control, sign;
};

const std::map<std::string, Motion> &Motions(void)
{
    static const std::map<std::string, Motion> m = {
        {"walk forward", {YC_CTL_FORWARD, 1}}, {"walk back", {YC_CTL_FORWARD, -1}},
        {"turn left", {YC_CTL_TURN, 1}},       {"turn right", {YC_CTL_TURN, -1}},
        {"slide left", {YC_CTL_SLIDE, 1}},     {"slide right", {YC_CTL_SLIDE, -1}},
        {"rise", {YC_CTL_CLIMB, 1}},           {"sink", {YC_CTL_CLIMB, -1}},
        {"look up", {YC_CTL_PITCH, 1}},        {"look down", {YC_CTL_PITCH, -1}},
        {"zoom in", {YC_CTL_ZOOM, 1}},         {"zoom out", {YC_CTL_ZOOM, -1}},
    };
    return m;
}

// The terrain view over the platform's clock and input and a flat scene, as its own tests drive it.
class KeyTable : public ::testing::Test {
protected:
    TerrainInput in;
    TerrainScene world;

    void SetUp() override
    {
        ydDispatcherInit();
        ydFrameDue = 1;
        ycTerrainReset();
        ycMouseNavResetDrag();
        ycMouseNavResetSteer();
        ycUserData.positionCamera = ygCameraCreate();
        ycUserData.viewCamera = ygCameraCreate();
        ycUserData.window.width = 800;
        ycUserData.window.height = 600;
        ygCameraSetLens(ycUserData.positionCamera, 65, 48.75f, 1, 10000);
        ygCameraSetViewport(ycUserData.viewCamera, 800, 600);
        ygCameraSetLens(ycUserData.viewCamera, 65, 48.75f, 1, 10000);
        ygCameraSetPosition(ycUserData.positionCamera, 1000000, 1000000, 100);
        ygCameraSetOrientation(ycUserData.positionCamera, 0, 0, 0);
        ycTerrainSetGravity(0);
    }
    void TearDown() override
    {
        ygCameraDestroy(ycUserData.positionCamera);
        ygCameraDestroy(ycUserData.viewCamera);
        ycUserData.positionCamera = ycUserData.viewCamera = nullptr;
        ydDispatcherDestroy();
    }
    void Run(double seconds)
    {
        for (int i = 0; i < (int)std::lround(seconds / 0.01); i++) {
            in.advance(0.01);
            ycTerrainUpdate(0.01);
        }
    }
    // Holds the key a moment, then lets it go until every controller rests again.
    void Hold(uint32_t scan, Motion *seen)
    {
        in.hold(scan);
        EXPECT_EQ(ycTerrainKeyDown(scan), 1) << scan;
        Run(0.3);
        seen->control = -1;
        seen->sign = 0;
        for (int c = YC_CTL_PITCH; c <= YC_CTL_TURN; c++) {
            float v = ycTerrainGetControl(c).speed;
            if (v != 0) {
                EXPECT_EQ(seen->control, -1) << scan << ": more than one motion";
                seen->control = c;
                seen->sign = v > 0 ? 1 : -1;
            }
        }
        in.release(scan);
        Run(3);
    }
};

} // namespace

// One table in the manual and the README, and every key in it does what its row says.
TEST_F(KeyTable, TheManualAndTheReadmeShowTheKeysTheViewTakes)
{
    const Rows manual = ManualTable(Source("content/loose/pages/helpmanual.html"));
    const Rows readme = ReadmeTable(Source("README.md"), "| keys | what they do |");
    ASSERT_GE(manual.size(), 17u);
    EXPECT_EQ(manual, readme);
    std::set<std::string> done;
    for (const auto &row : manual) {
        SCOPED_TRACE(row.first + " | " + row.second);
        const std::string &what = row.second;
        done.insert(what);
        for (uint32_t scan : Scans(row.first)) {
            SCOPED_TRACE(scan);
            auto motion = Motions().find(what);
            if (motion != Motions().end()) {
                Motion seen;
                Hold(scan, &seen);
                EXPECT_EQ(seen.control, motion->second.control);
                EXPECT_EQ(seen.sign, motion->second.sign);
            } else if (what == "third-person view on or off") {
                int was = ycTerrainGetPerspective();
                EXPECT_EQ(ycTerrainKeyDown(scan), 1);
                EXPECT_NE(ycTerrainGetPerspective(), was);
                ycTerrainKeyDown(scan);
                EXPECT_EQ(ycTerrainGetPerspective(), was);
            } else if (what == "gravity on or off") {
                int was = ycTerrainGetGravity();
                EXPECT_EQ(ycTerrainKeyDown(scan), 1);
                EXPECT_NE(ycTerrainGetGravity(), was);
                ycTerrainKeyDown(scan);
            } else if (what == "walk on until Esc") {
                EXPECT_EQ(ycTerrainKeyDown(scan), 1);
                EXPECT_TRUE(ycTerrainAutoForward());
                ycTerrainKeyDown(1);
                Run(0.1);
                EXPECT_FALSE(ycTerrainAutoForward());
                Run(3);
            } else if (what == "gestures" || what == "stop a travel or flight") {
                EXPECT_EQ(ycTerrainKeyDown(scan), 1);   // taken by the view
            } else {
                ADD_FAILURE() << "a row the test does not know";
            }
        }
    }
    // Every motion the view has is in the table.
    for (const auto &m : Motions())
        EXPECT_EQ(done.count(m.first), 1u) << m.first;
}

// Every accelerator of the main window (table 127) is in the README's Ctrl and Alt table, and
// the table names no other.
TEST(ReadmeKeys, TheCtrlAndAltTableNamesTheMainWindowsAccelerators)
{
    std::set<std::string> table;
    std::istringstream in(Source("resources/accelerators.txt"));
    std::string line;
    bool main = false;
    while (std::getline(in, line)) {
        if (line.rfind("table ", 0) == 0) {
            main = line == "table 127";
            continue;
        }
        if (!main || line.empty() || line[0] == '#')
            continue;
        std::string keys = line.substr(0, line.find_first_of(" \t"));
        // Alt+'`': a key given by the character it types.
        size_t q = keys.find('\'');
        if (q != std::string::npos && keys.size() >= q + 3)
            keys = keys.substr(0, q) + keys[q + 1];
        table.insert(keys);
    }
    ASSERT_GE(table.size(), 10u);
    // The README's second "keys" table; the first is the 3D view's.
    std::set<std::string> chords;
    bool second = false;
    std::istringstream r(Source("README.md"));
    int tables = 0;
    while (std::getline(r, line)) {
        if (line.rfind("| keys | what they do |", 0) == 0) {
            second = ++tables == 2;
            continue;
        }
        if (!second)
            continue;
        if (line.empty() || line[0] != '|')
            break;
        std::vector<std::string> c = Cells(line);
        if (c.empty() || c[0].find("---") != std::string::npos)
            continue;
        std::istringstream keys(c[0]);
        std::string k;
        while (std::getline(keys, k, ','))
            chords.insert(Trim(k));
    }
    EXPECT_EQ(chords, table);
}

// Every member of the seed, with the password and the security password that log in and lease as
// that member, is a row of the README's demo accounts.
TEST(ReadmeAccounts, EveryDemoAccountWithItsPasswords)
{
    std::map<std::string, std::vector<std::string>> rows;
    std::istringstream readme(Source("README.md"));
    std::string line;
    bool in = false;
    while (std::getline(readme, line)) {
        if (!in) {
            in = line.rfind("| login | password | security password |", 0) == 0;
            continue;
        }
        if (line.empty() || line[0] != '|')
            break;
        std::vector<std::string> c = Cells(line);
        if (c.size() >= 3 && c[0].find("---") == std::string::npos)
            rows[c[0]] = c;
    }
    std::istringstream seed(Source("tests/peers/yaroworld.txt"));
    int members = 0;
    while (std::getline(seed, line)) {
        std::istringstream words(line);
        std::string kind, login, password, security;
        if (!(words >> kind >> login >> password >> security) || kind != "member")
            continue;
        members++;
        SCOPED_TRACE(login);
        ASSERT_EQ(rows.count(login), 1u) << "no README row";
        EXPECT_EQ(rows[login][1], password);
        EXPECT_EQ(rows[login][2], security);
    }
    EXPECT_GE(members, 3);
    EXPECT_EQ(rows.size(), (size_t)members) << "a README account the seed does not have";
}
