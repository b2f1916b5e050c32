/*
 * Holds the folder, the period and the names asked for in one mutex-guarded state, and turns them
 * into file paths. Request queues names during a frame, and the backend's Present calls TakeDue
 * once per frame to collect and clear them. An empty folder means the feature is off.
 */
#include "engine/screenshot.h"

#include <fmt/format.h>

#include <mutex>

namespace kf {

namespace {

struct State {
    std::mutex mutex;
    std::filesystem::path dir;
    int every = 0;
    std::vector<std::string> requests;
};

State& S() {
    static State s;
    return s;
}

std::string SafeName(std::string_view name) {
    std::string out;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                  c == '.';
        out += ok ? c : '_';
    }
    // An empty name would give a file called just ".png".
    return out.empty() ? "screenshot" : out;
}

}  // namespace

void Screenshots::Configure(std::filesystem::path dir, int every) {
    std::lock_guard lock(S().mutex);
    S().dir = std::move(dir);
    S().every = every < 0 ? 0 : every;
    // Names queued for the previous folder must not turn up in the new one.
    S().requests.clear();
}

void Screenshots::Disable() { Configure({}, 0); }

bool Screenshots::Enabled() {
    std::lock_guard lock(S().mutex);
    return !S().dir.empty();
}

std::filesystem::path Screenshots::Directory() {
    std::lock_guard lock(S().mutex);
    return S().dir;
}

void Screenshots::Request(std::string_view name) {
    std::lock_guard lock(S().mutex);
    if (S().dir.empty()) return;
    S().requests.push_back(SafeName(name));
}

std::vector<std::filesystem::path> Screenshots::TakeDue(int64_t frame) {
    std::lock_guard lock(S().mutex);
    std::vector<std::filesystem::path> due;
    if (S().dir.empty()) return due;
    for (auto& name : S().requests) due.push_back(S().dir / (name + ".png"));
    S().requests.clear();
    // Frame 0 divides evenly by any period, so it is excluded; with every = 30 the first is frame
    // 30.
    if (S().every > 0 && frame > 0 && frame % S().every == 0)
        due.push_back(S().dir / fmt::format("frame_{:06d}.png", frame));
    return due;
}

}  // namespace kf
