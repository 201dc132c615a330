// Instance blocks: child actors made from the instance text of a model.
#include "world/yminstance.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/ylog.h"
#include "world/ymactor.h"
#include "world/ymmodel.h"

// Walks the nodes of a model and turns the text blocks that its empty nodes name into typed child
// actors. ymReadInstances goes down the tree and calls ymReadInstance for empty nodes, which finds
// the block, reads TYPE, BASEOBJNAME, URL, ACTUALURL and DESCRIPTOR in that order and lets
// s_ReadParams pass the lines behind them to the actor. The helpers move pointers along the
// model's instance text without changing it. A block that fails releases its actor and gives null,
// and the walk goes on.
static ymActorType_t s_TypeFromName(const char *word)
{
    // The position gives the type value, SOUND at 0 being 1 and EVENT at 3 being 4, so the order
    // has to follow ymActorType_t.
    static const char *const names[] = {"SOUND", "PARTICLESYSTEM", "SOLID", "EVENT"};
    for (int i = 0; i < 4; i++)
        if (!strcmp(word, names[i]))
            return (ymActorType_t)(i + 1);
    return YM_ACTOR_NONE;
}

// The keyword after from and the text right behind it, or null.
static const char *s_After(const char *from, const char *keyword)
{
    // Null passes through, so lookups can be chained and tested once at the end.
    const char *at = from ? strstr(from, keyword) : nullptr;
    return at ? at + strlen(keyword) : nullptr;
}

// The first word after the blanks at p (at most max characters, else cut), "" for none.
static std::string s_Word(const char *p, size_t max)
{
    // Line ends count as blanks here, so an empty field takes the first word of the next line.
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        p++;
    size_t n = strcspn(p, " \t\n\r");
    return std::string(p, n < max ? n : max);
}

static const char *s_LineEnd(const char *p)
{
    return p + strcspn(p, "\n\r");
}

// "-" stands for none.
static void s_SetText(ygObject_t *o, void (*set)(ygObject_t *, const char *), const std::string &text)
{
    // "-" leaves the text the actor already has; an empty string is still set.
    if (text != "-")
        set(o, text.c_str());
}

// Hands each parameter line after p to the actor's type, up to a '}' or the end of the text.
static void s_ReadParams(ygObject_t *model, ygObject_t *actor, const char *p)
{
    for (;;) {
        // Parameters start with a capital letter, so indentation, line ends and other characters
        // before one are passed over. A '}' counts only here, between parameters; inside a value
        // it is plain text.
        while (*p && !(*p >= 'A' && *p <= 'Z') && *p != '}')
            p++;
        if (!*p || *p == '}')
            return;
        const char *end = s_LineEnd(p);
        size_t tagLength = strcspn(p, " \t\n\r");
        if (tagLength > YM_INSTANCE_TAG_MAX) {
            ylLogWrite(1, "s_ReadInstance: tag too long in %s, parameter skipped", model->name);
            p = end;
            continue;
        }
        std::string tag(p, tagLength);
        const char *value = p + tagLength;
        while (value < end && (*value == ' ' || *value == '\t'))
            value++;
        std::string v(value, (size_t)(end - value));
        if (end - p >= YM_INSTANCE_VALUE_MAX && v.size() > YM_INSTANCE_VALUE_MAX) {
            v.resize(YM_INSTANCE_VALUE_MAX);
            ylLogWrite(1, "s_ReadInstance -- Block TOO LONG Actor(%s), Tag(%s) Param Truncated to [%s].", model->name,
                       tag.c_str(), v.c_str());
        }
        // "MODE LOOP" arrives as tag "MODE" and value "LOOP"; a tag alone on its line gets the
        // value "".
        ymActorSetParam(actor, tag.c_str(), v.c_str());
        p = end;
    }
}

