// Reading a generated world: the pack index and pack, the site actor records, the menu files.
#include "server/svworld.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "platform/kernel/plfile.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylocid.h"

// Turns a generated world's folder into sites, tracts, area names and a menu, then writes them to
// the store. svWorldRead takes the member list from the pack index, picks the site records by
// their names, places each in world coordinates and marks the tracts around it; the two menu texts
// come last. It appends to the import it is given and does not touch the store. svWorldStore then
// writes that import in one transaction, merging into tracts the store already has.
#define S_TRACT_WORLD 2048.0      // a tract's side in world units
#define S_SIGN_STANDOFF 120.0     // a located site puts the user this far in front of its sign
#define S_TRACT_PRICE 25
#define S_UNIT_CLOSED 0x4000u
// Bytes of one menu entry: two u32 values and a 64-byte name field padded with zeros.
#define S_ENTRY 72

uint32_t svLocationId(uint32_t x, uint32_t y)
{
    return ymLocationIdFromXY(x, y);
}

void svLocationXY(uint32_t id, uint32_t *x, uint32_t *y)
{
    ymLocationIdToXY(id, x, y);
}

// Five octal digits from the top 14 bits of the id: one digit from 2 bits, then two pairs from 6
// bits each. These are the first five digits of a tract's name, so 0xC0024000 (tract "3000044")
// gives "30000".
std::string svAreaRoomKey(uint32_t id)
{
    char out[32];
    snprintf(out, sizeof out, "%1.1o%2.2o%2.2o", id >> 30, (id >> 24) & 63, (id >> 18) & 63);
    return out;
}

static bool s_ReadFile(const std::string &path, std::string *out, int64_t max)
{
    plFile_t f = plFileOpen(path.c_str(), PL_OPEN_READ);
    if (f == PL_FILE_NONE)
        return false;
    int64_t size = plFileSize(f);
    // The size is checked before the resize, so an oversized file costs no memory. An empty file
    // counts as read.
    bool ok = size >= 0 && size <= max;
    if (ok) {
        out->resize((size_t)size);
        ok = size == 0 || plFileRead(f, &(*out)[0], (size_t)size) == (long)size;
    }
    plFileClose(f);
    return ok;
}

// ---- the pack ----

typedef struct {
    std::string name;
    // offset counts from the start of the pack file, and pack is an index into the pack list
    // s_ReadIndex fills.
    uint32_t size, offset, pack;
} s_packMember_t;

static bool s_ReadIndex(const std::string &folder, std::vector<s_packMember_t> *out, std::vector<std::string> *packs)
{
    std::string idx;
    // The header is 52 bytes, and its length is tested before the compares read it. Comparing 11
    // bytes takes in the zero that ends the magic.
    if (!s_ReadFile(folder + "/Packages/yfPackFileIndex.dat", &idx, 64 << 20) || idx.size() < 52 ||
        memcmp(idx.data(), "YPAK_INDEX", 11) != 0 || memcmp(idx.data() + 12, "0050", 4) != 0)
        return false;
    const uint8_t *b = (const uint8_t *)idx.data();
    uint32_t packCount = ybGetU32(b + 16), packNames = ybGetU32(b + 24), fileCount = ybGetU32(b + 28);
    uint32_t nameSize = ybGetU32(b + 36), tableSize = ybGetU32(b + 48);
    // Starting from 52ull makes the whole sum 64-bit; in 32 bits, large sizes could wrap and pass
    // the test below.
    uint64_t need = 52ull + packNames + nameSize + tableSize;
    if (need > idx.size() || (uint64_t)fileCount * 16 > tableSize)
        return false;
    size_t at = 52;
    for (uint32_t i = 0; i < packCount && at < 52 + (size_t)packNames; i++) {
        const char *start = idx.data() + at;
        // Bounded by the end of the name block, so a last name without its zero does not run into
        // the member names.
        size_t len = strnlen(start, 52 + packNames - at);
        packs->push_back(std::string(start, len) + ".ypk");
        at += len + 1;
    }
    const char *names = idx.data() + 52 + packNames;
    const uint8_t *table = b + 52 + packNames + nameSize;
    for (uint32_t i = 0; i < fileCount; i++) {
        const uint8_t *e = table + 16 * (size_t)i;
        uint32_t off = ybGetU32(e);
        // An entry whose name lies outside the name block is dropped alone; the rest of the index
        // is still used.
        if (off >= nameSize)
            continue;
        s_packMember_t m;
        m.name = std::string(names + off, strnlen(names + off, nameSize - off));
        m.size = ybGetU32(e + 4);
        m.offset = ybGetU32(e + 8);
        m.pack = ybGetU16(e + 12);
        out->push_back(m);
    }
    return true;
}

