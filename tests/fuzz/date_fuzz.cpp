// libFuzzer target for the server's date texts (see scripts/fuzz.sh).
#include "fuzz/date_fuzz_input.h"
#include "fuzz/fuzz_main.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kf::fuzz::Report("date", kf::fuzz::ExerciseServerDate(kf::fuzz::Text(data, size)));
}
