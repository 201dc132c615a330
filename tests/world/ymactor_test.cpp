// Actor records and actor-instance files: defaults, placement through the hierarchy, tags, type
// tests, recursive switches, drawing one actor, and trees written, read back and refused.
#include <cstring>
#include <functional>

#include "runtime/ybyteorder.h"
#include "runtime/ypostoffice.h"
#include <map>

#include "tools/gen/yobjfilegen.h"
#include "tests/world/ymactorfixture.h"
#include "world/ymactorevent.h"

namespace
{

// Actors are built in memory or from generated file bytes, then checked through their records,
// their accessors and the log. The record tests cover one actor or a small tree without any file.
// The file tests write a tree with the actor writer and read it back, or feed the reader hand-made
// yaigRecord_t bytes, some of them damaged. Releasing a root releases its children, so a test
// holds on to just the roots it made.
int s_draws;
// The draw table holds plain function pointers, which can carry no state of their own, so the
// count lives in a variable outside the test that has to be zeroed before use.
void s_CountDraw(ygObject_t *, Y3DCAMERA *)
{
    s_draws++;
}

class ActorRecordTest : public ActorTest
{
};

TEST_F(ActorRecordTest, NewActorsHaveTheirDefaults)
{
    ygObject_t *a = ygGetActor(nullptr);
    ASSERT_NE(a, nullptr);
    // An actor without a base object is named from "unknown" and a running number.
    EXPECT_STREQ(a->name, "unknown-0");
    ymActor_t *r = rec(a);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(r->world[i], Y3D_IdentityMatrix[i]);
        EXPECT_EQ(r->inverse[i], Y3D_IdentityMatrix[i]);
        EXPECT_EQ(r->local[i], Y3D_IdentityMatrix[i]);
    }
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(r->lightColor[i], 255);
        EXPECT_EQ(r->lightDir[i], 1.0f);
    }
    EXPECT_EQ(ymActorGetType(a), YM_ACTOR_NONE);
    EXPECT_EQ(r->base, nullptr);
    EXPECT_EQ(r->tag, nullptr);
    ygReleaseObject(a);
}

TEST_F(ActorRecordTest, ChildrenArePlacedInWorldAndFollowTheirParent)
{
    ygObject_t *parent = ygGetActor(nullptr), *child = ygGetActor(nullptr);
    ymActorSetPos(parent, 100, 50, 5);
    ymActorAddChild(parent, child);
    ymActorSetPos(child, 110, 50, 5);
    expectPos(child, 110, 50, 5);
    // The child is given a world position, but its record keeps the offset from the parent: 110 -
    // 100 = 10. When the parent moves to 200, the same offset puts the child at 210.
    EXPECT_EQ(rec(child)->local[3], 10.0f);
    ymActorSetPos(parent, 200, 60, 5);
    expectPos(child, 210, 60, 5);

    // The parent's turn is not undone: the local offset (10, 0, 0) turns with it.
    float turn[16];
    // The angle is in tenths of a degree: 900 is a quarter turn about z, which takes the offset
    // (10, 0, 0) to (0, 10, 0) and the child to (200, 70, 5).
    ygMatrixRotateAxis(turn, 0, 0, 1, 900);
    // The translation sits in elements 3, 7 and 11, and it is filled in after the rotation has
    // been written to the matrix.
    turn[3] = 200, turn[7] = 60, turn[11] = 5;
    ymActorSetMatrix(parent, turn);
    expectPos(child, 200, 70, 5);
    // The requested offset from the parent is (-10, 0, 0). It is stored as it stands and then
    // turned with the parent to (0, -10, 0), so the child lands at (200, 50, 5) and not where it
    // was asked to go.
    ymActorSetPos(child, 190, 60, 5);
    expectPos(child, 200, 50, 5);

    EXPECT_EQ(ymActorGetRoot(parent), parent);
    EXPECT_EQ(ymActorGetRoot(child), parent);
    EXPECT_EQ(ymActorGetRoot(nullptr), nullptr);

    // Translating keeps the inverse the inverse of the moved world matrix.
    ymActorTranslate(child, 3, -4, 2);
    // p is the moved position, (200, 50, 5) plus (3, -4, 2). The inverse has to take it back to
    // the actor's own origin.
    float back[4], p[3] = {203, 46, 7};
    ygMatrixTransformPoint(rec(child)->inverse, p, back);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(back[i], 0, 1e-3f) << i;
    // The bounds move with the actor. An actor without geometry has a box of a single point, so
    // its smallest y is the position's own y, 46.
    EXPECT_NEAR(rec(child)->boxMin[1], 46, 1e-3f);
    // Moves the box alone, by the opposite amount: y goes from 46 back to 50.
    ymActorUntranslateBox(child, 3, -4, 2);
    EXPECT_NEAR(rec(child)->boxMax[1], 50, 1e-3f);
    ygReleaseObject(parent);   // the child goes with it
}

