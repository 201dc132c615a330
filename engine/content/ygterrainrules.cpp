// Terrain texture sets and placement rules, and their files.
#include "engine/content/ygterrainrules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/plfile.h"
#include "platform/kernel/plpath.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"

// Clears the whole field first, so a longer old name leaves nothing behind and the last byte stays
// NUL however long the new name is. A null name empties the field.
static void s_SetName(char *field, const char *name)
{
    memset(field, 0, YG_RULE_NAMELEN);
    if (name)
        strncpy(field, name, YG_RULE_NAMELEN - 1);
}

// Returns a zeroed buffer that the caller owns, filled from "<name>.raw" when that file opens.
// DEFAULT is never looked up on disk, and a missing file yields a black set instead of a failure;
// null means only that the allocation failed.
static uint8_t *s_LoadSet(YDIR *dir, const char *name)
{
    uint8_t *pixels = (uint8_t *)calloc(YG_SET_BYTES, 1);
    if (!pixels || strcmp(name, "DEFAULT") == 0)
        return pixels;
    std::string file = std::string(name) + ".raw";
    YDIRFILE *f = YDIR_FileOpen(dir, file.c_str(), "rb");
    if (f) {
        // A short set file keeps black for the rows it lacks.
        YDIR_FileRead(pixels, 1, YG_SET_BYTES, f);
        YDIR_FileClose(f);
    }
    return pixels;
}

static void s_FreeRules(ygTerrainRule_t *r)
{
    while (r) {
        // The link must be read before the rule that holds it is freed.
        ygTerrainRule_t *next = r->next;
        free(r);
        r = next;
    }
}

// A new rule accepts heights 0 to 32768 and normals with z from 0.8 to 1, about 37 degrees of
// slope for a unit normal. Its set pointer stays null until ygTerrainRulesPrepare binds it.
static ygTerrainRule_t *s_NewRule(void)
{
    ygTerrainRule_t *r = (ygTerrainRule_t *)calloc(1, sizeof *r);
    r->high = 32768;
    r->minNormalZ = 0.8f;
    r->maxNormalZ = 1.0f;
    return r;
}

// Adds at the tail, because list order is priority: ygTerrainRulesColor takes the first rule that
// matches. Walking the links instead of the rules makes an empty slot need no special case.
static void s_Append(ygTerrainRuleSlot_t *slot, ygTerrainRule_t *r)
{
    ygTerrainRule_t **at = &slot->rules;
    while (*at)
        at = &(*at)->next;
    *at = r;
}

static ygTerrainRuleSlot_t *s_Slot(ygTerrainRules_t *rules, int slot)
{
    if (!rules || slot < 0 || slot >= YG_RULE_SLOTS)
        return nullptr;
    return &rules->slots[slot];
}

ygTerrainRules_t *ygTerrainRulesCreate(YDIR *dir)
{
    ygTerrainRules_t *rules = (ygTerrainRules_t *)calloc(1, sizeof *rules);
    rules->sets = Y3D_ListCreate();
    // DEFAULT goes in first because ygTerrainRulesPrepare falls back to the first set when a rule
    // names one that is not in the list.
    ygTerrainRulesAddSet(rules, dir, "DEFAULT");
    ygTerrainRulesAddSet(rules, dir, "grass");
    ygTerrainRulesAddSet(rules, dir, "rock");
    for (int i = 0; i < YG_RULE_SLOTS; i++) {
        ygTerrainRuleSlot_t *s = &rules->slots[i];
        snprintf(s->name, sizeof s->name, "Set %d", i);
        s->roughness = 4;
        s->reserved = 100.0f;
        s->waterLevel = -5000.0f;
        ygTerrainRule_t *grass = ygTerrainRuleAdd(rules, i);
        s_SetName(grass->name, "Grass");
        s_SetName(grass->setName, "grass");
        ygTerrainRule_t *rock = ygTerrainRuleAdd(rules, i);
        s_SetName(rock->name, "Rock");
        s_SetName(rock->setName, "rock");
        // Rock comes after grass and accepts normals down to z = 0, so it takes the ground that is
        // too steep for grass.
        rock->minNormalZ = 0.0f;
    }
    return rules;
}

