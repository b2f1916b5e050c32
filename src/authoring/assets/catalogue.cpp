#include "authoring/assets/catalogue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "sound/drum_kit.h"
#include "sound/note_names.h"

namespace kf::assets {

namespace {

// General MIDI programs the scores use.
enum Program : int {
    kGrandPiano = 0,
    kCelesta = 8,
    kGlockenspiel = 9,
    kMusicBox = 10,
    kVibraphone = 11,
    kMarimba = 12,
    kXylophone = 13,
    kTubularBells = 14,
    kFingeredBass = 33,
    kPickedBass = 34,
    kSlowStrings = 49,
    kTrumpet = 56,
    kMutedTrumpet = 59,
    kBrassSection = 61,
    kStandardKit = 0,
};

// How a phrase is played: its channel and program, loudness, tempo, and how
// long each note is held relative to its written length (above 1 lets notes
// ring into the next ones, as a pedal would).
struct Voice {
    int channel = 0;
    int program = kGrandPiano;
    int velocity = 90;
    double bpm = 120;
    double hold = 0.95;
};

Voice Drums(int velocity, double bpm) { return {kPercussionChannel, kStandardKit, velocity, bpm, 1.0}; }

[[noreturn]] void Malformed(std::string_view text, std::string_view why) {
    throw std::logic_error(std::string(why) + " in \"" + std::string(text) + "\"");
}

double ParseNumber(std::string_view text, std::string_view whole) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) Malformed(whole, "bad number");
    return value;
}

// "1.5" or "1/3".
double ParseBeats(std::string_view text, std::string_view whole) {
    size_t slash = text.find('/');
    if (slash == std::string_view::npos) return ParseNumber(text, whole);
    double den = ParseNumber(text.substr(slash + 1), whole);
    if (den <= 0) Malformed(whole, "bad fraction");
    return ParseNumber(text.substr(0, slash), whole) / den;
}

int ParsePitch(std::string_view text, std::string_view whole) {
    if (auto key = NoteKey(text)) return *key;
    if (auto key = DrumKey(text)) return *key;
    Malformed(whole, "unknown note \"" + std::string(text) + "\"");
}

// Appends a phrase to the score from `startBeat` and returns the beat after
// its last token. A token is PITCHES:BEATS or PITCHES:BEATS@VELOCITY, where
// PITCHES is "r" (a rest) or note or drum names joined by "+" (struck
// together), e.g. "C-4+E-4+G-4:2 r:1/2 kick:1/2@70".
double AddPhrase(Score& score, const Voice& voice, double startBeat, std::string_view text) {
    double beat = startBeat;
    double secondsPerBeat = 60.0 / voice.bpm;
    size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == ' ') {
            ++pos;
            continue;
        }
        size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view token = text.substr(pos, end - pos);
        pos = end;

        size_t colon = token.find(':');
        if (colon == std::string_view::npos) Malformed(token, "missing length");
        std::string_view pitches = token.substr(0, colon);
        std::string_view length = token.substr(colon + 1);
        int velocity = voice.velocity;
        if (size_t at = length.find('@'); at != std::string_view::npos) {
            velocity = int(ParseNumber(length.substr(at + 1), token));
            length = length.substr(0, at);
        }
        double beats = ParseBeats(length, token);
        if (beats <= 0) Malformed(token, "length not positive");
        if (pitches != "r") {
            size_t p = 0;
            while (p <= pitches.size()) {
                size_t plus = pitches.find('+', p);
                if (plus == std::string_view::npos) plus = pitches.size();
                score.push_back({beat * secondsPerBeat, voice.channel, voice.program,
                                 ParsePitch(pitches.substr(p, plus - p), token), velocity,
                                 beats * voice.hold * secondsPerBeat});
                p = plus + 1;
            }
        }
        beat += beats;
    }
    return beat;
}

// Adds one bar-per-string part and checks that every bar is complete.
void AddBars(Score& score, const Voice& voice, double beatsPerBar, const std::vector<std::string_view>& bars) {
    double beat = 0;
    for (std::string_view bar : bars) {
        double end = AddPhrase(score, voice, beat, bar);
        if (std::abs(end - beat - beatsPerBar) > 1e-9) Malformed(bar, "bar does not add up");
        beat = end;
    }
}