TEST_F(ActorRecordTest, TagsOfAtMost31Characters)
{
    ygObject_t *a = ygGetActor(nullptr);
    // One tag at the longest length allowed and one a character beyond it.
    std::string t31(31, 'a'), t32(32, 'b');
    ymActorSetTag(a, t31.c_str());
    EXPECT_EQ(std::string(ymActorGetTag(a)), t31);
    ymActorSetTag(a, t32.c_str());
    // A tag that is too long is refused as a whole and not cut, so the earlier one is still there.
    EXPECT_EQ(std::string(ymActorGetTag(a)), t31);
    EXPECT_TRUE(logHas("ymActorSetTag:  attempt to set a tag that was too long"));
    ymActorSetTag(a, nullptr);
    EXPECT_EQ(ymActorGetTag(a), nullptr);
    EXPECT_EQ(ymActorGetTag(nullptr), nullptr);
    ygReleaseObject(a);
}

TEST_F(ActorRecordTest, TypeTestsNeedTheirRecordAndBase)
{
    addModel("box", model({}));
    ygObject_t *solid = ygGetActor("m\\box.y3c");
    ygObject_t *bare = ygGetActor(nullptr), *baseless = ygGetActor(nullptr), *event = ygGetActor(nullptr);
    // Both actors get a type but no base. For a solid that is not enough to pass the type test,
    // while an event needs none.
    ymActorSetType(baseless, nullptr, YM_ACTOR_SOLID);
    ymActorSetType(event, nullptr, YM_ACTOR_EVENT);
    // Borrowed from the solid's record, so it is not among the objects released at the end. It is
    // an object but no actor, which the two checks with it rely on.
    ygObject_t *geometry = rec(solid)->base;
    struct {
        ygObject_t *o;
        ymActorType_t type;
        int is;
    } cases[] = {
        {solid, YM_ACTOR_SOLID, 1}, {solid, YM_ACTOR_NONE, 0},   {baseless, YM_ACTOR_SOLID, 0},
        {bare, YM_ACTOR_NONE, 1},   {event, YM_ACTOR_EVENT, 1},  {bare, 7, 0},
        {geometry, YM_ACTOR_NONE, 0}, {nullptr, YM_ACTOR_NONE, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ymActorIsType(c.o, c.type), c.is) << (c.o ? c.o->name : "null") << " " << c.type;
    // The result is 0 for an object that is no actor, so the log line is what tells it from a real
    // type.
    EXPECT_EQ(ymActorGetType(geometry), 0);
    EXPECT_TRUE(logHas("ymActorGetType: invalid actor object"));
    // A typed accessor refuses the solid without base.
    ymActorSolidSetVisible(baseless, 0);
    EXPECT_TRUE(logHas("ymActorSolidSetVisible: invalid actor"));
    for (ygObject_t *o : {solid, bare, baseless, event})
        ygReleaseObject(o);
}

TEST_F(ActorRecordTest, VisibilityReachesTheWholeTreeAndDrawsStayWithOneActor)
{
    addModel("box", model({}));
    addPartSys();
    ygObject_t *solid = ygGetActor("m\\box.y3c"), *smoke = ygGetActor("fx\\smoke.yps");
    ASSERT_NE(smoke, nullptr) << log();
    ymActorAddChild(solid, smoke);
    ymActorSetVisible(solid, 0);
    EXPECT_EQ(ymActorSolidGetVisible(solid), 0);
    // The particle actor has a flag of its own besides the one in its system, and hiding the root
    // has to clear both.
    EXPECT_EQ(data<ymActorPSYS_t>(smoke)->enabled, 0);
    EXPECT_EQ(data<ymActorPSYS_t>(smoke)->system->enabled, 0);
    ymActorSetVisible(solid, 1);
    EXPECT_EQ(ymActorSolidGetVisible(solid), 1);
    EXPECT_EQ(data<ymActorPSYS_t>(smoke)->system->enabled, 1);
    ymActorSetCollide(solid, 0);
    EXPECT_EQ(ymActorSolidGetCollide(solid), 0);
    ygReleaseObject(solid);

    // Drawing an actor draws it alone: the event row's draw, counted, runs once for a tree of two.
    ymActorTypeOps_t saved = ymActorTypeOps;
    // The table is shared by all actors, so the counting function replaces the event row just for
    // this one draw.
    ymActorTypeOps.draw[YM_ACTOR_EVENT] = s_CountDraw;
    s_draws = 0;
    ygObject_t *a = ygGetActor(nullptr), *b = ygGetActor(nullptr);
    ymActorSetType(a, nullptr, YM_ACTOR_EVENT);
    ymActorSetType(b, nullptr, YM_ACTOR_EVENT);
    ymActorAddChild(a, b);
    Y3DCAMERA camera = {};
    ymActorDraw(a, &camera);
    // The table is put back before the count is checked, so a wrong count cannot leave the
    // counting function behind for other tests.
    ymActorTypeOps = saved;
    EXPECT_EQ(s_draws, 1);
    ygReleaseObject(a);
}

TEST_F(ActorRecordTest, PickingFiresThePickEventsOfDirectChildren)
{
    ygObject_t *target = ygGetActor(nullptr);
    const struct {
        const char *tag;
        int trigger;
        bool grandchild;
    } events_[] = {{"a", YM_TRIGGER_PICK, false}, {"b", YM_TRIGGER_PROXIMITY, false}, {"c", YM_TRIGGER_PICK, false},
                   {"d", YM_TRIGGER_PICK, true}};
    // Always the actor made just before. When d is reached that is c, so d becomes a grandchild of
    // the target, below an event that does fire.
    ygObject_t *last = nullptr;
    std::map<std::string, ygObject_t *> fired;
    for (const auto &e : events_) {
        ygObject_t *o = ygGetActor(nullptr);
        ymActorSetType(o, nullptr, YM_ACTOR_EVENT);
        ymActorEventSetTrigger(o, e.trigger);
        ymActorEventSetRecycle(o, 1);   // an action restarts the countdown
        ymActorSetTag(o, e.tag);
        ymActorAddChild(e.grandchild ? last : target, o);
        fired[e.tag] = o;
        last = o;
    }
    ymActorFirePickEvents(target);
    std::string acted;
    // Names are collected in the order of the table above and not of the child list, so the
    // expected text does not depend on the order in which events fire.
    for (const auto &e : events_)
        if (((ymActorEvent_t *)rec(fired[e.tag])->typeData)->recycleLeft > 0)
            acted += e.tag;
    EXPECT_EQ(acted, "ac");   // b is no PICK and d no direct child
    ygReleaseObject(target);
}

// ---- actor-instance files ----

class ActorFileTest : public ActorTest
{
protected:
    // Message events make the post office; its thread must not outlive the test's thread layer.
    ~ActorFileTest() override { ypoDestroyPostOffice(); }
    // Puts a model, a sound and a particle system where the names used below will find them, so
    // every file test starts with the same three base objects.
    ActorFileTest()
    {
        // A model whose node "hook" sits at (0, 0, 7).
        ymgModel_t m = rootModel();
        m.nodes.push_back(node("hook", "root", false, m.nodes[0]));
        // Element 11 of a matrix is its z translation, which a child attached to this node takes
        // over.
        m.nodes[1].file1[11] = 7;
        addModel("box", ymgModel(m));
        addSound();
        addPartSys();
    }
    // A solid record over the fixture's model. version is that of the solid's own data block,
    // which is counted apart from the version in the file's magic.
    static yaigRecord_t solid(int version = 4, uint32_t mode = 0)
    {
        yaigRecord_t r;
        r.type = YM_ACTOR_SOLID;
        r.base = "m\\box.y3c";
        r.block = yaigSolidBlock(version, YM_SOLID_DEFAULT, mode);
        return r;
    }
};

TEST_F(ActorFileTest, TreesComeBackWithChildListsReversed)
{
    ygObject_t *root = ygGetActor("m\\box.y3c");
    ygObject_t *hum = ygGetActor("s\\hum.wav"), *smoke = ygGetActor("fx\\smoke.yps"), *bare = ygGetActor(nullptr);
    ASSERT_NE(hum, nullptr);
    ymActorAddChild(root, bare);
    ymActorAddChild(root, smoke);
    // Each new child goes to the front of the list, so the one added last is written first.
    ymActorAddChild(root, hum);   // list: hum, smoke, bare
    ygSetObjectURL(root, "http://example.test/");
    ygSetObjectDescription(root, "a box");
    ymActorSetTag(root, "front");
    ymActorSetPos(root, 10, 20, 30);
    ymActorSolidSetPlayMode(root, 9);
    ymActorSolidSetLOD(root, 2);
    ymActorSolidSetHighlightColor(root, 1, 2, 3);
    // The two distances come back below as 25 and 62.5, a quarter of what is passed here.
    ymActorSetSndDistMap(hum, 100, 250, 1);
    ymActorSetSndType(hum, YM_SND_POSITIONAL);
    ymActorSetSndPlayMode(hum, YM_PLAY_LOOP);
    ymActorPSYSSetEnabled(smoke, 0);
    ymActorSetPos(smoke, 1, 2, 3);

    std::string bytes = written(root);
    // The magic is Y002 as a number; stored with the low byte first it reads backwards in the
    // file.
    EXPECT_EQ(bytes.substr(0, 4), "200Y");
    ygObject_t *back = readBack("tree", bytes);
    ASSERT_NE(back, nullptr);
    // An actor read from a file gets a name of its own from a counter, not the name of the one
    // that was written.
    EXPECT_STREQ(back->name, "yai-0");
    EXPECT_EQ(ymActorGetType(back), YM_ACTOR_SOLID);
    // Both actors share one base object: the file holds its name, and the reader finds the same
    // object under it.
    EXPECT_EQ(rec(back)->base, rec(root)->base);
    EXPECT_STREQ(back->url, "http://example.test/");
    EXPECT_STREQ(back->description, "a box");
    EXPECT_EQ(back->actualURL, nullptr);
    EXPECT_STREQ(ymActorGetTag(back), "front");
    // 64 bytes are the 16 floats of the matrix, which must survive the file bit for bit.
    EXPECT_EQ(memcmp(rec(back)->local, rec(root)->local, 64), 0);
    auto *s = data<ymActorSolid_t>(back);
    EXPECT_EQ(s->playMode, 9);
    EXPECT_EQ(s->lod, 2);
    EXPECT_EQ(s->highlight[2], 3);
    EXPECT_EQ(s->flags, (uint32_t)YM_SOLID_DEFAULT);

    // Children in the reverse order of the file: bare, smoke, hum.
    ASSERT_EQ(listLength(rec(back)->children), 3);
    ygObject_t *c0 = (ygObject_t *)listNth(0, rec(back)->children);
    ygObject_t *c1 = (ygObject_t *)listNth(1, rec(back)->children);
    ygObject_t *c2 = (ygObject_t *)listNth(2, rec(back)->children);
    EXPECT_EQ(ymActorGetType(c0), YM_ACTOR_NONE);
    EXPECT_EQ(ymActorGetType(c1), YM_ACTOR_PSYS);
    EXPECT_EQ(ymActorGetType(c2), YM_ACTOR_SOUND);
    EXPECT_EQ(data<ymActorPSYS_t>(c1)->enabled, 0);
    // The switch has to reach the system too and not stay in the actor's record.
    EXPECT_EQ(data<ymActorPSYS_t>(c1)->system->enabled, 0);
    expectPos(c1, 1, 2, 3);
    auto *snd = data<ymActorSnd_t>(c2);
    EXPECT_EQ(snd->distMap[0], 25.0f);
    EXPECT_EQ(snd->distMap[1], 62.5f);
    EXPECT_EQ(snd->soundType, YM_SND_POSITIONAL);
    EXPECT_EQ(snd->playMode, YM_PLAY_LOOP);
    EXPECT_EQ(snd->channel, -1);
    ygReleaseObject(back);
    ygReleaseObject(root);
}

TEST_F(ActorFileTest, VersionsAttachNodesAndNaming)
{
    // Version 1 has no tag field; the next actor records count on across files.
    yaigRecord_t v1 = solid(1, 3);
    // The tag is still set in the record to show that it does not reach the file or the actor when
    // the magic says version 1.
    v1.magic = YAIG_MAGIC(1);
    v1.tag = "ignored";
    ygObject_t *a = readBack("v1", yaigRecord(v1));
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, "yai-0");
    EXPECT_EQ(ymActorGetTag(a), nullptr);
    // A block of version 1 leaves the level at 0.
    EXPECT_EQ(data<ymActorSolid_t>(a)->lod, 0);
    ygReleaseObject(a);

    // A child on a node of the parent's model takes the node's matrix; one on a missing node keeps its own.
    yaigRecord_t parent = solid(), hooked, loose;
    hooked.node = "hook";
    // This offset is there to be lost: the node's matrix replaces the child's own, so x becomes 0
    // and z becomes 7 below. The loose child has the same 5 and keeps it.
    hooked.matrix[3] = 5;
    loose.node = "nowhere";
    loose.matrix[3] = 5;
    parent.children = {hooked, loose};
    a = readBack("nodes", yaigRecord(parent));
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, "yai-1");
    // hooked is first in the file and therefore last in the list, so position 0 is loose.
    ygObject_t *l = (ygObject_t *)listNth(0, rec(a)->children), *h = (ygObject_t *)listNth(1, rec(a)->children);
    // Numbers are given in the order of reading: the parent is 1, its first child in the file 2.
    // The 0 went to the file before.
    EXPECT_STREQ(h->name, "yai-2");
    EXPECT_NE(rec(h)->attachNode, nullptr);
    EXPECT_EQ(rec(h)->local[3], 0.0f);
    EXPECT_EQ(rec(h)->local[11], 7.0f);
    EXPECT_EQ(rec(l)->attachNode, nullptr);
    EXPECT_EQ(rec(l)->local[3], 5.0f);
    // The attach node's name is written back.
    EXPECT_NE(written(a).find("hook"), std::string::npos);
    ygReleaseObject(a);

    // Play modes by solid block version.
    struct {
        int version;
        uint32_t mode;
        // The highest mode accepted grows with the version of the block: version 1 takes 3 but not
        // 4, version 2 takes 11 but not 12, and version 4 takes 24.
        bool reads;
    } modes[] = {{1, 3, true}, {1, 4, false}, {2, 11, true}, {2, 12, false}, {3, 12, false}, {4, 24, true}};
    for (const auto &m : modes) {
        ygObject_t *o = readBack("mode", yaigRecord(solid(m.version, m.mode)));
        EXPECT_EQ(o != nullptr, m.reads) << m.version << " " << m.mode;
        if (o) {
            EXPECT_EQ(ymActorSolidGetPlayMode(o), (int32_t)m.mode);
        }
        // For the refused modes o is null here, so the release is called with null as well.
        ygReleaseObject(o);
    }
    EXPECT_TRUE(logHas("ymActorRead: failed reading type data"));
}

