// Scene-script OBJECT and PARTSYS blocks through the parser: object classes, drive modes and the
// static bit, .y3o geometry resolved in the script's own stage, emitter and attractor defaults
// and settings, and the errors of the blocks (under LSan, each failing block also shows that
// what it made is freed).
#include "engine/content/y3dscriptblocks.h"

#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "engine/content/y3dobject.h"
#include "engine/content/y3dparticlepool.h"
#include "engine/y3dpalette.h"
#include "tests/engine/y3denginefixture.h"
#include "tests/fixtures/yobjgen.h"
#include "tools/gen/ytexgen.h"

namespace {

// Feeds short scene scripts to the parser and compares the resulting stage, or the error text,
// with what each script should give. SetUp prepares files held in memory and a second stage,
// shared, for names the script does not define itself. A test calls parse(), which rebuilds the
// directory, stores the message in error and returns a stage that the test then owns and hands to
// release(). A script that is meant to fail goes through expectErrors(), where the result must be
// null and so leaves nothing to release. The particle pool has to exist before any PARTSYS block
// is parsed, so SetUp creates it and TearDown frees it last.
class ScriptBlocksTest : public EngineTest {
protected:
    Y3DPIXELFORMAT *rgb = nullptr, *rgba = nullptr;
    Y3DSTAGE *shared = nullptr;
    // File name to file bytes. The entries stay from one parse to the next, except model.y3m,
    // which each call overwrites with its script.
    std::map<std::string, std::string> files;
    // The text from the latest parse. It is replaced on success too, so read it before parsing
    // again.
    std::string error;

    void SetUp() override
    {
        open();
        // Both formats go to the shared stage and to each parse, so the two stages work with the
        // same pair.
        rgb = Y3D_PixelFormatFind(Y3D_PF_RGB, 5, 6, 5, 0);
        rgba = Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 8);
        // A fatal failure here skips the test body, but gtest still runs TearDown, which then
        // finds shared null; release() accepts that.
        ASSERT_TRUE(rgb && rgba);
        Y3D_ParticlePoolCreate();   // as the engine front does with its context
        ASSERT_NE(Y3D_ParticlePool(), nullptr);
        files["spark.ppm"] = ytgPPM(ytgPattern(16, 16));
        // A square whose two faces use a material of the script and one only the shared stage has.
        yogObject_t sq = yogSquare(0, 1);
        sq.names = {"white", "shared only"};
        // Face 0 keeps index 0, "white", and face 1 takes index 1, the second name, so one object
        // tests both lookups.
        sq.faces[1].material = 1;
        files["door.y3o"] = yogObject(sq);
        shared = Y3D_StageCreate(rgb, rgba, nullptr);
        // The shared stage has a "white" of its own so that a lookup that wrongly fell back to it
        // would give a material instead of null.
        Y3D_StageAddMaterial(shared, Y3D_MaterialCreate(nullptr), "white");
        Y3D_StageAddMaterial(shared, Y3D_MaterialCreate(nullptr), "shared_only");
        // No test script defines this palette, so finding it proves that the emitter's PALETTE
        // setting also searches the shared stage.
        Y3D_StageAddPalette(shared, Y3D_PaletteCreate(&rgb->channels), "sharedpal");
    }
    void TearDown() override
    {
        // The stage goes before the pool, so that a particle system in it would be freed while the
        // pool still exists.
        release(shared);
        Y3D_ParticlePoolFree();
    }