double Seconds(double beats, double bpm) { return beats * 60.0 / bpm; }

// ---- one sample per note -------------------------------------------------

// The key stays down, so each string rings out as it does on a piano: to
// -60 dBFS, which the strings above C-6 reach within a few seconds. Lower
// strings would ring for 10 to 20 s; they are faded out over the half second
// after 5 s (5.3 s at the bottom), longer than any note the songs hold
// (4.5 s), which keeps the samples of the game within the memory they had.
SoundSpec PianoNote(int key) {
    constexpr int kC6 = 84;
    double most = 5.5 - 0.3 * double(std::min(key, kC6) - kPianoLowestKey) / double(kC6 - kPianoLowestKey);
    SoundSpec s;
    s.folder = kPianoFolder;
    s.name = NoteName(key);
    s.score = {{0, 0, kGrandPiano, key, 96, most}};
    s.seconds = most;
    s.silenceDb = -60;
    s.fadeOut = 0.5;
    return s;
}

// A bass string sustains while it is held, so the sample is held as long as
// the longest note of the library (4.5 s) and then let go.
SoundSpec BassNote(std::string_view folder, int program, int key) {
    SoundSpec s;
    s.folder = folder;
    s.name = NoteName(key);
    s.score = {{0, 0, program, key, 100, 4.6}};
    s.seconds = 5.2;
    s.fadeOut = 0.05;
    s.sampleRate = kBassSampleRate;
    // Finger noise before the pluck reaches about 25 dB below the peak; the
    // pluck itself rises past -20 dB within a millisecond.
    s.onsetDb = -20;
    return s;
}

// Cymbals and other ringing metal keep their own length, faded at its end;
// everything else lasts until it falls silent.
SoundSpec DrumSample(const DrumSound& drum) {
    struct Ring {
        std::string_view name;
        double seconds;
    };
    static constexpr Ring kRinging[] = {
        {"crash", 2.5},     {"crash2", 2.5}, {"china", 2.0},    {"ride", 2.0},
        {"ride-bell", 2.0}, {"splash", 1.5}, {"hat-open", 1.2}, {"triangle", 2.0},
    };
    SoundSpec s;
    s.folder = kDrumFolder;
    s.name = drum.name;
    s.seconds = 1.5;
    s.fadeOut = 0.02;  // some kit samples stop short (the shaker at 85 ms)
    for (const Ring& r : kRinging) {
        if (r.name == drum.name) {
            s.seconds = r.seconds;
            s.fadeOut = 0.6;
        }
    }
    s.score = {{0, kPercussionChannel, kStandardKit, drum.key, 100, s.seconds}};
    return s;
}

// ---- effects -------------------------------------------------------------

struct Layer {
    Voice voice;
    std::string_view phrase;
    double startBeat = 0;
};

// `gainDb` evens out the effects: the synthesizer's chimes are far quieter
// than its brass.
SoundSpec Effect(std::string_view name, double seconds, float gainDb, std::vector<Layer> layers) {
    SoundSpec s;
    s.folder = kEffectsFolder;
    s.name = name;
    s.seconds = seconds;
    s.gainDb = gainDb;
    // Chimes ring past their length; a long fade ends them as a hand would.
    s.fadeOut = std::min(0.25, seconds / 3);
    s.lead = Lead::Silence;
    for (const Layer& l : layers) AddPhrase(s.score, l.voice, l.startBeat, l.phrase);
    return s;
}