TEST_F(ActorFileTest, WriterNeverWritesWhatItsReaderRefuses)
{
    // Each text at the longest its reader takes is written and comes back; one byte more and no
    // part of the tree is written (the buffer keeps what it held). Node names cannot grow that long
    // (models hold 15 characters) and tags are cut at 31 by their setter.
    auto box = [] { return ygGetActor("m\\box.y3c"); };
    // Builds a box with one event child. The text is set while the event still stands alone, and
    // the root returned owns it.
    auto withEvent = [&](const std::function<void(ygObject_t *)> &set) {
        ygObject_t *root = box(), *e = ygGetActor(nullptr);
        ymActorSetType(e, nullptr, YM_ACTOR_EVENT);
        set(e);
        ymActorAddChild(root, e);
        return root;
    };
    // The tree has just one child, so the head of the list is the event.
    auto event = [](ygObject_t *back) { return data<ymActorEvent_t>((ygObject_t *)rec(back)->children->item); };
    // A missing text counts as an empty one, so a lost field fails the comparison and does not
    // crash it.
    auto text = [](const char *t) { return std::string(t ? t : ""); };
    // make builds a tree that holds the text in one field, and get takes the same field out of the
    // tree that was read back. With both in the table, one loop can serve every field.
    struct Field {
        const char *what;
        size_t max;   // the reader takes texts shorter than this
        std::function<ygObject_t *(const std::string &)> make;
        std::function<std::string(ygObject_t *)> get;
    } fields[] = {
        {"base object name", YM_ACTOR_NAME_MAX,
         [&](const std::string &t) {
             // Drops the two characters of "m\\" and the four of ".y3c", six together, because
             // addModel takes the bare name.
             std::string stem = t.substr(2, t.size() - 6);   // "m\\" + stem + ".y3c"
             addModel(stem, model({}));
             return ygGetActor(("m\\" + stem + ".y3c").c_str());
         },
         [](ygObject_t *b) { return std::string(rec(b)->base->name); }},
        {"URL", YM_ACTOR_NAME_MAX,
         [&](const std::string &t) {
             ygObject_t *o = box();
             ygSetObjectURL(o, t.c_str());
             return o;
         },
         [&](ygObject_t *b) { return text(b->url); }},
        {"actual URL", YM_ACTOR_NAME_MAX,
         [&](const std::string &t) {
             ygObject_t *o = box();
             ygSetObjectActualURL(o, t.c_str());
             return o;
         },
         [&](ygObject_t *b) { return text(b->actualURL); }},
        {"description", YM_ACTOR_NAME_MAX,
         [&](const std::string &t) {
             ygObject_t *o = box();
             ygSetObjectDescription(o, t.c_str());
             return o;
         },
         [&](ygObject_t *b) { return text(b->description); }},
        {"texture override name", YM_ACTOR_NAME_MAX,
         [&](const std::string &t) {
             update(t, yofGIF(2, 2, {{1, 1, 1, 1}}, {0, 0, 0, 255, 40, 40}, 0));
             ygObject_t *o = box();
             ymActorSolidSetTextureOverride(o, ygGetTextureMap(t.c_str()));
             EXPECT_NE(ymActorSolidGetTextureOverride(o), nullptr) << t.size();
             return o;
         },
         [](ygObject_t *b) { return std::string(ymActorSolidGetTextureOverride(b)->name); }},
        {"animation name", YM_ACTOR_NAME_MAX,
         [&](const std::string &t) {
             update(t, ymgKeyFramesText({{"root", {ymgTranslationKey(0, 0, 0)}}}));
             ygObject_t *o = box();
             ymActorSolidSetAnimation(o, ygGetAnimation(t.c_str()));
             EXPECT_NE(ymActorSolidGetAnimation(o), nullptr) << t.size();
             return o;
         },
         [](ygObject_t *b) { return std::string(ymActorSolidGetAnimation(b)->name); }},
        {"message name", YM_EVENT_TEXT_MAX,
         [&](const std::string &t) { return withEvent([&](ygObject_t *e) { ymActorEventSetTriggerRcvMsg(e, t.c_str()); }); },
         [&](ygObject_t *b) { return text(event(b)->message); }},
        {"play-mode list", YM_EVENT_TEXT_MAX,
         [&](const std::string &t) { return withEvent([&](ygObject_t *e) { ymActorEventSetTriggerPlayMode(e, t.c_str()); }); },
         [&](ygObject_t *b) { return text(event(b)->modes); }},
        {"action text", YM_EVENT_TEXT_MAX,
         [&](const std::string &t) {
             return withEvent([&](ygObject_t *e) {
                 ymActorEventSetAction(e, YM_ACTION_SNDMSG);
                 data<ymActorEvent_t>(e)->text = strdup(t.c_str());   // past what the setter takes
             });
         },
         [&](ygObject_t *b) { return text(event(b)->text); }},
    };
    // Gives each file read back a name of its own: limit0, limit1 and so on.
    int file = 0;
    for (const Field &f : fields) {
        for (size_t len : {f.max - 1, f.max}) {
            SCOPED_TRACE(std::string(f.what) + " of " + std::to_string(len));
            // The total length must come to len with the parts the loaders need: "m\\" and ".y3c"
            // take 6 characters, ".gif" and ".y3a" take 4 each. The other fields are free text and
            // need no form.
            std::string t = f.what == std::string("base object name") ? "m\\" + std::string(len - 6, 'b') + ".y3c"
                            : strstr(f.what, "texture")                ? std::string(len - 4, 't') + ".gif"
                            : strstr(f.what, "animation")              ? std::string(len - 4, 'a') + ".y3a"
                                                                       : std::string(len, 'x');
            ASSERT_EQ(t.size(), len);
            ygObject_t *tree = f.make(t);
            ASSERT_NE(tree, nullptr);
            // The buffer starts with text in it, so a failed write can be told from one that
            // clears or half fills the buffer.
            std::string out = "kept";
            int ok = ymActorWriteBytes(&out, tree);
            if (len < f.max) {
                ASSERT_EQ(ok, 1);
                // The writer appends, so the four letters of "kept" come before the file's own
                // bytes and are skipped.
                ygObject_t *back = readBack("limit" + std::to_string(file++), out.substr(4));
                ASSERT_NE(back, nullptr) << log();
                EXPECT_EQ(f.get(back), t);
                ygReleaseObject(back);
            } else {
                EXPECT_EQ(ok, 0);
                EXPECT_EQ(out, "kept");
                // The log names the field and its length, which shows that this text caused the
                // refusal and not another part of the tree.
                EXPECT_TRUE(logHas(std::string("ymActorWrite: ") + f.what + " of " + std::to_string(len)));
            }
            ygReleaseObject(tree);
        }
    }

    // Nesting: as deep as the reader goes, and one level more.
    for (int levels : {YM_ACTOR_FILE_DEPTH + 1, YM_ACTOR_FILE_DEPTH + 2}) {
        ygObject_t *root = box(), *leaf = root;
        for (int i = 1; i < levels; i++) {
            ygObject_t *c = ygGetActor(nullptr);
            ymActorAddChild(leaf, c);
            leaf = c;
        }
        std::string out;
        int ok = ymActorWriteBytes(&out, root);
        EXPECT_EQ(ok, levels <= YM_ACTOR_FILE_DEPTH + 1) << levels;
        if (ok) {
            ygObject_t *back = readBack("deep", out);
            EXPECT_NE(back, nullptr) << levels;
            ygReleaseObject(back);
        } else {
            EXPECT_EQ(out, "");
        }
        ygReleaseObject(root);
    }
    // Types the reader refuses: a code beyond events, a solid without its model.
    for (ymActorType_t type : {5, (int)YM_ACTOR_SOLID}) {
        ygObject_t *o = ygGetActor(nullptr);
        ymActorSetType(o, nullptr, type);
        std::string out;
        EXPECT_EQ(ymActorWriteBytes(&out, o), 0) << type;
        EXPECT_EQ(out, "");
        ygReleaseObject(o);
    }
}

