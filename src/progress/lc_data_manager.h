// Owns the song catalogue and the three challenge song lists.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "flow/singleton.h"
#include "progress/song_table.h"

namespace kf {

class LCDataManager : public Singleton<LCDataManager> {
public:
    void Awake() override { LoadSongTable(); }
    void Start() override;

    // A fresh table from "Data/song"; holders of the old one keep it.
    void LoadSongTable();
    void LoadLocalData() { LoadSongTable(); }
    void LoadAlbumTable() {}
    void Init() {}

    const std::shared_ptr<const kf::SongTable>& SongTable() const { return songTable_; }

    // Titles joined by "|".
    std::string MBeginnerSongs;
    std::string MSkilledSongs;
    std::string MMasteredSongs;
    std::vector<std::string> BeginnerSongs;
    std::vector<std::string> SkilledSongs;
    std::vector<std::string> MasteredSongs;

    LCDataManager();

private:
    std::shared_ptr<const kf::SongTable> songTable_ = std::make_shared<kf::SongTable>();
};

// The built-in challenge lists (titles of the catalogue joined by "|").
const char* DefaultBeginnerSongs();
const char* DefaultSkilledSongs();
const char* DefaultMasteredSongs();

}  // namespace kf
