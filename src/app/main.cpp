// keyfall: the game. The window arrives with the SDL backend; until then
// the engine runs headless, opens the first scene and reports what it did.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/headless.h"
#include "engine/log.h"

namespace {

void Usage() {
    std::printf(
        "usage: keyfall [--headless] [--frames N] [--data-dir DIR]\n"
        "  --headless      run without a window (fixed step, recording audio)\n"
        "  --frames N      stop after N frames\n"
        "  --data-dir DIR  where the settings database lives\n");
}

}  // namespace

int main(int argc, char** argv) {
    bool headless = false;
    long frames = 240;
    std::string dataDir;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--headless") {
            headless = true;
        } else if (a == "--frames" && i + 1 < argc) {
            frames = std::strtol(argv[++i], nullptr, 10);
        } else if (a == "--data-dir" && i + 1 < argc) {
            dataDir = argv[++i];
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else {
            std::fprintf(stderr, "keyfall: unknown argument %s\n", argv[i]);
            Usage();
            return 2;
        }
    }
    if (!headless) std::printf("keyfall: the game window arrives with the SDL backend; running headless.\n");

    kf::HeadlessRunner::Options options;
    if (!dataDir.empty()) options.dataDir = dataDir;
    kf::HeadlessRunner runner(options);
    runner.world().RegisterScene("GameUIIntro", [](kf::World& world) { world.Create("Intro"); });
    runner.LoadScene("GameUIIntro");
    runner.Step(int(frames));
    std::printf("keyfall: scene \"%s\" ran %ld frames (%.2f s of game time), %zu objects, data in %s\n",
                runner.world().ActiveScene().c_str(), frames, runner.engine().time().time(),
                runner.world().ObjectCount(), runner.DataDir().c_str());
    return 0;
}