TEST_F(ActorFileTest, DamagedFilesAreRefusedWhole)
{
    // Builds the chain from the innermost record outward, each new record taking the previous one
    // as its child. chain(33) is therefore a root with 32 levels below it, the last depth that is
    // read.
    auto chain = [](int records) {
        yaigRecord_t r;
        for (int i = 1; i < records; i++) {
            yaigRecord_t up;
            up.children = {r};
            r = up;
        }
        return yaigRecord(r);
    };
    yaigRecord_t wrongBase = solid();
    // The base stays the model's name from solid(), so type and block agree with each other and
    // just the base does not fit.
    wrongBase.type = YM_ACTOR_SOUND;   // a sound block over a model
    wrongBase.block = yaigSoundBlock(Y3D_IdentityMatrix, Y3D_IdentityMatrix, Y3D_IdentityMatrix, 0, 0);
    yaigRecord_t noBase = solid();
    noBase.base = "";
    yaigRecord_t missing = solid();
    missing.base = "m\\gone.y3c";
    yaigRecord_t badType;
    badType.type = 5;
    yaigRecord_t longName = solid(), fits = solid();
    // The long text sits in the child, so this case also shows that a bad child refuses the whole
    // tree. A text of 127 bytes at the same place is read.
    longName.children.resize(1);
    longName.children[0].url = std::string(128, 'u');
    fits.children.resize(1);
    fits.children[0].url = std::string(127, 'u');
    yaigRecord_t counted = solid();
    // The record has no children at all, so a count of 1000 must be checked against the bytes that
    // are left before it is used.
    counted.claimChildren = 1000;
    yaigRecord_t cutChild = solid();
    cutChild.children.resize(1);
    std::string cut = yaigRecord(cutChild);
    // The child is the last thing in the file, so taking off one byte damages the child and leaves
    // its parent complete.
    cut.resize(cut.size() - 1);
    std::string badMagic = yaigRecord(solid());
    // The first byte is the low digit of the version, so this turns Y002 into Y003.
    badMagic[0] = '3';

    struct {
        const char *what;
        std::string bytes;
        const char *line;   // null: read
    } cases[] = {
        {"32 levels below the root", chain(33), nullptr},
        {"33 levels below the root", chain(34), "ymActorRead: actors nested deeper than 32"},
        {"sound block over a model", yaigRecord(wrongBase), "ymActorRead: base object m\\box.y3c does not fit"},
        {"solid without base", yaigRecord(noBase), "ymActorRead: base object  does not fit actor type 3"},
        {"missing base", yaigRecord(missing), "ymActorRead:  failed reading baseobj m\\gone.y3c"},
        {"type 5", yaigRecord(badType), "ymActorRead: unknown actor type 5"},
        {"text of 128 bytes", yaigRecord(longName), "ymActorRead: bad name or text"},
        {"text of 127 bytes", yaigRecord(fits), nullptr},
        {"more children than bytes", yaigRecord(counted), "ymActorRead: child count 1000 beyond the file"},
        {"child cut short", cut, "ymActorRead:  failed to read child"},
        {"empty file", "", "ymActorRead: File Empty"},
    };
    for (const auto &c : cases) {
        ygObject_t *o = readBack("bad", c.bytes);
        // A case without a log line is one that must be read, so the null serves as the expected
        // result too.
        EXPECT_EQ(o != nullptr, c.line == nullptr) << c.what;
        if (c.line) {
            EXPECT_TRUE(logHas(c.line)) << c.what;
        }
        ygReleaseObject(o);
    }
    // A magic outside Y001..Y002 is no actor file and says nothing.
    std::string before = log();
    EXPECT_EQ(readBack("magic", badMagic), nullptr);
    // The whole log is compared, so a message of any wording would be noticed.
    EXPECT_EQ(log(), before);
    EXPECT_EQ(ymActorRead(nullptr, nullptr), nullptr);
    EXPECT_TRUE(logHas("ymActorRead: NULL file pointer"));
}

