#include "sound/instrument_manager.h"

#include <fmt/format.h>

#include "engine/engine.h"
#include "engine/log.h"
#include "sound/sound_manager.h"

namespace kf {

void InstrumentManagerNote::SetupForAudioClip(const ClipPtr& clip) {
    if (!CurrentAudioSource) CurrentAudioSource = gameObject()->AddComponent<AudioSource>();
    CurrentAudioSource->clip = clip;
    CurrentAudioSource->playOnAwake = false;
    CurrentAudioSource->SetMute(false);
    CurrentAudioSource->SetVolume(1);
}

void InstrumentManagerNote::Play(float volume) {
    if (CurrentAudioSource && CurrentAudioSource->clip) CurrentAudioSource->PlayOneShot(volume);
}

void InstrumentManagerPQ2Piano::LoadFolder(const std::vector<std::string>& paths, const std::vector<ClipPtr>& clips,
                                           const char* group, const char* logFormat, NoteMap& into) {
    GameObject* groupObject = gameObject()->CreateChild(group);
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!clips[i]) continue;
        std::string name = paths[i].substr(paths[i].rfind('/') + 1);
        GameObject* noteObject = groupObject->CreateChild(name);
        auto* note = noteObject->AddComponent<InstrumentManagerNote>();
        note->SetupForAudioClip(clips[i]);
        into[name] = note;
    }
    log::Info(fmt::runtime(logFormat), into.size());
}

void InstrumentManagerPQ2Piano::Awake() {
    // Every folder's samples in one batch (the sound manager usually decoded
    // them already, with its own); then the groups in the bank's fixed order.
    Engine& engine = Engine::Get();
    std::vector<std::vector<std::string>> paths;
    std::vector<std::string> all;
    for (const char* folder : kSampleFolders) {
        paths.push_back(engine.resources().List(folder, ResourceKind::Audio));
        all.insert(all.end(), paths.back().begin(), paths.back().end());
    }
    std::vector<ClipPtr> clips = engine.LoadClips(all);
    NoteMap* maps[] = {&_pianoObjects, &_drumObjects, &_bass_Objects, &_bass_2_Objects};
    const char* groups[] = {"Piano", "Drum", "Bass1", "Bass2"};
    const char* logs[] = {"Load {0} PQ2Piano (Piano) notes", "Load {0} PQ2Piano (Drum) notes",
                          "Load {0} PQ2Piano (Bass) notes", "Load {0} PQ2Piano (Bass 2) notes"};
    size_t at = 0;
    for (size_t f = 0; f < paths.size(); ++f) {
        std::vector<ClipPtr> folderClips(clips.begin() + long(at), clips.begin() + long(at + paths[f].size()));
        LoadFolder(paths[f], folderClips, groups[f], logs[f], *maps[f]);
        at += paths[f].size();
    }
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
    if (note == "empty" || note == "mute") return;
    const NoteMap* map = Notes(instrument);
    if (!map) return;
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
    for (const Entry& e : entries) {
        if (e.map->empty()) continue;
        if (e.label) log::Info("{}{}", e.label, e.map->size());
        for (auto& [name, note] : *e.map) note->Play(0);
    }
}

}  // namespace kf
