// A sheet file an author is working on: loaded as the game loads a sheet,
// with the reasons it does not load kept for the author, and watched for
// changes on disk while the test board shows it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/components.h"
#include "song/song.h"

namespace kf {

struct SheetFileLoad {
    std::shared_ptr<const Song> song;  // null when it does not load
    std::string text;                  // what the file held
    std::string error;                 // why it does not load
    bool read = false;                 // the file could be read at all
};

// Reads and parses the file; a song that has nothing the board could play
// does not load either.
SheetFileLoad LoadSheetFile(const std::filesystem::path& file);

// Checks the file a few times a second (real time, so a paused game still
// sees an edit) and reports every new text: loaded, or why not.
class TSheetWatcher : public Component {
public:
    static constexpr float CHECK_INTERVAL = 0.25f;

    std::filesystem::path File;
    std::function<void(std::shared_ptr<const Song>)> OnLoaded;
    std::function<void(const std::string& error)> OnFailed;

    // Watches `file`, whose text `current` is what is shown now.
    void Watch(std::filesystem::path file, std::string current);
    // Looks at the file now; true when it held a new text.
    bool Check();

    void Start() override;

private:
    struct Stamp {
        std::filesystem::file_time_type time{};
        std::uintmax_t size = 0;
        bool exists = false;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp StampOf(const std::filesystem::path& file);

    Stamp stamp_;
    std::string text_;
    bool missingReported_ = false;
};

}  // namespace kf