TEST_F(ActorFileTest, EventRecordsReadThroughTheEventRows)
{
    yaigRecord_t event;
    // The record is given no base. Unlike a solid, an event must be read without one.
    event.type = YM_ACTOR_EVENT;
    event.block = yaigEventBlock(4, 1, 0, 0, "", 0, "");
    ygObject_t *o = readBack("event", yaigRecord(event));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(ymActorIsType(o, YM_ACTOR_EVENT), 1);
    ygReleaseObject(o);
}

TEST_F(ActorFileTest, ActorsByName)
{
    ygObject_t *a = ygGetActor("M\\Box.y3c"), *b = ygGetActor("m\\box.y3c");
    ASSERT_NE(a, nullptr);
    // The name is in small letters although the first call used capitals, and both spellings count
    // on in one series: 0, then 1.
    EXPECT_STREQ(a->name, "m\\box.y3c-0");
    EXPECT_STREQ(b->name, "m\\box.y3c-1");
    // The two actors are separate objects over one shared model.
    EXPECT_EQ(rec(a)->base, rec(b)->base);
    EXPECT_EQ(ygGetActor("m\\none.y3c"), nullptr);
    EXPECT_TRUE(logHas("ygGetActor: failed to get primitive m\\none.y3c"));
    ygReleaseObject(a);
    ygReleaseObject(b);
}

}   // namespace