// One text of an actor record: u32 length and the bytes.
static bool s_Text(const std::string &b, size_t *at, std::string *out)
{
    if (*at + 4 > b.size())
        return false;
    uint32_t n = ybGetU32((const uint8_t *)b.data() + *at);
    *at += 4;
    // Written as a subtraction because *at is known to be within the string here, so a huge length
    // cannot wrap. On failure *at has already moved past the length, and s_Site gives up on the
    // record.
    if (n > b.size() - *at || n > 4096)
        return false;
    out->assign(b.data() + *at, n);
    *at += n;
    return true;
}

// A site actor record: magic, type, base, node, URL, page, description, then the 4x4 placement
// (row-major, the translation in the last column) relative to the tract's centre.
static bool s_Site(const std::string &bytes, uint32_t tract, svWorldSite_t *s)
{
    // Starts after the magic and type. A record shorter than that fails in the first s_Text.
    size_t at = 8;
    std::string base, node, page;
    if (!s_Text(bytes, &at, &base) || !s_Text(bytes, &at, &node) || !s_Text(bytes, &at, &s->url) ||
        !s_Text(bytes, &at, &page) || !s_Text(bytes, &at, &s->title) || at + 64 > bytes.size())
        return false;
    float m[16];
    for (int i = 0; i < 16; i++)
        m[i] = ybGetF32((const uint8_t *)bytes.data() + at + 4 * i);
    uint32_t tx, ty;
    svLocationXY(tract, &tx, &ty);
    // A location unit is 4 world units, so a tract is 512 of them wide. With tx = 512 the centre
    // is 2048 + 1024 = 3072; an offset of 100 puts the site at 3172, which is location x 793.
    double cx = tx * 4.0 + S_TRACT_WORLD / 2, cy = ty * 4.0 + S_TRACT_WORLD / 2;
    s->x = cx + m[3];
    s->y = cy + m[7];
    // The angle of the matrix's first column, in degrees. atan2 gives -180 to 180, so -90 becomes
    // 270 below.
    s->heading = std::atan2((double)m[4], (double)m[0]) * 180.0 / M_PI;
    if (s->heading < 0)
        s->heading += 360.0;
    s->heading = std::round(s->heading);
    s->unit = svLocationId((uint32_t)(s->x * 0.25), (uint32_t)(s->y * 0.25));
    return !s->url.empty() && std::isfinite(s->x) && std::isfinite(s->y);
}

// "3000044" -> the tract's location id.
static bool s_TractOf(const std::string &digits, uint32_t *id)
{
    if (digits.size() != 7)
        return false;
    uint32_t v = 0;
    for (int i = 0; i < 7; i++) {
        int d = digits[(size_t)i] - '0';
        // The first digit has only the top two bits of the id to fill, so it stops at 3.
        if (d < 0 || d > 7 || (i == 0 && d > 3))
            return false;
        // The shifts are 30, 27, 24 and so on down to 12, which leaves the low 12 bits zero.
        // "3000044" gives 3 << 30, 4 << 15 and 4 << 12, together 0xC0024000.
        v |= (uint32_t)d << (i == 0 ? 30 : 30 - 3 * i);
    }
    *id = v;
    return true;
}

// ---- menus ----

static void s_Entry(std::string &blob, const std::string &line)
{
    // "%d|%u|%s": second value, first value, name.
    uint8_t e[S_ENTRY] = {0};
    size_t a = line.find('|'), b = a == std::string::npos ? a : line.find('|', a + 1);
    if (b == std::string::npos)
        return;
    // The order is swapped on the way: "7|100|Town" is stored as 100, then 7, then the name.
    ybPutU32(e, (uint32_t)strtoul(line.substr(a + 1, b - a - 1).c_str(), nullptr, 10));
    ybPutU32(e + 4, (uint32_t)strtol(line.substr(0, a).c_str(), nullptr, 10));
    std::string name = line.substr(b + 1);
    // At most 63 bytes go into the zeroed field, so a cut name still ends in a zero.
    memcpy(e + 8, name.data(), std::min<size_t>(name.size(), 63));
    blob.append((const char *)e, S_ENTRY);
}

