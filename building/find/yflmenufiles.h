// The find menus' text files: "FindCat" (version, categories and their communities), "NamCom"
// (named communities) and "SearchEng" (search engines). Each is read whole from memory line by
// line, lines cut into pieces of at most 79 ("FindCat", "NamCom") or 319 characters ("SearchEng")
// as they are read; fields are split at "|" and the last field runs to the end of the line. Names
// longer than their fields (63 characters, engine names 31, URLs 255) are cut.
//
// Call pattern: yflReadFindCat (text, size, &cat) then build the menus from cat.categories.
// Pure functions over the caller's bytes; any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#define YFL_FINDCAT_LINE 79
#define YFL_SEARCHENG_LINE 319

typedef struct {
    uint32_t locationId;
    int32_t number;
    char name[64];
} yflCommunity_t;

typedef struct {
    uint32_t locationId;
    int32_t number;
    char name[64];
    // The category's communities in file order, then one record of the category itself (its
    // location id and name, number 0): the target of its "Regional Center" item.
    std::vector<yflCommunity_t> communities;
} yflCategory_t;

typedef struct {
    int version;
    std::vector<yflCategory_t> categories;
} yflFindCat_t;

typedef struct {
    uint32_t number;
    char name[32];
    char url[256];
} yflSearchEngine_t;

// Each returns the number of lines that were longer than the line limit (0 for a clean file);
// the file's counts are followed until the text ends.
int yflReadFindCat(const char *text, size_t size, yflFindCat_t *out);
int yflReadNamCom(const char *text, size_t size, std::vector<yflCommunity_t> *out);
int yflReadSearchEng(const char *text, size_t size, std::vector<yflSearchEngine_t> *out);
