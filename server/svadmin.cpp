// Administration over the store: a data folder made, members added, the demo seeded, counts shown.
#include "server/svadmin.h"

#include <cstring>

#include "platform/kernel/plfile.h"
#include "platform/net/plserve.h"
#include "server/svpass.h"
#include "server/svserver.h"
#include "server/svworld.h"

// Opens the existing store for the commands that need one; svAdminInit goes to svStoreOpen
// directly because it may start without a database. A null result comes with *why set here or
// handed to svStoreOpen to fill, and a store that is returned is the caller's to close.
static svStore_t *s_Open(const std::string &dataDir, std::string *why)
{
    std::string db = svServerDbPath(dataDir);
    // A shared database has no file under the data folder to look for, so the path test applies
    // only to the other kind.
    if (!svDbIsShared(db.c_str()) && plPathKind(db.c_str()) != 1) {
        *why = "no database in " + dataDir + ": run \"yaroserver init\" first";
        return nullptr;
    }
    return svStoreOpen(db.c_str(), why);
}

int svAdminInit(const std::string &dataDir, const std::string &worldDir, std::string *why)
{
    // The folder holds password hashes and the mail drop: its owner's alone.
    if (plServePrivateDir(dataDir.c_str()) != 0) {
        *why = "cannot make the folder " + dataDir;
        return -1;
    }
    // The world is read in full before the store is opened, so a world folder that fails to read
    // ends the command with the database untouched. An empty worldDir skips both the reading and
    // the storing.
    svWorldImport_t w;
    if (!worldDir.empty() && svWorldRead(worldDir, &w, why) != 0)
        return -1;
    svStore_t *st = svStoreOpen(svServerDbPath(dataDir).c_str(), why);
    if (!st)
        return -1;
    int rc = worldDir.empty() ? 0 : svWorldStore(st, w);
    if (rc != 0)
        *why = "the world's sites and tracts were not stored";
    svStoreClose(st);
    return rc;
}

int svAdminAddMember(const std::string &dataDir, const std::string &name, const std::string &email, bool leasing,
                     const std::string &password, const std::string &security, std::string *why)
{
    // The size counts bytes and must stay below SV_NAME_LEN: 31 passes, 32 is refused. The same
    // text becomes the login and the name of the first personality, so one check covers both.
    if (name.empty() || name.size() >= SV_NAME_LEN || name.find_first_of(" \t") != std::string::npos) {
        *why = "a name is 1 to 31 characters without blanks";
        return -1;
    }
    if (password.empty()) {
        *why = "the password is empty";
        return -1;
    }
    svStore_t *st = s_Open(dataDir, why);
    if (!st)
        return -1;
    svMember_t m;
    m.id = 0, m.login = name, m.email = email, m.leasing = leasing ? 1 : 0, m.demo = 0;
    svPersonality_t p;
    p.id = 0, p.profile = 1, p.avatar = 0, p.name = name;
    int rc = svPassHash(password, &m.passHash);
    // Without a security word secHash stays empty, and the member is stored that way.
    if (rc == 0 && !security.empty())
        rc = svPassHash(security, &m.secHash);
    if (rc != 0)
        *why = "the password could not be hashed";
    else if ((rc = svStoreAddMember(st, &m, &p)) != 0)
        *why = rc == -34 || rc == -35 ? "the login " + name + " is taken" : rc == -36 ? "the name " + name + " is taken"
                                                                                      : "the member was not stored";
    svStoreClose(st);
    return rc == 0 ? 0 : -1;
}

