// libFuzzer target for the language table (see scripts/fuzz.sh).
#include "engine/log.h"
#include "fuzz/fuzz_main.h"
#include "fuzz/language_fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kf::log::SetStderrEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kf::fuzz::Report("language", kf::fuzz::ExerciseLanguageTable(kf::fuzz::Text(data, size)));
}
