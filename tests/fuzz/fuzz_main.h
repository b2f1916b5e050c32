// What every libFuzzer target shares: the input as text, and stopping the
// run when the target's check names a failure (libFuzzer keeps the input as
// a finding).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kf::fuzz {

inline std::string_view Text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// `failed` is the check's result: empty when every property held.
inline int Report(const char* target, const std::string& failed) {
    if (failed.empty()) return 0;
    std::fprintf(stderr, "%s fuzz: %s\n", target, failed.c_str());
    std::abort();
}

}  // namespace kf::fuzz
