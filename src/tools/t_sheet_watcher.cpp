#include "tools/t_sheet_watcher.h"

#include <system_error>
#include <vector>

#include "engine/engine.h"
#include "engine/files.h"
#include "engine/log.h"
#include "song/gsong.h"
#include "sound/song_player.h"

namespace kf {

namespace {

// The parser's own words, without the line that only says it failed.
std::string Reasons(const std::vector<LogLine>& lines) {
    std::vector<std::string> reasons;
    for (const LogLine& line : lines)
        if (line.level != LogLevel::Info && line.text != "Parse song failed") reasons.push_back(line.text);
    if (reasons.empty()) return "the sheet does not load";
    // The first ones name the cause; what follows from it adds little.
    std::string out;
    for (size_t i = 0; i < reasons.size() && i < 2; ++i) out += (i ? "\n" : "") + reasons[i];
    return out;
}

}  // namespace

SheetFileLoad LoadSheetFile(const std::filesystem::path& file) {
    SheetFileLoad load;
    std::string why;
    std::optional<std::string> text = ReadRegularFile(file, SongParser::kMaxSheetBytes, why);
    if (!text) {
        load.error = "cannot read " + file.filename().string() + ": " + why;
        return load;
    }
    load.read = true;
    load.text = *text;
    // Editors may start the file with a byte-order mark.
    if (text->compare(0, 3, "\xEF\xBB\xBF") == 0) text->erase(0, 3);
    LogCapture capture;
    std::shared_ptr<Song> song = SongParser::ParseSong(TextAsset(file.string(), std::move(*text)));
    if (song && GSong::ParseFromSong(song)) load.song = std::move(song);
    capture.Stop();
    if (!load.song) load.error = Reasons(capture.Lines());
    return load;
}

TSheetWatcher::Stamp TSheetWatcher::StampOf(const std::filesystem::path& file) {
    Stamp s;
    std::error_code ec;
    s.time = std::filesystem::last_write_time(file, ec);
    if (ec) return s;
    s.size = std::filesystem::file_size(file, ec);
    s.exists = !ec;
    return s;
}

void TSheetWatcher::Watch(std::filesystem::path file, std::string current) {
    File = std::move(file);
    text_ = std::move(current);
    stamp_ = StampOf(File);
    missingReported_ = false;
}

bool TSheetWatcher::Check() {
    if (File.empty()) return false;
    Stamp now = StampOf(File);
    if (now == stamp_) return false;
    if (!now.exists) {
        // Editors that save by replacing the file leave it missing for a
        // moment: say so once, and go on watching.
        stamp_ = now;
        if (!missingReported_ && OnFailed) OnFailed("cannot read " + File.filename().string() + ": it is gone");
        missingReported_ = true;
        return false;
    }
    SheetFileLoad load = LoadSheetFile(File);
    if (!load.read) return false;  // tried again at the next check
    stamp_ = now;
    missingReported_ = false;
    if (load.text == text_) return false;
    text_ = std::move(load.text);
    log::Info("[TSheetWatcher] {} changed: {}", File.string(), load.song ? "reloaded" : "it does not load");
    if (load.song) {
        if (OnLoaded) OnLoaded(load.song);
    } else if (OnFailed) {
        OnFailed(load.error);
    }
    return true;
}

void TSheetWatcher::Start() {
    Engine::Get().tweens().Repeat(this, CHECK_INTERVAL, [this] { Check(); }).SetRealTime();
}

}  // namespace kf
