// Shared set-up of the song tests: the game's own notation alphabet and the
// sample sheets under tests/data/sheets.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/log.h"
#include "engine/resources.h"
#include "song/song_parser.h"

namespace kf::song_test {

inline std::filesystem::path GameAssets() { return KF_SOURCE_ASSETS; }
inline std::filesystem::path SheetData() { return GameAssets().parent_path() / "tests" / "data" / "sheets"; }

inline void UseGameAlphabet() {
    auto text = Resources({GameAssets()}).LoadText(SongNotation::kAlphabetResource);
    ASSERT_TRUE(text.has_value());
    ASSERT_EQ(SongNotation::LoadAlphabet(text), std::nullopt);
}

// Every test starts from the game's alphabet (another test may have left a
// broken one behind) and reads its own log.
class SongTest : public ::testing::Test {
protected:
    void SetUp() override { UseGameAlphabet(); }
    std::vector<std::string> Warnings() const { return log.Texts(LogLevel::Warning); }
    LogCapture log;
};

inline std::shared_ptr<Song> ParseSheet(const std::string& json) {
    return SongNotation::ParseSong(TextAsset("test", json));
}

}  // namespace kf::song_test
