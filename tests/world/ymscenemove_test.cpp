// The stepped collision move refuses a start or a move that is not a finite number: it stays where
// it stands, takes no step and says so once in the log, however often it is asked.
#include <cmath>
#include <limits>
#include <string>

#include "tests/world/ymscenefixture.h"

namespace
{

class SceneMoveTest : public SceneTest
{
protected:
    SceneMoveTest() { addModel("wall", squareModel(50, 100)); }
};

TEST_F(SceneMoveTest, AMoveThatIsNotAFiniteNumberIsRefusedWhereItStands)
{
    ymSceneSetBounds(scene, 0, 0, 0, 1024, 1024, 0);
    addSolid(500, 500, 0, "m\\wall.y3c");
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float from[3], move[3];
    } cases[] = {
        {{100, 100, 5}, {inf, 0, 0}},
        {{100, 100, 5}, {0, -inf, 0}},
        {{100, 100, 5}, {nan, 10, 0}},
        {{100, 100, 5}, {0, 0, nan}},
        {{100, 100, 5}, {3e19f, 3e19f, 0}},   // finite, but its length is not
        {{inf, 100, 5}, {10, 0, 0}},
        {{100, nan, 5}, {10, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from[0] << " " << c.from[1] << " " << c.move[0] << " " << c.move[1]
                                          << " " << c.move[2]);
        float x = 1, y = 2, z = 3;
        EXPECT_EQ(ymSceneCollideMove(scene, c.from[0], c.from[1], c.from[2], c.move[0], c.move[1], c.move[2], &x, &y,
                                     &z, 7, 20, 0),
                  0);
        EXPECT_EQ(ymSceneCollideSteps, 0);
        EXPECT_TRUE((x == c.from[0]) || (std::isnan(x) && std::isnan(c.from[0])));
        EXPECT_TRUE((y == c.from[1]) || (std::isnan(y) && std::isnan(c.from[1])));
        EXPECT_EQ(z, c.from[2]);
    }
    std::string log = dir.read("world.log");
    size_t first = log.find("ymSceneCollideMove: refused a move");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("ymSceneCollideMove: refused a move", first + 1), std::string::npos) << "said once";
    // A finite move after them is stepped as ever.
    float x, y, z;
    EXPECT_EQ(ymSceneCollideMove(scene, 100, 100, 5, 100, 0, 0, &x, &y, &z, 7, 20, 0), 0);
    EXPECT_EQ(ymSceneCollideSteps, 115);
    EXPECT_NEAR(x, 200, 0.05f);
}

} // namespace
