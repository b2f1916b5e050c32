// The inputs a fuzz target kept, tests/fuzz/corpus/<target>/, for the unit
// tests that replay them through the target's check.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kf::fuzz {

struct CorpusInput {
    std::filesystem::path path;
    std::string data;
};

// In name order; empty when the folder is missing.
inline std::vector<CorpusInput> Corpus(std::string_view target) {
    const auto dir = std::filesystem::path(KF_SOURCE_ASSETS).parent_path() / "tests" / "fuzz" / "corpus" / target;
    std::vector<CorpusInput> inputs;
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(dir, missing)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        inputs.push_back({entry.path(), std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    }
    std::sort(inputs.begin(), inputs.end(), [](const CorpusInput& a, const CorpusInput& b) { return a.path < b.path; });
    return inputs;
}

}  // namespace kf::fuzz
