#include "progress/lc_data_manager.h"

#include "engine/engine.h"
#include "engine/log.h"

namespace kf {

namespace {
std::vector<std::string> SplitBars(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t bar = s.find('|', start);
        out.push_back(s.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return out;
}
}  // namespace

LCDataManager::LCDataManager()
    : MBeginnerSongs(DefaultBeginnerSongs()), MSkilledSongs(DefaultSkilledSongs()), MMasteredSongs(DefaultMasteredSongs()) {}

void LCDataManager::Start() {
    BeginnerSongs = SplitBars(MBeginnerSongs);
    SkilledSongs = SplitBars(MSkilledSongs);
    MasteredSongs = SplitBars(MMasteredSongs);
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