void ygTerrainRulesFree(ygTerrainRules_t *rules)
{
    if (!rules)
        return;
    for (int i = 0; i < YG_RULE_SLOTS; i++)
        s_FreeRules(rules->slots[i].rules);
    // The list owns the pixel buffers. The rules only borrow them through their set pointers, so
    // freeing the rules leaves the pixels to this call.
    Y3D_ListFreeWithData(rules->sets);
    free(rules);
}

// ---- rules file ----

static void s_PutName(std::vector<uint8_t> &out, const char *name, size_t width)
{
    // Stopping at width - 1 keeps room for at least one NUL. With a width of 9, "mountains" is
    // written as "mountain" and a zero.
    size_t n = strnlen(name, width - 1);
    for (size_t i = 0; i < width; i++)
        out.push_back(i < n ? (uint8_t)name[i] : 0);
}

// Read position in the file's bytes and how many remain; s_Get is what moves both, always
// together.
typedef struct {
    const uint8_t *p;
    size_t left;
} s_Cursor_t;

// All or nothing: with 3 bytes left, a request for 4 fails and the cursor stays where it was.
static int s_Get(s_Cursor_t *c, void *to, size_t n)
{
    if (c->left < n)
        return 0;
    memcpy(to, c->p, n);
    c->p += n;
    c->left -= n;
    return 1;
}
static int s_Get32(s_Cursor_t *c, uint32_t *v)
{
    uint8_t b[4];
    if (!s_Get(c, b, 4))
        return 0;
    *v = ybGetU32(b);
    return 1;
}
static int s_GetI(s_Cursor_t *c, int32_t *v)
{
    uint32_t u;
    if (!s_Get32(c, &u))
        return 0;
    *v = (int32_t)u;
    return 1;
}
static int s_GetF(s_Cursor_t *c, float *f)
{
    uint32_t u;
    if (!s_Get32(c, &u))
        return 0;
    // Copies the bit pattern rather than converting the number, so 0x3F800000 becomes 1.0.
    memcpy(f, &u, 4);
    return 1;
}
static int s_GetName(s_Cursor_t *c, char *name)
{
    if (!s_Get(c, name, YG_RULE_NAMELEN))
        return 0;
    // A damaged file may hold a name without an end, so the last byte is forced to NUL before
    // anything treats it as a string.
    name[YG_RULE_NAMELEN - 1] = 0;
    return 1;
}

// The field order is the file format and must stay in step with s_GetRule: two names with nine
// 4-byte values between them. The next and set pointers are not stored.
static void s_PutRule(std::vector<uint8_t> &out, const ygTerrainRule_t *r)
{
    s_PutName(out, r->name, YG_RULE_NAMELEN);
    ybAppendU32(out, (uint32_t)r->low);
    ybAppendU32(out, (uint32_t)r->high);
    ybAppendU32(out, (uint32_t)r->direction);
    ybAppendF32(out, r->tilt);
    ybAppendF32(out, r->cosine);
    ybAppendF32(out, r->sine);
    ybAppendF32(out, r->invRange);
    ybAppendF32(out, r->minNormalZ);
    ybAppendF32(out, r->maxNormalZ);
    s_PutName(out, r->setName, YG_RULE_NAMELEN);
}

// The && chain reads strictly left to right and stops at the first short field, leaving the rule
// partly filled. The set pointer is not read, so ygTerrainRulesPrepare has to run before the rule
// can colour from its texture.
static int s_GetRule(s_Cursor_t *c, ygTerrainRule_t *r)
{
    return s_GetName(c, r->name) && s_GetI(c, &r->low) && s_GetI(c, &r->high) && s_GetI(c, &r->direction) &&
           s_GetF(c, &r->tilt) && s_GetF(c, &r->cosine) && s_GetF(c, &r->sine) && s_GetF(c, &r->invRange) &&
           s_GetF(c, &r->minNormalZ) && s_GetF(c, &r->maxNormalZ) && s_GetName(c, r->setName);
}

// Writes to a temporary file and renames it over the target, so a failed write leaves the old file
// in place.
static int s_WriteFile(const char *path, const std::vector<uint8_t> &bytes)
{
    std::string target = plPathResolve(path), tmp;
    size_t slash = target.find_last_of('/');
    // The temporary file goes in the target's own folder, so that the rename stays on one volume.
    // "data/a" gives "data", "/a" gives "/" and a bare "a" gives ".".
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash ? slash : 1);
    plFile_t fd = plFileTempCreate(folder.c_str(), &tmp);
    if (fd == PL_FILE_NONE)
        return 0;
    plFileClose(fd);
    FILE *out = fopen(tmp.c_str(), "wb");
    int ok = out && fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && plFileCommit(out) == 0;
    // Buffered bytes can still fail to reach the file on close, so the result of fclose counts as
    // well.
    if (out && fclose(out) != 0)
        ok = 0;
    if (!ok || plFileRename(tmp.c_str(), target.c_str()) != 0) {
        plFileDelete(tmp.c_str());
        return 0;
    }
    return 1;
}