ygObject_t *ymReadInstance(ygObject_t *model, ygObject_t *enclosing, Y3DGEOMNODE *node)
{
    ymActor_t *m = ymActorOf(model);
    ymGeom_t *g = m && m->base && m->base->type == YG_OBJ_GEOMETRY ? (ymGeom_t *)m->base->data : nullptr;
    const char *name = node ? Y3D_ModelNodeGetName(node) : nullptr;
    if (!g || !g->instanceText || !name || !*name)
        return nullptr;
    const char *block = strstr(g->instanceText, name);
    if (!block)
        return nullptr;
    const char *p = s_After(block, "TYPE");
    if (!p) {
        ylLogWrite(1, "s_ReadInstance: unable to find type");
        return nullptr;
    }
    // 31 characters are enough: the longest known name, PARTICLESYSTEM, has 14, and a cut word
    // still matches none.
    ymActorType_t type = s_TypeFromName(s_Word(p, 31).c_str());
    if (type == YM_ACTOR_NONE) {
        ylLogWrite(1, "s_ReadInstance: unable to identify type");
        return nullptr;
    }
    p = s_After(p, "BASEOBJNAME");
    if (!p) {
        ylLogWrite(1, "s_ReadInstance: unable to find base obj");
        return nullptr;
    }
    std::string base = s_Word(p, 255);
    ygObject_t *actor;
    // An event gets a blank actor even when its block names a base object.
    if (type != YM_ACTOR_EVENT && base != "-") {
        actor = ygGetActor(base.c_str());
    } else {
        actor = ygGetActor(nullptr);
        ymActorSetType(actor, nullptr, type);
    }
    // The base object decides the actor's type, so a SOUND block whose base is something else ends
    // here.
    if (!ymActorIsType(actor, type)) {
        ylLogWrite(1, "s_ReadInstance: failed to get child");
        ygReleaseObject(actor);
        return nullptr;
    }
    // Each search starts behind the keyword found before it, and null carries through, so the one
    // test of description covers all three. Without a URL line the search stops inside "ACTUALURL"
    // and the next one has to find another.
    const char *url = s_After(p, "URL");
    const char *actualURL = s_After(url, "ACTUALURL");
    const char *description = s_After(actualURL, "DESCRIPTOR");
    if (!description) {
        ylLogWrite(1, "s_ReadInstance: unable to find url");
        ygReleaseObject(actor);
        return nullptr;
    }
    s_SetText(actor, ygSetObjectURL, s_Word(url, 255));
    s_SetText(actor, ygSetObjectActualURL, s_Word(actualURL, 255));
    // Unlike the links, the description runs to the line's end with its inner blanks, and an empty
    // one does not take the next line.
    while (*description == ' ' || *description == '\t')
        description++;
    const char *end = s_LineEnd(description);
    s_SetText(actor, ygSetObjectDescription, std::string(description, (size_t)(end - description)));
    s_ReadParams(model, actor, end);
    // Under another instance's actor the child is added without a matrix; directly under the model
    // it takes the node's first file matrix and remembers the node it hangs on.
    if (enclosing && enclosing != model) {
        ymActorAddChild(enclosing, actor);
    } else {
        float file1[16], file2[16];
        Y3D_ModelNodeGetFileMatrices(node, file1, file2);
        ymActorSetMatrix(actor, file1);
        ymActorOf(actor)->attachNode = node;
        ymActorAddChild(model, actor);
    }
    return actor;
}

void ymReadInstances(ygObject_t *model, ygObject_t *enclosing, Y3DGEOMNODE *node)
{
    // Null until this level has an empty node, and again after one whose block fails; actors
    // further down then hang on the model itself.
    ygObject_t *last = nullptr;
    int n = Y3D_ModelNodeGetChildCount(node);
    for (int i = 0; i < n; i++) {
        Y3DGEOMNODE *child = Y3D_ModelNodeGetChild(node, i);
        if (Y3D_ModelNodeIsEmpty(child))
            last = ymReadInstance(model, enclosing, child);
        ymReadInstances(model, last, child);
    }
}
