// libFuzzer target for the CSV catalogue (see scripts/fuzz.sh).
#include "engine/log.h"
#include "fuzz/catalogue_fuzz_input.h"
#include "fuzz/fuzz_main.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kf::log::SetStderrEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kf::fuzz::Report("catalogue", kf::fuzz::ExerciseCatalogue(kf::fuzz::Text(data, size)));
}