int ygTerrainRulesWrite(ygTerrainRules_t *rules, const char *path)
{
    if (!rules || !path || !*path)
        return 0;
    std::vector<uint8_t> out;
    for (int i = 0; i < YG_RULE_SLOTS; i++) {
        const ygTerrainRuleSlot_t *s = &rules->slots[i];
        s_PutName(out, s->name, YG_RULE_NAMELEN);
        ybAppendU32(out, (uint32_t)s->roughness);
        ybAppendF32(out, s->reserved);
        ybAppendF32(out, s->waterLevel);
        for (const ygTerrainRule_t *r = s->rules; r; r = r->next) {
            // Each rule is preceded by a 1 and the list ends with a 0, so two rules are stored as
            // 1, rule, 1, rule, 0 and no count is needed.
            ybAppendU32(out, 1);
            s_PutRule(out, r);
        }
        ybAppendU32(out, 0);
    }
    // Only the names of the sets are stored. ygTerrainRulesRead loads the pixels again from the
    // raw files.
    ybAppendU32(out, (uint32_t)rules->sets->count);
    Y3D_ListRewind(rules->sets);
    const char *name;
    while ((name = Y3D_ListNext(rules->sets, nullptr, nullptr)) != nullptr)
        s_PutName(out, strcmp(name, Y3D_LIST_NONAME) ? name : "", 9);   // first 8 characters and a NUL
    if (!s_WriteFile(path, out)) {
        ylLogWrite(YL_ERROR, "ygTerrainRulesWrite: cannot write \"%s\"\n", path);
        return 0;
    }
    return 1;
}

