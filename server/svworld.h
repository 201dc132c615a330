// What `yaroserver init` takes from a generated world's program folder: its sites (the site actor
// files "<tract digits>site_<name>.yai" of the world's pack), which become locatable addresses,
// keywords and units not for lease; the tracts around them, open for instant lease; and the
// FindCat and NamCom menus, which give the Update Server its menu and the chat rooms their areas'
// names.
//
//     svWorldImport_t w;
//     if (svWorldRead("build-test/yaroworld", &w, &why) != 0) ...
//     svWorldStore(st, w);
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "server/store/svstore.h"

typedef struct {
    std::string name, url, title;
    double x, y, heading;   // world units, degrees
    uint32_t unit;          // location id of the unit the sign stands on
} svWorldSite_t;

typedef struct {
    std::vector<svWorldSite_t> sites;
    std::vector<svTract_t> tracts;
    std::string findCat;   // the FindCat menu as the Update Server sends it ("" when none)
    std::vector<std::pair<std::string, std::string>> areaNames;   // room key, readable name
} svWorldImport_t;

// Reads the world folder. 0, or -1 with *why.
int svWorldRead(const std::string &folder, svWorldImport_t *out, std::string *why);
// Stores what was read (tracts already stored keep their leases). 0 or -1.
int svWorldStore(svStore_t *st, const svWorldImport_t &w);

// Location ids (plat, region, sector, tract and unit digits of x and y) from and to location
// units (a quarter of a world unit): the client's own packing (runtime/ylocid.h).
uint32_t svLocationId(uint32_t x, uint32_t y);
void svLocationXY(uint32_t id, uint32_t *x, uint32_t *y);
// The chat room key of the area holding a location id, as the client names its area's room.
std::string svAreaRoomKey(uint32_t id);
// FindCat menu text (the file the client writes) to the menu blob it came from. false when it does
// not read as one.
bool svWorldFindCatBlob(const std::string &text, std::string *blob);
