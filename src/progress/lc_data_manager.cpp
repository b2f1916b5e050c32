/*
 * Reads the song catalogue into a shared read-only table and splits the three challenge texts into
 * title lists. The constructor fills the texts, Awake loads the table and Start does the
 * splitting, so a text changed after Start leaves its list as it was. The proposal pass walks the
 * table and alters none of this.
 */
#include "progress/lc_data_manager.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/text.h"
#include "song/music_rs_manager.h"

namespace kf {


LCDataManager::LCDataManager()
    : MBeginnerSongs(DefaultBeginnerSongs()), MSkilledSongs(DefaultSkilledSongs()), MMasteredSongs(DefaultMasteredSongs()) {}

void LCDataManager::Start() {
    BeginnerSongs = Split(MBeginnerSongs, '|');
    SkilledSongs = Split(MSkilledSongs, '|');
    MasteredSongs = Split(MMasteredSongs, '|');
}

LCDataManager::ChallengeProposal LCDataManager::FindSongsForChallenges() const {
    std::string beginner, skilled, mastered;
    for (const SongTable::RowPtr& row : songTable_->RowList()) {
        std::shared_ptr<Song> song = MusicRSManager::Instance()->ParsedSongByFileName(row->SongFile);
        if (!song || song->Paragraphs.empty()) {
            log::Warning("[LCDataManager] \"{}\" has no playable sheet \"{}\"", row->SongName, row->SongFile);
            continue;
        }
        // A product of 0.25 s per tile gives 1 / 0.25 = 4 tiles per second, which files the song
        // under skilled.
        const float tps = 1.0f / (song->BeatBaseTime * song->Paragraphs.front().BaseBeats);
        std::string& group = tps <= 3.5f ? beginner : tps <= 5.8f ? skilled : mastered;
        group += row->SongName + "|";
    }
    // Each text without its last "|".
    for (std::string* text : {&beginner, &skilled, &mastered})
        if (!text->empty()) text->pop_back();
    log::Info("{}", beginner);
    log::Info("{}", skilled);
    log::Info("{}", mastered);
    return {beginner, skilled, mastered};
}

void LCDataManager::LoadSongTable() {
    // The new table takes over even when the resource is missing, so SongTable() then gives an
    // empty table with IsLoaded() false, not null.
    auto table = std::make_shared<kf::SongTable>();
    auto text = Engine::Get().resources().LoadText("Data/song");
    if (!text)
        log::Error("[LCDataManager] The song table resource \"Data/song\" is missing");
    else
        table->Load(*text);
    songTable_ = std::move(table);
}

}  // namespace kf
