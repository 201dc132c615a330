// A scene over a generated terrain: the elevation field filled from a fixed seed (hills between
// about -1000 and 1000 units), the scene holding a terrain object at the world's origin with the
// clamp off and no tract-load callback, as the map scene is made. The field is put back after.
#pragma once
#include <cstring>
#include <vector>

#include "engine/content/ygelevation.h"
#include "tests/world/ymscenefixture.h"

class TerrainSceneTest : public SceneTest
{
protected:
    std::vector<int16_t> savedField;

    TerrainSceneTest() : savedField(ygTerrain_Elevation, ygTerrain_Elevation + YG_FIELD_SIZE * YG_FIELD_SIZE)
    {
        // Generated once per program: it takes seconds under the sanitizers.
        static std::vector<int16_t> hills;
        if (hills.empty()) {
            ygTerrainGenerateElevation(0.0f, 0.0f, 16.0f, 20000.0f, 1000.0f, 0.0f, 6, 20260101u);
            hills.assign(ygTerrain_Elevation, ygTerrain_Elevation + YG_FIELD_SIZE * YG_FIELD_SIZE);
        }
        memcpy(ygTerrain_Elevation, hills.data(), hills.size() * 2);
        ymSceneSetTerrain(scene, ygCreateObject("flat", YG_OBJ_TERRAIN), YM_WORLD_ORIGIN, YM_WORLD_ORIGIN);
        ymSceneSetClampGrid(scene, 0);
        ymSceneSetTractCallback(scene, nullptr);
    }
    ~TerrainSceneTest() override { memcpy(ygTerrain_Elevation, savedField.data(), savedField.size() * 2); }
    std::vector<float> gridExtent() const
    {
        float e[6];
        ymSceneGetGridExtent(e, scene);
        return {e[0], e[1], e[3], e[4]};
    }
};
