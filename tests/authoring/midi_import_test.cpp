#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

#include "authoring/midi_import.h"
#include "authoring/midi_reader.h"
#include "authoring/sheet_tool.h"
#include "song/song_test_support.h"

using namespace kf;
using song_test::SongTest;

namespace {

namespace fs = std::filesystem;

constexpr int kTpq = 480;
constexpr int Q = kTpq;  // a quarter note in ticks

// Builds Standard MIDI Files byte by byte, so the reader is checked against
// the format and not against itself. Channel events use running status.
class Track {
public:
    Track& Meta(int64_t at, uint8_t type, std::string data) {
        events_.push_back({at, order_++, {0xFF, type}, std::move(data)});
        return *this;
    }
    Track& Name(std::string name) { return Meta(0, 0x03, std::move(name)); }
    Track& Tempo(int64_t at, int bpm) {
        int us = 60000000 / bpm;
        return Meta(at, 0x51, {char(us >> 16), char((us >> 8) & 0xFF), char(us & 0xFF)});
    }
    Track& Metre(int num, int denPower) { return Meta(0, 0x58, {char(num), char(denPower), 24, 8}); }
    Track& Program(int channel, int program) {
        events_.push_back({0, order_++, {uint8_t(0xC0 | channel), uint8_t(program)}, {}});
        return *this;
    }
    // A release is a note on of velocity 0 unless `noteOff` asks for 0x80.
    Track& Note(int64_t at, int64_t length, int key, int channel = 0, bool noteOff = false) {
        events_.push_back({at, order_++, {uint8_t(0x90 | channel), uint8_t(key), 100}, {}});
        std::vector<uint8_t> off = noteOff ? std::vector<uint8_t>{uint8_t(0x80 | channel), uint8_t(key), 64}
                                           : std::vector<uint8_t>{uint8_t(0x90 | channel), uint8_t(key), 0};
        // Releases sort before strikes at the same tick.
        events_.push_back({at + length, -1000000 + order_++, off, {}});
        return *this;
    }

    std::vector<uint8_t> Chunk() const {
        auto events = events_;
        std::stable_sort(events.begin(), events.end(),
                         [](const Event& a, const Event& b) { return a.at != b.at ? a.at < b.at : a.order < b.order; });
        std::vector<uint8_t> body;
        int64_t now = 0;
        int running = 0;
        for (const Event& e : events) {
            VarLen(body, uint32_t(e.at - now));
            now = e.at;
            if (e.bytes[0] == 0xFF) {
                body.insert(body.end(), e.bytes.begin(), e.bytes.end());
                VarLen(body, uint32_t(e.data.size()));
                body.insert(body.end(), e.data.begin(), e.data.end());
                running = 0;
                continue;
            }
            bool same = e.bytes[0] == running;
            running = e.bytes[0];
            body.insert(body.end(), e.bytes.begin() + (same ? 1 : 0), e.bytes.end());
        }
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        std::vector<uint8_t> out{'M', 'T', 'r', 'k'};
        Be(out, uint32_t(body.size()), 4);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }

    static void VarLen(std::vector<uint8_t>& out, uint32_t v) {
        uint8_t bytes[5];
        int n = 0;
        do {
            bytes[n++] = uint8_t(v & 0x7F);
            v >>= 7;
        } while (v);
        while (n--) out.push_back(uint8_t(bytes[n] | (n ? 0x80 : 0)));
    }
    static void Be(std::vector<uint8_t>& out, uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) out.push_back(uint8_t((v >> (8 * i)) & 0xFF));
    }

private:
    struct Event {
        int64_t at;
        int order;
        std::vector<uint8_t> bytes;
        std::string data;
    };
    std::vector<Event> events_;
    int order_ = 0;
};

