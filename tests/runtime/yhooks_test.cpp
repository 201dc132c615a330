// Hook tables: a registration is found by its name once, whatever the order of registrations; a
// call through a null entry does nothing or answers the caller's value, through a filled one it
// reaches the service with every argument.
#include "runtime/yhooks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

typedef struct {
    void (*note)(const char *text, int n);
    int (*count)(void);
    const char *(*name)(int id);
    float (*heading)(void);
} ytProbeHooks_t;

ytProbeHooks_t s_hooks;
YH_TABLE(ytProbeHooks_t, s_hooks, note, count, name, heading);

std::string s_notes;
void s_Note(const char *text, int n) { s_notes += std::string(text) + ":" + std::to_string(n) + " "; }
int s_Count(void) { return 7; }
const char *s_Name(int id) { return id == 1 ? "one" : "other"; }
float s_Heading(void) { return 90.5f; }

}   // namespace

TEST(YhHooks, ANullEntryIsAServiceThatIsNotThere)
{
    s_hooks = ytProbeHooks_t{};
    s_notes.clear();
    yhCall(s_hooks.note, "lost", 1);
    EXPECT_EQ(s_notes, "");
    EXPECT_EQ(yhCall(s_hooks.count, -1), -1);
    EXPECT_EQ(yhCall(s_hooks.name, nullptr, 1), nullptr);
    EXPECT_EQ(yhCall(s_hooks.heading, 0.0f), 0.0f);

    s_hooks = ytProbeHooks_t{s_Note, s_Count, s_Name, s_Heading};
    yhCall(s_hooks.note, "kept", 2);
    EXPECT_EQ(s_notes, "kept:2 ");
    EXPECT_EQ(yhCall(s_hooks.count, -1), 7);
    EXPECT_STREQ(yhCall(s_hooks.name, nullptr, 1), "one");
    EXPECT_EQ(yhCall(s_hooks.heading, 0.0f), 90.5f);
    s_hooks = ytProbeHooks_t{};
}

TEST(YhHooks, ATableIsRegisteredOnceUnderItsNameWithEveryEntry)
{
    const yhTable_t *t = yhFind("ytProbeHooks_t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->storage, &s_hooks);
    EXPECT_EQ(t->size, sizeof s_hooks);
    ASSERT_EQ(t->count, 4);
    EXPECT_STREQ(t->entries[2].name, "name");
    EXPECT_EQ(t->entries[2].offset, offsetof(ytProbeHooks_t, name));
    int seen = 0;
    for (const yhTable_t *r = yhTables(); r; r = r->next)
        seen += r == t;
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(yhRegister(const_cast<yhTable_t *>(t)), 0);   // again: still once
    seen = 0;
    for (const yhTable_t *r = yhTables(); r; r = r->next)
        seen += r == t;
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(yhFind("ytNoSuchHooks_t"), nullptr);
    EXPECT_EQ(yhFind(nullptr), nullptr);
}
