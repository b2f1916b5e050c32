// The drum names song sheets use and the General MIDI percussion key each
// one sounds. One table for the game and for the asset tool, so that a drum
// sample always exists under every name a sheet may write.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kf {

struct DrumSound {
    std::string_view name;  // sample name under "Audio/Music/drum"
    int key;                // General MIDI percussion key (channel 10)
};

inline constexpr std::array<DrumSound, 29> kDrumKit{{
    {"kick", 36},            // Bass Drum 1
    {"kick2", 35},           // Acoustic Bass Drum
    {"snare", 38},           // Acoustic Snare
    {"snare2", 40},          // Electric Snare
    {"rimshot", 37},         // Side Stick
    {"clap", 39},            // Hand Clap
    {"hat-closed", 42},      // Closed Hi-Hat
    {"hat-pedal", 44},       // Pedal Hi-Hat
    {"hat-open", 46},        // Open Hi-Hat
    {"tom-low", 45},         // Low Tom
    {"tom-mid", 47},         // Low-Mid Tom
    {"tom-high", 50},        // High Tom
    {"crash", 49},           // Crash Cymbal 1
    {"crash2", 57},          // Crash Cymbal 2
    {"ride", 51},            // Ride Cymbal 1
    {"ride-bell", 53},       // Ride Bell
    {"splash", 55},          // Splash Cymbal
    {"china", 52},           // Chinese Cymbal
    {"tambourine", 54},      // Tambourine
    {"cowbell", 56},         // Cowbell
    {"shaker", 70},          // Maracas
    {"claves", 75},          // Claves
    {"woodblock-high", 76},  // Hi Wood Block
    {"woodblock-low", 77},   // Low Wood Block
    {"conga-high", 63},      // Open Hi Conga
    {"conga-low", 64},       // Low Conga
    {"bongo-high", 60},      // Hi Bongo
    {"bongo-low", 61},       // Low Bongo
    {"triangle", 81},        // Open Triangle
}};

// The percussion key of a drum name (exact match), or nothing.
constexpr std::optional<int> DrumKey(std::string_view name) {
    for (const DrumSound& d : kDrumKit)
        if (d.name == name) return d.key;
    return std::nullopt;
}

}  // namespace kf