std::vector<SoundSpec> Effects() {
    std::vector<SoundSpec> e;
    // Liking a song: a warm rising chime.
    e.push_back(Effect("Favorites", 1.4, 6,
                       {{{0, kCelesta, 92, 200, 1.2}, "A-5:1/2 E-6:1/2 A-6:3"},
                        {{1, kVibraphone, 60, 200, 1.0}, "E-5+A-5:4"}}));
    // A new best or a won battle: a short fanfare.
    e.push_back(Effect("Pass1_short", 1.8, 0,
                       {{{0, kTrumpet, 100, 150, 0.9}, "G-4:1/3 G-4:1/3 G-4:1/3 C-5:2"},
                        {{1, kBrassSection, 88, 150, 1.0}, "C-4+E-4+G-4:2", 1},
                        {Drums(70, 150), "crash:1", 1}}));
    // The result panel of a failed run: a soft falling phrase.
    e.push_back(Effect("FailPage", 3.4, 5,
                       {{{0, kVibraphone, 74, 104, 1.1}, "E-5:1 C-5:1 A-4:1 E-4:2"},
                        {{1, kSlowStrings, 46, 104, 1.0}, "A-3+C-4+E-4:4"}}));
    // Starting a run: a bright, quick lift.
    e.push_back(Effect("Life", 0.9, 3,
                       {{{0, kMarimba, 100, 170, 1.0}, "G-5:1/2 C-6:2"},
                        {{1, kXylophone, 64, 170, 1.0}, "G-6:1/2 C-7:2"}}));
    // Diamonds: a sparkling chime.
    e.push_back(Effect("Diamond", 1.6, 6,
                       {{{0, kCelesta, 100, 240, 1.0}, "E-6:1/2 #G-6:1/2 B-6:1/2 E-7:3"},
                        {{1, kGlockenspiel, 72, 240, 1.0}, "B-6+E-7:3", 1.5}}));
    // A crown lit on the result panel: bells over a brass chord.
    e.push_back(Effect("PassOneCrown", 2.2, 3,
                       {{{0, kTubularBells, 82, 180, 1.0}, "C-5+G-5:4"},
                        {{1, kGlockenspiel, 90, 180, 1.0}, "C-6:1/2 E-6:1/2 G-6:1/2 C-7:3"},
                        {{2, kBrassSection, 64, 180, 1.0}, "C-4+E-4+G-4:4"}}));
    // A star lit on the result panel: one bright ping.
    e.push_back(Effect("PassPageOne", 1.2, 7,
                       {{{0, kGlockenspiel, 100, 120, 1.0}, "G-6:2"},
                        {{1, kCelesta, 70, 120, 1.0}, "D-7:2"}}));
    // The end of the song's first pass: a full fanfare.
    e.push_back(Effect("Pass1", 2.8, 0,
                       {{{0, kTrumpet, 104, 140, 0.9}, "C-5:1/2 E-5:1/2 G-5:1/2 C-6:3"},
                        {{1, kBrassSection, 90, 140, 1.0}, "C-4+E-4+G-4+C-5:3", 1.5},
                        {Drums(92, 140), "kick2:1/2 kick2:1/2 kick2:1/2 crash+kick:3"},
                        {{2, kGlockenspiel, 70, 140, 1.0}, "C-7:3", 1.5}}));
    // Music currency: coins.
    e.push_back(Effect("Money", 1.0, 4,
                       {{{0, kGlockenspiel, 100, 200, 1.0}, "B-6:1/2 E-7:2"},
                        {{1, kMusicBox, 80, 200, 1.0}, "B-5:1/2 E-6:2"},
                        {Drums(56, 200), "tambourine:1/2 tambourine:2"}}));
    // A card click: one dry tick.
    e.push_back(Effect("card_click", 0.15, 4, {{Drums(84, 120), "woodblock-high:1"}}));
    // The slot's glow: a soft shimmer (played quietly).
    e.push_back(Effect("sfx_glow", 1.0, 6,
                       {{{0, kCelesta, 84, 240, 1.0}, "C-7:1/2 G-6:1/2 E-7:2"},
                        {{1, kVibraphone, 56, 240, 1.0}, "G-6+C-7:3"}}));
    // Pushing the slot lever: a thump and a run up.
    e.push_back(Effect("sfx_slot_push", 1.2, 0,
                       {{Drums(96, 120), "kick:1/4 shaker:1/4 shaker:1/4"},
                        {{0, kMarimba, 96, 120, 1.0}, "C-4:1/8 E-4:1/8 G-4:1/8 C-5:1/8 E-5:1/8 G-5:1/8 C-6:2"}}));
    // Not enough currency: a gentle falling "no".
    e.push_back(Effect("sfx_needmore", 1.0, 3, {{{0, kMutedTrumpet, 84, 160, 0.9}, "G-4:1/2 E-4:3/2"}}));
    return e;
}

