// Instance blocks of a model's instance text turned into child actors: parameters in order, links,
// nesting by the node tree, and the blocks that fail or are cut.
#include "tests/world/ymactorfixture.h"
#include "world/yminstance.h"

namespace
{

class InstanceTest : public ActorTest
{
protected:
    InstanceTest()
    {
        addSound();
        addPartSys();
    }
    // A root triangle with nodes given as {name, parent, solid}; empty ones sit at (x, 0, 0) with x
    // their index.
    void addTree(const std::string &instances, const std::vector<std::vector<std::string>> &nodes)
    {
        ymgModel_t m = rootModel();
        for (size_t i = 0; i < nodes.size(); i++) {
            m.nodes.push_back(node(nodes[i][0], nodes[i][1], nodes[i].size() > 2, m.nodes[0]));
            m.nodes.back().file1[3] = (float)(i + 1);
        }
        addModel("host", ymgModel(m), instances);
    }
    static std::string block(const std::string &node, const std::string &type, const std::string &base,
                             const std::string &params, const std::string &links = "URL -\nACTUALURL -\nDESCRIPTOR -\n")
    {
        return node + "\n{\nTYPE " + type + "\nBASEOBJNAME " + base + "\n" + links + params + "}\n";
    }
    static std::vector<ygObject_t *> children(ygObject_t *o)
    {
        std::vector<ygObject_t *> out;
        for (listCell_t *c = rec(o)->children; c; c = c->next)
            out.push_back((ygObject_t *)c->item);
        return out;
    }
};

TEST_F(InstanceTest, SoundBlockTakesItsParametersInOrder)
{
    addTree(block("hum", "SOUND", "s\\hum.wav",
                  "MODE PLAY\nCONE 90 180 0.5\n  DISTMAP 100 200 1\nmode STOP\nMODE LOOP\nPOSITIONAL\n",
                  "URL http://site.test/\nACTUALURL http://site.test/real\nDESCRIPTOR a humming lamp\n"),
            {{"hum", "root"}});
    ygObject_t *host = ygGetActor("m\\host.y3c");
    ASSERT_NE(host, nullptr);
    std::vector<ygObject_t *> kids = children(host);
    ASSERT_EQ(kids.size(), 1u) << log();
    ygObject_t *hum = kids[0];
    ASSERT_EQ(ymActorIsType(hum, YM_ACTOR_SOUND), 1);
    auto *s = data<ymActorSnd_t>(hum);
    EXPECT_EQ(s->playMode, YM_PLAY_LOOP);   // the last MODE wins; "mode" is no keyword
    EXPECT_EQ(s->cone[1], 180.0f);
    EXPECT_EQ(s->distMap[1], 50.0f);
    EXPECT_EQ(s->soundType, YM_SND_POSITIONAL);
    EXPECT_STREQ(hum->url, "http://site.test/");
    EXPECT_STREQ(hum->actualURL, "http://site.test/real");
    EXPECT_STREQ(hum->description, "a humming lamp");
    // Hung on its node, at the node's matrix.
    EXPECT_NE(rec(hum)->attachNode, nullptr);
    EXPECT_EQ(rec(hum)->local[3], 1.0f);
    EXPECT_EQ(rec(hum)->parent, host);
    ygReleaseObject(host);
}

TEST_F(InstanceTest, NestingFollowsTheEmptyNodes)
{
    // a (empty) holds b (empty); c (not empty) follows a and holds d (empty), which nests under a's
    // actor; e (empty) under the non-empty f with no empty sibling before it stands at the top.
    std::string text = block("na", "SOUND", "s\\hum.wav", "") + block("nb", "PARTICLESYSTEM", "fx\\smoke.yps", "") +
                       block("nd", "SOUND", "s\\hum.wav", "") + block("ne", "SOUND", "s\\hum.wav", "");
    addTree(text, {{"nf", "root", "solid"}, {"ne", "nf"}, {"na", "root"}, {"nb", "na"}, {"nc", "root", "solid"},
                   {"nd", "nc"}});
    ygObject_t *host = ygGetActor("m\\host.y3c");
    std::vector<ygObject_t *> top = children(host);
    ASSERT_EQ(top.size(), 2u) << log();
    ygObject_t *a = top[0], *e = top[1];   // newest first
    EXPECT_EQ(rec(e)->local[3], 2.0f);
    EXPECT_EQ(rec(a)->local[3], 3.0f);
    std::vector<ygObject_t *> under = children(a);
    ASSERT_EQ(under.size(), 2u);
    EXPECT_EQ(ymActorGetType(under[0]), YM_ACTOR_SOUND);   // d
    EXPECT_EQ(ymActorGetType(under[1]), YM_ACTOR_PSYS);    // b
    for (ygObject_t *o : under) {
        EXPECT_EQ(rec(o)->attachNode, nullptr);
        EXPECT_EQ(rec(o)->local[3], 0.0f);
    }
    ygReleaseObject(host);
}

TEST_F(InstanceTest, BlocksThatFailOrAreCut)
{
    std::string longTag(32, 'T'), longValue(300 - 16, 'v');
    std::string text =
        // Found inside "streetlamp" first: the node "lamp" takes the particle system.
        block("streetlamp", "PARTICLESYSTEM", "fx\\smoke.yps", "ENABLED FALSE\n") +
        block("lamp", "SOUND", "s\\hum.wav", "") + block("gone", "SOLID", "m\\gone.y3c", "") +
        block("odd", "SOUNDS", "s\\hum.wav", "") + block("shut", "SOUND", "s\\hum.wav", "}\nMODE LOOP\n") +
        block("cut", "SOLID", "m\\box.y3c", "MATERIALSET 5\n" + longTag + " x\nTEXTUREOVERRIDE " + longValue + "\n") +
        "nolinks\nTYPE SOUND\nBASEOBJNAME s\\hum.wav\nURL -\n}\n";
    addModel("box", model({}));
    addTree(text, {{"lamp", "root"}, {"gone", "root"}, {"odd", "root"}, {"shut", "root"}, {"cut", "root"},
                   {"nolinks", "root"}, {"absent", "root"}});
    ygObject_t *host = ygGetActor("m\\host.y3c");
    std::vector<ygObject_t *> kids = children(host);
    ASSERT_EQ(kids.size(), 3u) << log();
    ygObject_t *cut = kids[0], *shut = kids[1], *lamp = kids[2];
    EXPECT_EQ(ymActorGetType(lamp), YM_ACTOR_PSYS);
    EXPECT_EQ(data<ymActorPSYS_t>(lamp)->enabled, 0);
    EXPECT_EQ(lamp->url, nullptr);
    EXPECT_EQ(lamp->description, nullptr);
    EXPECT_EQ(data<ymActorSnd_t>(shut)->playMode, YM_PLAY_STOP);   // no parameters after "}"
    EXPECT_EQ(data<ymActorSolid_t>(cut)->materialSet, 5);
    EXPECT_TRUE(logHas("s_ReadInstance: failed to get child"));
    EXPECT_TRUE(logHas("s_ReadInstance: unable to identify type"));
    EXPECT_TRUE(logHas("s_ReadInstance: unable to find url"));
    EXPECT_TRUE(logHas("s_ReadInstance: tag too long in m\\host.y3c-0, parameter skipped"));
    // The 300-character line passes 255 characters of its value.
    EXPECT_TRUE(logHas("s_ReadInstance -- Block TOO LONG Actor(m\\host.y3c-0), Tag(TEXTUREOVERRIDE) Param Truncated to [" +
                       longValue.substr(0, 255) + "]."));
    ygReleaseObject(host);
}

}   // namespace
