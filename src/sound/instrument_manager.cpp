/*
 * Loads folders of audio samples into one name-to-note map per instrument and plays notes from
 * them by name. Awake fills the maps, giving each sample a child object with its own audio source;
 * until then PlayNote finds nothing and stays silent. PlayNote and PreloadAllSounds both end in
 * the note's Play, which triggers a one-shot on that source. Update keeps the bank's object at the
 * sound manager's position.
 */
#include "sound/instrument_manager.h"

#include <fmt/format.h>

#include "engine/engine.h"
#include "engine/log.h"
#include "sound/sound_manager.h"

namespace kf {

void InstrumentManagerNote::SetupForAudioClip(const ClipPtr& clip) {
    // The source is created once and reused, so a second setup only swaps the clip and resets its
    // settings.
    if (!CurrentAudioSource) CurrentAudioSource = gameObject()->AddComponent<AudioSource>();
    CurrentAudioSource->clip = clip;
    CurrentAudioSource->playOnAwake = false;
    CurrentAudioSource->SetMute(false);
    CurrentAudioSource->SetVolume(1);
}

void InstrumentManagerNote::Play(float volume) {
    if (CurrentAudioSource && CurrentAudioSource->clip) CurrentAudioSource->PlayOneShot(volume);
}

void InstrumentManagerPQ2Piano::LoadFolder(const char* folder, const char* group, const char* logFormat, NoteMap& into) {
    Engine& engine = Engine::Get();
    GameObject* groupObject = gameObject()->CreateChild(group);
    std::vector<std::string> paths = engine.resources().List(folder, ResourceKind::Audio);
    std::vector<ClipPtr> clips = engine.LoadClips(paths);
    for (size_t i = 0; i < paths.size(); ++i) {
        // Clips are matched to paths by index; a null one gets no object and no map entry, so its
        // name later plays as silence.
        if (!clips[i]) continue;
        // The key is whatever follows the last slash. Without a slash, rfind gives npos, and npos
        // + 1 wraps to 0, keeping the whole path.
        std::string name = paths[i].substr(paths[i].rfind('/') + 1);
        GameObject* noteObject = groupObject->CreateChild(name);
        auto* note = noteObject->AddComponent<InstrumentManagerNote>();
        note->SetupForAudioClip(clips[i]);
        // If a name occurs twice in a folder, the later note takes the entry, while the earlier
        // object stays under the group.
        into[name] = note;
    }
    // The format is only known at run time, hence fmt::runtime. The number logged is the map's
    // entries, not the files listed.
    log::Info(fmt::runtime(logFormat), into.size());
}

const std::vector<InstrumentManagerPQ2Piano::Folder>& InstrumentManagerPQ2Piano::Folders() {
    static const std::vector<Folder> folders = {
        {"Audio/Music/piano", "Piano", "Load {0} PQ2Piano (Piano) notes", &InstrumentManagerPQ2Piano::_pianoObjects},
        {"Audio/Music/drum", "Drum", "Load {0} PQ2Piano (Drum) notes", &InstrumentManagerPQ2Piano::_drumObjects},
        {"Audio/Music/bass", "Bass1", "Load {0} PQ2Piano (Bass) notes", &InstrumentManagerPQ2Piano::_bass_Objects},
        {"Audio/Music/bass2", "Bass2", "Load {0} PQ2Piano (Bass 2) notes", &InstrumentManagerPQ2Piano::_bass_2_Objects},
    };
    return folders;
}

void InstrumentManagerPQ2Piano::Awake() {
    // Groups first, in the bank's fixed order; then the samples (decoded
    // already when the sound manager made the bank).
    for (const Folder& f : Folders()) LoadFolder(f.path, f.group, f.logFormat, this->*f.into);
}

void InstrumentManagerPQ2Piano::Update() {
    // The listener sits on the sound manager; the bank follows it.
    if (SoundManager* sound = SoundManager::InstanceIfExists())
        gameObject()->SetPosition(sound->gameObject()->Position());
}

const InstrumentManagerPQ2Piano::NoteMap* InstrumentManagerPQ2Piano::Notes(std::string_view instrument) const {
    return instrument == "piano"   ? &_pianoObjects
           : instrument == "bass"  ? &_bass_Objects
           : instrument == "bass2" ? &_bass_2_Objects
           : instrument == "drum"  ? &_drumObjects
                                   : nullptr;
}

void InstrumentManagerPQ2Piano::PlayNote(std::string_view instrument, std::string_view note, float volume) {
    // These two names are rests and return before any lookup.
    if (note == "empty" || note == "mute") return;
    const NoteMap* map = Notes(instrument);
    if (!map) return;
    // The map's std::less<> comparator lets a string_view be looked up without building a
    // std::string on each tap.
    auto it = map->find(note);
    if (it != map->end() && it->second) it->second->Play(volume);
}

void InstrumentManagerPQ2Piano::PreloadAllSounds() {
    struct Entry {
        const NoteMap* map;
        const char* label;
    };
    const Entry entries[] = {{&_pianoObjects, "Preload piano notes: "},
                             {&_bass_Objects, "Preload bass notes: "},
                             {&_bass_2_Objects, "Preload bass 2 notes: "},
                             {&_drumObjects, nullptr}};
    // Every loaded note is played once at volume 0. Drums have a null label, so they are played
    // without a log line.
    for (const Entry& e : entries) {
        if (e.map->empty()) continue;
        if (e.label) log::Info("{}{}", e.label, e.map->size());
        for (auto& [name, note] : *e.map) note->Play(0);
    }
}

}  // namespace kf
