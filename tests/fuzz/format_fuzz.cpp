// libFuzzer target for composite formatting (see scripts/fuzz.sh).
#include "fuzz/format_fuzz_input.h"
#include "fuzz/fuzz_main.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kf::fuzz::Report("format", kf::fuzz::ExerciseFormat(kf::fuzz::Text(data, size)));
}