// Blank lines are kept, because the menu readers go by line position. A trailing carriage return
// is dropped.
static std::vector<std::string> s_Lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        out.push_back(l);
    }
    return out;
}

// Writes the first number, the category count, then for each category its entry, its item count
// and its items. The lines "5", "1", "0|1|A", "1", "2|3|B" make 4 + 4 + 72 + 4 + 72 = 156 bytes.
// When the lines run out before the counts do, the result is false and blob holds a partial menu
// that the caller must drop.
bool svWorldFindCatBlob(const std::string &text, std::string *blob)
{
    std::vector<std::string> l = s_Lines(text);
    if (l.size() < 2)
        return false;
    blob->clear();
    ybAppendU32(*blob, (uint32_t)strtoul(l[0].c_str(), nullptr, 10));
    uint32_t cats = (uint32_t)strtoul(l[1].c_str(), nullptr, 10);
    ybAppendU32(*blob, cats);
    size_t at = 2;
    for (uint32_t c = 0; c < cats; c++) {
        if (at + 1 >= l.size())
            return false;
        s_Entry(*blob, l[at++]);
        uint32_t items = (uint32_t)strtoul(l[at++].c_str(), nullptr, 10);
        ybAppendU32(*blob, items);
        for (uint32_t i = 0; i < items; i++) {
            if (at >= l.size())
                return false;
            s_Entry(*blob, l[at++]);
        }
    }
    return true;
}

static void s_AreaNames(const std::string &text, bool findCat, std::vector<std::pair<std::string, std::string>> *out)
{
    std::vector<std::string> l = s_Lines(text);
    // FindCat opens with two number lines, the other text with one. FindCat's item counts further
    // down have no bar and fall out below.
    for (size_t i = findCat ? 2 : 1; i < l.size(); i++) {
        size_t a = l[i].find('|'), b = a == std::string::npos ? a : l[i].find('|', a + 1);
        if (b == std::string::npos)
            continue;
        uint32_t id = (uint32_t)strtoul(l[i].substr(a + 1, b - a - 1).c_str(), nullptr, 10);
        std::string name = l[i].substr(b + 1);
        if (!name.empty() && id)
            out->push_back({svAreaRoomKey(id), name});
    }
}

