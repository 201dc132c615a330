// Area names: the names of the world's regions and of their sectors, read from the text file
// "RSnames" of the program folder, and the display name of a place ("region - sector", the sector
// label "H1" to "A8" where a sector has no name, or the chat room's name outside the world).
//
// "RSnames": the first line is a heading and is skipped; every further line is an index word, white
// space and a name to the end of the line. The index word is one octal digit (not used), up to two
// octal digits of region index and up to two of sector index: a region part alone names a region,
// both parts name a sector. A later line with the same index replaces the earlier name. The same
// 64 region names serve every plat.
//
// Call pattern: ycInitAreaNames once, then ycGetAreaName (x / 4,
// y / 4) whenever a place is named; its result is overwritten by the next call, so callers copy it.
// Main thread only.
#pragma once

#define YC_AREA_NAMES_FILE "RSnames"
#define YC_AREA_LINE_MAX 1023

// Reads the file: 1 when it was opened (also when reading stopped early), 0 when it could not be
// opened (logged; every place is then named by its sector label). Bad lines are logged and skipped;
// a line longer than YC_AREA_LINE_MAX characters is cut there with a log line.
int ycInitAreaNames(void);
// Forgets every name.
void ycAreaNamesClear(void);
// The display name of a point in location units (world units x 0.25); "" when there is none.
const char *ycGetAreaName(float x, float y);
