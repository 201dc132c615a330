// Site files: keeping the build site on this machine. A saved location places its objects in the
// world for everyone who uses this machine (the scene's tract loading picks up every file in
// "Updates" whose name begins with a tract's seven digits) and can be edited again; an object group
// can be placed again at any other site; the placed site is the whole site as one actor tree.
//
//   "Updates\Sites\<loc>\<loc>.scd"                 site file, location form (world coordinates)
//   "Updates\<TTTTTTT>_scd_<loc>_<i>.yai"           object i of a location (T: its tract's digits)
//   "Updates\Galleries\<group>\<group>.scd"         site file, group form (offsets from the origin)
//   "Updates\Galleries\<group>\<group>_<i>.yai"     object i of a group
//   "Updates\<OOOOOOOOO>.yai"                       the placed site (O: the site code in octal)
//   "Updates\Logos\local\deleted.cfg"               removed image numbers (u32 each, no header)
//
// The site file's layout is in ybmscd.h.
//
// Location and group names are checked (ybmNameValid) before any path is made from them; element
// file names read from a site file are opened or deleted only when they have the exact form of an
// object of the location at hand. Every file is written to a temp file and renamed into place.
// Operations return 0 for done, 1 for refused or failed (logged). Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "building/build/ybmscd.h"
#include "building/build/ybmsite.h"

// A location's objects carry the tag "<name>_<slot>", which the world model holds to 31
// characters; the object file names then also fit the site file's 64-byte table entries.
#define YBM_LOCATION_NAME_MAX 28
#define YBM_GROUP_NAME_MAX 63

// 1 when the name can name a location (1..28 characters) or a group (1..63): no "\", "/", ":",
// "..", control characters, and neither "." nor blanks alone.
int ybmNameValid(const char *name, size_t maxLength);
// 1 when fileName is exactly "<7 digits>_scd_<location>_<1 or 2 digits>.yai" (location compared
// without regard to case, as the file layer compares names).
int ybmElementFileValid(const char *fileName, const char *location);
// The seven tract digits of a world position, and the tract's centre (x, y).
void ybmTractDigits(float x, float y, char out[8]);
void ybmTractCentre(float x, float y, float *cx, float *cy);
// The nine octal digits of a site code.
void ybmOctalDigits(uint32_t code, char out[10]);

int ybmSaveGallery(const char *group);
int ybmLoadGallery(const char *group);
int ybmDeleteGallery(const char *group);
int ybmSaveLocation(const char *location);
int ybmLoadLocation(const char *location);
int ybmDeleteLocation(const char *location);
int ybmPlacePublished(void);
int ybmPlaceGallery(const char *group);
// 1 when "Updates\Sites\<d>\<d>.scd" exists for the folder name d.
int ybmLocationExists(const char *location);
// The saved locations: every folder d under "Updates\Sites" holding d's site file, in name order.
// Folder names over 31 characters are skipped with a log line.
std::vector<std::string> ybmSavedLocations(void);

// The removed-image list of the Build Manager window, kept in "deleted.cfg".
std::vector<uint32_t> &ybmRemovedImages(void);
int s_LoadDeletedImages(void);
int s_SaveDeletedImages(void);
