// State of the loopback servers, kept in memory and seeded from a small text fixture: members with
// their personalities, friends, chat rooms, tracts with unit words and prices, leased properties,
// URL locations and keywords. Each line of the fixture is one record, words split on blanks:
//   member <login> <password> <security password> <member id> <leasing 0|1> <e-mail>
//   personality <login> <personality id> <profile> <avatar> <name> [description...]
//   friend <name> <name>                                 (both ways)
//   room <number> <flags> <name> [topic...]
//   tract <tract code> <kind> <price> <unit word> [<unit>=<word>...]
//   property <personality name> <location code> <extent> <flags> <name>
//   location <x> <y> <z> <url>
//   keyword <word> <location id>...
//   sites <site list>        (every site of a world generator's list, e.g. content/sites.csv,
//                             located in front of its sign; a relative name is below the source tree)
// Numbers may be decimal or 0x hex; '#' starts a comment line. Passwords stay in memory only.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ypPersonality {
    uint32_t id = 0, profile = 0, avatar = 0;
    std::string name, description;
};

struct ypMember {
    std::string login, password, security, email;
    uint32_t memberId = 0;
    uint32_t leasing = 0;
    std::vector<ypPersonality> personalities;
    std::vector<uint8_t> account;   // the account record (448 bytes) once set
};

struct ypRoom {
    uint32_t number = 0, flags = 0;
    std::string name, topic;
};

struct ypTract {
    uint32_t code = 0, kind = 0, price = 0;
    uint32_t units[64] = {};
};

struct ypProperty {
    std::string owner;   // personality name
    uint32_t location = 0, extent = 0, flags = 0;
    std::string name;
};

struct ypLocation {
    double x = 0, y = 0, z = 0;
    std::string url;
};

struct ypWorld {
    std::vector<ypMember> members;
    std::vector<std::pair<std::string, std::string>> friends;   // pairs of personality names
    std::vector<ypRoom> rooms;
    std::vector<ypTract> tracts;
    std::vector<ypProperty> properties;
    std::vector<ypLocation> locations;
    std::map<std::string, std::vector<uint32_t>> keywords;

    // Reads a fixture text. 0, or -1 with *error naming the first bad line ("line N: ...").
    int parse(const std::string &text, std::string *error);
    int load(const std::string &path, std::string *error);

    ypMember *memberByLogin(const std::string &login);
    ypMember *memberById(uint32_t id);
    // The member and personality of a personality name (case-blind); null when none.
    ypMember *memberByName(const std::string &name, ypPersonality **pers = nullptr);
    bool areFriends(const std::string &a, const std::string &b) const;
    std::vector<std::string> friendsOf(const std::string &name) const;
    ypTract *tract(uint32_t code);
    ypRoom *room(const std::string &name);
};

// The fixture that ships beside the servers (tests/peers/yaroworld.txt in the source tree).
std::string ypWorldFixturePath(void);
