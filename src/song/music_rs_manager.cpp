/*
 * Gives screens a freshly parsed Song for a sheet name. Awake has to load the notation alphabet
 * first, since parsing goes through SongNotation; if that fails the game is asked to quit. The
 * lookup by name builds a resource path and passes the loaded text to the text asset version.
 */
#include "song/music_rs_manager.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"

namespace kf {

void MusicRSManager::Awake() {
    gameObject()->SetName(std::string(kObjectName));
    if (SongNotation::ENCRYPTED()) return;
    if (!SongNotation::ENCRYPT()) {
        log::Error("[MusicRSManager] No song sheet can be read without the notation alphabet \"{}\"; stopping",
                   SongNotation::kAlphabetResource);
        Engine::Get().Quit();
    }
}

std::shared_ptr<Song> MusicRSManager::ParsedSongByFileName(std::string_view fileName) {
    std::string path = std::string(kSheetFolder) + "/" + RemoveAll(fileName, ".json");
    return ParsedSongByTextAsset(SongNotation::LoadTextAsset(path));
}

std::shared_ptr<Song> MusicRSManager::ParsedSongByTextAsset(const std::optional<TextAsset>& asset) {
    return SongNotation::ParseSong(asset);
}

std::string MusicRSManager::FindDataLostSong(const std::vector<std::string>& catalogueSongNames) {
    log::Info("Finding lost song:");
    std::string lost;
    const std::string prefix = std::string(kSheetFolder) + "/";
    for (const std::string& path : Engine::Get().resources().List(kSheetFolder, ResourceKind::Text)) {
        // Listed paths are taken to start with the folder prefix, which is cut off so that the
        // bare name can be compared with the catalogue.
        std::string name = path.substr(prefix.size());
        if (std::find(catalogueSongNames.begin(), catalogueSongNames.end(), name) == catalogueSongNames.end())
            lost += name + "\n";
    }
    log::Info("-----------------------\n{}", lost);
    return lost;
}

}  // namespace kf
