/*
 * Steps a headless engine in frames of 1/64 s and checks when timelines fire, what values they
 * write and what stops them. Timelines are built on the engine's tween manager or through a
 * component's Timeline, and advance after the Update phase of the frame. They are reached again by
 * an id, which may be an owner, an owner with a key or a bare address, while a link ties them to
 * an object's life. Callbacks note their label or time in local containers that the tests compare
 * after stepping.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>

#include "engine/components.h"
#include "engine/headless.h"

using namespace kf;

namespace {

// 1/64 s is exact in binary, so frame sums hit whole times exactly.
HeadlessRunner::Options Exact() {
    HeadlessRunner::Options o;
    // A quarter second is 16 frames and a whole second 64, so a callback's time can be compared as
    // exact text.
    o.step = 1.0 / 64.0;
    return o;
}

// Mark's callbacks hold a pointer to this object, so it must stay in place for as long as a
// timeline may still call them.
struct Journal {
    Engine* engine;
    std::vector<std::string> lines;
    // "label@real-seconds", the real clock of the frame the event ran in.
    std::function<void()> Mark(std::string label) {
        // The g format drops trailing zeros and keeps six significant digits: one second prints as
        // "1" and one frame in full as "0.015625".
        return [this, label] { lines.push_back(fmt::format("{}@{:g}", label, engine->time().unscaledTime())); };
    }
};

// One row of the timing table: build sets the timelines up before the first frame, act (null if
// the row needs none) interferes between two frames, and expected lists the journal in the order
// of the calls.
struct TimingCase {
    const char* name;
    float timeScale;
    double runSeconds;
    std::function<void(Engine&, Journal&, GameObject* owner)> build;
    // Called at this real time (if > 0), e.g. to destroy the owner.
    double actAt;
    std::function<void(Engine&, GameObject* owner)> act;
    std::vector<std::string> expected;
};

}  // namespace

TEST(Tween, TimingTable) {
    const std::vector<TimingCase> cases = {
        {"wait then call", 1, 2,
         [](Engine& e, Journal& j, GameObject*) {
             // Steps follow one another, so "b" waits for both intervals: 1 + 0.5 = 1.5.
             e.tweens().NewSequence().AppendInterval(1).AppendCallback(j.Mark("a")).AppendInterval(0.5f).AppendCallback(j.Mark("b"));
         },
         0, nullptr, {"a@1", "b@1.5"}},
        {"callback at zero runs at the first update", 1, 0.1,
         [](Engine& e, Journal& j, GameObject*) { e.tweens().NewSequence().AppendCallback(j.Mark("now")); }, 0, nullptr,
         {"now@0.015625"}},
        {"restart loops three times", 1, 2,
         [](Engine& e, Journal& j, GameObject*) {
             // The loop count is the total number of runs, not the repeats after the first: 3 x
             // 0.25 s ends at 0.75. OnComplete waits for the last run and shares its frame.
             e.tweens().NewSequence().AppendInterval(0.25f).AppendCallback(j.Mark("tick")).SetLoops(3).OnComplete(j.Mark("done"));
         },
         0, nullptr, {"tick@0.25", "tick@0.5", "tick@0.75", "done@0.75"}},
        {"endless repeat stops with its owner", 1, 2,
         [](Engine& e, Journal& j, GameObject* owner) { e.tweens().Repeat(owner, 0.5f, j.Mark("beat")); }, 1.25,
         [](Engine& e, GameObject* owner) { e.world().Destroy(owner); }, {"beat@0.5", "beat@1"}},
        {"kill without completing drops callbacks", 1, 2,
         [](Engine& e, Journal& j, GameObject* owner) {
             e.tweens().NewSequence().SetId(owner).AppendInterval(1).AppendCallback(j.Mark("never")).OnComplete(j.Mark("no"));
         },
         0.5, [](Engine& e, GameObject* owner) { e.tweens().Kill(owner, false); }, {}},
        {"kill with completing runs what is left", 1, 2,
         [](Engine& e, Journal& j, GameObject* owner) {
             // Killing with completion runs the remaining steps inside Kill itself, without
             // waiting out the interval. They carry the time of the last frame, 0.5, and "first",
             // which has already run, is not repeated.
             e.tweens().NewSequence().SetId(owner).AppendCallback(j.Mark("first")).AppendInterval(1).AppendCallback(j.Mark("rest")).OnComplete(j.Mark("complete"));
         },
         0.5, [](Engine& e, GameObject* owner) { e.tweens().Kill(owner, true); },
         {"first@0.015625", "rest@0.5", "complete@0.5"}},
        {"pause and resume by tag", 1, 3,
         [](Engine& e, Journal& j, GameObject* owner) {
             e.tweens().NewSequence().SetId(owner).AppendInterval(1).AppendCallback(j.Mark("late"));
             // This timeline has the tag it is meant to resume, so the pause at 0.5 stops it a
             // second before its callback is due.
             e.tweens().NewSequence().SetId(owner).AppendInterval(1.5f).AppendCallback([&e, owner] { e.tweens().Resume(owner); });
             // Left untagged so that the pause does not depend on the timelines it stops.
             e.tweens().NewSequence().AppendInterval(0.5f).AppendCallback([&e, owner] { e.tweens().Pause(owner); });
         },
         0, nullptr, {}},  // both tagged timelines pause at 0.5: nothing resumes them
        {"game time at scale 0.5 runs at half speed, real time does not", 0.5f, 3,
         [](Engine& e, Journal& j, GameObject*) {
             // At scale 0.5 a frame adds 1/128 s of game time, so one game second takes 128
             // frames, or two real seconds.
             e.tweens().NewSequence().AppendInterval(1).AppendCallback(j.Mark("game"));
             e.tweens().NewSequence().SetRealTime().AppendInterval(1).AppendCallback(j.Mark("real"));
         },
         0, nullptr, {"real@1", "game@2"}},
        {"ease over the whole timeline moves its steps", 1, 2,
         [](Engine& e, Journal& j, GameObject*) {
             // InQuad: position p is reached at linear time sqrt(p).
             e.tweens().NewSequence().AppendInterval(0.25f).AppendCallback(j.Mark("quarter")).AppendInterval(0.75f).AppendCallback(j.Mark("end")).SetEase(Ease::InQuad);
         },
         0, nullptr, {"quarter@0.5", "end@1"}},
        {"delayed call of a destroyed owner never runs", 1, 2,
         [](Engine& e, Journal& j, GameObject* owner) {
             // SetLink ties the timeline to the owner's life, so destroying the owner is enough
             // and no Kill is needed.
             e.tweens().NewSequence().SetLink(owner).AppendInterval(1).AppendCallback(j.Mark("orphan"));
         },
         0.5,
         [](Engine& e, GameObject* owner) { e.world().Destroy(owner); }, {}},
        {"a timeline made inside a callback starts at the next update", 1, 0.1,
         [](Engine& e, Journal& j, GameObject*) {
             // Taken by value because the callback runs long after build has returned.
             auto inner = j.Mark("inner");
             // The outer callback runs in frame 1 (0.015625). The timeline it adds is not advanced
             // in that same pass, so "inner" comes in frame 2, at 2/64 = 0.03125.
             e.tweens().NewSequence().AppendCallback([&e, inner] { e.tweens().NewSequence().AppendCallback(inner); });
         },
         0, nullptr, {"inner@0.03125"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each row starts the clock at zero and leaves no timelines over from the
        // row before.
        HeadlessRunner run(Exact());
        Engine& e = run.engine();
        e.time().SetTimeScale(c.timeScale);
        Journal j{&e, {}};
        GameObject* owner = run.world().Create("owner");
        c.build(e, j, owner);
        bool acted = false;
        // The time is tested before stepping, so the run ends on the first frame at or past the
        // limit: 0.1 s takes seven frames, up to 0.109375.
        while (e.time().unscaledTime() < c.runSeconds) {
            // Acts between frames, once the frame at actAt is complete. With 1.25 the beats at 0.5
            // and 1 have run and the one due at 1.5 has not.
            if (c.act && !acted && e.time().unscaledTime() + 1e-9 >= c.actAt) {
                acted = true;
                c.act(e, owner);
            }
            run.Step();
        }
        EXPECT_EQ(j.lines, c.expected);
    }
}

TEST(Tween, ValuesFollowTheirCurves) {
    HeadlessRunner run(Exact());
    Engine& e = run.engine();
    GameObject* o = run.world().Create("o");
    auto* img = o->AddComponent<Image>();
    float v = 0;
    // One second up and one back: v is 0.5 at t = 0.5 and again at 1.5, and rests at 0 from t = 2.
    e.tweens()
        .NewSequence()
        .Append(tween::Float([&] { return v; }, [&](float x) { v = x; }, 1, 1).SetEase(Ease::Linear))
        .SetLoops(2, LoopType::Yoyo);
    e.tweens().Play(tween::LocalMove(o, {100, 0, 0}, 1).SetEase(Ease::Linear));
    // Join starts the scale together with the fade, so the timeline lasts one second: the fade is
    // over at 0.5 while the scale is only halfway.
    e.tweens().NewSequence().Append(tween::Fade(img, 0, 0.5f).SetEase(Ease::Linear)).Join(tween::Scale(o, 2, 1).SetEase(Ease::OutQuad));
    run.StepSeconds(0.5);
    EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_FLOAT_EQ(o->LocalPosition().x, 50);
    EXPECT_FLOAT_EQ(img->color.a, 0);
    // OutQuad at 0.5 is 1 - 0.5 x 0.5 = 0.75, so a scale going from 1 to 2 stands at 1.75.
    EXPECT_FLOAT_EQ(o->LocalScale().x, 1 + EaseValue(Ease::OutQuad, 0.5f));
    run.StepSeconds(1.0);  // t = 1.5: yoyo on its way back
    EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_FLOAT_EQ(o->LocalPosition().x, 100);
    EXPECT_FLOAT_EQ(o->LocalScale().x, 2);
    run.StepSeconds(1.0);
    EXPECT_FLOAT_EQ(v, 0);
    // At t = 2.5 the three timelines have ended, and ended ones are no longer counted.
    EXPECT_EQ(e.tweens().Count(), 0u);
}

TEST(Tween, ValueChangesContinueFromTheCurrentValue) {
    HeadlessRunner run(Exact());
    GameObject* o = run.world().Create("o");
    o->SetLocalPosition({10, 0, 0});
    auto& seq = run.engine().tweens().NewSequence();
    // The move reads its start when its turn comes at 0.5, not when it is built. At t = 0.75 that
    // gives 10; a start taken here would give 15.
    seq.AppendInterval(0.5f).Append(tween::LocalMove(o, {20, 0, 0}, 0.5f).SetEase(Ease::Linear));
    run.StepSeconds(0.25);
    o->SetLocalPosition({0, 0, 0});  // moved by someone else before the change begins
    run.StepSeconds(0.5);
    EXPECT_FLOAT_EQ(o->LocalPosition().x, 10) << "halfway from 0 to 20";
}

TEST(Tween, TargetGoneStopsTheTimelineWithoutCompletion) {
    HeadlessRunner run(Exact());
    GameObject* o = run.world().Create("o");
    bool completed = false;
    // No link is set here: the tween itself notices that its target is gone. The timeline is then
    // dropped as if killed, so OnComplete stays silent.
    run.engine().tweens().Play(tween::Scale(o, 3, 1)).OnComplete([&] { completed = true; });
    run.StepSeconds(0.25);
    run.world().Destroy(o);
    run.StepSeconds(1);
    EXPECT_FALSE(completed);
    EXPECT_EQ(run.engine().tweens().Count(), 0u);
}

TEST(Tween, EasingCurvesHitTheirEnds) {
    for (Ease ease : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::InCubic, Ease::OutCubic,
                      Ease::InOutCubic, Ease::InSine, Ease::OutSine, Ease::InOutSine, Ease::InBack, Ease::OutBack,
                      Ease::InOutBack}) {
        SCOPED_TRACE(static_cast<int>(ease));
        EXPECT_NEAR(EaseValue(ease, 0), 0, 1e-6);
        EXPECT_NEAR(EaseValue(ease, 1), 1, 1e-6);
    }
    EXPECT_FLOAT_EQ(EaseValue(Ease::InOutQuad, 0.5f), 0.5f);
    // Back eases leave the range 0 to 1 on purpose, so EaseValue's result must not be clamped.
    EXPECT_LT(EaseValue(Ease::InBack, 0.2f), 0) << "back eases overshoot";
    EXPECT_GT(EaseValue(Ease::OutBack, 0.8f), 1);
}

TEST(Tween, ATimelineMadeDuringAFrameCountsFromThatMoment) {
    HeadlessRunner run(Exact());
    Engine& e = run.engine();
    std::vector<double> at;
    struct Tapper : Component {
        std::function<void()> onFirstUpdate;
        void Update() override {
            // The member is emptied before the call, so the function runs once, and the temporary
            // keeps it alive while it runs.
            if (onFirstUpdate) std::exchange(onFirstUpdate, nullptr)();
        }
    };
    run.Step(4);  // t = 0.0625
    auto* tapper = run.world().Create("tile")->AddComponent<Tapper>();
    run.Step();   // started; its first Update comes next frame
    tapper->onFirstUpdate = [&] {
        // The timeline phase of this same frame is still to come. If it counted its full step for
        // the new timeline, the callback would arrive after 15/64 = 0.234375 s.
        double made = e.time().time();  // the frame's time: the tap happens now
        // made is copied because the outer lambda has returned by the time this runs.
        e.tweens().NewSequence().AppendInterval(0.25f).AppendCallback([&, made] { at.push_back(e.time().time() - made); });
    };
    run.StepSeconds(1);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_DOUBLE_EQ(at[0], 0.25) << "not one frame early";
}

namespace {

// Needs no behaviour of its own: the tests use the Timeline it inherits and its address as an id.
struct Owner : Component {};

// Runs `onUpdate` once, in the Update phase (before the frame's timelines).
struct Hook : Component {
    std::function<void()> onUpdate;
    void Update() override {
        if (onUpdate) std::exchange(onUpdate, nullptr)();
    }
};

}  // namespace

TEST(Tween, AComponentsTimelinesStopTheMomentItIsDestroyed) {
    struct Case {
        const char* name;
        std::function<void(World&, Owner*)> destroy;
    };
    const std::vector<Case> cases = {
        {"the component", [](World& w, Owner* c) { w.Destroy(c); }},
        {"its object", [](World& w, Owner* c) { w.Destroy(c->gameObject()); }},
        {"an ancestor", [](World& w, Owner* c) { w.Destroy(c->gameObject()->Parent()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessRunner run(Exact());
        World& w = run.world();
        // The owner sits on a child object so that the third case can destroy it from one level
        // up.
        auto* owner = w.Create("child", w.Create("parent"))->AddComponent<Owner>();
        auto* hook = w.Create("hook")->AddComponent<Hook>();
        run.Step();
        std::vector<std::string> ran;
        // Each would run at this frame's timeline phase, after the Update
        // that destroys the owner.
        owner->Timeline().AppendCallback([&] { ran.push_back("plain"); });
        owner->Timeline(3).AppendCallback([&] { ran.push_back("keyed"); });
        // The control: it shows that the timeline phase did run in the frame where the owned
        // timelines stay silent.
        run.engine().tweens().NewSequence().AppendCallback([&] { ran.push_back("unowned"); });
        hook->onUpdate = [&] {
            c.destroy(w, owner);
            // Destruction is deferred, so the pointer is still valid here. A timeline asked of a
            // destroyed owner can be built as usual but never runs.
            owner->Timeline().AppendCallback([&] { ran.push_back("made after"); });
        };
        run.Step();
        EXPECT_EQ(ran, std::vector<std::string>{"unowned"});
        // Further frames would expose a callback that was merely late, and let the stopped
        // timelines leave the count.
        run.Step(3);
        EXPECT_EQ(run.engine().tweens().Count(), 0u);
    }
}

TEST(Tween, KeyedKillReachesOneKeyAndOwnerKillReachesAll) {
    HeadlessRunner run(Exact());
    TweenManager& tweens = run.engine().tweens();
    auto* a = run.world().Create("a")->AddComponent<Owner>();
    auto* b = run.world().Create("b")->AddComponent<Owner>();
    std::map<std::string, int> ticks;
    // Starts an endless timeline that ticks every 0.25 s, so a running one scores two in each 0.5
    // s window.
    auto ticking = [&](Owner* o, int key, std::string name) {
        Sequence& s = o->Timeline(key);
        EXPECT_EQ(s.Id(), TweenTag(o, key));
        s.AppendInterval(0.25f).AppendCallback([&ticks, name] { ++ticks[name]; }).SetLoops(-1);
    };
    ticking(a, 0, "a");
    ticking(a, 1, "a1");
    ticking(a, 2, "a2");
    ticking(b, 1, "b1");
    // Counts afresh for each window, so a timeline missing from the map did not tick at all in it.
    auto after = [&](double seconds) {
        ticks.clear();
        run.StepSeconds(seconds);
        return ticks;
    };
    using Ticks = std::map<std::string, int>;
    EXPECT_EQ(after(0.5), (Ticks{{"a", 2}, {"a1", 2}, {"a2", 2}, {"b1", 2}}));

    // The braces form an owner-and-key tag. The result is the number of timelines reached.
    EXPECT_EQ(tweens.Kill({a, 1}), 1);
    EXPECT_FALSE(tweens.IsTweening({a, 1}));
    EXPECT_TRUE(tweens.IsTweening({b, 1})) << "the same key of another owner";
    EXPECT_EQ(after(0.5), (Ticks{{"a", 2}, {"a2", 2}, {"b1", 2}}));

    // A bare owner stands for all its keys; "a1" is already gone, which leaves two.
    EXPECT_EQ(tweens.Pause(a), 2);
    EXPECT_EQ(after(0.5), (Ticks{{"b1", 2}}));
    EXPECT_EQ(tweens.Resume({a, 2}), 1);
    EXPECT_EQ(after(0.5), (Ticks{{"a2", 2}, {"b1", 2}}));

    // Kill counts the paused "a" as well as the running "a2".
    EXPECT_EQ(tweens.Kill(a), 2);
    EXPECT_FALSE(tweens.IsTweening(a));
    EXPECT_EQ(after(0.5), (Ticks{{"b1", 2}}));
}

// What was handed on to another clock (queued notes) follows the timeline:
// it hears of pauses, resumes and kills, but not of completing.
TEST(Tween, ControlIsToldOfPauseResumeAndKillsButNotOfCompleting) {
    HeadlessRunner run(Exact());
    TweenManager& tweens = run.engine().tweens();
    // Just a unique address to use as an id; the value is not read.
    int tag = 0;
    std::vector<std::string> told;
    auto timeline = [&](float seconds) -> Sequence& {
        return tweens.NewSequence().SetId(&tag).AppendInterval(seconds).OnControl([&told](TimelineControl c) {
            told.push_back(c == TimelineControl::Paused ? "paused" : c == TimelineControl::Resumed ? "resumed" : "killed");
        });
    };
    // Ten seconds is longer than the test runs, so this timeline cannot end by itself.
    timeline(10);
    EXPECT_EQ(tweens.Pause(&tag), 1);
    tweens.Pause(&tag);  // already paused: said once
    tweens.Resume(&tag);
    tweens.Kill(&tag);
    EXPECT_EQ(told, (std::vector<std::string>{"paused", "resumed", "killed"}));

    told.clear();
    timeline(0.25f);
    run.StepSeconds(0.5);
    timeline(10).Kill(true);  // completed at once
    EXPECT_TRUE(told.empty()) << "ending or completing is no control";

    auto* owner = run.world().Create("owner")->AddComponent<Owner>();
    // Replaces neither the id nor the control callback: the link is one more way to end the
    // timeline, and it is reported as a kill.
    timeline(10).SetLink(owner);
    run.world().Destroy(owner->gameObject());
    run.Step(2);
    EXPECT_EQ(told, (std::vector<std::string>{"killed"})) << "its link gone";
}
