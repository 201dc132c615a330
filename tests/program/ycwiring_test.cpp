// The program's wiring: after the program's own installation (the very function yaroclient runs
// before start-up, no doubles), every registered hook and service table of every linked module is
// walked. An empty entry is a feature the user silently never gets, unless the program lists it as
// a purposeful gap with its reason. The tables the program must have are named: one that falls out
// of the link, or that the installation no longer fills, fails by name.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "client/shell/ycmain.h"
#include "runtime/yhooks.h"

namespace {

struct Slot {
    std::string label;   // "<table>.<entry>", "[k]" added for the k-th pointer of an array entry
    bool empty;
};

// Every pointer-sized slot of a table, named by its registration; a slot no entry covers is
// reported through `unnamed`.
std::vector<Slot> s_Slots(const yhTable_t *t, std::vector<std::string> *unnamed)
{
    std::vector<Slot> out;
    const size_t word = sizeof(void *);
    for (size_t off = 0; off + word <= t->size; off += word) {
        const yhEntry_t *e = nullptr;
        for (int i = 0; i < t->count; i++)
            if (off >= t->entries[i].offset && off < (size_t)t->entries[i].offset + t->entries[i].size)
                e = &t->entries[i];
        if (!e) {
            unnamed->push_back(std::string(t->name) + " +" + std::to_string(off));
            continue;
        }
        std::string label = std::string(t->name) + "." + e->name;
        if (e->size > word)
            label += "[" + std::to_string((off - e->offset) / word) + "]";
        void *value = nullptr, *fallback = nullptr;
        memcpy(&value, (const char *)t->storage + off, word);
        if (t->defaults)
            memcpy(&fallback, (const char *)t->defaults + off, word);
        const bool real = value == nullptr && yhIsFallback(t, e->name);
        out.push_back({label, !real && (value == nullptr || (t->defaults && value == fallback))});
    }
    return out;
}

// The tables through which a lower layer reaches up, the page viewer library's import table and
// the start and stop order.
const char *const s_staying[] = {"ycCommHooks_t", "ysuHooks_t", "ycSceneMgrHooks_t", "ycGUIShell_t",
                                 "ycWebLibImports_t", "ycModules_t"};

// The chat view panel the chat window draws into (installed when the panel is made).
const char *const s_views[] = {"ycChatView_t"};


std::set<std::string> s_Gaps(void)
{
    std::set<std::string> gaps;
    for (const ycProgramGap_t *g = ycProgramGaps; g->entry; g++) {
        EXPECT_TRUE(g->reason && g->reason[0]) << g->entry << " is listed without a reason";
        EXPECT_TRUE(gaps.insert(g->entry).second) << g->entry << " is listed twice";
    }
    return gaps;
}

}   // namespace

TEST(ProgramWiring, EveryEntryOfEveryTableIsFilledOrAListedGap)
{
    ycProgramInstall();
    const std::set<std::string> gaps = s_Gaps();
    std::set<std::string> seen;
    std::vector<std::string> unnamed, empty, filledGaps;
    for (const yhTable_t *t = yhTables(); t; t = t->next)
        for (const Slot &s : s_Slots(t, &unnamed)) {
            seen.insert(s.label);
            const bool listed = gaps.count(s.label) != 0;
            if (s.empty && !listed)
                empty.push_back(s.label);
            else if (!s.empty && listed)
                filledGaps.push_back(s.label);
        }
    std::string report;
    for (const std::string &s : empty)
        report += "\n  empty: " + s;
    for (const std::string &s : filledGaps)
        report += "\n  listed as a purposeful gap but filled: " + s;
    for (const std::string &s : unnamed)
        report += "\n  not named by its table's registration: " + s;
    for (const std::string &g : gaps)
        if (!seen.count(g))
            report += "\n  listed as a purposeful gap but no table has it: " + g;
    EXPECT_TRUE(report.empty()) << report;
}

TEST(ProgramWiring, EveryTableThatMustStayIsLinkedAndInstalled)
{
    ycProgramInstall();
    const std::set<std::string> gaps = s_Gaps();
    for (const char *name : s_staying) {
        const yhTable_t *t = yhFind(name);
        ASSERT_NE(t, nullptr) << name << " is not registered: its module fell out of the program";
        int filled = 0;
        std::vector<std::string> unnamed;
        for (const Slot &s : s_Slots(t, &unnamed)) {
            filled += !s.empty;
            EXPECT_TRUE(!s.empty || gaps.count(s.label)) << s.label << " is left empty by the installation";
        }
        EXPECT_GT(filled, 0) << name << " is not installed by the program";
        EXPECT_TRUE(unnamed.empty()) << name << " has entries its registration does not name";
    }
}

TEST(ProgramWiring, NoTableButTheNamedOnesIsRegistered)
{
    std::set<std::string> named;
    for (const char *n : s_staying)
        named.insert(n);
    for (const char *n : s_views)
        named.insert(n);
    std::string report;
    for (const yhTable_t *t = yhTables(); t; t = t->next)
        if (!named.count(t->name))
            report += std::string("\n  registered but not named: ") + t->name;
    EXPECT_TRUE(report.empty()) << report;
    for (const char *gone : {"yfrHooks_t", "yfrDialogHooks_t", "ycAvatarServices_t", "ycTerrainHooks_t",
                             "ycEventHooks_t", "ycWebLibHooks_t"})
        EXPECT_EQ(yhFind(gone), nullptr) << gone << " is back between modules of the application layer";
}

// The walk itself: a registered table with one filled entry, one empty one and one left out of its
// registration; a defaults table makes an entry that still holds its default count as empty; a null
// entry that the module answers with its real neighbour counts as wired.
namespace {
typedef struct {
    void (*filled)(void);
    void (*empty)(void);
    void (*unnamed)(void);
    void (*defaulted)(void);
    void (*real)(void);
} s_Probe_t;
void s_Fn(void) {}
void s_Default(void) {}
s_Probe_t s_probe = {s_Fn, nullptr, s_Fn, s_Default, nullptr};
const s_Probe_t s_probeDefaults = {s_Default, s_Default, s_Default, s_Default, s_Default};
const yhEntry_t s_probeEntries[] = {YH_ENTRY(s_Probe_t, filled) YH_ENTRY(s_Probe_t, empty)
                                        YH_ENTRY(s_Probe_t, defaulted) YH_ENTRY(s_Probe_t, real)};
const char *const s_probeReal[] = {"real"};
yhTable_t s_probeTable = {"s_Probe_t", &s_probe, &s_probeDefaults, sizeof s_probe, s_probeEntries, 4,
                          s_probeReal, 1, nullptr};
}   // namespace

TEST(ProgramWiring, TheWalkTellsEmptyDefaultedAndUnnamedEntries)
{
    std::vector<std::string> unnamed;
    std::vector<Slot> slots = s_Slots(&s_probeTable, &unnamed);
    ASSERT_EQ(slots.size(), 4u);
    EXPECT_EQ(slots[0].label, "s_Probe_t.filled");
    EXPECT_FALSE(slots[0].empty);
    EXPECT_EQ(slots[1].label, "s_Probe_t.empty");
    EXPECT_TRUE(slots[1].empty);
    EXPECT_EQ(slots[2].label, "s_Probe_t.defaulted");
    EXPECT_TRUE(slots[2].empty);
    EXPECT_EQ(slots[3].label, "s_Probe_t.real");
    EXPECT_FALSE(slots[3].empty);
    ASSERT_EQ(unnamed.size(), 1u);
    EXPECT_EQ(unnamed[0], "s_Probe_t +16");
}
