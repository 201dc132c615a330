// worldgen <content folder> <program folder>: writes the default world and says how long it took.
#include <chrono>
#include <cstdio>
#include <string>

#include "tools/worldgen/ydwgen.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: worldgen <content folder> <program folder>\n");
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    ydwWorld_t w;
    std::string why;
    if (!ydwBuild(argv[1], &w, &why) || !ydwWrite(w, argv[2], &why)) {
        fprintf(stderr, "worldgen: %s\n", why.c_str());
        return 1;
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    printf("worldgen: %zu packed and %zu loose files in %s, %.0f ms\n", w.packed.size(), w.loose.size(), argv[2], ms);
    return 0;
}