    Y3DSTAGE *parse(const std::string &script)
    {
        files["model.y3m"] = script;
        // Counted after the script is stored, so the number includes model.y3m.
        YDIR *dir = YDIR_CreateMemory((int)files.size());
        // The loop must go by reference: the pointers handed over then lead to strings in the
        // fixture's map, not to a copy that dies with each round.
        for (auto &f : files)
            YDIR_AddMemoryFile(dir, f.first.c_str(), f.second.data(), (uint32_t)f.second.size());
        // Copied into error whatever the result, so the parser has to leave a terminated string
        // here on success as well.
        char text[Y3D_SCRIPT_ERRORSIZE];
        Y3DSTAGE *s = Y3D_ScriptParse(dir, "model.y3m", text, rgb, rgba, nullptr, shared);
        error = text;
        // Each file the parser opened must be closed again, on its error paths too. These checks
        // are EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_EQ(dir->openCount, 0) << script;
        EXPECT_EQ(YDIR_Close(dir), YDIR_OK);
        return s;
    }
    // Frees a stage with the particle systems it holds.
    static void release(Y3DSTAGE *s)
    {
        if (!s)
            return;
        // Takes the head each time instead of walking the list, because the removal inside changes
        // the list.
        while (s->particleSystems->first) {
            Y3DPARTICLESYSTEM *p = (Y3DPARTICLESYSTEM *)s->particleSystems->first->data;
            // Unlink before freeing: otherwise the list would still lead to freed memory, and the
            // loop would meet the same system again.
            Y3D_StageRemoveParticleSystem(s, p);
            Y3D_ParticleSystemFree(p);
        }
        Y3D_StageFree(s);
    }
    // Returns the emitter at zero-based position i. The pointer starts null, and the tests use the
    // result unchecked, so they assert the list's count first.
    static Y3DEMITTER *emitter(Y3DPARTICLESYSTEM *p, int i)
    {
        void *e = nullptr;
        Y3D_ListNth(p->emitters, nullptr, &e, i);
        return (Y3DEMITTER *)e;
    }
    static Y3DATTRACTOR *attractor(Y3DPARTICLESYSTEM *p, int i)
    {
        void *a = nullptr;
        Y3D_ListNth(p->attractors, nullptr, &a, i);
        return (Y3DATTRACTOR *)a;
    }
    // Maps a script to its complete message, so the file name and line number are checked along
    // with the wording. The cases run in the sorted order of their scripts, not as written, and
    // must not depend on one another.
    void expectErrors(const std::map<std::string, std::string> &cases)
    {
        for (const auto &c : cases) {
            EXPECT_EQ(parse(c.first), nullptr) << c.first;
            EXPECT_EQ(error, c.second) << c.first;
        }
    }
};

