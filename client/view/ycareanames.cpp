// Area names: the region and sector name tables and the display name of a place.
#include "client/view/ycareanames.h"

#include <array>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "community/chat/ycchatrooms.h"
#include "community/chat/ychatsession.h"
#include "platform/kernel/plfile.h"
#include "runtime/ylog.h"
#include "world/ycscenemgr.h"
#include "world/ymlocid.h"

// Reads place names from a text file into two tables and turns a map point into a display name.
// ycInitAreaNames takes the file line by line; s_ReadLine splits a line into index word and name,
// and s_ParseIndex decides whether it names a region or a sector. ycGetAreaName packs a point into
// a location id and uses two six-bit parts of it as table indices, or takes the chat room's name
// outside the world scene. An index is two octal digits, so it runs from 0 to 63, which is the
// table size.
#define YC_AREA_COUNT 64

// named tells a slot that a line has filled from an empty one.
typedef struct {
    std::string name;
    bool named;
} ycAreaName_t;

typedef std::array<ycAreaName_t, YC_AREA_COUNT> ycAreaTable_t;

static ycAreaTable_t s_regions;
// A region's sector table is allocated when its first sector name is read; a null entry means that
// none of its sectors has a name.
static std::array<std::unique_ptr<ycAreaTable_t>, YC_AREA_COUNT> s_sectors;
static std::string s_result;

void ycAreaNamesClear(void)
{
    for (ycAreaName_t &r : s_regions)
        r = ycAreaName_t{};
    for (auto &t : s_sectors)
        t.reset();
}

static bool s_Space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The index word's numbers: the unused digit, the region part, the sector part, each as many as
// could be read (0 to 3).
static int s_ParseIndex(const std::string &word, int *region, int *sector)
{
    // Counting stops at the first character that is not an octal digit, so "0128" counts as "012"
    // and names a region.
    size_t n = 0;
    while (n < word.size() && word[n] >= '0' && word[n] <= '7')
        n++;
    // Reads digits from..to-1 as one octal number and stops at the last digit present, so a part
    // may have one digit: "05" gives region 5. "01234" gives region 12 octal = 10 and sector 34
    // octal = 28.
    auto octal = [&](size_t from, size_t to) {
        int v = 0;
        for (size_t i = from; i < to && i < n; i++)
            v = v * 8 + (word[i] - '0');
        return v;
    };
    int count = n >= 1 ? 1 : 0;
    if (n >= 2) {
        *region = octal(1, 3);
        count++;
    }
    if (n >= 4) {
        *sector = octal(3, 5);
        count++;
    }
    return count;
}

// One line after the heading: false when memory ran out (reading stops).
static bool s_ReadLine(std::string line, int number)
{
    size_t at = 0;
    while (at < line.size() && s_Space(line[at]))
        at++;
    size_t wordEnd = at;
    while (wordEnd < line.size() && !s_Space(line[wordEnd]))
        wordEnd++;
    size_t nameAt = wordEnd;
    while (nameAt < line.size() && s_Space(line[nameAt]))
        nameAt++;
    // Trimming the end also removes the carriage return of a file with CR LF line ends.
    size_t nameEnd = line.size();
    while (nameEnd > nameAt && s_Space(line[nameEnd - 1]))
        nameEnd--;
    // A blank line ends up here too: it is logged and skipped, and reading goes on.
    if (wordEnd == at || nameEnd == nameAt) {
        ylLogWrite(YL_ERROR, "ycInitAreaNames: ?missing index/name on line %d...", number);
        return true;
    }
    std::string word = line.substr(at, wordEnd - at);
    int region = 0, sector = 0;
    int numbers = s_ParseIndex(word, &region, &sector);
    if (numbers < 2) {
        ylLogWrite(YL_ERROR, "ycInitAreaNames: ?invalid index on line %d...", number);
        return true;
    }
    try {
        std::string name = line.substr(nameAt, nameEnd - nameAt);
        if (numbers == 2) {
            if (region >= YC_AREA_COUNT) {
                ylLogWrite(YL_ERROR, "ycInitAreaNames: ?invalid region index on line %d...", number);
                return true;
            }
            s_regions[(size_t)region] = {name, true};
            return true;
        }
        if (region >= YC_AREA_COUNT || sector >= YC_AREA_COUNT) {
            ylLogWrite(YL_ERROR, "ycInitAreaNames: ?invalid region/sector index on line %d...", number);
            return true;
        }
        auto &table = s_sectors[(size_t)region];
        if (!table) {
            // The parentheses value-initialise the table, so named starts false in all 64 slots.
            table.reset(new (std::nothrow) ycAreaTable_t());
            if (!table) {
                ylLogWrite(YL_ERROR, "ycInitAreaNames: ?cannot create a new list of sector names...");
                return false;
            }
        }
        (*table)[(size_t)sector] = {name, true};
    } catch (const std::bad_alloc &) {
        // The string copies above can throw as well as the table's allocation, and they end the
        // reading the same way. Names stored by earlier lines stay.
        ylLogWrite(YL_ERROR, numbers == 2 ? "ycInitAreaNames: ?cannot create a new region name..."
                                          : "ycInitAreaNames: ?cannot create a new sector name...");
        return false;
    }
    return true;
}

