/*
 * Computes level-up costs and rewards, and picks song groups from the catalogue. The song queries
 * all start from TableRows, which is empty until a song table is loaded, so they return empty
 * lists rather than fail. Rows with a positive LevelToUnlock count as free and those with 0 as
 * paid.
 */
#include "progress/gmath.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "engine/text.h"
#include "constants/constant.h"
#include "progress/lc_data_manager.h"

namespace kf {

bool GMath::IS_TOUCH_PLATFORM = true;
bool GMath::TOUCH_PLATFORM_SETUP = false;

namespace {
// Single-precision result truncated toward zero; out of range (infinity)
// gives the smallest integer, as a float-to-int conversion does on the
// target platforms.
int TruncToInt(float v) {
    // The upper bound is 2^31 because a float cannot hold 2^31 - 1; the lower bound, -2^31, still
    // fits an int.
    if (!std::isfinite(v) || v >= 2147483648.f || v < -2147483648.f) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}
}  // namespace

// Level 1 is a special case; level 2 needs 240^1.4, cut to 2149.
int GMath::EXPToLevelUp(int curLevel) {
    if (curLevel == 1) return 4;
    return TruncToInt(std::pow(static_cast<float>(curLevel * 120), 1.4f));
}

// The division drops the remainder, so the reward grows by 2 every five levels: level 27 gives 10.
// It stays within 2 to 30.
int GMath::DiamondByLevelUp(int nextLevel) { return std::max(2, std::min(30, 2 * (nextLevel / 5))); }

// Grows 6% a level: level 10 gives 57, and the cap of 2000 takes over at level 71.
int GMath::MusicByLevelUp(int nextLevel) {
    int v = TruncToInt(std::pow(1.06f, static_cast<float>(nextLevel)) * 32.f);
    return std::min(v, 2000);
}

GMath::Rows GMath::TableRows() {
    LCDataManager* data = LCDataManager::Instance();
    if (!data || !data->SongTable()) return {};
    return data->SongTable()->RowList();
}

GMath::Rows GMath::AllFreeSongs() {
    Rows out;
    for (auto& r : TableRows())
        if (r->LevelToUnlock > 0) out.push_back(r);
    // std::sort is not stable, so songs of equal level may come in either order.
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a->LevelToUnlock < b->LevelToUnlock; });
    return out;
}

GMath::Rows GMath::AllFreeSongOfLevel(int level) {
    Rows out;
    for (auto& r : TableRows())
        if (r->LevelToUnlock > 0 && r->LevelToUnlock == level) out.push_back(r);
    // Leaves at most four songs, the first in table order.
    if (out.size() >= 5) out.resize(4);
    return out;
}

GMath::Rows GMath::AllPaidSongs() {
    const auto& featured = Constant::FEATURED_SONGS;
    auto isFeatured = [&](const std::string& name) {
        return std::find(featured.begin(), featured.end(), name) != featured.end();
    };
    Rows first, rest;
    for (auto& r : TableRows()) {
        if (r->LevelToUnlock != 0) continue;
        (isFeatured(r->SongName) ? first : rest).push_back(r);
    }
    // Only the rest is sorted by name; featured songs come first, in table order.
    std::sort(rest.begin(), rest.end(), [](auto& a, auto& b) { return CultureLess(a->SongName, b->SongName); });
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

GMath::Rows GMath::AllUnlockedPaidSongs() { return AllPaidSongs(); }

GMath::Rows GMath::AllUnlockedNextFourPaidSongs(const std::string& songID) {
    Rows list = AllUnlockedPaidSongs();
    auto it = std::find_if(list.begin(), list.end(), [&](auto& r) { return r->SongID == songID; });
    if (it == list.end()) return {};
    size_t i = static_cast<size_t>(it - list.begin());
    // With 10 songs and the given one at 7, last is 9 and songs 8 and 9 are returned; the last
    // song gives an empty list.
    size_t last = i + 4 < list.size() ? i + 4 : list.size() - 1;
    return Rows(list.begin() + static_cast<long>(i) + 1, list.begin() + static_cast<long>(last) + 1);
}

float GMath::GameDeltaTime() { return Engine::Get().time().smoothDeltaTime(); }

bool GMath::IsTouchPlatform() {
    // The cache lives for one run of the engine (tests run several).
    static int setupGeneration = -1;
    // A new engine may run on another platform, so its first call asks again.
    if (setupGeneration != Engine::Generation()) TOUCH_PLATFORM_SETUP = false;
    if (!TOUCH_PLATFORM_SETUP) {
        setupGeneration = Engine::Generation();
        IS_TOUCH_PLATFORM = Engine::Get().platform().IsTouchPlatform();
        TOUCH_PLATFORM_SETUP = true;
    }
    return IS_TOUCH_PLATFORM;
}

}  // namespace kf