TEST_F(ScriptBlocksTest, ObjectClassesDriveModesAndTheStaticBit)
{
    // Rises from 0 to 900 over 2000 time units; used wherever a case needs an animated value.
    const char *ramp = "{ START 0 (0) LINEAR 2000 (900) }";
    // Expected results for one OBJECT body. The cases fix the rule for the static bit: the last
    // VALUE or DROP decides, a constant setting the bit and a ramp clearing it, while an animated
    // PARAMS leaves it set. A ramp that a later constant overrides still counts as an animation of
    // the stage. CLASS DOOR also brings a drive mode and parameters 500 and -900, and going back
    // to CLASS DEFAULT keeps those parameters.
    struct Case {
        std::string body;
        int mode, objClass;
        float params[4];
        int animations;
    } cases[] = {
        {"CLASS DOOR", Y3D_OBJDRIVE_HEADING | Y3D_OBJDRIVE_STATIC, 1, {500, -900, 0, 0}, 0},
        {std::string("VALUE ") + ramp + " ANIMATE HEADING", Y3D_OBJDRIVE_HEADING, 0, {}, 1},
        {std::string("VALUE ") + ramp + " VALUE (5) ANIMATE Z_OFFSET", Y3D_OBJDRIVE_Z | Y3D_OBJDRIVE_STATIC, 0, {}, 1},
        {std::string("DROP ") + ramp + " VALUE (3) ANIMATE Y_OFFSET", Y3D_OBJDRIVE_Y | Y3D_OBJDRIVE_STATIC, 0, {}, 1},
        {std::string("VALUE (3) DROP ") + ramp + " ANIMATE X_OFFSET", Y3D_OBJDRIVE_X, 0, {}, 1},
        {"PARAMS (1, 2, 3, 4) ANIMATE PITCH", Y3D_OBJDRIVE_PITCH | Y3D_OBJDRIVE_STATIC, 0, {1, 2, 3, 4}, 0},
        {std::string("PARAMS ") + "{ START 0 (1, 2) LINEAR 100 (3, 4) }", Y3D_OBJDRIVE_STATIC, 0, {1, 2, 0, 0}, 1},
        {"CLASS DOOR CLASS DEFAULT ANIMATE OFF", Y3D_OBJDRIVE_STATIC, 0, {500, -900, 0, 0}, 0},
        {"", Y3D_OBJDRIVE_STATIC, 0, {}, 0},
    };
    for (const Case &c : cases) {
        Y3DSTAGE *s = parse("OBJECT thing {\n " + c.body + "\n}\n");
        ASSERT_NE(s, nullptr) << error;
        Y3DOBJECT *o = Y3D_StageFindObject(s, "thing");
        ASSERT_NE(o, nullptr) << c.body;
        EXPECT_EQ(o->driveMode, c.mode) << c.body;
        EXPECT_EQ(o->objClass, c.objClass) << c.body;
        EXPECT_EQ(o->kind, 0);
        EXPECT_EQ(o->geometry, nullptr);
        // Items a script leaves out are 0. For the animated PARAMS the values are those of its
        // first key, so (1, 2) gives 1, 2, 0, 0 before any update.
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(o->params[i], c.params[i]) << c.body << " parameter " << i;
        EXPECT_EQ(s->animations->count, c.animations) << c.body;
        release(s);
    }

    // The animated heading drives the object's value from the stage's animations.
    Y3DSTAGE *s = parse(std::string("OBJECT lift { VALUE ") + ramp + " ANIMATE HEADING }");
    ASSERT_NE(s, nullptr) << error;
    Y3DOBJECT *o = Y3D_StageFindObject(s, "lift");
    EXPECT_EQ(o->value, 0);
    // The update takes seconds and script times are thousandths of them: 1.0 is 1000 of the ramp's
    // 2000 units, so the value is 900 x 1000 / 2000 = 450.
    Y3D_StageUpdate(s, nullptr, 1.0f);
    EXPECT_NEAR(o->value, 450, 1e-3);
    release(s);
}

TEST_F(ScriptBlocksTest, ObjectGeometryResolvesMaterialsInTheScriptsOwnStage)
{
    Y3DSTAGE *s = parse("MATERIAL white { }\nOBJECT door { FILE door.y3o CLASS DOOR }");
    ASSERT_NE(s, nullptr) << error;
    Y3DOBJECT *o = Y3D_StageFindObject(s, "door");
    ASSERT_NE(o, nullptr);
    // Kind is 1 with geometry from a file, against 0 for the objects without FILE in the test
    // above.
    EXPECT_EQ(o->kind, 1);
    ASSERT_NE(o->geometry, nullptr);
    ASSERT_EQ(o->geometry->faceCount, 2);
    // Compares pointers, so a material that merely has the same name in another stage would not
    // pass.
    EXPECT_EQ(o->geometry->faces[0].material, Y3D_StageFindMaterial(s, "white"));
    EXPECT_EQ(o->geometry->faces[1].material, nullptr);   // only the shared stage has it
    release(s);

    // Without the script's material the shared one of the same name is not taken either.
    s = parse("OBJECT door { FILE door.y3o FILE door.y3o }");
    // FILE appears twice in this script, which is accepted; the geometry read first has to be
    // freed when the second takes its place.
    ASSERT_NE(s, nullptr) << error;
    o = Y3D_StageFindObject(s, "door");
    EXPECT_EQ(o->geometry->faces[0].material, nullptr);
    release(s);
}

