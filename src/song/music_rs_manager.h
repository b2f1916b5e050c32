// The song-sheet manager: the one place screens ask for a parsed song. It
// loads the notation alphabet when it is made; every call loads and parses
// the sheet again (no cache), so every caller gets its own Song.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flow/singleton.h"
#include "song/song.h"
#include "song/song_parser.h"

namespace kf {

class MusicRSManager : public Singleton<MusicRSManager> {
public:
    static constexpr std::string_view kObjectName = "Song Manager";
    static constexpr std::string_view kSheetFolder = "Sheets";

    // Names its object and loads the alphabet. Without a usable alphabet no
    // sheet can be read, so the game is asked to stop.
    void Awake() override;
    // Nothing: calling it makes sure the manager (and the alphabet) exist.
    void Init() {}

    // The sheet "Sheets/" + the file name without any ".json"; nullptr when
    // it is missing or does not load.
    std::shared_ptr<Song> ParsedSongByFileName(std::string_view fileName);
    std::shared_ptr<Song> ParsedSongByTextAsset(const std::optional<TextAsset>& asset);

    // Developer diagnostic: logs (and returns) the sheets under "Sheets" whose
    // name none of the given catalogue song names matches, one per line.
    std::string FindDataLostSong(const std::vector<std::string>& catalogueSongNames);
};

}  // namespace kf