int svWorldRead(const std::string &folder, svWorldImport_t *out, std::string *why)
{
    std::vector<s_packMember_t> members;
    std::vector<std::string> packs;
    if (!s_ReadIndex(folder, &members, &packs)) {
        *why = "no readable pack index in " + folder + "/Packages";
        return -1;
    }
    std::map<uint32_t, std::string> packBytes;
    std::map<uint32_t, svTract_t> tracts;
    for (const s_packMember_t &m : members) {
        size_t at = m.name.find("site_");
        uint32_t tract = 0;
        // Wanted names look like "3000044site_cafe.yai": seven tract digits, "site_" at 7, the
        // ending. The pack number is checked here too, since it indexes packs below.
        if (at != 7 || m.name.size() < 13 || m.name.compare(m.name.size() - 4, 4, ".yai") != 0 ||
            !s_TractOf(m.name.substr(0, 7), &tract) || m.pack >= packs.size())
            continue;
        // Each pack is read when its first site turns up and kept in the map for later ones. An
        // unreadable pack fails the whole import, while a bad member is merely skipped.
        if (!packBytes.count(m.pack) && !s_ReadFile(folder + "/Packages/" + packs[m.pack], &packBytes[m.pack], 1ll << 31)) {
            *why = "cannot read the pack " + packs[m.pack];
            return -1;
        }
        const std::string &pb = packBytes[m.pack];
        if ((uint64_t)m.offset + m.size > pb.size())
            continue;
        svWorldSite_t s;
        // Drops 12 characters in front and 4 behind, leaving "cafe" in the example. The length
        // cannot wrap: in a name under 16 characters the ending would overlap "site_", and the
        // tests above would have refused it.
        s.name = m.name.substr(12, m.name.size() - 16);
        if (!s_Site(pb.substr(m.offset, m.size), tract, &s))
            continue;
        out->sites.push_back(s);
        // The site's tract and its eight neighbours lease instantly; the unit under a sign does not.
        uint32_t tx, ty;
        svLocationXY(tract, &tx, &ty);
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                // One tract is 512 location units. The mask clears the bits below a tract's seven
                // octal digits, so the code can serve as the map key.
                uint32_t code = svLocationId(tx + (uint32_t)(dx * 512), ty + (uint32_t)(dy * 512)) & ~0xfffu;
                // A tract seen before is left alone, or the closed units that earlier sites marked
                // in it would be lost.
                if (!tracts.count(code)) {
                    svTract_t t;
                    memset(&t, 0, sizeof t);
                    t.code = code, t.kind = 1, t.price = S_TRACT_PRICE;
                    tracts[code] = t;
                }
            }
        // Bits 6 to 11 pick one of the tract's 64 units: low bits 0x145 give unit 5. The tract is
        // taken from the sign's own position, which may lie across the border of the one in the
        // member's name.
        tracts[s.unit & ~0xfffu].units[(s.unit >> 6) & 63] |= S_UNIT_CLOSED;
    }
    for (auto &kv : tracts)
        out->tracts.push_back(kv.second);
    std::string text;
    // Both menu texts are optional: without them the import still succeeds, with fewer names or no
    // menu.
    if (s_ReadFile(folder + "/NamCom", &text, 1 << 20))
        s_AreaNames(text, false, &out->areaNames);
    if (s_ReadFile(folder + "/FindCat", &text, 1 << 20)) {
        s_AreaNames(text, true, &out->areaNames);
        // A malformed menu is dropped whole, but the area names already taken from the same text
        // stay.
        if (!svWorldFindCatBlob(text, &out->findCat))
            out->findCat.clear();
    }
    return 0;
}

int svWorldStore(svStore_t *st, const svWorldImport_t &w)
{
    if (svDbBegin(st->db) != 0)
        return -1;
    bool ok = true;
    for (const svTract_t &t : w.tracts) {
        svTract_t have;
        if (svStoreTract(st, t.code, &have) == 1) {   // keep its leases; close the sign units
            // Only the closed bit is merged, so importing the same world again leaves the tract as
            // it is.
            for (int i = 0; i < 64; i++)
                have.units[i] |= t.units[i] & S_UNIT_CLOSED;
            // Testing ok first means that after one failed write no further ones are tried, here
            // and in the loops below.
            ok = ok && svStorePutTract(st, have) == 0;
        } else {
            ok = ok && svStorePutTract(st, t) == 0;
        }
    }
    for (const svWorldSite_t &s : w.sites) {
        // A sign at (1000, 1000) with heading 90 puts the user at (1000, 880), looking along 90.
        double a = s.heading * M_PI / 180.0;
        svLocation_t l;
        // In front of the sign, facing it: a height of 0 or more means "at this heading".
        l.x = s.x - S_SIGN_STANDOFF * std::cos(a), l.y = s.y - S_SIGN_STANDOFF * std::sin(a), l.z = s.heading;
        l.url = s.url, l.site = s.unit;
        ok = ok && svStorePutLocation(st, l) == 0;
        // Words are split at white space and kept from 3 bytes up: "The Bar at 5" gives "The" and
        // "Bar".
        std::istringstream words(s.title + " " + s.name);
        for (std::string word; words >> word;)
            if (word.size() >= 3)
                ok = ok && svStorePutKeyword(st, word, s.unit) == 0;
    }
    // The first name for a room key wins. svWorldRead lists NamCom's names before FindCat's, so
    // NamCom's take precedence.
    std::map<std::string, bool> named;
    for (auto &a : w.areaNames)
        if (!named[a.first]) {
            named[a.first] = true;
            ok = ok && svStorePutAreaName(st, a.first, a.second) == 0;
        }
    // An import without a menu leaves the stored one in place.
    if (!w.findCat.empty())
        ok = ok && svStorePutMenu(st, "FindCat", w.findCat) == 0;
    return svDbEnd(st->db, ok) == 0 ? 0 : -1;
}
