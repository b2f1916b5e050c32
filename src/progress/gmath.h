// The game's rules: experience per level, level-up rewards, the song groups
// of the catalogue, and small random selections.
#pragma once

#include <string>
#include <vector>

#include "engine/random.h"
#include "progress/ol_user.h"
#include "progress/song_table.h"

namespace kf {

enum class LevelAwardType { Unknown = 0, Music = 1, Song = 2 };

class GMath {
public:
    using Rows = std::vector<SongTable::RowPtr>;

    static int EXPToLevelUp(int curLevel);
    static int DiamondByLevelUp(int nextLevel);
    static int MusicByLevelUp(int nextLevel);

    static Rows AllFreeSongs();
    static Rows AllFreeSongOfLevel(int level);
    static Rows AllPaidSongs();
    static Rows AllUnlockedPaidSongs();
    static Rows AllUnlockedNextFourPaidSongs(const std::string& songID);

    // num distinct elements (by position) in the order picked.
    template <typename T>
    static std::vector<T> RandomSelectedFromList(const std::vector<T>* list, int num) {
        std::vector<T> result;
        if (!list || list->empty() || num <= 0) return result;
        if (static_cast<size_t>(num) >= list->size()) return *list;
        std::vector<T> copy = *list;
        for (int i = 0; i < num; ++i) {
            int index = Random::Range(0, static_cast<int>(copy.size()));
            T picked = copy[static_cast<size_t>(index)];
            result.push_back(picked);
            for (auto it = copy.begin(); it != copy.end(); ++it)
                if (*it == picked) {
                    copy.erase(it);
                    break;
                }
        }
        return result;
    }
    static std::vector<int> RandomSelectedIntFromList(const std::vector<int>* list, int num) {
        return RandomSelectedFromList(list, num);
    }
    // Participants are told apart by identity, not by name.
    static OLUserList RandomSelectedOLUserFromList(const OLUserList* list, int num) {
        return RandomSelectedFromList(list, num);
    }

    static int Clamp(int n, int min, int max) { return n < min ? min : n > max ? max : n; }
    // The engine's smoothed frame time, seconds.
    static float GameDeltaTime();
    static bool IsTouchPlatform();

    static bool IS_TOUCH_PLATFORM;
    static bool TOUCH_PLATFORM_SETUP;

private:
    static Rows TableRows();
};

}  // namespace kf