std::vector<uint8_t> Smf(int format, const std::vector<Track>& tracks, int tpq = kTpq) {
    std::vector<uint8_t> out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
    Track::Be(out, uint32_t(format), 2);
    Track::Be(out, uint32_t(tracks.size()), 2);
    Track::Be(out, uint32_t(tpq), 2);
    for (const Track& t : tracks) {
        auto chunk = t.Chunk();
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

MidiFile Parse(const std::vector<uint8_t>& bytes) {
    std::string error;
    auto file = MidiReader::Parse(bytes, error);
    EXPECT_TRUE(file) << error;
    return file.value_or(MidiFile{});
}

// Five bars at 90 bpm: a tune (with an eighth pair, a staccato note and a
// rest, a run of sixteenths, a chord struck a tick late and a dotted
// rhythm), a bass on program 33 with one note below the bass range, and a
// bar of drums with one key the kit has nothing near.
std::vector<Track> Tune() {
    Track conductor;
    conductor.Tempo(0, 90).Metre(4, 2);
    Track bass;
    bass.Name("Bass").Program(1, 33);
    for (auto [at, len, key] : {std::tuple{0, 2, 36}, {2, 2, 43}, {4, 4, 24}, {8, 4, 41}, {12, 4, 43}, {16, 2, 43},
                                {18, 2, 36}})
        bass.Note(int64_t(at) * Q, int64_t(len) * Q, key, 1, true);
    Track melody;
    melody.Name("Melody");
    const int C5 = 72, D5 = 74, E5 = 76, F5 = 77, G5 = 79, A5 = 81, B5 = 83, C6 = 84;
    int beat = 0;
    for (int key : {C5, D5, E5, F5, C5, D5}) melody.Note(int64_t(beat++) * Q, Q, key);
    melody.Note(6 * Q, 2 * Q, E5);
    melody.Note(8 * Q, Q / 2, F5).Note(8 * Q + Q / 2, Q / 2, G5).Note(9 * Q, Q / 2, A5);
    int s = 0;
    for (int key : {B5, C6, B5, A5}) melody.Note(11 * Q + Q / 4 * s++, Q / 4, key);
    melody.Note(12 * Q + 1, 4 * Q - 1, C5).Note(12 * Q + 1, 4 * Q - 1, E5);
    melody.Note(16 * Q, 3 * Q / 2, G5).Note(17 * Q + Q / 2, Q / 2, A5).Note(18 * Q, 2 * Q, B5);
    Track drums;
    drums.Name("Drums");
    for (auto [at, key] : {std::pair{0, 36}, {0, 42}, {1, 38}, {2, 41}, {3, 72}})
        drums.Note(int64_t(at) * Q, Q / 4, key, 9);
    return {conductor, bass, melody, drums};
}

struct Imported {
    MidiImport import;
    nlohmann::json sheet;
    SheetReport report;
};

class MidiImportTest : public SongTest {
protected:
    Imported Import(const std::vector<uint8_t>& bytes, MidiImportOptions options = {}) {
        std::string error;
        auto import = MidiImporter::Import(Parse(bytes), options, SongNotation::Alphabet(), error);
        EXPECT_TRUE(import) << error;
        if (!import) return {};
        Imported out{*import, nlohmann::json::parse(import->sheet),
                     SheetTool::Load(TextAsset("import", import->sheet))};
        EXPECT_TRUE(out.report.Loaded());
        EXPECT_EQ(out.report.warnings, std::vector<std::string>{});
        return out;
    }
    std::optional<std::string> Refused(const std::vector<uint8_t>& bytes, MidiImportOptions options = {}) {
        std::string error;
        if (MidiImporter::Import(Parse(bytes), options, SongNotation::Alphabet(), error)) return std::nullopt;
        return error;
    }
};

// The board's view of a sheet: every node lasts a real length, and nodes
// shorter than a period come in pairs that fill one period together.
void ExpectPlayableTiles(const GSong& song) {
    for (const GSongParagraph& p : song.Paragraphs) {
        for (size_t i = 0; i < p.Nodes.size(); ++i) {
            float length = p.Nodes[i].MainScore->Length;
            ASSERT_GT(length, 0.0f) << "paragraph " << p.ID << " node " << i;
            ASSERT_LT(length, 1e6f) << "paragraph " << p.ID << " node " << i;
            if (length < p.BaseBeats) {
                ASSERT_LT(i + 1, p.Nodes.size()) << "a lone half tile ends paragraph " << p.ID;
                EXPECT_EQ(p.Nodes[i + 1].MainScore->Length, length);
                EXPECT_EQ(length * 2, p.BaseBeats);
                ++i;
            }
        }
    }
}

TEST_F(MidiImportTest, ATuneWithBassAndDrumsBecomesItsSheet) {
    Imported got = Import(Smf(1, Tune()));
    EXPECT_EQ(got.sheet["baseBpm"], 90);
    ASSERT_EQ(got.sheet["musics"].size(), 1u);
    const auto& p = got.sheet["musics"][0];
    EXPECT_EQ(p["baseBeats"], 1.0);
    EXPECT_EQ(p["instruments"], (nlohmann::json{"piano", "bass", "drum"}));
    ASSERT_EQ(p["scores"].size(), 3u);
    EXPECT_EQ(p["scores"][0],
              "C-5[K],D-5[K],E-5[K],F-5[K];C-5[K],D-5[K],E-5[J];F-5[L],G-5[L],A-5[K],T,B-5@C-6@B-5@A-5[K];"
              "(C-5.E-5)[I];G-5@@@A-5[J],B-5[J]");
    EXPECT_EQ(p["scores"][1], "C-2[J],G-2[J];C-2[I];F-2[I];G-2[I];G-2[J],C-2[J]");
    EXPECT_EQ(p["scores"][2], "(hat-closed.kick)[M],UV,snare[M],UV,tom-low[M],TUV;R;R;R;R");
    EXPECT_EQ(got.import.droppedNotes, 1);  // the whistle

    ASSERT_TRUE(got.report.Loaded());
    EXPECT_FLOAT_EQ(got.report.song->LengthInSecond(), 20 * 60.0f / 90);
    ExpectPlayableTiles(*got.report.game);
    auto said = [&](std::string_view what) {
        return std::any_of(got.import.report.begin(), got.import.report.end(),
                           [&](const std::string& l) { return l.find(what) != std::string::npos; });
    };
    EXPECT_TRUE(said("melody: track 2 \"Melody\" channel 1 (the highest average pitch"));
    EXPECT_TRUE(said("pulse: quarter notes"));
    EXPECT_TRUE(said("tempo: 90 bpm"));
    EXPECT_TRUE(said("key 72"));
    EXPECT_FALSE(said("abc2midi"));  // only abc2midi's files start their notes a tick late
    EXPECT_TRUE(said("rest tiles: 1 of 14 taps (7.1 %); 1 of the 14 taps while some part sounds"));
}

TEST_F(MidiImportTest, ParagraphsFollowTheBarsAskedFor) {
    MidiImportOptions options;
    options.paragraphBars = 2;
    Imported got = Import(Smf(1, Tune()), options);
    ASSERT_EQ(got.sheet["musics"].size(), 3u);
    EXPECT_EQ(got.sheet["musics"][1]["scores"][0], "F-5[L],G-5[L],A-5[K],T,B-5@C-6@B-5@A-5[K];(C-5.E-5)[I]");
    EXPECT_EQ(got.sheet["musics"][2]["scores"][1], "G-2[J],C-2[J]");
    EXPECT_EQ(got.sheet["musics"][2]["scores"][2], "R");
    ASSERT_TRUE(got.report.Loaded());
    EXPECT_EQ(got.report.game->Paragraphs.size(), 3u);
    EXPECT_FLOAT_EQ(got.report.song->Length, 20);
    ExpectPlayableTiles(*got.report.game);

    // A paragraph starts a whole number of taps after the one before: with a
    // two-beat pulse and 3/4 bars, three bars asked for become four.
    Track t;
    t.Tempo(0, 120).Metre(3, 2);
    for (int i = 0; i < 18; ++i) t.Note(int64_t(i) * 2 * Q, 2 * Q, 60 + i % 5);
    options.paragraphBars = 3;
    options.baseBeats = 2;
    Imported waltz = Import(Smf(0, {t}), options);
    ASSERT_EQ(waltz.sheet["musics"].size(), 3u);
    for (const SongParagraph& p : waltz.report.song->Paragraphs) EXPECT_EQ(p.Length, 12);
    ExpectPlayableTiles(*waltz.report.game);
    // Left to itself the importer keeps the taps on the bar lines: two-beat
    // gaps do not fit a three-beat bar, so a tap is one beat.
    options.baseBeats.reset();
    Imported own = Import(Smf(0, {t}), options);
    EXPECT_EQ(own.import.baseBeats, 1);
    EXPECT_EQ(own.sheet["musics"].size(), 4u);
    ExpectPlayableTiles(*own.report.game);
}

TEST_F(MidiImportTest, TheMelodyCanBeNamedAndTheTapPulseSet) {
    MidiImportOptions byName;
    byName.melodyName = "BASS";
    Imported bass = Import(Smf(1, Tune()), byName);
    EXPECT_EQ(bass.sheet["musics"][0]["scores"][0], "C-2[J],G-2[J];C-1[I];F-2[I];G-2[I];G-2[J],C-2[J]");
    // Half and whole notes as often: the tie goes to the calmer pulse, and
    // the pairs of half notes become double tiles.
    EXPECT_EQ(bass.sheet["musics"][0]["baseBeats"], 4.0);
    ExpectPlayableTiles(*bass.report.game);

    MidiImportOptions byTrack;
    byTrack.melodyTrack = 2;
    byTrack.baseBeats = 0.5;
    byTrack.bpm = 100;
    Imported tune = Import(Smf(1, Tune()), byTrack);
    EXPECT_EQ(tune.sheet["baseBpm"], 100);
    // Eighth notes are taps now, quarters long tiles, the sixteenths halves.
    EXPECT_EQ(tune.sheet["musics"][0]["scores"][0],
              "C-5[K],D-5[K],E-5[K],F-5[K];C-5[K],D-5[K],E-5[J];F-5[L],G-5[L],A-5[L],U,U,U,B-5[M],C-6[M],B-5[M],"
              "A-5[M];(C-5.E-5)[I];G-5[KL],A-5[L],B-5[J]");
    ExpectPlayableTiles(*tune.report.game);
}

// Two silent bars at 60 bpm before a pickup, two bars at 100 bpm and two
// at 50: the silent bars are left out, the notes keep their time in seconds
// (at the sheet's 100 bpm a quarter at 50 lasts two beats), and the file's
// markers move with the music.
TEST_F(MidiImportTest, ATempoMapKeepsTheTimeAndTheMarkersMoveWithTheMusic) {
    Track t;
    t.Tempo(0, 60).Tempo(8 * Q, 100).Tempo(20 * Q, 50);
    t.Meta(16 * Q, 0x06, "B").Meta(24 * Q, 0x06, "C");
    t.Note(11 * Q, Q, 67);  // the pickup, on the fourth beat of the third bar
    for (int beat = 12; beat < 28; ++beat) t.Note(int64_t(beat) * Q, Q, 72 + beat % 4);
    Imported got = Import(Smf(0, {t}));
    EXPECT_EQ(got.sheet["baseBpm"], 100);
    const auto& musics = got.sheet["musics"];
    ASSERT_EQ(musics.size(), 3u);
    EXPECT_EQ(musics[0]["scores"][0], "T,T,T,G-4[K];C-5[K],#C-5[K],D-5[K],#D-5[K]");
    EXPECT_EQ(musics[1]["scores"][0], "C-5[K],#C-5[K],D-5[K],#D-5[K];C-5[J],#C-5[J];D-5[J],#D-5[J]");
    EXPECT_EQ(musics[2]["scores"][0], "C-5[J],#C-5[J];D-5[J],#D-5[J]");
    ExpectPlayableTiles(*got.report.game);
    // From the pickup's bar line: 2.4 s of the pickup bar, 4.8 s at 100 bpm, 9.6 s at 50.
    EXPECT_NEAR(got.import.fileSeconds, 16.8, 1e-9);
    EXPECT_NEAR(got.report.song->LengthInSecond(), 16.8, 1e-4);

    // Bars asked for overrule the markers; the one-bar tail joins the paragraph before it.
    MidiImportOptions options;
    options.paragraphBars = 4;
    EXPECT_EQ(Import(Smf(0, {t}), options).sheet["musics"].size(), 2u);
    // A range of bars: the file's sixth, at 50 bpm in the sheet's 100.
    options.bars = std::pair{6, 6};
    Imported range = Import(Smf(0, {t}), options);
    EXPECT_EQ(range.sheet["musics"][0]["scores"][0], "C-5[J],#C-5[J];D-5[J],#D-5[J]");
}

// Seven quarter-note taps, then an ending that does not fill a tap: the
// sheet ends on the grid step nearest the last note's end, never on a
// padded tap, and what is left of a tap joins the tile before it.
TEST_F(MidiImportTest, TheSheetEndsWhereTheMusicEndsOnTheGrid) {
    struct Case {
        const char* name;
        std::vector<std::tuple<int64_t, int64_t, int, int>> ending;  // at, length, key, channel
        double beats;
        const char* lastBar;  // of the main line
    };
    const std::vector<Case> cases = {
        {"a staccato last note", {{7 * Q, Q / 5, 72, 0}}, 7.25, "E-4[K],F-4[K],#F-4$$$$$$$$$$$$$C-5[KM]"},
        {"a last note held past the tap", {{7 * Q, 3 * Q / 2, 72, 0}}, 8.5, "E-4[K],F-4[K],#F-4[K],C-5[KL]"},
        {"the bass rings on", {{7 * Q, Q, 72, 0}, {6 * Q, 5 * Q / 2, 36, 1}}, 8.5, "E-4[K],F-4[K],#F-4[K],C-5[KL]"},
        {"a file shorter than a tap", {}, 1, "C-4[K]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Track t;
        t.Tempo(0, 120).Metre(4, 2);
        const int beats = c.ending.empty() ? 1 : 7;
        for (int beat = 0; beat < beats; ++beat) t.Note(int64_t(beat) * Q, c.ending.empty() ? Q / 4 : Q, 60 + beat);
        for (auto [at, length, key, channel] : c.ending) t.Note(at, length, key, channel);
        Imported got = Import(Smf(0, {t}));
        ASSERT_TRUE(got.report.Loaded());
        EXPECT_FLOAT_EQ(got.report.song->Length, float(c.beats));
        const std::string main = got.sheet["musics"].back()["scores"][0];
        EXPECT_EQ(main.substr(main.rfind(';') + 1), c.lastBar);
        ExpectPlayableTiles(*got.report.game);
    }
}

}  // namespace

namespace {

TEST(MidiReaderTest, ReadsRunningStatusReleasesAndTrackEnds) {
    // Format 0: two channels in one track; the same key struck twice before
    // its first release is released first in, first out; a note still held
    // at the end of the track lasts until then.
    Track t;
    t.Name("Piano").Tempo(0, 100).Metre(6, 3).Meta(4 * Q, 0x06, "B part");
    t.Note(0, Q, 60).Note(0, 2 * Q, 48, 1, true).Note(Q / 2, Q, 60);
    std::vector<uint8_t> bytes = Smf(0, {t});
    // A note on with no release, then the end of track three beats later.
    std::vector<uint8_t> tail{0x00, 0x92, 67, 90, 0x83, 0x60, 0xFF, 0x2F, 0x00};
    size_t endOfTrack = bytes.size() - 4;
    bytes.erase(bytes.begin() + long(endOfTrack), bytes.end());
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    uint32_t length = uint32_t(bytes.size() - 22);
    for (int i = 0; i < 4; ++i) bytes[18 + size_t(i)] = uint8_t(length >> (24 - 8 * i));

    MidiFile file = Parse(bytes);
    EXPECT_EQ(file.format, 0);
    EXPECT_EQ(file.ticksPerQuarter, kTpq);
    ASSERT_EQ(file.tracks.size(), 1u);
    EXPECT_EQ(file.tracks[0].name, "Piano");
    ASSERT_EQ(file.tempos.size(), 1u);
    EXPECT_NEAR(file.tempos[0].Bpm(), 100, 1e-3);
    ASSERT_EQ(file.timeSignatures.size(), 1u);
    EXPECT_EQ(file.timeSignatures[0].denominator, 8);
    EXPECT_EQ(file.timeSignatures[0].QuartersPerBar(), 3);
    ASSERT_EQ(file.markers.size(), 1u);
    EXPECT_EQ(file.markers[0].text, "B part");
    std::vector<std::tuple<int, int, int64_t, int64_t>> notes;
    for (const MidiNote& n : file.notes) notes.emplace_back(n.channel, n.key, n.start, n.end);
    using N = std::tuple<int, int, int64_t, int64_t>;
    // The held note starts with the marker, the last event before it, and
    // the track ends 480 ticks (0x83 0x60) later.
    EXPECT_EQ(notes, (std::vector<N>{{0, 60, 0, Q}, {1, 48, 0, 2 * Q}, {0, 60, Q / 2, 3 * Q / 2},
                                     {2, 67, 4 * Q, 5 * Q}}));
}

TEST(MidiReaderTest, RefusesWhatItCannotRead) {
    Track t;
    t.Note(0, Q, 60);
    std::vector<uint8_t> good = Smf(1, {t});
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> out = good;
        std::copy(bytes.begin(), bytes.end(), out.begin() + long(at));
        return out;
    };
    std::vector<uint8_t> cut(good.begin(), good.end() - 6);
    const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases = {
        {{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0}, "not a Standard MIDI File"},
        {with(8, {0, 2}), "format 2"},
        {with(12, {0xE7, 0x28}), "SMPTE"},
        {cut, "cut short"},
        {with(22, {0x00, 0x40}), "data byte without a status"},
    };
    for (const auto& [bytes, why] : cases) {
        std::string error;
        EXPECT_FALSE(MidiReader::Parse(bytes, error));
        EXPECT_NE(error.find(why), std::string::npos) << error;
    }
}

TEST_F(MidiImportTest, APianoPieceOnOneTrackIsSplitAndADrumOnlyFileRefused) {
    // Right-hand tune over left-hand chords on one track.
    Track t;
    t.Name("Piano");
    for (int beat = 0; beat < 8; ++beat) {
        t.Note(int64_t(beat) * Q, Q, 72 + (beat % 4) * 2);
        if (beat % 2 == 0) t.Note(int64_t(beat) * Q, 2 * Q, 48).Note(int64_t(beat) * Q, 2 * Q, 55);
    }
    Imported got = Import(Smf(1, {t}));
    const auto& p = got.sheet["musics"][0];
    EXPECT_EQ(p["scores"][0], "C-5[K],D-5[K],E-5[K],#F-5[K];C-5[K],D-5[K],E-5[K],#F-5[K]");
    EXPECT_EQ(p["scores"][1], "(C-3.G-3)[J],(C-3.G-3)[J];(C-3.G-3)[J],(C-3.G-3)[J]");
    EXPECT_EQ(p["instruments"], (nlohmann::json{"piano", "piano"}));

    Track drums;
    drums.Note(0, Q, 36, 9);
    EXPECT_NE(Refused(Smf(1, {drums})).value_or("").find("only drums"), std::string::npos);
    MidiImportOptions unknown;
    unknown.melodyName = "Flute";
    EXPECT_EQ(Refused(Smf(1, Tune()), unknown),
              "no track is named \"Flute\" (the tracks are \"Bass\", \"Melody\")");
    MidiImportOptions grid;
    grid.grid = 12;
    EXPECT_NE(Refused(Smf(1, Tune()), grid).value_or("").find("--grid 12"), std::string::npos);
}

TEST_F(MidiImportTest, SongsTooLongOrTooFastAreRefusedBeforeTheyAreBuilt) {
    // A few bytes can stand for hours of music, or for a beat of a
    // microsecond; each is refused with its reason, quickly and without
    // building the sheet.
    struct Case {
        const char* name;
        std::vector<Track> tracks;
        std::optional<int> bpm;
        const char* says;
    };
    Track farApart;
    farApart.Tempo(0, 120);
    farApart.Note(0, Q, 60).Note(int64_t(Q) * 200'000, Q, 62);
    Track quick;
    quick.Tempo(0, 60'000'000);
    quick.Note(0, Q, 60).Note(Q, Q, 62);
    Track slowRequest;
    slowRequest.Tempo(0, 120);
    slowRequest.Note(0, Q, 60).Note(Q, Q, 62);
    const std::vector<Case> cases = {
        {"events hours apart", {farApart}, std::nullopt, "the song would last 1000"},
        {"a microsecond beat", {quick}, std::nullopt, "a tempo of 60000000 bpm is not one a sheet can be played at"},
        {"an absurd --bpm", {slowRequest}, 5, "a tempo of 5 bpm is not one a sheet can be played at"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MidiImportOptions options;
        options.bpm = c.bpm;
        std::optional<std::string> why = Refused(Smf(1, c.tracks), options);
        ASSERT_TRUE(why);
        EXPECT_EQ(why->rfind(c.says, 0), 0u) << *why;
    }
}

TEST_F(MidiImportTest, AGraceNoteOnItsMainNotesStepIsDropped) {
    // D-5 flicked just before C-5: both snap to the first sixteenth.
    Track t;
    t.Note(0, 30, 74).Note(40, Q - 40, 72).Note(Q, Q, 74).Note(2 * Q, 2 * Q, 76);
    Imported got = Import(Smf(0, {t}));
    EXPECT_EQ(got.sheet["musics"][0]["scores"][0], "C-5[K],D-5[K],E-5[J]");
    EXPECT_EQ(got.import.droppedNotes, 1);
}

// A tune that passes from part to part: the high part plays two bars and
// falls silent, the low part answers for two bars, and in a fifth bar a
// third part sits one semitone above the high one without taking the tune.
TEST_F(MidiImportTest, TheTuneIsTakenBarByBarFromTheHighestPartThatPlays) {
    Track conductor;
    conductor.Tempo(0, 120).Metre(4, 2);
    Track high, low, close;
    high.Name("High");
    low.Name("Low");
    close.Name("Close");
    for (int beat = 0; beat < 8; ++beat) high.Note(int64_t(beat) * Q, Q, 76 + beat % 2);
    for (int beat = 8; beat < 16; ++beat) low.Note(int64_t(beat) * Q, Q, 60 + beat % 3, 1);
    for (int beat = 16; beat < 20; ++beat) high.Note(int64_t(beat) * Q, Q, 76);
    close.Note(16 * Q, 4 * Q, 77, 2);
    const std::vector<Track> tracks{conductor, high, low, close};
    Imported got = Import(Smf(1, tracks));
    const auto& scores = got.sheet["musics"][0]["scores"];
    EXPECT_EQ(scores[0], "E-5[K],F-5[K],E-5[K],F-5[K];E-5[K],F-5[K],E-5[K],F-5[K];D-4[K],C-4[K],#C-4[K],D-4[K];"
                         "C-4[K],#C-4[K],D-4[K],C-4[K];E-5[K],E-5[K],E-5[K],E-5[K]");
    EXPECT_EQ(got.import.restShareSounding, 0);
    EXPECT_EQ(got.report.song->Paragraphs[0].SubLines.size(), 1u);  // "Close"; "Low" is all in the tune
    // Named, a part is the tune throughout: its silent bars are rest tiles.
    MidiImportOptions named;
    named.melodyName = "High";
    Imported fixed = Import(Smf(1, tracks), named);
    EXPECT_EQ(fixed.sheet["musics"][0]["scores"][0],
              "E-5[K],F-5[K],E-5[K],F-5[K];E-5[K],F-5[K],E-5[K],F-5[K];T,T,T,T;T,T,T,T;E-5[K],E-5[K],E-5[K],E-5[K]");
    EXPECT_NEAR(fixed.import.restShareSounding, 8.0 / 20, 1e-9);
}

// A trill in thirty-second notes: at the sixteenth grid every other note
// would fall on its neighbour's step; they are kept on thirty-seconds,
// inside their taps, and the report says how fast they go.
TEST_F(MidiImportTest, ATrillIsKeptInsideItsTap) {
    Track t;
    t.Tempo(0, 60).Metre(4, 2);
    for (int beat = 0; beat < 11; ++beat) t.Note(int64_t(beat) * Q, Q, 67 + beat % 3);
    for (int i = 0; i < 8; ++i) t.Note(11 * Q + int64_t(i) * Q / 8, Q / 8, i % 2 ? 74 : 72);
    t.Note(12 * Q, 4 * Q, 72);
    Imported got = Import(Smf(0, {t}));
    EXPECT_EQ(got.sheet["musics"][0]["scores"][0],
              "G-4[K],#G-4[K],A-4[K],G-4[K];#G-4[K],A-4[K],G-4[K],#G-4[K];A-4[K],G-4[K],#G-4[K],"
              "C-5%D-5%C-5%D-5%C-5%D-5%C-5%D-5[K];C-5[I]");
    EXPECT_EQ(got.import.droppedNotes, 0);
    EXPECT_NE(std::find_if(got.import.report.begin(), got.import.report.end(),
                           [](const std::string& l) { return l.find("up to 8.0 notes a second") != std::string::npos; }),
              got.import.report.end());
}

// Sixty-four bars and no option: eight bars to a paragraph would make the
// first pass play a fifth faster than the music by its end, so the
// paragraphs are whole phrases longer; the report gives the first pass.
TEST_F(MidiImportTest, ParagraphsAreLongEnoughForTheFirstPassToKeepItsPace) {
    Track t;
    t.Tempo(0, 120).Metre(4, 2);
    for (int beat = 0; beat < 256; ++beat) t.Note(int64_t(beat) * Q, Q, 60 + beat % 12);
    Imported got = Import(Smf(0, {t}));
    EXPECT_EQ(got.import.paragraphs, 5);  // 12 bars each, the four-bar tail joining the last
    EXPECT_GE(got.import.firstPassSeconds, 0.85 * got.import.sheetSeconds);
    EXPECT_NEAR(got.import.topSpeed, 1.30, 1e-6);
    EXPECT_NEAR(got.import.sheetSeconds, 128, 1e-9);
    MidiImportOptions eight;
    eight.paragraphBars = 8;
    Imported asked = Import(Smf(0, {t}), eight);
    EXPECT_EQ(asked.import.paragraphs, 8);
    EXPECT_LT(asked.import.firstPassSeconds, 0.85 * asked.import.sheetSeconds);
}

TEST(MidiReaderTest, ReadsLatin1NamesAsUtf8) {
    Track t;
    t.Name("Fl\xfbte \xe0 bec").Note(0, Q, 60);
    Track u;
    u.Name("Fl\xc3\xbbte").Note(0, Q, 62);
    MidiFile file = Parse(Smf(1, {t, u}));
    ASSERT_EQ(file.tracks.size(), 2u);
    EXPECT_EQ(file.tracks[0].name, "Fl\xc3\xbbte \xc3\xa0 bec");
    EXPECT_EQ(file.tracks[1].name, "Fl\xc3\xbbte");  // already UTF-8
}

// The authors' path: a tune written in ABC, through abc2midi, imported and
// checked by the sheet tool.
TEST_F(MidiImportTest, ATuneWrittenInAbcImportsWithoutAWarning) {
    ASSERT_EQ(std::system("command -v abc2midi >/dev/null 2>&1"), 0)
        << "abc2midi is missing: install the Debian package abcmidi (scripts/packages.txt)";
    fs::path dir = fs::temp_directory_path() / ("kf-abc-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream abc(dir / "tune.abc");
        abc << "X:1\nT:Test Air\nM:4/4\nL:1/8\nQ:1/4=96\nK:D\n"
               "V:1\nV:2\n%%MIDI program 33\nV:3\n%%MIDI channel 10\n"
               // A: quarters, an eighth pair, a dotted pair, a rest, a triplet.
               "[V:1] d2 f2 a2 fd | e2 c3 B A2 | B2 d2 z2 (3cBA | d8 |\n"
               "[V:2] D,,4 A,,4 | A,,4 E,,4 | G,,4 A,,4 | D,,8 |\n"
               // Drums: the key of D would sharpen C, hence the naturals.
               "[V:3] [=C,,^F,,]2 ^F,,2 [D,,^F,,]2 ^F,,2 | [=C,,^F,,]2 ^F,,2 [D,,^F,,]2 ^F,,2 | "
               "[=C,,^F,,]2 ^F,,2 [D,,^F,,]2 ^F,,2 | =C,,8 |\n"
               // B: an octave up, the bass an octave down.
               "[V:1] a2 a2 b2 a2 | g2 f2 e4 | f2 a2 g2 e2 | d8 |]\n"
               "[V:2] D,,,4 G,,,4 | A,,,8 | D,,4 A,,,4 | D,,8 |]\n"
               "[V:3] =C,,2 ^F,,2 D,,2 ^F,,2 | =C,,2 ^F,,2 D,,2 ^F,,2 | =C,,2 ^F,,2 D,,2 ^F,,2 | =C,,8 |]\n";
    }
    const std::string mid = (dir / "tune.mid").string(), json = (dir / "tune.json").string();
    ASSERT_EQ(std::system(("abc2midi " + (dir / "tune.abc").string() + " -o " + mid + " >/dev/null 2>&1").c_str()), 0);

    std::ostringstream out, err;
    EXPECT_EQ(SheetTool::Run({"import-midi", mid, "-o", json, "--paragraph-bars", "4"}, out, err), 0) << err.str();
    EXPECT_NE(err.str().find("abc2midi starts notes a tick late"), std::string::npos);
    std::ostringstream checkOut, checkErr;
    EXPECT_EQ(SheetTool::Run({"check", json}, checkOut, checkErr), 0);
    EXPECT_EQ(checkOut.str(), json + ": ok, 2 paragraphs, 25 nodes, 32 beats, 20 s\n");

    SheetReport report = SheetTool::Load(SheetTool::ReadFile(json));
    ASSERT_TRUE(report.Loaded());
    ExpectPlayableTiles(*report.game);
    const SongParagraph& a = report.song->Paragraphs[0];
    EXPECT_EQ(a.Instruments, (std::vector<std::string>{"piano", "bass", "drum"}));
    std::vector<std::string> firstBar;
    for (const SongScore& s : a.MainLine->SongBars[0].BarScores) firstBar.push_back(s.CoreNode);
    EXPECT_EQ(firstBar, (std::vector<std::string>{"D-5", "#F-5", "A-5", "#F-5", "D-5"}));
    // The dotted pair and the triplet (snapped to sixteenths) sound inside
    // their taps.
    EXPECT_EQ(a.MainLine->SongBars[1].BarScores[1].CoreNode, "#C-5@@@B-4");
    EXPECT_EQ(a.MainLine->SongBars[2].BarScores.back().CoreNode, "#C-5@B-4@@A-4");
    auto bars = [](const SongLine& line) {
        std::string text;
        for (const SongBar& bar : line.SongBars) {
            text += text.empty() ? "" : ";";
            for (const SongScore& s : bar.BarScores) text += s.CoreNode + " ";
        }
        return text;
    };
    // D,,, lies below the bass range and is folded up an octave.
    EXPECT_EQ(bars(report.song->Paragraphs[1].SubLines[0]), "D-2 G-1 ;A-1 ;D-2 A-1 ;D-2 ");
    EXPECT_EQ(bars(report.song->Paragraphs[1].SubLines[1]),
              "kick hat-closed snare hat-closed ;kick hat-closed snare hat-closed ;"
              "kick hat-closed snare hat-closed ;kick ");
    fs::remove_all(dir);
}

}  // namespace

// The sheet's name comes from the file's name, which need not be UTF-8.
TEST_F(MidiImportTest, ANameThatIsNotUtf8IsWrittenWithReplacements) {
    MidiImportOptions options;
    options.name = "ode\xff";
    Imported got = Import(Smf(1, Tune()), options);
    EXPECT_EQ(got.sheet["name"], "ode\xEF\xBF\xBD");
}
