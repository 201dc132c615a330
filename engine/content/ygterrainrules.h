// Terrain texture sets and placement rules: per rule slot an ordered list of rules that pick a
// 128x128 RGB set by height (optionally tilted along a direction) and slope; "texsets.dat" and
// the ".raw" set files.
#pragma once
#include <cstdint>

#include "engine/content/ydir.h"
#include "runtime/y3dlist.h"

#define YG_RULE_SLOTS 256
#define YG_SET_SIZE 128
#define YG_SET_BYTES (YG_SET_SIZE * YG_SET_SIZE * 3)
#define YG_RULE_NAMELEN 12
#define YG_RULE_FILEBYTES 60   // name to set name, as stored
#define YG_RULES_MAXSETS 1024  // sets read from one rules file at most
#define YG_RULES_MAXPERSLOT 1024

typedef struct ygTerrainRule_s {
    char name[YG_RULE_NAMELEN];
    int32_t low, high;         // range of the height measure, inclusive
    int32_t direction;         // degrees
    float tilt;
    float cosine, sine;        // of the direction, set by ygTerrainRulesPrepare
    float invRange;            // 1 / (high - low), 1 when equal
    float minNormalZ, maxNormalZ;
    char setName[YG_RULE_NAMELEN];
    uint8_t *set;              // the set's pixels, bound by ygTerrainRulesPrepare
    struct ygTerrainRule_s *next;
} ygTerrainRule_t;

typedef struct {
    char name[YG_RULE_NAMELEN];
    ygTerrainRule_t *rules;    // owned
    int32_t roughness;         // divisor of the tract generator's displacement
    float reserved;            // carried in the file only
    float waterLevel;          // -5000 = no water
} ygTerrainRuleSlot_t;

typedef struct {
    ygTerrainRuleSlot_t slots[YG_RULE_SLOTS];
    Y3DLIST *sets;             // name -> YG_SET_BYTES pixels (owned), row-major
} ygTerrainRules_t;

// Default sets "DEFAULT", "grass", "rock" (the last two read through dir, or disk files when
// null) and in every slot the rules "Grass" (flat) then "Rock".
ygTerrainRules_t *ygTerrainRulesCreate(YDIR *dir);
void ygTerrainRulesFree(ygTerrainRules_t *rules);
// Replaces all slots and sets from a rules file. 1 on success; 0 (logged) when the member cannot
// be opened or is short or malformed, and then the record is left as it was.
int ygTerrainRulesRead(ygTerrainRules_t *rules, YDIR *dir, const char *member);
// Writes the rules file (through a temp file put in place in one step); 1 or 0.
int ygTerrainRulesWrite(ygTerrainRules_t *rules, const char *path);
// Direction cosines, inverse ranges and set bindings; run after every change.
void ygTerrainRulesPrepare(ygTerrainRules_t *rules);
// Colour (0..255 per channel) of a sample at texel x, y with the normal and height.
void ygTerrainRulesColor(ygTerrainRules_t *rules, int slot, float color[3], int32_t x, int32_t y,
                         const float normal[3], float height);
ygTerrainRule_t *ygTerrainRuleAdd(ygTerrainRules_t *rules, int slot);
void ygTerrainRuleRemove(ygTerrainRules_t *rules, int slot, ygTerrainRule_t *rule);
// New index; the slot's rule count when the rule is not in the slot.
int ygTerrainRuleMoveUp(ygTerrainRules_t *rules, int slot, ygTerrainRule_t *rule);
int ygTerrainRuleMoveDown(ygTerrainRules_t *rules, int slot, ygTerrainRule_t *rule);
// "DEFAULT" is black; another name is read from "<name>.raw" (black when missing).
Y3DLISTNODE *ygTerrainRulesAddSet(ygTerrainRules_t *rules, YDIR *dir, const char *name);
// Removes every set of the name with its pixels; "DEFAULT" stays.
void ygTerrainRulesRemoveSet(ygTerrainRules_t *rules, const char *name);
