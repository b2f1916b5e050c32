// Notes due at known times, each started on its exact frame of the audio
// stream rather than on the first frame at or after its time.
//
// A schedule counts from an anchor, a stream frame: NoteSchedule::Now() for
// "from this moment" (a tap: its own note starts with the next buffer and
// every later note keeps its exact distance from it), or a frame computed
// ahead of time (the paragraphs of a song). Started, it lives on a timeline
// tagged like any song note's (Constant::ACTION_TAG_PLAYING_SONG by
// default), which hands each note to the audio device a frame or two before
// it is due; so the tween facility still controls every note:
//   - Kill by tag, or the linked object gone: what has not sounded is
//     withdrawn, also a voice already queued for a later frame;
//   - Pause by tag: the same, and Resume starts the rest with the delays
//     they had left;
//   - Kill with completing: the rest is queued at once, on its frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/audio.h"
#include "engine/tween.h"
#include "constants/constant.h"

namespace kf {

struct ScoreSound;

class NoteSchedule {
public:
    // The stream frame a note asked for now starts on: the next buffer.
    static int64_t Now();

    explicit NoteSchedule(int64_t anchorFrame = Now());
    NoteSchedule(const NoteSchedule&) = delete;
    NoteSchedule& operator=(const NoteSchedule&) = delete;
    ~NoteSchedule();

    int64_t Anchor() const;
    // Seconds from the anchor to a stream frame of this engine's device.
    static int64_t Frames(double seconds);

    // One sample `at` seconds after the anchor.
    void AddClip(double at, const ClipPtr& clip, float volume);
    // A score from `at`: a note or chord then, a complex node's pieces or a
    // roll's steps from then on, timed as SongParser::PlayComplexNode says
    // (`length` in beats, `beatTime` in seconds, at `speedScale`).
    void AddScore(double at, const ScoreSound& sound, float length, float beatTime, float speedScale, float volume);
    // Runs on the main thread in the first frame in which the stream has
    // reached `at`; told the exact stream frame it stands for.
    void AddCue(double at, std::function<void(int64_t streamFrame)> fn);

    // Hands everything to a timeline with that tag and starts it; what is
    // due within the first frames is queued at once. With an owner, the
    // pending notes also stop the moment the owner is destroyed or its
    // timelines are killed (a timeline of its own, key kOwnerKey, stands
    // guard). The schedule is empty afterwards.
    void Start(TweenTag tag = Constant::ACTION_TAG_PLAYING_SONG, Component* owner = nullptr);
    static constexpr int kOwnerKey = 'n';

    // A roll or complex run keeps at most this many steps.
    static constexpr size_t kMaxRunSteps = 256;
    // A run is cut at the steps its note can hold when the board runs this
    // many times faster than at its start (each step then comes that much
    // sooner); no song's run comes near it, a sentinel length does.
    static constexpr float kFastestSpeedScale = 4;
    // Notes this far ahead are never reached: the length of an unknown
    // letter is the largest float, and what follows it waits forever.
    static constexpr double kNeverSeconds = 1e6;

private:
    struct State;
    // The state notes are added to, made on first use (and again after a
    // Start has handed the last one on).
    State& Pending();

    AudioDevice* device_;
    int rate_;
    int64_t anchor_;
    std::shared_ptr<State> state_;
};

}  // namespace kf
