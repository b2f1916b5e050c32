// Everything the game's sound assets are made of: one sample per note of
// each instrument, the drum kit, the effects and the two looping tracks,
// each written as a score for the General MIDI synthesizer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "authoring/assets/synth.h"

namespace kf::assets {

inline constexpr std::string_view kPianoFolder = "Audio/Music/piano";
inline constexpr std::string_view kBassFolder = "Audio/Music/bass";
inline constexpr std::string_view kBass2Folder = "Audio/Music/bass2";
inline constexpr std::string_view kDrumFolder = "Audio/Music/drum";
inline constexpr std::string_view kEffectsFolder = "Audio/Sounds";
inline constexpr std::string_view kMusicFolder = "Audio/BG";

inline constexpr int kPianoLowestKey = 21;
inline constexpr int kPianoHighestKey = 108; // C-8
inline constexpr int kBassLowestKey = 28;    // E-1
inline constexpr int kBassHighestKey = 55;   // G-3
inline constexpr int kBassSampleRate = 24000;

// What happens before the first loud frame of a sound.
enum class Lead {
    Keep,     // nothing: a loop starts where its bar starts
    Silence,  // leading silence is cut
    Onset,    // silence and any quiet noise up to the attack (onsetDb below the peak) are cut
};

struct SoundSpec {
    std::string folder;  // resource folder
    std::string name;    // file name without extension
    Score score;
    double seconds = 1;     // rendered length: the most a one-shot may last, or one pass of a loop
    double loopTail = 0;    // loops: seconds rendered past the end and folded back onto the start
    double fadeOut = 0.01;  // fade before the end of a one-shot
    float gainDb = 0;  // balance among the sounds of a folder, before the folder's own gain
    Lead lead = Lead::Onset;
    float onsetDb = -30;  // Lead::Onset: the attack begins at the first frame this far below the peak
    float silenceDb = -70;  // a one-shot ends where it falls below this for good
    // The rate it is rendered and shipped at: the basses hold nothing above
    // 12 kHz, and at half the rate their long notes cost half the memory.
    int sampleRate = kSampleRate;
    bool Loops() const { return loopTail > 0; }
};

// Every sound the game ships, folder by folder. Throws std::logic_error
// when a score is malformed (a wrong note name, bars that do not add up).
std::vector<SoundSpec> SoundCatalogue();

// The peak every folder is levelled to: one gain per folder keeps the
// instrument's own dynamics across its notes and leaves headroom for chords.
float FolderPeak(std::string_view folder);

// The folders of the catalogue, in order.
std::vector<std::string> CatalogueFolders();

}  // namespace kf::assets