int svAdminDemo(const std::string &dataDir, std::string *why)
{
    struct Pers {
        uint32_t id, profile, avatar;
        const char *name, *description;
    };
    // persCount tells how many entries of pers are filled. For bob and cy the second entry is
    // zeroed and its name is a null pointer, which must never be assigned to a std::string, so
    // loops have to stop at persCount.
    struct Demo {
        uint32_t id;
        const char *login, *password, *security, *email;
        uint32_t leasing;
        Pers pers[2];
        int persCount;
    } demo[] = {
        {1001, "ann", "annpw", "annsec", "ann@example.org", 1,
         {{2001, 1, 3, "Ann", "likes boats"}, {2002, 2, 5, "Captain", "sails at night"}}, 2},
        {1002, "bob", "bobpw", "bobsec", "bob@example.org", 0, {{2011, 1, 4, "Bob", ""}}, 1},
        {1003, "cy", "cypw", "cysec", "cy@example.org", 0, {{2021, 1, 2, "Cy", ""}}, 1},
    };
    svStore_t *st = s_Open(dataDir, why);
    if (!st)
        return -1;
    int rc = 0;
    for (const Demo &d : demo) {
        svMember_t m;
        // A second run passes over a login that exists, together with its personalities, so
        // seeding again does not add the member twice.
        if (svStoreMemberByLogin(st, d.login, &m) == 1)
            continue;
        m.id = d.id, m.login = d.login, m.email = d.email, m.leasing = d.leasing, m.demo = 1;
        if (svPassHash(d.password, &m.passHash) != 0 || svPassHash(d.security, &m.secHash) != 0) {
            rc = -1;
            break;
        }
        svPersonality_t p;
        p.id = d.pers[0].id, p.profile = d.pers[0].profile, p.avatar = d.pers[0].avatar, p.name = d.pers[0].name;
        p.description = d.pers[0].description;
        if (svStoreAddMember(st, &m, &p) != 0) {
            rc = -1;
            break;
        }
        // Starts at 1 because entry 0 went in with the member. The id 0 asks
        // svStoreSavePersonality to create rather than edit, and m.id ties the new personality to
        // the member just added.
        for (int i = 1; i < d.persCount; i++) {
            svPersonality_t q;
            q.id = 0, q.member = m.id, q.avatar = d.pers[i].avatar, q.name = d.pers[i].name;
            q.description = d.pers[i].description;
            if (svStoreSavePersonality(st, &q) != 0)
                rc = -1;
        }
    }
    // Friends both ways, and Ann's two properties east of the start tract.
    const char *pairs[][2] = {{"Ann", "Bob"}, {"Bob", "Cy"}};
    // A friendship takes two calls, one from each side, since a single one is only an offer. If
    // either name is not found, the pair is passed over without an error.
    for (auto &pr : pairs) {
        svPersonality_t a, b;
        if (rc == 0 && svStorePersonalityByName(st, pr[0], &a) == 1 && svStorePersonalityByName(st, pr[1], &b) == 1)
            if (svStoreAddFriend(st, a.id, b.id, nullptr) != 0 || svStoreAddFriend(st, b.id, a.id, nullptr) != 0)
                rc = -1;
    }
    svPersonality_t ann;
    if (rc == 0 && svStorePersonalityByName(st, "Ann", &ann) == 1) {
        const struct {
            uint32_t location, flags;
            const char *name;
        } props[] = {{0xc0025240u, 0x10, "Boathouse"}, {0xc0025280u, 0, "Shed"}};
        for (auto &pr : props) {
            svProperty_t have;
            if (svStoreProperty(st, pr.location, &have) == 1)
                continue;
            svTract_t t;
            // The low 12 bits of a location lie within its tract: 0xc0025240 and 0xc0025280 both
            // give 0xc0025000. The second property therefore finds the tract the first one stored
            // and adds to it. The memset matters when no tract is found, because all 64 units are
            // written back.
            if (svStoreTract(st, pr.location & ~0xfffu, &t) != 1) {
                memset(&t, 0, sizeof t);
                t.code = pr.location & ~0xfffu, t.kind = 1, t.price = 25;
            }
            // Bits 6 to 11 pick the unit: 0x240 >> 6 is 9 and 0x280 >> 6 is 10. The bit is or-ed
            // in, so the unit's other bits and the other units keep their values.
            t.units[(pr.location >> 6) & 63] |= 0x2000;
            svProperty_t p;
            p.location = pr.location, p.extent = 1, p.flags = pr.flags, p.owner = ann.id, p.name = pr.name;
            // These are two transactions, the property last. A run stopped between them leaves the
            // property missing, so the next run does both again, and setting the same bit twice
            // changes nothing.
            if (svStorePutTract(st, t) != 0 || svStorePutProperty(st, p) != 0)
                rc = -1;
        }
    }
    if (rc != 0)
        *why = "the demo members were not all stored";
    svStoreClose(st);
    return rc;
}

int svAdminStatus(const std::string &dataDir, std::string *text, std::string *why)
{
    // Opening applies missing migrations, so even this report can upgrade an older database, and
    // the schema line shows the version after that.
    svStore_t *st = s_Open(dataDir, why);
    if (!st)
        return -1;
    uint32_t members = 0, demo = 0, sites = 0;
    svStoreMemberCount(st, &members, &demo);
    svStoreSiteCount(st, &sites);
    svDbRows_t rows;
    uint32_t tracts = 0, leased = 0, locations = 0;
    if (svDbRun(st->db, "SELECT (SELECT COUNT(*) FROM tracts), (SELECT COUNT(*) FROM properties),"
                        " (SELECT COUNT(*) FROM locations)", {}, &rows) == 0 && !rows.empty()) {
        tracts = (uint32_t)rows[0][0].i;
        // Counts the rows of properties, not the units marked in tracts.
        leased = (uint32_t)rows[0][1].i;
        locations = (uint32_t)rows[0][2].i;
    }
    *text = "data folder   " + dataDir + "\n" + "database      " + svDbRedact(svServerDbPath(dataDir)) + "\n" +
            "schema        " + std::to_string(svStoreSchemaVersion(st)) + "\n" +
            "members       " + std::to_string(members) + " (" + std::to_string(demo) + " demo)\n" + "tracts        " +
            std::to_string(tracts) + ", " + std::to_string(leased) + " properties leased\n" + "sites         " +
            std::to_string(sites) + " published, " + std::to_string(locations) + " addresses located\n";
    svStoreClose(st);
    return 0;
}
