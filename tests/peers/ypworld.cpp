// Seed fixture reader and look-ups of the servers' state.
#include "tests/peers/ypworld.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>

// Reads a line-based text into the vectors and map of a world, then answers look-ups on them by
// linear search. Each line is split into words, its first word picks the record type, and the
// fields are checked before the record is stored. Order matters: a personality needs its member
// above it, and friends and properties need their personalities. The look-ups that return pointers
// point into the vectors, so adding records can leave those pointers dangling.
static bool s_Number(const std::string &w, uint32_t *out)
{
    if (w.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    // Base 0 takes decimal, 0x hex and, with a leading 0, octal: 010 is 8. Negative values down to
    // -2147483648 wrap, so -1 becomes 0xffffffff.
    long long v = strtoll(w.c_str(), &end, 0);
    if (*end || errno || v < -2147483648LL || v > 0xffffffffLL)
        return false;
    *out = (uint32_t)v;
    return true;
}

static bool s_Double(const std::string &w, double *out)
{
    char *end = nullptr;
    *out = strtod(w.c_str(), &end);
    // Trailing characters make it fail, but *out has been written by then, so a caller must not
    // use it after false.
    return !w.empty() && !*end;
}

// Joins the words with single blanks, so runs of blanks in a name or description shrink to one.
// Empty when no words are left from that index.
static std::string s_Rest(const std::vector<std::string> &w, size_t from)
{
    std::string out;
    for (size_t i = from; i < w.size(); i++)
        out += (i > from ? " " : "") + w[i];
    return out;
}

static bool s_Same(const std::string &a, const std::string &b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Where a located site address puts the user: this far in front of the sign's logo, facing it.
#define S_SIGN_STANDOFF 120.0

// The sites of a site list in the world generator's form ("name,logo,kind,x,y,heading,title,url[,page]"
// a line, '#' comments) become locations: each address is found in front of its sign. A name that
// is not absolute is taken below the source tree. False when the file cannot be read or a line
// does not have its fields.
static bool s_SiteLocations(const std::string &name, std::vector<ypLocation> *out)
{
    std::string path = !name.empty() && name[0] == '/' ? name : std::string(YP_SOURCE_DIR) + "/" + name;
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    for (std::string line; std::getline(f, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> c;
        std::stringstream ls(line);
        for (std::string cell; std::getline(ls, cell, ',');)
            c.push_back(cell);
        double x, y, heading;
        // Cells are split at every comma with no quoting, so a title must not contain one. A ninth
        // cell is ignored.
        if (c.size() < 8 || !s_Double(c[3], &x) || !s_Double(c[4], &y) || !s_Double(c[5], &heading) || c[7].empty())
            return false;
        // The logo's face looks along -x turned by the heading; the user stands before it looking
        // along the heading, and a located place with a height of 0 or more means "at this heading".
        double a = heading * M_PI / 180.0;
        ypLocation l;
        // A sign at 1000,500 with heading 0 gives the place 880,500; with heading 90 it gives
        // 1000,380. z carries the heading in degrees, not a height.
        l.x = x - S_SIGN_STANDOFF * cos(a), l.y = y - S_SIGN_STANDOFF * sin(a), l.z = heading, l.url = c[7];
        out->push_back(l);
    }
    return true;
}

// Adds to what the world already holds. Records read before a bad line stay in place, so after -1
// the world is only partly filled.
int ypWorld::parse(const std::string &text, std::string *error)
{
    std::istringstream in(text);
    std::string line;
    int n = 0;
    // Captures n by reference, so the message names the line being read. error may be null.
    auto fail = [&](const char *why) {
        if (error)
            *error = "line " + std::to_string(n) + ": " + why;
        return -1;
    };
    // Reading stops after 100000 lines without an error; later lines are ignored.
    while (std::getline(in, line) && n < 100000) {
        n++;
        std::istringstream ls(line);
        std::vector<std::string> w;
        for (std::string t; ls >> t;)
            w.push_back(t);
        // Only a '#' that starts the first word makes a comment; further along a line it is part
        // of a word.
        if (w.empty() || w[0][0] == '#')
            continue;
        const std::string &k = w[0];
        if (k == "member") {
            ypMember m;
            // Id 0 is refused. Logins are checked for repeats but ids are not, and memberById
            // returns the first match.
            if (w.size() != 7 || !s_Number(w[4], &m.memberId) || !s_Number(w[5], &m.leasing) || m.memberId == 0)
                return fail("member <login> <password> <security> <id> <leasing> <e-mail>");
            if (memberByLogin(w[1]))
                return fail("member login used twice");
            m.login = w[1], m.password = w[2], m.security = w[3], m.email = w[6];
            members.push_back(m);
        } else if (k == "personality") {
            ypPersonality p;
            // The size test comes first because w[1] to w[5] are read below; a short line leaves m
            // null and fails.
            ypMember *m = w.size() >= 6 ? memberByLogin(w[1]) : nullptr;
            if (!m || !s_Number(w[2], &p.id) || !s_Number(w[3], &p.profile) || !s_Number(w[4], &p.avatar))
                return fail("personality <login> <id> <profile> <avatar> <name> [description]");
            // Names must be unique over all members, ignoring case, because memberByName finds a
            // member by name alone.
            if (memberByName(w[5]) || m->personalities.size() >= 5)
                return fail("personality name used twice, or more than five");
            p.name = w[5];
            p.description = s_Rest(w, 6);
            m->personalities.push_back(p);
        } else if (k == "friend") {
            if (w.size() != 3 || !memberByName(w[1]) || !memberByName(w[2]))
                return fail("friend <personality> <personality>");
            // The pair is stored once, as spelled here; areFriends and friendsOf look at both
            // sides.
            friends.push_back({w[1], w[2]});
        } else if (k == "room") {
            ypRoom r;
            if (w.size() < 4 || !s_Number(w[1], &r.number) || !s_Number(w[2], &r.flags))
                return fail("room <number> <flags> <name> [topic]");
            r.name = w[3];
            r.topic = s_Rest(w, 4);
            rooms.push_back(r);
        } else if (k == "tract") {
            ypTract t;
            uint32_t word = 0;
            // The low 12 bits of a tract code must be zero: 0x5000 passes, 0x5001 fails.
            if (w.size() < 5 || !s_Number(w[1], &t.code) || !s_Number(w[2], &t.kind) || !s_Number(w[3], &t.price) ||
                !s_Number(w[4], &word) || (t.code & 0xfff))
                return fail("tract <code> <kind> <price> <unit word> [<unit>=<word>]");
            // The common word fills all 64 units first, then the exceptions overwrite single ones.
            // "tract 0x5000 1 100 7 3=9" leaves unit 3 at 9 and the others at 7.
            for (uint32_t &u : t.units)
                u = word;
            for (size_t i = 5; i < w.size(); i++) {
                size_t eq = w[i].find('=');
                uint32_t unit = 0;
                if (eq == std::string::npos || !s_Number(w[i].substr(0, eq), &unit) || unit > 63 ||
                    !s_Number(w[i].substr(eq + 1), &word))
                    return fail("unit words are <unit 0..63>=<word>");
                t.units[unit] = word;
            }
            tracts.push_back(t);
        } else if (k == "property") {
            ypProperty p;
            if (w.size() < 6 || !memberByName(w[1]) || !s_Number(w[2], &p.location) || !s_Number(w[3], &p.extent) ||
                !s_Number(w[4], &p.flags))
                return fail("property <personality> <location> <extent> <flags> <name>");
            p.owner = w[1];
            p.name = s_Rest(w, 5);
            properties.push_back(p);
        } else if (k == "location") {
            ypLocation l;
            if (w.size() != 5 || !s_Double(w[1], &l.x) || !s_Double(w[2], &l.y) || !s_Double(w[3], &l.z))
                return fail("location <x> <y> <z> <url>");
            l.url = w[4];
            locations.push_back(l);
        } else if (k == "sites") {
            // Sites join the same list as location records, so their order in the fixture sets the
            // position of each entry.
            if (w.size() != 2 || !s_SiteLocations(w[1], &locations))
                return fail("sites <site list>: a readable list of name,logo,kind,x,y,heading,title,url lines");
        } else if (k == "keyword") {
            if (w.size() < 3)
                return fail("keyword <word> <location id>...");
            std::vector<uint32_t> ids;
            for (size_t i = 2; i < w.size(); i++) {
                uint32_t v;
                // Ids are only checked to be numbers, not to refer to a location that exists.
                if (!s_Number(w[i], &v))
                    return fail("keyword location ids are numbers");
                ids.push_back(v);
            }
            std::string key = w[1];
            for (char &c : key)
                c = (char)tolower((unsigned char)c);
            // Keys are stored in lower case, so a search must lower its word first. A repeated
            // keyword replaces the earlier ids.
            keywords[key] = ids;
        } else {
            return fail("unknown record");
        }
    }
    return 0;
}

int ypWorld::load(const std::string &path, std::string *error)
{
    std::ifstream f(path);
    if (!f) {
        if (error)
            *error = "cannot read " + path;
        return -1;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    return parse(ss.str(), error);
}

// Logins match exactly, case included, unlike personality names.
ypMember *ypWorld::memberByLogin(const std::string &login)
{
    for (ypMember &m : members)
        if (m.login == login)
            return &m;
    return nullptr;
}

ypMember *ypWorld::memberById(uint32_t id)
{
    for (ypMember &m : members)
        if (m.memberId == id)
            return &m;
    return nullptr;
}

ypMember *ypWorld::memberByName(const std::string &name, ypPersonality **pers)
{
    // Iterates by reference because the addresses of the stored elements are handed out. When no
    // name matches, *pers is left as it was.
    for (ypMember &m : members)
        for (ypPersonality &p : m.personalities)
            if (s_Same(p.name, name)) {
                if (pers)
                    *pers = &p;
                return &m;
            }
    return nullptr;
}

bool ypWorld::areFriends(const std::string &a, const std::string &b) const
{
    for (const auto &f : friends)
        if ((s_Same(f.first, a) && s_Same(f.second, b)) || (s_Same(f.first, b) && s_Same(f.second, a)))
            return true;
    return false;
}

// Returns each friend's name as spelled in the friend record, which may differ in case from the
// personality's own. A pair recorded twice appears twice.
std::vector<std::string> ypWorld::friendsOf(const std::string &name) const
{
    std::vector<std::string> out;
    for (const auto &f : friends) {
        if (s_Same(f.first, name))
            out.push_back(f.second);
        else if (s_Same(f.second, name))
            out.push_back(f.first);
    }
    return out;
}

ypTract *ypWorld::tract(uint32_t code)
{
    for (ypTract &t : tracts)
        if (t.code == code)
            return &t;
    return nullptr;
}

// Room names match with case; the first of several rooms with one name wins.
ypRoom *ypWorld::room(const std::string &name)
{
    for (ypRoom &r : rooms)
        if (r.name == name)
            return &r;
    return nullptr;
}

std::string ypWorldFixturePath(void)
{
    // Built from YP_SOURCE_DIR, as relative site lists are, rather than from the working
    // directory.
    return std::string(YP_SOURCE_DIR) + "/tests/peers/yaroworld.txt";
}
