#include "progress/lc_data_manager.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/text.h"

namespace kf {


LCDataManager::LCDataManager()
    : MBeginnerSongs(DefaultBeginnerSongs()), MSkilledSongs(DefaultSkilledSongs()), MMasteredSongs(DefaultMasteredSongs()) {}

void LCDataManager::Start() {
    BeginnerSongs = Split(MBeginnerSongs, '|');
    SkilledSongs = Split(MSkilledSongs, '|');
    MasteredSongs = Split(MMasteredSongs, '|');
}

void LCDataManager::LoadSongTable() {
    auto table = std::make_shared<kf::SongTable>();
    auto text = Engine::Get().resources().LoadText("Data/song");
    if (!text)
        log::Error("[LCDataManager] The song table resource \"Data/song\" is missing");
    else
        table->Load(*text);
    songTable_ = std::move(table);
}

}  // namespace kf
