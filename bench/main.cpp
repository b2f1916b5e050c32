/*
 * Runs the registered benchmarks with stderr logging off, and returns 1 on unrecognised arguments.
 */
#include <benchmark/benchmark.h>

#include "engine/log.h"

int main(int argc, char** argv) {
    kf::log::SetStderrEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
