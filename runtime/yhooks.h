// Hook tables: every table through which a lower layer reaches up, or through which a test puts a
// double in place of a real service, registers its storage here with the names of its entries.
// The registry is filled before main (one static registration per table, next to the table's
// storage), so whoever asks after start-up sees every table of the modules linked in, whether or
// not anything installed it. The program wiring check walks them after the program's installation.
//
// Every table of a lower layer has one shape (ycCommHooks_t, ysuHooks_t, ycSceneMgrHooks_t,
// ycGUIShell_t are the model):
//
//     // header of the lower module: the type, each entry saying what it is for
//     typedef struct {
//         void (*repaint)(void);
//         int (*isOpen)(void);
//     } ycFooHooks_t;
//     // Copies the table; null clears it. Called on the main thread before the module runs.
//     void ycFooSetHooks(const ycFooHooks_t *hooks);
//
//     // the module's source: zeroed storage, its registration, the setter
//     static ycFooHooks_t s_hooks;
//     YH_TABLE(ycFooHooks_t, s_hooks, repaint, isOpen);   // every entry, in any order
//     void ycFooSetHooks(const ycFooHooks_t *hooks) { s_hooks = hooks ? *hooks : ycFooHooks_t{}; }
//
//     // every call: a null entry is a service that is not there
//     yhCall(s_hooks.repaint);                 // nothing happens
//     if (yhCall(s_hooks.isOpen, 0)) ...       // the query answers the value given
//
// The upper layer fills the table in one install function that the program calls at start-up; a
// module spread over several files hands its table to them through one accessor (ycGUIShell ()).
// A table of one entry keeps a setter that takes the entry itself (ysuSetProcessHook).
//
// Older forms, still used by the application layer: YH_SLOT registers a single hook; a module that
// calls its real neighbour when an entry is null names those entries once after the table
// (YH_FALLBACKS(ycFooHooks_t, open, close)), and a walk counts them as wired; a table whose module
// falls back to do-nothing defaults registers them too (YH_REGISTER with a defaults table), and an
// entry that still holds its default counts as empty.
//
// A table's entries are pointers (functions, or arrays of records of them); the registration names
// each member, so a walk can tell which entry is empty. A member left out of the list shows up as
// an unnamed slot to the walk.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

typedef struct {
    const char *name;   // the member's name
    uint32_t offset;    // in bytes from the table's start
    uint32_t size;      // in bytes (a multiple of a pointer for arrays of entries)
} yhEntry_t;

typedef struct yhTable_s {
    const char *name;          // the table's type (or the single hook's) name
    const void *storage;       // the module's copy of the installed table
    const void *defaults;      // a table of do-nothing defaults an entry falls back to, or null
    uint32_t size;             // sizeof the table
    const yhEntry_t *entries;
    int count;
    // Entries whose module takes its real neighbour when the entry is null (the entry is there so
    // that a test can put a double in its place).
    const char *const *fallbacks;
    int fallbackCount;
    struct yhTable_s *next;
} yhTable_t;

// Links a table into the registry (idempotent); returns 0.
int yhRegister(yhTable_t *table);
// The registered tables, newest first.
const yhTable_t *yhTables(void);
// The table of that name, or null.
const yhTable_t *yhFind(const char *name);
// Names the entries of a registered table that fall back to the real module when null; returns 0.
int yhSetFallbacks(yhTable_t *table, const char *const *names, int count);
// Nonzero when the named entry of the table falls back to the real module.
int yhIsFallback(const yhTable_t *table, const char *entry);

// Calls a table's entry with the arguments; a null entry answers `none` (a query) or does nothing.
template <typename R, typename... P, typename... A>
inline R yhCall(R (*entry)(P...), std::type_identity_t<R> none, A &&...args)
{
    return entry ? entry(std::forward<A>(args)...) : none;
}
template <typename... P, typename... A>
inline void yhCall(void (*entry)(P...), A &&...args)
{
    if (entry)
        entry(std::forward<A>(args)...);
}

// ---- registration macros ----
#define YH_PARENS ()
#define YH_EXPAND(...) YH_EXPAND3(YH_EXPAND3(YH_EXPAND3(YH_EXPAND3(__VA_ARGS__))))
#define YH_EXPAND3(...) YH_EXPAND2(YH_EXPAND2(YH_EXPAND2(YH_EXPAND2(__VA_ARGS__))))
#define YH_EXPAND2(...) YH_EXPAND1(YH_EXPAND1(YH_EXPAND1(YH_EXPAND1(__VA_ARGS__))))
#define YH_EXPAND1(...) __VA_ARGS__
#define YH_FOR_EACH(macro, type, ...) __VA_OPT__(YH_EXPAND(YH_FOR_EACH_STEP(macro, type, __VA_ARGS__)))
#define YH_FOR_EACH_STEP(macro, type, first, ...)                                                                      \
    macro(type, first) __VA_OPT__(YH_FOR_EACH_AGAIN YH_PARENS(macro, type, __VA_ARGS__))
#define YH_FOR_EACH_AGAIN() YH_FOR_EACH_STEP

#define YH_ENTRY(type, member) yhEntry_t{#member, (uint32_t)offsetof(type, member), (uint32_t)sizeof(type::member)},

#define YH_REGISTER(type, storage, defaultsTable, entries)                                                           \
    static yhTable_t s_yhTable_##type = {#type,                                                                       \
                                         &(storage),                                                                   \
                                         (defaultsTable),                                                              \
                                         (uint32_t)sizeof(storage),                                                    \
                                         (entries),                                                                    \
                                         (int)(sizeof(entries) / sizeof(entries)[0]),                                  \
                                         nullptr,                                                                      \
                                         0,                                                                            \
                                         nullptr};                                                                     \
    [[maybe_unused]] static const int s_yhRegistered_##type = yhRegister(&s_yhTable_##type)

#define YH_TABLE(type, storage, ...)                                                                                   \
    static const yhEntry_t s_yhEntries_##type[] = {YH_FOR_EACH(YH_ENTRY, type, __VA_ARGS__)};                          \
    YH_REGISTER(type, storage, nullptr, s_yhEntries_##type)

#define YH_SLOT(name, storage)                                                                                         \
    static const yhEntry_t s_yhEntries_##name[] = {{#name, 0, (uint32_t)sizeof(storage)}};                             \
    YH_REGISTER(name, storage, nullptr, s_yhEntries_##name)

#define YH_NAME(type, member) ((void)sizeof(type::member), #member),
#define YH_FALLBACKS(type, ...)                                                                                        \
    static const char *const s_yhFallbacks_##type[] = {YH_FOR_EACH(YH_NAME, type, __VA_ARGS__)};                       \
    [[maybe_unused]] static const int s_yhFallbacksSet_##type =                                                        \
        yhSetFallbacks(&s_yhTable_##type, s_yhFallbacks_##type,                                                        \
                       (int)(sizeof s_yhFallbacks_##type / sizeof s_yhFallbacks_##type[0]))