TEST_F(ScriptBlocksTest, ObjectErrors)
{
    expectErrors({
        {"OBJECT o {\n FILE missing.y3o }", "model.y3m (line 2): error loading Y3O 'missing.y3o'"},
        {"OBJECT o { ANIMATE ROLL }", "model.y3m (line 1): syntax error"},
        {"OBJECT o { ANIMATE DOOR }", "model.y3m (line 1): syntax error"},
        {"OBJECT o { CLASS WINDOW }", "model.y3m (line 1): syntax error"},
        {"OBJECT o { VALUE (1, 2) }", "model.y3m (line 1): bad parameter list"},
        {"OBJECT o { SPIN }", "model.y3m (line 1): unknown keyword 'SPIN'"},
        {"OBJECT o { RATE 5 }", "model.y3m (line 1): syntax error"},
        {"OBJECT o { VALUE (1)\n", "model.y3m (line 2): unexpected end of file"},
        // An animation already in the stage and geometry already read go with the failure.
        {"MATERIAL white { }\nOBJECT o { VALUE { START 0 (0) LINEAR 100 (1) } FILE door.y3o FILE nothing.y3o }",
         "model.y3m (line 2): error loading Y3O 'nothing.y3o'"},
    });
}

TEST_F(ScriptBlocksTest, EmitterAndAttractorDefaults)
{
    // A slash starts a comment that runs to the end of the line, so the attractor's brace is the
    // one after the newline.
    Y3DSTAGE *s = parse("PARTSYS fx { EMITTER { } ATTRACTOR / a comment before the brace\n { } }");
    ASSERT_NE(s, nullptr) << error;
    Y3DPARTICLESYSTEM *p = Y3D_StageFindParticleSystem(s, "fx");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->enabled, 1);
    // Asserted, not just expected, because the checks below read through the first entry of each
    // list.
    ASSERT_EQ(p->emitters->count, 1);
    ASSERT_EQ(p->attractors->count, 1);
    const Y3DEMITTER *e = emitter(p, 0);
    EXPECT_EQ(e->enabled, 1);
    EXPECT_EQ(e->mode, Y3D_EMIT_CONSTANT);
    EXPECT_EQ(e->emitShape, Y3D_EMITSHAPE_POINT);
    EXPECT_EQ(e->maxParticles, 15);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(e->params[k], 0);
        EXPECT_EQ(e->pos[k], 0);
        EXPECT_EQ(e->vel[k], 0);
    }
    EXPECT_EQ(e->variance, 0);
    EXPECT_EQ(e->dampening, 1.0f);
    EXPECT_EQ(e->life, 1.0f);
    EXPECT_EQ(e->decay, 0);
    EXPECT_EQ(e->size, 1.0f);
    EXPECT_EQ(e->growth, 0);
    EXPECT_EQ(e->rate, 0);
    EXPECT_EQ(e->shape, Y3D_PSHAPE_POINT);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(e->colour[k], 1.0f);
    // One sum covers five flags; the settings test expects 5 from the same sum once each flag is
    // switched on.
    EXPECT_EQ(e->fade + e->autoSize + e->randomLife + e->randomDecay + e->randomImage, 0);
    EXPECT_EQ(e->cellFlags, 0);
    EXPECT_EQ(e->startImage, 0);
    EXPECT_EQ(e->frameRate, 0);
    EXPECT_EQ(e->texture, nullptr);
    EXPECT_EQ(e->paletteMode, Y3D_PALMODE_OFF);
    EXPECT_EQ(e->palette, nullptr);
    EXPECT_EQ(e->paletteStart, 0);
    EXPECT_EQ(e->paletteEnd, 255);
    EXPECT_EQ(e->paletteRate, 0);
    EXPECT_EQ(e->alphaMode, Y3D_PALPHA_DIFFUSE);
    EXPECT_EQ(e->blendMode, Y3D_PBLEND_ALPHAADD);
    EXPECT_EQ(e->transform, 0);
    // A byte comparison, stricter than comparing numbers: a negative zero would fail it.
    EXPECT_EQ(std::memcmp(e->matrix, Y3D_IdentityMatrix, sizeof(Y3DMATRIX)), 0);

    const Y3DATTRACTOR *a = attractor(p, 0);
    EXPECT_EQ(a->enabled, 1);
    EXPECT_EQ(a->kind, Y3D_ATTRACT_SPHERE);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(a->params[k], 0);
        EXPECT_EQ(a->pos[k], 0);
    }
    EXPECT_EQ(a->dir[0], 0);
    EXPECT_EQ(a->dir[1], 0);
    EXPECT_EQ(a->dir[2], 1);
    EXPECT_EQ(a->strength, 0);
    EXPECT_EQ(a->range, 1.0f);
    release(s);

    // The switch; a block without sub-blocks adds nothing.
    s = parse("PARTSYS off { OFF EMITTER { } }\nPARTSYS only { ON }\nPARTSYS empty { }");
    ASSERT_NE(s, nullptr) << error;
    ASSERT_NE(Y3D_StageFindParticleSystem(s, "off"), nullptr);
    EXPECT_EQ(Y3D_StageFindParticleSystem(s, "off")->enabled, 0);
    // Three blocks were parsed, but only "off" has a sub-block; ON by itself does not make a
    // system.
    EXPECT_EQ(s->particleSystems->count, 1);
    release(s);
}