// ---- looping tracks --------------------------------------------------------

SoundSpec Loop(std::string_view name, double bars, double beatsPerBar, double bpm, double tail) {
    SoundSpec s;
    s.folder = kMusicFolder;
    s.name = name;
    s.seconds = Seconds(bars * beatsPerBar, bpm);
    s.loopTail = tail;
    s.lead = Lead::Keep;
    return s;
}

// Calm piano for the menus: sixteen bars of broken chords under a simple
// tune, the last bar leading back into the first.
SoundSpec HomeMusic() {
    constexpr double kBpm = 92;
    SoundSpec s = Loop("game-bg", 16, 4, kBpm, 5.0);
    const std::vector<std::string_view> left = {
        "C-3:1/2 G-3:1/2 E-4:1/2 G-3:1/2 C-4:1/2 G-3:1/2 E-4:1/2 G-3:1/2",  // C
        "B-2:1/2 G-3:1/2 D-4:1/2 G-3:1/2 B-3:1/2 G-3:1/2 D-4:1/2 G-3:1/2",  // G/B
        "A-2:1/2 E-3:1/2 C-4:1/2 E-3:1/2 A-3:1/2 E-3:1/2 C-4:1/2 E-3:1/2",  // Am
        "G-2:1/2 E-3:1/2 B-3:1/2 E-3:1/2 G-3:1/2 E-3:1/2 B-3:1/2 E-3:1/2",  // Em/G
        "F-2:1/2 C-3:1/2 A-3:1/2 C-3:1/2 F-3:1/2 C-3:1/2 A-3:1/2 C-3:1/2",  // F
        "E-2:1/2 C-3:1/2 G-3:1/2 C-3:1/2 E-3:1/2 C-3:1/2 G-3:1/2 C-3:1/2",  // C/E
        "D-3:1/2 A-3:1/2 C-4:1/2 A-3:1/2 F-3:1/2 A-3:1/2 C-4:1/2 A-3:1/2",  // Dm7
        "G-2:1/2 D-3:1/2 B-3:1/2 D-3:1/2 G-3:1/2 D-3:1/2 B-3:1/2 D-3:1/2",  // G
        "C-3:1/2 G-3:1/2 E-4:1/2 G-3:1/2 C-4:1/2 G-3:1/2 E-4:1/2 G-3:1/2",  // C
        "B-2:1/2 G-3:1/2 D-4:1/2 G-3:1/2 B-3:1/2 G-3:1/2 D-4:1/2 G-3:1/2",  // G/B
        "A-2:1/2 E-3:1/2 C-4:1/2 E-3:1/2 A-3:1/2 E-3:1/2 C-4:1/2 E-3:1/2",  // Am
        "G-2:1/2 E-3:1/2 B-3:1/2 E-3:1/2 G-3:1/2 E-3:1/2 B-3:1/2 E-3:1/2",  // Em/G
        "F-2:1/2 C-3:1/2 A-3:1/2 C-3:1/2 F-3:1/2 C-3:1/2 A-3:1/2 C-3:1/2",  // F
        "G-2:1/2 D-3:1/2 B-3:1/2 D-3:1/2 G-3:1/2 D-3:1/2 B-3:1/2 D-3:1/2",  // G
        "C-3:1/2 G-3:1/2 E-4:1/2 G-3:1/2 C-4:1/2 G-3:1/2 E-4:1/2 G-3:1/2",  // C
        "G-2:1/2 D-3:1/2 C-4:1/2 D-3:1/2 G-3:1/2 D-3:1/2 B-3:1/2 D-3:1/2",  // Gsus4 G
    };
    const std::vector<std::string_view> right = {
        "E-5:3/2 D-5:1/2 C-5:1 G-4:1",
        "D-5:3/2 C-5:1/2 B-4:2",
        "C-5:1 E-5:1 A-5:3/2 G-5:1/2",
        "G-5:2 B-4:2",
        "A-4:1 C-5:1 F-5:3/2 E-5:1/2",
        "E-5:2 G-4:1 C-5:1",
        "F-5:3/2 E-5:1/2 D-5:1 C-5:1",
        "D-5:3 r:1",
        "G-5:3/2 E-5:1/2 C-5:1 E-5:1",
        "D-5:3/2 B-4:1/2 G-4:2",
        "A-4:1 C-5:1 E-5:1 A-5:1",
        "G-5:3/2 E-5:1/2 B-4:2",
        "C-5:1 F-5:1 A-5:3/2 G-5:1/2",
        "F-5:1 D-5:1 B-4:1 D-5:1",
        "E-5:1 D-5:1 C-5:2",
        "B-4:2 D-5:2",
    };
    AddBars(s.score, {0, kGrandPiano, 50, kBpm, 2.0}, 4, left);
    AddBars(s.score, {1, kGrandPiano, 70, kBpm, 1.0}, 4, right);
    return s;
}

