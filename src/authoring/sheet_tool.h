// keyfall-sheet, the song authors' tool: "check" parses sheets exactly as
// the game does and reports every warning; "inspect" prints the parsed and
// converted song as one JSON object for other tools; "import-midi" writes a
// sheet from a MIDI file. ("listen" needs the instruments and lives with
// the tool that plays it, in authoring/listen_tool.h.)
#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "song/gsong.h"
#include "song/song.h"
#include "sound/song_player.h"

namespace kf {

// One sheet as the game sees it.
struct SheetReport {
    std::shared_ptr<Song> song;
    std::shared_ptr<GSong> game;        // null when the song does not load
    std::vector<std::string> warnings;  // every warning (and error), in order

    bool Loaded() const { return song && game; }
};

class SheetTool {
public:
    // Parses and converts the sheet, collecting what that logs.
    static SheetReport Load(const std::optional<TextAsset>& asset);
    // The file's text as the game's resources would read it (without a
    // byte-order mark); nullopt when it cannot be read.
    static std::optional<TextAsset> ReadFile(const std::filesystem::path& path);

    // {"beatBaseTime": ..., "paragraphs": [...], "warnings": [...]}, or
    // {"loaded": false, "warnings": [...]} for a sheet that does not load.
    static std::string InspectJson(const SheetReport& report);
    // Shortest text that reads back to the same float; infinity as "inf".
    static std::string FormatFloat(float value);
    static std::string QuoteJson(std::string_view text);

    // The whole command line (without the program name). Exit status: 0 all
    // sheets load, 1 one does not, 2 bad usage or no usable alphabet.
    static int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

    // Loads the alphabet from a file, or the game's; false (with the reason
    // on `err`) when it cannot be used.
    static bool UseAlphabet(const std::optional<std::string>& alphabetFile, std::ostream& err);
    // "import-midi" after its name: the sheet on `out` (or the -o file), the
    // decisions on `err`. 0 when the sheet loads without a warning, 1 when
    // the file cannot be imported, 2 bad usage.
    static int ImportMidi(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

}  // namespace kf
