// The sampled-instrument bank: one decoded sample per note of the piano, the
// two basses and the drums, each held by a note object with its own player,
// so a tap costs a map lookup and a one-shot.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/audio_source.h"
#include "flow/singleton.h"

namespace kf {

class InstrumentManagerNote : public Component {
public:
    void SetupForAudioClip(const ClipPtr& clip);
    // Plays the sample once, overlapping earlier plays of the same note.
    void Play(float volume);
    AudioSource* CurrentAudioSource = nullptr;
};

class InstrumentManagerPQ2Piano : public Singleton<InstrumentManagerPQ2Piano> {
public:
    using NoteMap = std::map<std::string, InstrumentManagerNote*, std::less<>>;

    // The bank's sample folders in its fixed order, with each group's name
    // and load line.
    struct Folder {
        const char* path;
        const char* group;
        const char* logFormat;
        NoteMap InstrumentManagerPQ2Piano::*into;
    };
    static const std::vector<Folder>& Folders();

    void Awake() override;
    void Update() override;

    void Init() {}
    void PlayNote(std::string_view instrument, std::string_view note, float volume);
    void PreloadAllSounds();
    // The note map of an instrument key ("piano", "bass", "bass2", "drum"),
    // null for any other key.
    const NoteMap* Notes(std::string_view instrument) const;

    const NoteMap& Piano() const { return _pianoObjects; }
    const NoteMap& Bass() const { return _bass_Objects; }
    const NoteMap& Bass2() const { return _bass_2_Objects; }
    const NoteMap& Drum() const { return _drumObjects; }

private:
    void LoadFolder(const char* folder, const char* group, const char* logFormat, NoteMap& into);

    NoteMap _pianoObjects;
    NoteMap _bass_Objects;
    NoteMap _bass_2_Objects;
    NoteMap _drumObjects;
};

}  // namespace kf
