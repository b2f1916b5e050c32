// libFuzzer target for the sheet loader (built with -DKF_FUZZ=ON by clang;
// see scripts/fuzz-sheets.sh).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/log.h"
#include "engine/resources.h"
#include "fuzz/sheet_fuzz_input.h"

// Prepares the notation alphabet once, then hands each input to ExerciseSheet as a sized view, so
// NUL bytes inside it do not cut it short.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kf::log::SetStderrEnabled(false);
    auto alphabet = kf::Resources({KF_SOURCE_ASSETS}).LoadText(kf::SongNotation::kAlphabetResource);
    if (auto why = kf::SongNotation::LoadAlphabet(alphabet)) {
        std::fprintf(stderr, "sheet fuzz: no notation alphabet: %s\n", why->c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string failed = kf::fuzz::ExerciseSheet({reinterpret_cast<const char*>(data), size});
    // Aborting is what makes libFuzzer record the input as a finding; a nonzero return value would
    // not.
    if (!failed.empty()) {
        std::fprintf(stderr, "sheet fuzz: %s\n", failed.c_str());
        std::abort();
    }
    return 0;
}
