#include "sound/note_schedule.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "sound/score_sound.h"

namespace kf {

namespace {

// How far ahead notes go to the device: two frames (one would do if frames
// came on time) and one audio buffer, which the device may mix ahead.
int64_t LeadFrames(int rate) {
    constexpr double kBuffer = 256.0 / 48000.0;
    double frame = std::clamp(double(Engine::Get().time().smoothDeltaTime()), 1.0 / 240, 1.0 / 15);
    return int64_t(std::ceil((2 * frame + kBuffer) * rate));
}

// The engine a run of too many steps was last reported in.
int warnedGeneration = 0;

}  // namespace

struct NoteSchedule::State {
    struct Note {
        int64_t at;  // frames from the anchor
        ClipPtr clip;
        float volume;
    };
    struct Cue {
        int64_t at;
        std::function<void(int64_t)> fn;
    };

    AudioDevice* device = nullptr;
    int rate = AudioDevice::kStreamRate;
    int64_t anchor = 0;
    int64_t shift = 0;  // frames spent paused
    VoiceGroup group = 0;
    std::vector<Note> notes;  // in time order once started
    std::vector<Cue> cues;
    size_t nextNote = 0, nextCue = 0;
    bool paused = false, over = false;
    int64_t pausedAt = 0;
    // A silent device keeps no clock; the game clock stands in, from here.
    int64_t startFrame = 0;
    double startTime = 0;
    // The timeline carrying the schedule and the owner's guard, ended once
    // everything is handed on.
    std::weak_ptr<Sequence> carrier, guard;

    int64_t FrameOf(int64_t at) const { return anchor + shift + at; }
    int64_t StreamNow() const {
        if (!device->IsSilent()) return device->StreamFrame();
        return startFrame + int64_t(std::llround((Engine::Get().time().time() - startTime) * rate));
    }