TEST_F(ScriptBlocksTest, EmitterAndAttractorSettings)
{
    // Several words do double duty here. PANEL after SHAPE names a particle shape, while PANEL as
    // a setting takes a grid; TEXTURE and PALETTE open blocks at the top level but refer to them
    // by name inside an emitter. TYPE and the grid are given twice to show which value stays.
    const char *script =
        "TEXTURE spark { FILE spark.ppm }\n"
        "PALETTE fire { INDEX 0 (0, 0, 0) }\n"
        "PARTSYS fx {\n"
        " EMITTER {\n"
        "  TYPE STREAM TYPE BURST EMITSHAPE SPINNER PARAMS (1, 2, 3) PARTICLES 40\n"
        "  POSITION (4, 5, 6) VELOCITY (0, 0, 7) VARIANCE 0.5 DAMPEN 0.9 LIFE 2.5 DECAY 0.1\n"
        "  SIZE 3 GROWTH 0.2 RATE 0.05 SHAPE PANEL COLOR (0.1, 0.2, 0.3, 0.4)\n"
        "  FADE AUTOSIZE RANDLIFE RANDDECAY RANDIMAGE\n"
        "  PANEL 16x16 MOVIE PANEL 4x4 IMAGE 5 FRAMERATE 12.5 TEXTURE spark\n"
        "  PALMODE GENCYCLE PALETTE fire PALSTART 10 PALEND 20 PALRATE 4\n"
        "  ALPHA MODULATE BLEND ADD XFORM MATRIX 5 (1, 2, 3) MATRIX -1 (4, 5) OFF\n"
        " }\n"
        " EMITTER { SHAPE POINT TEXTURE spark IMAGE 3 PANEL 2x2 PALMODE LINEAR PALETTE sharedpal }\n"
        " ATTRACTOR { TYPE KILLER TYPE FORCE PARAMS (1, 2, 3) POSITION (4, 5, 6) DIRECTION (0, 0, -9.8)\n"
        "  STRENGTH 2.5 RANGE 10 OFF }\n"
        " ATTRACTOR { TYPE BOUNCER }\n"
        "}\n";
    Y3DSTAGE *s = parse(script);
    ASSERT_NE(s, nullptr) << error;
    Y3DPARTICLESYSTEM *p = Y3D_StageFindParticleSystem(s, "fx");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->emitters->count, 2);
    ASSERT_EQ(p->attractors->count, 2);

    const Y3DEMITTER *e = emitter(p, 0);
    EXPECT_EQ(e->enabled, 0);
    EXPECT_EQ(e->mode, Y3D_EMIT_BURST);   // the last word counts
    EXPECT_EQ(e->emitShape, Y3D_EMITSHAPE_SPINNER);
    // Checking one late item of a list is enough to show that the items were read in order.
    EXPECT_EQ(e->params[2], 3);
    EXPECT_EQ(e->maxParticles, 40);
    EXPECT_EQ(e->pos[1], 5);
    EXPECT_EQ(e->vel[2], 7);
    EXPECT_FLOAT_EQ(e->variance, 0.5f);
    EXPECT_FLOAT_EQ(e->dampening, 0.9f);
    EXPECT_FLOAT_EQ(e->life, 2.5f);
    EXPECT_FLOAT_EQ(e->decay, 0.1f);
    EXPECT_EQ(e->size, 3);
    EXPECT_FLOAT_EQ(e->growth, 0.2f);
    EXPECT_FLOAT_EQ(e->rate, 0.05f);
    EXPECT_EQ(e->shape, Y3D_PSHAPE_PANEL);
    EXPECT_FLOAT_EQ(e->colour[3], 0.4f);
    EXPECT_EQ(e->fade + e->autoSize + e->randomLife + e->randomDecay + e->randomImage, 5);
    // The 16x16 grid came with MOVIE and the 4x4 grid without it, yet the movie bit is still set.
    EXPECT_EQ(e->cellFlags, 2 | Y3D_CELLS_MOVIE);   // the later grid replaces the grid bits only
    // Image 5 is accepted because a 4x4 grid has images 0 to 15.
    EXPECT_EQ(e->startImage, 5);
    EXPECT_EQ(e->startImageTime, 5.0f);
    EXPECT_FLOAT_EQ(e->frameRate, 12.5f);
    EXPECT_EQ(e->texture, Y3D_StageFindTexture(s, "spark"));
    EXPECT_EQ(e->paletteMode, Y3D_PALMODE_GENCYCLE);
    EXPECT_EQ(e->palette, Y3D_StageFindPalette(s, "fire"));
    EXPECT_EQ(e->paletteStart, 10);
    EXPECT_EQ(e->paletteEnd, 20);
    EXPECT_EQ(e->paletteRate, 4);
    EXPECT_EQ(e->alphaMode, Y3D_PALPHA_MODULATE);
    EXPECT_EQ(e->blendMode, Y3D_PBLEND_ADD);
    EXPECT_EQ(e->transform, 1);
    // MATRIX 5 sets row 2 and MATRIX -1 row 0 (its missing third item 0).
    const float rows[12] = {4, 5, 0, 0, 0, 1, 0, 0, 1, 2, 3, 0};
    // Four elements make a row. The row number is held within 0 to 2, so 5 becomes 2 and -1
    // becomes 0; row 1, which no MATRIX names, keeps its identity values.
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(e->matrix[i], rows[i]) << "element " << i;

    // Without SHAPE PANEL the image words have no effect, but the texture had to exist.
    const Y3DEMITTER *pt = emitter(p, 1);
    EXPECT_EQ(pt->texture, nullptr);
    EXPECT_EQ(pt->cellFlags, 0);
    EXPECT_EQ(pt->startImage, 0);
    // Unlike a material named in a geometry file, a palette missing from the script's stage is
    // taken from the shared one. It also stays with point particles, which drop the texture.
    EXPECT_EQ(pt->palette, Y3D_StageFindPalette(shared, "sharedpal"));
    EXPECT_EQ(pt->paletteMode, Y3D_PALMODE_LINEAR);

    const Y3DATTRACTOR *a = attractor(p, 0);
    EXPECT_EQ(a->enabled, 0);
    EXPECT_EQ(a->kind, Y3D_ATTRACT_FORCE);
    EXPECT_EQ(a->params[0], 1);
    EXPECT_EQ(a->pos[2], 6);
    EXPECT_FLOAT_EQ(a->dir[2], -9.8f);
    EXPECT_FLOAT_EQ(a->strength, 2.5f);
    EXPECT_EQ(a->range, 10);
    EXPECT_EQ(attractor(p, 1)->kind, Y3D_ATTRACT_BOUNCER);
    release(s);
}

