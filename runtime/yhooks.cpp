// The registry of hook tables: a list linked through the tables' own records, filled by static
// registrations before main and only read afterwards, so it needs neither a lock nor memory.
#include "runtime/yhooks.h"

#include <cstring>

// Zero-initialised before any dynamic initialisation, so registrations from any file may come first.
static yhTable_t *s_tables;

int yhRegister(yhTable_t *table)
{
    if (!table)
        return 0;
    for (const yhTable_t *t = s_tables; t; t = t->next)
        if (t == table)
            return 0;
    table->next = s_tables;
    s_tables = table;
    return 0;
}

const yhTable_t *yhTables(void)
{
    return s_tables;
}

const yhTable_t *yhFind(const char *name)
{
    for (const yhTable_t *t = s_tables; t && name; t = t->next)
        if (strcmp(t->name, name) == 0)
            return t;
    return nullptr;
}

int yhSetFallbacks(yhTable_t *table, const char *const *names, int count)
{
    if (table) {
        table->fallbacks = names;
        table->fallbackCount = names ? count : 0;
    }
    return 0;
}

int yhIsFallback(const yhTable_t *table, const char *entry)
{
    for (int i = 0; table && entry && i < table->fallbackCount; i++)
        if (strcmp(table->fallbacks[i], entry) == 0)
            return 1;
    return 0;
}
