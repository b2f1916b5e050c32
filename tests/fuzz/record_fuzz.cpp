// libFuzzer target for the player record, both forms (see scripts/fuzz.sh).
#include "engine/headless.h"
#include "fuzz/fuzz_main.h"
#include "fuzz/record_fuzz_input.h"
#include "progress/lc_data_manager.h"

namespace {

// The old form needs the catalogue: the game's, in a headless engine that
// lives as long as the run (made after, so ended before, the facilities it
// uses).
kf::HeadlessRunner& Engine() {
    static kf::HeadlessRunner runner([] {
        kf::HeadlessRunner::Options options;
        options.assetRoots = {KF_SOURCE_ASSETS};
        options.record = false;
        return options;
    }());
    return runner;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kf::log::SetStderrEnabled(false);
    Engine();
    auto* catalogue = kf::LCDataManager::Instance();
    if (!catalogue || catalogue->SongTable()->RowList().empty()) {
        std::fprintf(stderr, "record fuzz: the game's catalogue did not load\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kf::fuzz::Report("record", kf::fuzz::ExerciseRecord(kf::fuzz::Text(data, size)));
}