TEST_F(ScriptBlocksTest, ParticleBlockErrors)
{
    // Two kinds of failure are mixed here. Most scripts are rejected while their words are read;
    // those ending in "Emitter create failure" read well, but the emitter refuses the combination.
    // A 2x2 grid has images 0 to 3, so IMAGE 4 is just past the end. RATE directly under PARTSYS
    // is a syntax error because it belongs inside an emitter, and nan does not count as a number.
    expectErrors({
        {"PARTSYS p { EMITTER { TEXTURE nowhere } }", "model.y3m (line 1): texture not defined"},
        {"PARTSYS p { EMITTER { PALETTE nowhere } }", "model.y3m (line 1): palette not defined"},
        {"PARTSYS p { EMITTER { TYPE PANEL } }", "model.y3m (line 1): syntax error"},
        {"PARTSYS p { ATTRACTOR { TYPE PANEL } }", "model.y3m (line 1): syntax error"},
        {"PARTSYS p { EMITTER { SHAPE PLANE } }", "model.y3m (line 1): syntax error"},
        {"PARTSYS p { EMITTER { PANEL 3x3 } }", "model.y3m (line 1): syntax error"},
        {"PARTSYS p { EMITTER { PARTICLES many } }", "model.y3m (line 1): missing value"},
        {"PARTSYS p { EMITTER { LIFE } }", "model.y3m (line 1): missing value"},
        {"PARTSYS p { EMITTER { SIZE nan } }", "model.y3m (line 1): missing value"},
        {"PARTSYS p { EMITTER { MATRIX x (1, 2, 3) } }", "model.y3m (line 1): missing index"},
        {"PARTSYS p { EMITTER { MATRIX 1 } }", "model.y3m (line 1): bad parameter list"},
        {"PARTSYS p { EMITTER { POSITION (1, 2, 3, 4) } }", "model.y3m (line 1): bad parameter list"},
        {"PARTSYS p { ATTRACTOR { DIRECTION 1 } }", "model.y3m (line 1): bad parameter list"},
        {"PARTSYS p { EMITTER { SPIN } }", "model.y3m (line 1): unknown keyword 'SPIN'"},
        {"PARTSYS p { EMITTER { } RATE 1 }", "model.y3m (line 1): syntax error"},
        {"PARTSYS p { EMITTER x { } }", "model.y3m (line 1): syntax error"},
        {"PARTSYS p { EMITTER {\n LIFE 2\n", "model.y3m (line 3): unexpected end of file"},
        {"PARTSYS p {\n EMITTER { }\n", "model.y3m (line 3): unexpected end of file"},
        // The first emitter is in the system when the second fails: both go.
        {"PARTSYS p { EMITTER { } EMITTER { BLEND MULTIPLY } }", "model.y3m (line 1): syntax error"},
        // Settings the emitter refuses: a palette range beyond the palette, an image past the grid.
        {"PALETTE fire { INDEX 0 (0, 0, 0) }\nPARTSYS p { EMITTER { PALMODE LINEAR PALETTE fire PALEND 300 } }",
         "model.y3m (line 2): Emitter create failure"},
        {"PARTSYS p { EMITTER { SHAPE PANEL PANEL 2x2 IMAGE 4 } }", "model.y3m (line 1): Emitter create failure"},
        {"PARTSYS p { EMITTER { SHAPE PANEL FRAMERATE -1 } }", "model.y3m (line 1): Emitter create failure"},
    });

    // While there is no particle pool no system can be made.
    Y3D_ParticlePoolFree();
    expectErrors({{"PARTSYS p { ON\n ATTRACTOR { } }", "model.y3m (line 2): Particle System create failure"}});
    // Puts back what SetUp made, so that TearDown again has a pool to free.
    Y3D_ParticlePoolCreate();
}

}   // namespace
