// libFuzzer target for the MIDI reader and importer (see scripts/fuzz.sh).
#include "engine/log.h"
#include "engine/resources.h"
#include "fuzz/fuzz_main.h"
#include "fuzz/midi_fuzz_input.h"

// Loads the notation alphabet once, before the first input, because the importer and the sheet
// check both depend on it. Each input then runs through ExerciseMidi, and a non-empty result
// aborts the process.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kf::log::SetStderrEnabled(false);
    auto alphabet = kf::Resources({KF_SOURCE_ASSETS}).LoadText(kf::SongNotation::kAlphabetResource);
    if (auto why = kf::SongNotation::LoadAlphabet(alphabet)) {
        std::fprintf(stderr, "midi fuzz: no notation alphabet: %s\n", why->c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kf::fuzz::Report("midi", kf::fuzz::ExerciseMidi(kf::fuzz::Text(data, size)));
}
