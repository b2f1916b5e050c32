// Every sheet of the library as "listen" renders it through the game's own
// samples: no stretch inside a song is silent for more than a second except
// where every line rests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>

#include "authoring/listen_tool.h"
#include "authoring/sheet_tool.h"
#include "engine/resources.h"
#include "song/song_parser.h"

using namespace kf;

namespace {

namespace fs = std::filesystem;

constexpr double kLongestQuiet = 1.0;  // seconds
constexpr double kQuietDb = -45;       // below this a 40 ms window counts as silent
constexpr double kHop = 0.01, kWindow = 0.04;

std::vector<std::string> LibrarySheets() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(KF_SOURCE_ASSETS) / "Sheets"))
        if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Quiet {
    double from = 0, to = 0;
};

// Silent stretches of the render inside [0, until), longer than the limit.
std::vector<Quiet> QuietStretches(const ListenRender& r, double until) {
    std::vector<Quiet> out;
    const size_t hop = size_t(kHop * r.sampleRate), window = size_t(kWindow * r.sampleRate);
    const double floor = std::pow(10.0, kQuietDb / 20);
    std::optional<double> since;
    for (size_t f = 0; f + window <= r.Frames() && double(f) / r.sampleRate < until; f += hop) {
        const double t = double(f) / r.sampleRate;
        const bool quiet = r.Rms(t, t + kWindow) < floor;
        if (quiet && !since) since = t;
        if (!quiet && since) {
            if (t - *since > kLongestQuiet) out.push_back({*since, t});
            since.reset();
        }
    }
    if (since && until - *since > kLongestQuiet) out.push_back({*since, until});
    return out;
}

// When the sheet writes something to sound: each sounding score from its
// start for its written length, in seconds from the song's start.
struct Written {
    double from = 0, to = 0;
};

std::vector<Written> WrittenNotes(const Song& song, const std::vector<double>& paragraphStarts) {
    std::vector<Written> out;
    for (size_t i = 0; i < song.Paragraphs.size(); ++i) {
        const SongParagraph& p = song.Paragraphs[i];
        std::vector<const SongLine*> lines;
        if (p.MainLine) lines.push_back(&*p.MainLine);
        for (const SongLine& l : p.SubLines) lines.push_back(&l);
        for (const SongLine* line : lines) {
            double t = paragraphStarts[i];
            for (const SongBar& bar : line->SongBars)
                for (const SongScore& s : bar.BarScores) {
                    const double length = double(s.Length) * song.BeatBaseTime;
                    if (!SongNotation::IsEmptySound(s.CoreNode)) out.push_back({t, t + length});
                    t += length;
                }
        }
    }
    return out;
}

class LibraryListen : public ::testing::TestWithParam<std::string> {
protected:
    // The render and, for each silent stretch, whether a note is written to
    // start in it (a note the samples should have sounded) or only to be
    // held across it (a note that outlasts its sample).
    struct Heard {
        std::vector<Quiet> silentStarts, silentHolds;
    };
    static std::optional<Heard> Listen(const std::string& name, std::string& error) {
        auto alphabet = Resources({KF_SOURCE_ASSETS}).LoadText(SongParser::kAlphabetResource);
        if (auto why = SongParser::LoadAlphabet(alphabet)) {
            error = *why;
            return std::nullopt;
        }
        SheetReport sheet = SheetTool::Load(SheetTool::ReadFile(fs::path(KF_SOURCE_ASSETS) / "Sheets" / (name + ".json")));
        if (!sheet.Loaded()) {
            error = "the sheet does not load";
            return std::nullopt;
        }
        // A coarse frame and 8 kHz are enough to find a second of silence,
        // and many times quicker.
        ListenOptions options;
        options.step = 1.0 / 60;
        options.sampleRate = 8000;
        std::optional<ListenRender> render = ListenTool::Render(*sheet.song, options, error);
        if (!render) return std::nullopt;
        Heard heard;
        const std::vector<Written> notes = WrittenNotes(*sheet.song, render->paragraphStarts);
        // A sample's attack begins a little after its note; the margins keep
        // a note written right at a stretch's edge from counting for it.
        constexpr double kEdge = 0.05;
        for (const Quiet& q : QuietStretches(*render, render->songSeconds)) {
            bool starts = false, held = false;
            for (const Written& n : notes) {
                starts = starts || (n.from > q.from + kEdge && n.from < q.to - kEdge);
                held = held || (n.from <= q.from + kEdge && n.to > q.from + kEdge);
            }
            if (starts) heard.silentStarts.push_back(q);
            else if (held) heard.silentHolds.push_back(q);
            // Otherwise every line rests: a written silence.
        }
        return heard;
    }
    static std::string Describe(const std::vector<Quiet>& stretches) {
        std::string out;
        for (const Quiet& q : stretches) out += fmt::format("{}{:.2f} s to {:.2f} s", out.empty() ? "" : ", ", q.from, q.to);
        return out;
    }
};

// A note written to start and not heard for a second: a name without a
// sample, a line muted by mistake.
TEST_P(LibraryListen, NoWrittenNoteFallsSilent) {
    if (!fs::exists(fs::path(KF_BUILD_ASSETS) / "Audio/Music/piano/C-4.ogg"))
        GTEST_SKIP() << "the build renders the samples first";
    std::string error;
    std::optional<Heard> heard = Listen(GetParam(), error);
    ASSERT_TRUE(heard) << error;
    EXPECT_TRUE(heard->silentStarts.empty()) << GetParam() << " is silent where notes start: "
                                             << Describe(heard->silentStarts);
}

// A held note heard to its written end: the piano and bass samples ring as
// long as the library's longest held notes (Clair de Lune, Toccata and
// others hold notes of 3 to 4.5 s).
TEST_P(LibraryListen, NoHeldNoteOutlastsItsSample) {
    if (!fs::exists(fs::path(KF_BUILD_ASSETS) / "Audio/Music/piano/C-4.ogg"))
        GTEST_SKIP() << "the build renders the samples first";
    std::string error;
    std::optional<Heard> heard = Listen(GetParam(), error);
    ASSERT_TRUE(heard) << error;
    EXPECT_TRUE(heard->silentHolds.empty()) << GetParam() << " falls silent under held notes: "
                                            << Describe(heard->silentHolds);
}

INSTANTIATE_TEST_SUITE_P(Sheets, LibraryListen, ::testing::ValuesIn(LibrarySheets()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
