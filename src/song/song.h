// A parsed song sheet: Song -> SongParagraph -> SongLine -> SongBar ->
// SongScore. Lengths are single-precision beats of the song's base tempo;
// every length is the sum of its children's, in sheet order. The builders
// give nothing (and log why) when their input does not parse.
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kf {

struct SongScore;
struct ScoreSound;  // sound/score_sound.h

// Told by the listening player when it sounds a score.
class SongPlayerListener {
public:
    virtual ~SongPlayerListener() = default;
    virtual void PlayMainSongScore(const SongScore& score) = 0;
    virtual void PlaySubSongScore(const SongScore& score) = 0;
};

struct SongScore {
    float Length = 0.0f;
    std::string CoreNode = "UNK";       // what sounds
    std::string InstrumentKey = "UNK";  // the line's normalised instrument
    // The samples it sounds, filled in by the sound layer the first time
    // (sound/score_sound.h), so that sounding it does no text work.
    mutable std::shared_ptr<const ScoreSound> Sound;

    // nullopt text: the text is missing.
    static std::optional<SongScore> ParsedFromData(std::optional<std::string_view> text,
                                                   std::string_view instrumentKey);
    std::string ToString() const;
};

struct SongBar {
    std::vector<SongScore> BarScores;
    float Length = 0.0f;

    static std::optional<SongBar> ParsedFromData(std::optional<std::string_view> text, std::string_view instrumentKey);
    std::string ToString() const;
};

struct SongLine {
    std::vector<SongBar> SongBars;
    float Length = 0.0f;

    static std::optional<SongLine> ParsedFromData(std::optional<std::string_view> text, std::string_view instrumentKey);
    std::string ToString() const;
};

struct SongParagraph {
    int ID = 0;
    float BaseBeats = 0.0f;  // beats per board period
    float Length = 0.0f;     // the main line's length
    // Absent when the sheet gave fewer than 2 score lines.
    std::optional<SongLine> MainLine;
    std::vector<SongLine> SubLines;
    std::vector<std::string> Instruments;  // normalised, by line position
    std::vector<std::string> Alternatives;
    SongPlayerListener* ListenerDelegate = nullptr;

    // nullptr: the node is missing.
    static std::optional<SongParagraph> ParsedFromData(const nlohmann::json* node);
    // "bass2", "bass", "drum" or "piano", by what the name contains.
    static std::string HardcodeInstrument(std::string_view name);
    void SetListernerDelegate(SongPlayerListener* listener) { ListenerDelegate = listener; }
    std::string ToString() const;
};

class Song {
public:
    float BeatBaseTime = 0.0f;  // seconds per beat
    float Length = 0.0f;        // beats, the sum of the paragraphs' lengths
    std::vector<SongParagraph> Paragraphs;
    SongPlayerListener* ListenerDelegate = nullptr;

    // Songs have a handful of paragraphs; thousands are not a song, and the
    // board and its progress bar would pay for each of them every frame.
    static constexpr size_t MAX_PARAGRAPHS = 1000;

    // nullptr: the node is missing.
    static std::shared_ptr<Song> ParsedFromData(const nlohmann::json* node);
    float LengthInSecond() const { return Length * BeatBaseTime; }
    // Sets the song's listener and every paragraph's.
    void SetListernerDelegate(SongPlayerListener* listener);
    std::string ToString() const;
};

}  // namespace kf