int ygTerrainRulesRead(ygTerrainRules_t *rules, YDIR *dir, const char *member)
{
    if (!rules || !member)
        return 0;
    YDIRFILE *f = YDIR_FileOpen(dir, member, "rb");
    if (!f) {
        ylLogWrite(YL_WARNING, "ygTerrainRulesRead: no rules file \"%s\"\n", member);
        return 0;
    }
    std::vector<uint8_t> bytes;
    uint8_t block[4096];
    size_t got;
    while ((got = YDIR_FileRead(block, 1, sizeof block, f)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    YDIR_FileClose(f);

    // Parse into fresh slots first, so a short or damaged file leaves the record as it was.
    s_Cursor_t c = {bytes.data(), bytes.size()};
    // Zeroed, so slots that a damaged file never reaches have null rule lists and the clean-up can
    // run over the whole array.
    ygTerrainRuleSlot_t *slots = (ygTerrainRuleSlot_t *)calloc(YG_RULE_SLOTS, sizeof *slots);
    const char *fault = nullptr;
    for (int i = 0; i < YG_RULE_SLOTS && !fault; i++) {
        ygTerrainRuleSlot_t *s = &slots[i];
        if (!s_GetName(&c, s->name) || !s_GetI(&c, &s->roughness) || !s_GetF(&c, &s->reserved) ||
            !s_GetF(&c, &s->waterLevel)) {
            fault = "short slot";
            break;
        }
        for (int n = 0;; n++) {
            uint32_t marker;
            if (!s_Get32(&c, &marker)) {
                fault = "short rule list";
                break;
            }
            if (!marker)
                break;
            // Tested after the marker and before the allocation: a slot with exactly the maximum
            // passes if a 0 follows, while a damaged file cannot make the list grow without end.
            if (n >= YG_RULES_MAXPERSLOT) {
                fault = "too many rules in a slot";
                break;
            }
            ygTerrainRule_t *r = s_NewRule();
            // Linked before it is parsed, so that a rule cut short is freed with the rest of its
            // slot.
            s_Append(s, r);
            if (!s_GetRule(&c, r)) {
                fault = "short rule";
                break;
            }
        }
    }
    uint32_t setCount = 0;
    std::vector<std::string> names;
    if (!fault && !s_Get32(&c, &setCount))
        fault = "no set count";
    // The limit is checked before any name is read, so a damaged count is refused at once.
    if (!fault && setCount > YG_RULES_MAXSETS)
        fault = "too many sets";
    for (uint32_t i = 0; !fault && i < setCount; i++) {
        char name[9];
        if (!s_Get(&c, name, 9)) {
            fault = "short set names";
            break;
        }
        name[8] = 0;
        names.push_back(name);
    }
    if (fault) {
        for (int i = 0; i < YG_RULE_SLOTS; i++)
            s_FreeRules(slots[i].rules);
        free(slots);
        ylLogWrite(YL_ERROR, "ygTerrainRulesRead: \"%s\" is damaged (%s); rules kept as they were\n", member, fault);
        return 0;
    }
    for (int i = 0; i < YG_RULE_SLOTS; i++) {
        s_FreeRules(rules->slots[i].rules);
        // The copy hands the rule chain over to the record, which is why only the array is freed
        // afterwards and not the rules in it.
        rules->slots[i] = slots[i];
    }
    free(slots);
    // The rules that pointed into the old pixel buffers were freed just above, so none is left
    // holding them. The new rules have no set until ygTerrainRulesPrepare runs.
    Y3D_ListFreeWithData(rules->sets);
    rules->sets = Y3D_ListCreate();
    for (const std::string &name : names)
        Y3D_ListAppend(rules->sets, name.c_str(), 0, s_LoadSet(dir, name.c_str()));
    return 1;
}

// Fills in the values derived from each rule's direction, height range and set name. Run it again
// after reading a file or changing rules or sets, and before ygTerrainRulesColor, since the set
// pointers lead into buffers owned by the list.
void ygTerrainRulesPrepare(ygTerrainRules_t *rules)
{
    if (!rules)
        return;
    for (int i = 0; i < YG_RULE_SLOTS; i++)
        for (ygTerrainRule_t *r = rules->slots[i].rules; r; r = r->next) {
            float angle = (float)r->direction * 3.1415927f / 180.0f;
            r->cosine = cosf(angle);
            r->sine = sinf(angle);
            // The difference is taken in double because two far apart 32-bit limits could overflow
            // an int. Equal limits give 1 instead of a division by zero.
            r->invRange = r->high == r->low ? 1.0f : 1.0f / (float)((double)r->high - (double)r->low);
            void *pixels = nullptr;
            if (Y3D_ListFindName(rules->sets, r->setName, nullptr, &pixels) < 0)
                pixels = rules->sets->first ? rules->sets->first->data : nullptr;
            r->set = (uint8_t *)pixels;
        }
}

void ygTerrainRulesColor(ygTerrainRules_t *rules, int slot, float color[3], int32_t x, int32_t y,
                         const float normal[3], float height)
{
    ygTerrainRuleSlot_t *s = s_Slot(rules, slot);
    if (s && s->rules) {
        ygTerrainRule_t *take = s->rules;
        for (ygTerrainRule_t *r = s->rules; r; r = r->next) {
            // take follows the loop, so when no rule matches, the last one in the slot is used.
            take = r;
            // The tilt shifts the tested height by the way the ground faces. With direction 0,
            // tilt 20, normal x 0.5 and height 95 the result is 105, which a rule ending at 100
            // refuses. Truncation goes toward zero, so -0.5 still passes a low limit of 0.
            double m = std::trunc((double)((r->sine * normal[1] + r->cosine * normal[0]) * r->tilt + height));
            if (m >= r->low && m <= r->high && normal[2] >= r->minNormalZ && normal[2] <= r->maxNormalZ)
                break;
        }
        // With no set to bind (a rules file without sets) the height colours stand in.
        if (take->set) {
            // The texture repeats every 128 texels, and the mask keeps negative coordinates in
            // range too: x = -1 reads column 127. At x = 130 and y = 1 the offset is (128 + 2) * 3
            // = 390.
            const uint8_t *t = take->set + (((y & 127) * 128 + (x & 127)) * 3);
            color[0] = t[0];
            color[1] = t[1];
            color[2] = t[2];
            return;
        }
    }
    if (height < 0) {
        color[0] = 0;
        color[1] = 0;
        color[2] = 255;
    } else if (height < 5) {
        // Runs from yellow at 0 to green at 5, where the next branch takes over with the same
        // green.
        color[0] = 255.0f * (1.0f - height / 5.0f);
        color[1] = 255;
        color[2] = 0;
    } else {
        // Fades from green at 5 to white at 405: height 205 gives 127.5 in red and blue. Higher
        // ground is held at 255.
        float v = (height - 5.0f) * 255.0f / 400.0f;
        if (v > 255)
            v = 255;
        color[0] = v;
        color[1] = 255;
        color[2] = v;
    }
}

// The slot owns the returned rule, which starts with the lowest priority. Null for a bad slot.
ygTerrainRule_t *ygTerrainRuleAdd(ygTerrainRules_t *rules, int slot)
{
    ygTerrainRuleSlot_t *s = s_Slot(rules, slot);
    if (!s)
        return nullptr;
    ygTerrainRule_t *r = s_NewRule();
    s_Append(s, r);
    return r;
}

// Index of the rule in the slot, or -1; the link that points at it goes to *link.
static int s_Find(ygTerrainRuleSlot_t *s, ygTerrainRule_t *rule, ygTerrainRule_t ***link)
{
    int i = 0;
    // Walks the links so that callers can unhook or replace the first rule just like a later one.
    // The link is left unset when the result is -1.
    for (ygTerrainRule_t **at = &s->rules; *at; at = &(*at)->next, i++)
        if (*at == rule) {
            *link = at;
            return i;
        }
    return -1;
}

static int s_Count(ygTerrainRuleSlot_t *s)
{
    int n = 0;
    for (ygTerrainRule_t *r = s->rules; r; r = r->next)
        n++;
    return n;
}

void ygTerrainRuleRemove(ygTerrainRules_t *rules, int slot, ygTerrainRule_t *rule)
{
    ygTerrainRuleSlot_t *s = s_Slot(rules, slot);
    ygTerrainRule_t **link;
    if (!s || !rule || s_Find(s, rule, &link) < 0)
        return;
    *link = rule->next;
    free(rule);
}

// Returns the rule's new index, or the rule count when the slot does not hold it. 0 stands for a
// bad argument as well as for the top place.
int ygTerrainRuleMoveUp(ygTerrainRules_t *rules, int slot, ygTerrainRule_t *rule)
{
    ygTerrainRuleSlot_t *s = s_Slot(rules, slot);
    if (!s || !rule)
        return 0;
    ygTerrainRule_t **link;
    int i = s_Find(s, rule, &link);
    if (i < 0)
        return s_Count(s);
    if (i == 0)
        return 0;
    // The link that points at the rule before this one.
    ygTerrainRule_t **at = &s->rules;
    for (int k = 0; k < i - 1; k++)
        at = &(*at)->next;
    ygTerrainRule_t *prev = *at;
    // The earlier rule must take over rule->next before that link is overwritten. Moving C up in
    // A, B, C gives A, C, B and returns 1.
    prev->next = rule->next;
    rule->next = prev;
    *at = rule;
    return i - 1;
}

int ygTerrainRuleMoveDown(ygTerrainRules_t *rules, int slot, ygTerrainRule_t *rule)
{
    ygTerrainRuleSlot_t *s = s_Slot(rules, slot);
    if (!s || !rule)
        return 0;
    ygTerrainRule_t **link;
    int i = s_Find(s, rule, &link);
    if (i < 0)
        return s_Count(s);
    // The last rule has nothing to trade places with and keeps its index.
    if (!rule->next)
        return i;
    ygTerrainRule_t *after = rule->next;
    // Moving A down in A, B, C links A to C, B to A and the slot to B, and returns 1.
    rule->next = after->next;
    after->next = rule;
    *link = after;
    return i + 1;
}

// The list takes over the pixel buffer. A set whose file is missing is still added, as black, and
// rules that name the new set pick it up at the next ygTerrainRulesPrepare.
Y3DLISTNODE *ygTerrainRulesAddSet(ygTerrainRules_t *rules, YDIR *dir, const char *name)
{
    if (!rules || !name)
        return nullptr;
    return Y3D_ListAppend(rules->sets, name, 0, s_LoadSet(dir, name));
}

// Frees the pixels along with the entry, so ygTerrainRulesPrepare must rebind the rules that used
// the set before the next ygTerrainRulesColor. DEFAULT is refused.
void ygTerrainRulesRemoveSet(ygTerrainRules_t *rules, const char *name)
{
    if (!rules || !name || strcmp(name, "DEFAULT") == 0)
        return;
    Y3D_ListRemoveNameFreeData(rules->sets, name);
}