int ycInitAreaNames(void)
{
    plFile_t f = plFileOpen(YC_AREA_NAMES_FILE, PL_OPEN_READ);
    if (f == PL_FILE_NONE) {
        ylLogWrite(YL_ERROR, "ycInitAreaNames: ?cannot open \"%s\"...", YC_AREA_NAMES_FILE);
        return 0;
    }
    std::string text;
    char buf[4096];
    long n;
    // The loop ends on 0 or a negative result, so a read error counts as the end of the file and
    // the text read so far is used.
    while ((n = plFileRead(f, buf, sizeof buf)) > 0)
        text.append(buf, (size_t)n);
    plFileClose(f);

    // The old names go only once the file has been opened and read; a failed open returns earlier
    // and leaves the tables as they were.
    ycAreaNamesClear();
    size_t at = 0;
    // Lines count from 1 with the heading included, so logged numbers match a text editor's. A
    // newline at the very end of the file starts no further line.
    for (int number = 1; at < text.size(); number++) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (number == 1)
            continue;
        if (line.size() > YC_AREA_LINE_MAX) {
            ylLogWrite(YL_ERROR, "ycInitAreaNames: ?line %d longer than %d characters, cut...", number,
                       YC_AREA_LINE_MAX);
            line.resize(YC_AREA_LINE_MAX);
        }
        if (!s_ReadLine(line, number))
            break;
    }
    return 1;
}

// Outside the world scene a place is named after the chat room the user is in.
static int s_WorldShown(void)
{
    ygObject_t *scene = ycSceneMgrCurrentScene();
    // No current scene counts as the world, so a place can be named before any scene is set.
    return !scene || ycSceneMgrGetSceneId(scene) == YC_SCENE_WORLD ? 1 : 0;
}

static const char *s_ChatRoomName(void)
{
    const ycChatRoom_t *room = ychInRoom() ? ycChatCurrentRoom() : nullptr;
    return room ? room->room : nullptr;
}

const char *ycGetAreaName(float x, float y)
{
    s_result.clear();
    if (s_WorldShown()) {
        // Cut to integers; points off the world's edges count as its edge cells.
        uint32_t ix = x > 0.0f ? (x < (float)YM_LOC_LIMIT ? (uint32_t)x : YM_LOC_LIMIT) : 0;
        uint32_t iy = y > 0.0f ? (y < (float)YM_LOC_LIMIT ? (uint32_t)y : YM_LOC_LIMIT) : 0;
        ymLocationId_t id = ymLocationIdFromXY(ix, iy);
        // Bits 24 to 29 are the region and 18 to 23 the sector. The two plat bits above them are
        // dropped, which is why each plat gets the same names.
        unsigned region = (id >> 24) & 63u, sector = (id >> 18) & 63u;
        if (s_regions[region].named)
            s_result = s_regions[region].name;
        if (!s_result.empty())
            s_result += " - ";
        const ycAreaTable_t *table = s_sectors[region].get();
        if (table && (*table)[sector].named) {
            s_result += (*table)[sector].name;
        } else {
            char label[8];
            // Eight sectors share a letter, counted down from H: sector 28 gives 28 / 8 = 3, so
            // 'E', and 28 % 8 + 1 = 5, so "E5".
            snprintf(label, sizeof label, "%c%u", 'H' - (int)(sector / 8), sector % 8 + 1);
            s_result += label;
        }
    } else if (const char *room = s_ChatRoomName()) {
        s_result = room;
    }
    return s_result.c_str();
}
