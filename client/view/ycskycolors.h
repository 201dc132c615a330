// Sky colour sets: named combinations of sky and horizon colour with a fog colour, fog distances
// and a far clipping distance, kept in "CSkyColorInfo.dat" (one set a line: the name, a comma and
// a blank, then twelve values separated by blanks) and in the preference "LastSkyColors" (the
// twelve values separated by commas). Fields are kept as the texts the user gave them.
//
// Call pattern: ycSkySetsLoad once at start, the Graphics page changes the list, ycSkySetsSave
// writes it back whole (temp file renamed into place) each time the page is hidden.
#pragma once
#include <cstddef>

#define YC_SKY_FILE "CSkyColorInfo.dat"
#define YC_SKY_MAX_SETS 20
#define YC_SKY_NAME_MAX 31
#define YC_SKY_COLOR_MAX 3
#define YC_SKY_DIST_MAX 11

// Value order: sky red, green, blue, horizon red, green, blue, fog red, green, blue, fog start,
// fog end, far clipping distance.
enum { YC_SKY_SKY = 0, YC_SKY_HORIZON = 3, YC_SKY_FOG = 6, YC_SKY_FOG_START = 9, YC_SKY_FOG_END = 10,
       YC_SKY_FAR = 11, YC_SKY_VALUES = 12 };

typedef struct {
    char name[YC_SKY_NAME_MAX + 1];
    char value[YC_SKY_VALUES][YC_SKY_DIST_MAX + 1];   // colours hold at most 3 characters
} ycSkyColorSet_t;

// Reads one line "name, v1 v2 ... v12"; 1 when all thirteen fields were read and each fits its
// field (more values after the twelfth are ignored), 0 otherwise.
int ycSkySetParseLine(const char *line, ycSkyColorSet_t *set);
// Splits "v1,v2,...,v12"; 1 when there are twelve fields that fit, 0 otherwise.
int ycSkyParseLastColors(const char *text, char values[YC_SKY_VALUES][YC_SKY_DIST_MAX + 1]);

// The list, in file order.
int ycSkySetCount(void);
const ycSkyColorSet_t *ycSkySetAt(int index);
// The set of that name (exact), or null.
const ycSkyColorSet_t *ycSkySetFind(const char *name);
// Offers every line of the text to the reader and appends what it reads, up to 20 sets.
void ycSkySetsLoadText(const char *text, size_t len);
// Reads the file (missing: the list stays empty).
void ycSkySetsLoad(const char *fileName);
// The list as the file's text.
size_t ycSkySetsFormat(char *out, size_t size);
// Writes the whole list to the file through a temp file; 0, or -1 (the old file then stays).
int ycSkySetsSave(const char *fileName);
// Adds a set with the six colours, the horizon colour as fog colour and 0 distances. 0 added,
// -1 empty or unusable name or colours, -2 the list holds 20 sets already.
int ycSkySetAdd(const char *name, const char *const colors[6]);
// Removes the set of that name; 1 when one was removed.
int ycSkySetRemove(const char *name);
void ycSkySetsClear(void);

// A colour field's text as it becomes when it loses the focus: empty gives "0"; otherwise blanks
// count as zeros and the value of the leading digits is kept, at most 255.
void ycSkyColorFieldText(const char *in, char out[YC_SKY_COLOR_MAX + 1]);