// Lively music for the lucky spin: xylophone over marimba, bass and drums.
SoundSpec SlotMusic() {
    constexpr double kBpm = 140;
    SoundSpec s = Loop("bgm_slot", 12, 4, kBpm, 3.0);
    struct Chord {
        std::string_view bass, stab;
    };
    const Chord C{"C-2:3/4 C-2:1/4 r:1/2 C-2:1/2 G-2:1 C-3:1/2 G-2:1/2",
                  "r:1/2 C-4+E-4+G-4:1/2 r:1/2 C-4+E-4+G-4:1/2 r:1/2 C-4+E-4+G-4:1/2 r:1/2 C-4+E-4+G-4:1/2"};
    const Chord Am{"A-1:3/4 A-1:1/4 r:1/2 A-1:1/2 E-2:1 A-2:1/2 E-2:1/2",
                   "r:1/2 A-3+C-4+E-4:1/2 r:1/2 A-3+C-4+E-4:1/2 r:1/2 A-3+C-4+E-4:1/2 r:1/2 A-3+C-4+E-4:1/2"};
    const Chord F{"F-1:3/4 F-1:1/4 r:1/2 F-1:1/2 C-2:1 F-2:1/2 C-2:1/2",
                  "r:1/2 A-3+C-4+F-4:1/2 r:1/2 A-3+C-4+F-4:1/2 r:1/2 A-3+C-4+F-4:1/2 r:1/2 A-3+C-4+F-4:1/2"};
    const Chord G{"G-1:3/4 G-1:1/4 r:1/2 G-1:1/2 D-2:1 G-2:1/2 D-2:1/2",
                  "r:1/2 B-3+D-4+G-4:1/2 r:1/2 B-3+D-4+G-4:1/2 r:1/2 B-3+D-4+G-4:1/2 r:1/2 B-3+D-4+G-4:1/2"};
    const std::vector<const Chord*> chords = {&C, &Am, &F, &G, &C, &Am, &F, &G, &F, &G, &C, &G};
    std::vector<std::string_view> bass, stabs;
    for (const Chord* c : chords) {
        bass.push_back(c->bass);
        stabs.push_back(c->stab);
    }
    const std::vector<std::string_view> tune = {
        "G-5:1/2 E-5:1/2 G-5:1/2 C-6:1 G-5:1/2 E-5:1",
        "A-5:1/2 G-5:1/2 E-5:1/2 C-5:1/2 E-5:1 r:1",
        "F-5:1/2 A-5:1/2 C-6:1/2 A-5:1/2 G-5:1/2 F-5:1/2 E-5:1",
        "D-5:1/2 E-5:1/2 F-5:1/2 G-5:1/2 B-5:1 r:1",
        "G-5:1/2 E-5:1/2 G-5:1/2 C-6:1 G-5:1/2 E-5:1",
        "C-6:1/2 B-5:1/2 A-5:1/2 G-5:1/2 E-5:1 C-5:1",
        "A-5:1/2 G-5:1/2 F-5:1/2 A-5:1/2 C-6:1 A-5:1",
        "B-5:1/2 A-5:1/2 G-5:1/2 F-5:1/2 D-5:2",
        "C-6:1 A-5:1/2 F-5:1/2 C-6:1 D-6:1",
        "B-5:1 G-5:1/2 D-5:1/2 B-5:1 C-6:1/2 D-6:1/2",
        "E-6:1 D-6:1/2 C-6:1/2 G-5:1 E-5:1",
        "D-5:1/2 F-5:1/2 G-5:1/2 B-5:1/2 D-6:1 r:1",
    };
    constexpr std::string_view kBeat = "kick:3/2 kick:1/2 kick:2";
    constexpr std::string_view kBackbeat = "r:1 snare:2 snare:1";
    constexpr std::string_view kHats = "hat-closed:1/2 hat-closed:1/2@60 hat-closed:1/2 hat-closed:1/2@60 "
                                       "hat-closed:1/2 hat-closed:1/2@60 hat-closed:1/2 hat-closed:1/2@60";
    constexpr std::string_view kHatsOpen = "hat-closed:1/2 hat-closed:1/2@60 hat-closed:1/2 hat-closed:1/2@60 "
                                           "hat-closed:1/2 hat-closed:1/2@60 hat-closed:1/2 hat-open:1/2@70";
    std::vector<std::string_view> kicks, snares, hats;
    for (size_t bar = 0; bar < chords.size(); ++bar) {
        bool last = bar + 1 == chords.size();
        kicks.push_back(kBeat);
        snares.push_back(last ? "r:1 snare:1 snare:1/2 snare:1/2 tom-high:1/4 tom-high:1/4 tom-mid:1/4 tom-low:1/4"
                              : kBackbeat);
        hats.push_back(bar % 4 == 3 ? kHatsOpen : kHats);
    }
    AddBars(s.score, {2, kXylophone, 96, kBpm, 0.9}, 4, tune);
    AddBars(s.score, {3, kMarimba, 70, kBpm, 0.8}, 4, stabs);
    AddBars(s.score, {4, kFingeredBass, 96, kBpm, 0.9}, 4, bass);
    Voice drums = Drums(92, kBpm);
    AddBars(s.score, drums, 4, kicks);
    AddBars(s.score, {kPercussionChannel, kStandardKit, 84, kBpm, 1.0}, 4, snares);
    AddBars(s.score, {kPercussionChannel, kStandardKit, 72, kBpm, 1.0}, 4, hats);
    AddPhrase(s.score, Drums(80, kBpm), 0, "crash:1");
    AddPhrase(s.score, Drums(80, kBpm), 32, "crash:1");
    return s;
}

}  // namespace

std::vector<SoundSpec> SoundCatalogue() {
    std::vector<SoundSpec> all;
    for (int key = kPianoLowestKey; key <= kPianoHighestKey; ++key) all.push_back(PianoNote(key));
    for (int key = kBassLowestKey; key <= kBassHighestKey; ++key) all.push_back(BassNote(kBassFolder, kFingeredBass, key));
    for (int key = kBassLowestKey; key <= kBassHighestKey; ++key) all.push_back(BassNote(kBass2Folder, kPickedBass, key));
    for (const DrumSound& d : kDrumKit) all.push_back(DrumSample(d));
    for (SoundSpec& e : Effects()) all.push_back(std::move(e));
    all.push_back(HomeMusic());
    all.push_back(SlotMusic());
    return all;
}

float FolderPeak(std::string_view folder) {
    if (folder == kEffectsFolder || folder == kMusicFolder) return 0.7f;
    return 0.5f;
}

std::vector<std::string> CatalogueFolders() {
    return {std::string(kPianoFolder), std::string(kBassFolder),   std::string(kBass2Folder),
            std::string(kDrumFolder),  std::string(kEffectsFolder), std::string(kMusicFolder)};
}

}  // namespace kf::assets
