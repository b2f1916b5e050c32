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

    // Three challenge title lists, each joined by "|", as the speed of the
    // catalogue's songs suggests them.
    struct ChallengeProposal {
        std::string beginner;
        std::string skilled;
        std::string mastered;
    };
    // Development aid, never called by the game: reads every row's sheet, in
    // table order, and files its title by tiles per second (1 / (seconds per
    // beat x baseBeats of the first paragraph)): up to 3.5 beginner, up to
    // 5.8 skilled, above that mastered. Logs the three texts and returns them.
    ChallengeProposal FindSongsForChallenges() const;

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
