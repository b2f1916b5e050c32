/*
 * Synthetic events go through SDL's own queue and out again, first into the raw pointer events
 * that SdlEvents::MapPointer yields, then through SdlEvents::Handle into a headless engine. Queue
 * feeds those tests: it is built first, filled in the order a user would act, and emptied by Drain
 * or by polling. SDL's queue and hints are process-wide, so what one test leaves there could reach
 * the next. The language test needs no events and works through a hint alone.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/headless.h"
#include "engine/sdl/backend.h"
#include "engine/sdl/events.h"

using namespace kf;

namespace {

using K = RawPointerEvent::Kind;

// SDL's event queue with the dummy video driver; events go in through
// SDL_PeepEvents, which keeps them as given.
struct Queue {
    // The driver is chosen before SDL starts. The result goes into `ok` because a constructor
    // cannot use ASSERT_TRUE; the tests check it before they queue anything.
    Queue() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ok = SDL_Init(SDL_INIT_EVENTS) == 0;
        // Drops events already waiting, so that the counts in the tests cover only what they
        // queued.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    ~Queue() { SDL_QuitSubSystem(SDL_INIT_EVENTS); }
    bool ok = false;

    void Add(SDL_Event e) {
        // Drain expects this stamp on each event it polls, so an event SDL queued by itself with
        // its own time fails the test.
        e.common.timestamp = 1234;
        SDL_PeepEvents(&e, 1, SDL_ADDEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // x and y are fractions of the window, 0 to 1, with y growing downwards.
    void Finger(Uint32 type, SDL_FingerID finger, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = finger;
        e.tfinger.x = x;
        e.tfinger.y = y;
        Add(e);
    }
    void Button(Uint32 type, Uint8 button, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.which = which;
        e.button.x = x;
        e.button.y = y;
        Add(e);
    }
    void Motion(int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.which = which;
        e.motion.x = x;
        e.motion.y = y;
        Add(e);
    }
    void Window(Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        Add(e);
    }
    void Simple(Uint32 type) {
        SDL_Event e{};
        e.type = type;
        Add(e);
    }
    // Everything queued, mapped.
    std::vector<RawPointerEvent> Drain(SdlEvents& events) {
        std::vector<RawPointerEvent> out;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            EXPECT_EQ(e.common.timestamp, 1234u);
            events.MapPointer(e, out);
        }
        return out;
    }
};

void ExpectEvent(const RawPointerEvent& e, K kind, int id, Vec2 pos) {
    EXPECT_EQ(e.kind, kind);
    EXPECT_EQ(e.id, id);
    EXPECT_FLOAT_EQ(e.position.x, pos.x);
    EXPECT_FLOAT_EQ(e.position.y, pos.y);
}

}  // namespace

// SDL's finger ids can be large; the mapped ones are small and reused: 77 gets 0, 91 gets 1, and
// 12 takes 0 once 77 has lifted. Positions are scaled and flipped: (0.25, 0.1) on 540x960 becomes
// x = 135, y = (1 - 0.1) * 960 = 864.
TEST(SdlInput, FingersGetSmallIdsAndUpwardY) {
    Queue q;
    ASSERT_TRUE(q.ok) << SDL_GetError();
    SdlEvents events;
    events.SetSizes(540, 960, 540, 960);
    q.Finger(SDL_FINGERDOWN, 77, 0.25f, 0.1f);
    q.Finger(SDL_FINGERDOWN, 91, 0.5f, 0.5f);
    q.Finger(SDL_FINGERMOTION, 77, 0.5f, 0.25f);
    q.Finger(SDL_FINGERUP, 77, 0.5f, 0.25f);
    q.Finger(SDL_FINGERDOWN, 12, 1.f, 1.f);     // takes the freed id 0
    q.Finger(SDL_FINGERMOTION, 500, 0.1f, 0.1f);  // never went down: ignored
    auto out = q.Drain(events);
    ASSERT_EQ(out.size(), 5u);
    ExpectEvent(out[0], K::FingerDown, 0, {135, 864});
    ExpectEvent(out[1], K::FingerDown, 1, {270, 480});
    ExpectEvent(out[2], K::FingerMove, 0, {270, 720});
    ExpectEvent(out[3], K::FingerUp, 0, {270, 720});
    ExpectEvent(out[4], K::FingerDown, 0, {540, 0});

    std::vector<RawPointerEvent> cancels;
    // Fingers 91 and 12 are still down here, hence two cancels.
    events.CancelAll(cancels);
    ASSERT_EQ(cancels.size(), 2u);
    for (auto& c : cancels) EXPECT_EQ(c.kind, K::FingerCancel);
}

// A mouse position means the centre of its point, scaled to pixels and flipped: (10, 20) gives x =
// 10.5 * 2 = 21 and y = 1920 - 20.5 * 2 = 1879. The left button and the motion while it is held
// come out twice, as mouse and as finger 0; the right button comes out once, with id 2. Events
// marked SDL_TOUCH_MOUSEID yield nothing, or a finger would count twice. That makes 3 * 2 + 1 = 7.
TEST(SdlInput, TheMouseAlsoCountsAsOneTouch) {
    Queue q;
    ASSERT_TRUE(q.ok) << SDL_GetError();
    SdlEvents events;
    events.SetSizes(540, 960, 1080, 1920);  // a high-density screen: two pixels per point
    q.Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);
    q.Motion(30, 40);
    q.Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 30, 40);
    q.Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 5);
    q.Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1, SDL_TOUCH_MOUSEID);  // SDL's copy of a finger
    q.Motion(2, 2, SDL_TOUCH_MOUSEID);
    auto out = q.Drain(events);
    ASSERT_EQ(out.size(), 7u);
    ExpectEvent(out[0], K::MouseDown, 0, {21, 1879});
    ExpectEvent(out[1], K::FingerDown, 0, {21, 1879});
    ExpectEvent(out[2], K::MouseMove, 0, {61, 1839});
    ExpectEvent(out[3], K::FingerMove, 0, {61, 1839});
    ExpectEvent(out[4], K::MouseUp, 0, {61, 1839});
    ExpectEvent(out[5], K::FingerUp, 0, {61, 1839});
    ExpectEvent(out[6], K::MouseDown, 2, {11, 1909});
}

TEST(SdlInput, EventsReachTheEngine) {
    Queue q;
    ASSERT_TRUE(q.ok) << SDL_GetError();
    HeadlessRunner::Options o;
    o.width = 540;
    o.height = 960;
    HeadlessRunner run(o);
    Engine& engine = run.engine();
    SdlEvents events;
    events.SetSizes(540, 960, 540, 960);
    std::vector<bool> background;
    events.onBackground = [&](bool b) { background.push_back(b); };
    // Handles everything queued before a single Step, so events added between two pumps land in
    // the same frame.
    auto pump = [&] {
        SDL_Event e;
        while (SDL_PollEvent(&e)) events.Handle(engine, e);
        run.Step();
    };

    q.Finger(SDL_FINGERDOWN, 5, 0.5f, 0.75f);
    pump();
    ASSERT_EQ(engine.input().TouchCount(), 1);
    EXPECT_EQ(engine.input().GetTouch(0).phase, TouchPhase::Began);
    EXPECT_FLOAT_EQ(engine.input().GetTouch(0).position.y, 240);

    // No finger-up is queued: the cancel comes from the pause, and the step of the same pump
    // already shows it.
    q.Window(SDL_WINDOWEVENT_FOCUS_LOST);
    pump();
    EXPECT_TRUE(engine.Paused());
    ASSERT_EQ(engine.input().TouchCount(), 1);
    EXPECT_EQ(engine.input().GetTouch(0).phase, TouchPhase::Canceled) << "no release comes after a pause";
    q.Window(SDL_WINDOWEVENT_HIDDEN);
    q.Window(SDL_WINDOWEVENT_FOCUS_GAINED);
    pump();
    EXPECT_FALSE(engine.Paused());

    q.Simple(SDL_APP_WILLENTERBACKGROUND);
    pump();
    EXPECT_TRUE(engine.Paused());
    EXPECT_TRUE(events.InBackground());
    q.Window(SDL_WINDOWEVENT_FOCUS_GAINED);  // not while the system keeps us in the background
    q.Simple(SDL_APP_DIDENTERFOREGROUND);
    pump();
    EXPECT_FALSE(engine.Paused());
    // One pair only: the earlier focus loss paused the engine without calling onBackground.
    EXPECT_EQ(background, (std::vector<bool>{true, false}));

    q.Simple(SDL_QUIT);
    pump();
    EXPECT_TRUE(engine.QuitRequested());
}

TEST(SdlInput, SystemLanguageComesFromPreferredLocales) {
    // The first entry wins and its country is dropped: vi_VN gives "vi".
    SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, "vi_VN,en_US");
    Platform p;
    ApplySystemLanguage(p);
    EXPECT_EQ(p.SystemLanguage(), "vi");
    // Hints last as long as the process, so this one is cleared for the tests that follow.
    SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, nullptr);
}