    void Queue(int64_t until) {
        for (; nextNote < notes.size() && FrameOf(notes[nextNote].at) < until; ++nextNote) {
            const Note& n = notes[nextNote];
            device->PlayOneShotAt(n.clip, n.volume, FrameOf(n.at), group);
        }
    }
    void Tell(int64_t until) {
        // A cue may stop the song, and with it this schedule.
        while (!over && nextCue < cues.size() && FrameOf(cues[nextCue].at) <= until) {
            const Cue& c = cues[nextCue++];
            c.fn(FrameOf(c.at));
        }
    }
    bool Done() const { return nextNote == notes.size() && nextCue == cues.size(); }
    void End() {
        over = true;
        for (auto* t : {&carrier, &guard})
            if (auto timeline = t->lock()) timeline->Kill();
    }
    // The stream clock, not the timeline's, says what is due, so that notes
    // stay on their frames however the frames fall.
    void Pump() {
        if (over || paused) return;
        const int64_t now = StreamNow();
        Tell(now);
        if (over) return;
        Queue(now + LeadFrames(rate));
        if (Done()) End();
    }
    // Killed with completing: the rest at once, still on its frames.
    void Complete() {
        if (over) return;
        Queue(INT64_MAX);
        Tell(INT64_MAX);
        End();
    }
    void Control(TimelineControl c) {
        if (over) return;
        switch (c) {
            case TimelineControl::Paused: {
                paused = true;
                pausedAt = StreamNow();
                device->Withdraw(group, pausedAt);
                // What was withdrawn goes to the device again on resuming.
                while (nextNote > 0 && FrameOf(notes[nextNote - 1].at) >= pausedAt) --nextNote;
                break;
            }
            case TimelineControl::Resumed:
                if (!paused) break;
                paused = false;
                shift += StreamNow() - pausedAt;
                Pump();
                break;
            case TimelineControl::Killed:
                device->Withdraw(group, StreamNow());
                End();
                break;
        }
    }
};

int64_t NoteSchedule::Now() { return Engine::Get().audio().StreamFrame(); }

int64_t NoteSchedule::Frames(double seconds) {
    return int64_t(std::llround(seconds * Engine::Get().audio().StreamRate()));
}

NoteSchedule::NoteSchedule(int64_t anchorFrame)
    : device_(&Engine::Get().audio()), rate_(device_->StreamRate()), anchor_(anchorFrame) {}

NoteSchedule::~NoteSchedule() = default;

int64_t NoteSchedule::Anchor() const { return anchor_; }

NoteSchedule::State& NoteSchedule::Pending() {
    if (!state_) {
        state_ = std::make_shared<State>();
        state_->device = device_;
        state_->rate = rate_;
        state_->anchor = anchor_;
    }
    return *state_;
}

void NoteSchedule::AddClip(double at, const ClipPtr& clip, float volume) {
    if (!clip || !(at >= 0 && at < kNeverSeconds)) return;
    Pending().notes.push_back({Frames(at), clip, volume});
}

void NoteSchedule::AddCue(double at, std::function<void(int64_t)> fn) {
    if (!fn || !(at >= 0 && at < kNeverSeconds)) return;
    Pending().cues.push_back({Frames(at), std::move(fn)});
}

void NoteSchedule::AddScore(double at, const ScoreSound& sound, float length, float beatTime, float speedScale,
                            float volume) {
    auto piece = [&](double t, const ScoreSound::Piece& p) {
        for (const ClipPtr& clip : p.clips) AddClip(t, clip, volume);
        if (!p.refused.empty())
            AddCue(t, [text = p.refused](int64_t) { log::Warning("Something wrong, this is a complex node: {}", text); });
    };
    if (!sound.step) {
        for (const ScoreSound::Piece& p : sound.pieces) piece(at, p);
        return;
    }
    const size_t pieces = sound.pieces.size();
    if (pieces == 0) return;
    const float L = length, T = beatTime, s = speedScale;
    // Steps asked for, each one step after the last, and the steps the note
    // can hold at the fastest speed (at least its first).
    double wanted = 0, holds = 0, step = 0;
    if (*sound.step == ComplexStep::Roll) {
        // The row of pieces repeats while i < n, n in single precision.
        float n = (L / (T * 0.25f)) * 0.5f;
        wanted = n > 0 ? std::ceil(double(n)) * double(pieces) : 0;
        holds = double(L) * kFastestSpeedScale / 0.125;
        step = double(T * 0.125f / s);
    } else {
        float fraction = *sound.step == ComplexStep::Quarter ? 0.25f : *sound.step == ComplexStep::Eighth ? 0.125f : 0.0625f;
        wanted = double(pieces);
        holds = kFastestSpeedScale / double(fraction);
        step = double(L * T * fraction / s);
    }
    double cap = std::min(double(kMaxRunSteps), std::max(1.0, std::ceil(holds)));
    if (!(wanted <= cap)) {
        if (warnedGeneration != Engine::Generation()) {
            warnedGeneration = Engine::Generation();
            log::Warning("Something wrong, a roll or complex run of {:.3g} steps is cut to {}: {}", wanted, cap,
                         sound.core);
        }
        wanted = cap;
    }
    for (size_t k = 0; double(k) < wanted; ++k) piece(at + double(k) * step, sound.pieces[k % pieces]);
}

void NoteSchedule::Start(TweenTag tag, Component* owner) {
    std::shared_ptr<State> st = std::move(state_);
    if (!st || (st->notes.empty() && st->cues.empty())) return;
    // Added in time order as a rule (a node's pieces, then its sub scores).
    auto earlier = [](const auto& a, const auto& b) { return a.at < b.at; };
    if (!std::is_sorted(st->notes.begin(), st->notes.end(), earlier))
        std::stable_sort(st->notes.begin(), st->notes.end(), earlier);
    if (!std::is_sorted(st->cues.begin(), st->cues.end(), earlier))
        std::stable_sort(st->cues.begin(), st->cues.end(), earlier);
    st->group = AudioDevice::NewGroup();
    st->startFrame = st->device->StreamFrame();
    st->startTime = Engine::Get().time().time();
    st->Pump();
    // Everything due at once is with the device already and needs no
    // timeline, as a plain note never had one.
    if (st->over) return;

    // The carrier runs until the stream has reached its last note: it loops
    // a second-long step that hands on what is due.
    Tweener carrier;
    carrier.duration = 1;
    carrier.ease = Ease::Linear;
    carrier.apply = [st](float) { st->Pump(); };
    Sequence& timeline = Engine::Get().tweens().NewSequence().SetId(tag);
    timeline.Insert(0, std::move(carrier))
        .SetLoops(-1)
        .OnComplete([st] { st->Complete(); })
        .OnControl([st](TimelineControl c) { st->Control(c); });
    st->carrier = timeline.Handle();
    if (!owner) return;
    timeline.SetLink(owner);
    std::weak_ptr<Sequence> notes = st->carrier;
    Sequence& guard = owner->Timeline(kOwnerKey).AppendInterval(1).SetLoops(-1).OnControl([notes](TimelineControl c) {
        if (auto t = notes.lock(); t && c == TimelineControl::Killed) t->Kill();
    });
    st->guard = guard.Handle();
    if (!guard.IsActive()) timeline.Kill();  // an owner on its way out
}

}  // namespace kf
