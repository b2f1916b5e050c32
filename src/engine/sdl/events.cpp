/*
 * Turns SDL events into pointer, key, wheel, pause and quit calls on the engine. Handle deals with
 * the application-wide events itself and sends the rest through MapPointer into a scratch list,
 * which it pushes to Input in order. MapPointer records which touches are down, and FreeId and
 * CancelAll work from that same record. SetSizes must have run before pointer events arrive, and
 * again after a resize, because both pixel conversions use its numbers.
 */
#include "engine/sdl/events.h"

#include <algorithm>

#include "engine/engine.h"

namespace kf {

using K = RawPointerEvent::Kind;

// Sizes below 1 are raised to 1, so MousePixel never divides by zero.
void SdlEvents::SetSizes(int windowWidth, int windowHeight, int pixelWidth, int pixelHeight) {
    windowW_ = std::max(1, windowWidth);
    windowH_ = std::max(1, windowHeight);
    pixelW_ = std::max(1, pixelWidth);
    pixelH_ = std::max(1, pixelHeight);
}

Vec2 SdlEvents::MousePixel(int x, int y) const {
    // The centre of the pixel under the pointer, with y turned upwards.
    float sx = float(pixelW_) / float(windowW_), sy = float(pixelH_) / float(windowH_);
    // With a 540x960 window on 1080x1920 pixels, the point (0, 0) becomes (1, 1919): half a point
    // in from the top left, doubled.
    return {(float(x) + 0.5f) * sx, float(pixelH_) - (float(y) + 0.5f) * sy};
}

// SDL gives touches as fractions of the window with y downwards, so only the pixel size matters:
// (0.25, 0.25) on 1080x1920 is (270, 1440).
Vec2 SdlEvents::FingerPixel(float x, float y) const { return {x * float(pixelW_), (1.f - y) * float(pixelH_)}; }

// Tries ids from 0 upwards against the held mouse touch and all fingers: with the mouse on 0 and
// fingers on 1 and 3, the answer is 2.
int SdlEvents::FreeId() const {
    for (int id = 0;; ++id) {
        bool used = id == mouseFinger_;
        for (auto& [key, v] : fingers_) used = used || v == id;
        if (!used) return id;
    }
}

void SdlEvents::MapPointer(const SDL_Event& e, std::vector<RawPointerEvent>& out) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return;  // SDL's copy of a finger we already have
            Vec2 p = MousePixel(e.button.x, e.button.y);
            mousePos_ = p;
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            // SDL numbers buttons from 1 (left), the engine event from 0.
            out.push_back({down ? K::MouseDown : K::MouseUp, int(e.button.button) - 1, p});
            if (e.button.button != SDL_BUTTON_LEFT) return;
            // A second press without a release keeps the touch it has. A release after CancelAll
            // finds mouseFinger_ at -1 and sends no FingerUp for a touch already cancelled.
            if (down && mouseFinger_ < 0) {
                mouseFinger_ = FreeId();
                out.push_back({K::FingerDown, mouseFinger_, p});
            } else if (!down && mouseFinger_ >= 0) {
                out.push_back({K::FingerUp, mouseFinger_, p});
                mouseFinger_ = -1;
            }
            return;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;
            Vec2 p = MousePixel(e.motion.x, e.motion.y);
            mousePos_ = p;
            out.push_back({K::MouseMove, 0, p});
            if (mouseFinger_ >= 0) out.push_back({K::FingerMove, mouseFinger_, p});
            return;
        }
        case SDL_FINGERDOWN: {
            auto key = std::make_pair(e.tfinger.touchId, e.tfinger.fingerId);
            Vec2 p = FingerPixel(e.tfinger.x, e.tfinger.y);
            // A key still in the map means the earlier touch never ended. It is cancelled and
            // erased before FreeId runs, so a lone finger with id 0 gives Cancel 0, then Down 0.
            if (auto it = fingers_.find(key); it != fingers_.end()) {
                out.push_back({K::FingerCancel, it->second, p});
                fingers_.erase(it);
            }
            int id = FreeId();
            fingers_[key] = id;
            out.push_back({K::FingerDown, id, p});
            return;
        }
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            auto it = fingers_.find(std::make_pair(e.tfinger.touchId, e.tfinger.fingerId));
            // Fingers forgotten by CancelAll may still move or lift; dropping those events keeps
            // every FingerMove and FingerUp paired with an earlier FingerDown.
            if (it == fingers_.end()) return;
            Vec2 p = FingerPixel(e.tfinger.x, e.tfinger.y);
            out.push_back({e.type == SDL_FINGERUP ? K::FingerUp : K::FingerMove, it->second, p});
            if (e.type == SDL_FINGERUP) fingers_.erase(it);
            return;
        }
        default: return;
    }
}

void SdlEvents::CancelAll(std::vector<RawPointerEvent>& out) {
    // No position is stored for fingers, so their cancels carry a default one; the mouse uses its
    // last known place.
    for (auto& [key, id] : fingers_) out.push_back({K::FingerCancel, id, {}});
    fingers_.clear();
    if (mouseFinger_ >= 0) {
        out.push_back({K::FingerCancel, mouseFinger_, mousePos_});
        out.push_back({K::MouseUp, 0, mousePos_});
        mouseFinger_ = -1;
    }
}

// The cancels are pushed before the engine is paused. Pausing twice, as when focus loss and
// minimizing both arrive, is harmless here: the second pass finds no pointer left to cancel.
void SdlEvents::SetPaused(Engine& engine, bool paused) {
    if (paused) {
        scratch_.clear();
        CancelAll(scratch_);
        for (auto& p : scratch_) engine.input().Push(p);
    }
    engine.SetPaused(paused);
}

void SdlEvents::Handle(Engine& engine, const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
        case SDL_APP_TERMINATING: engine.Quit(); return;
        case SDL_APP_WILLENTERBACKGROUND:
            // The flag makes the hook run once per change. Going down, the engine pauses before
            // the hook runs; coming back, the hook runs before the engine resumes.
            if (!background_) {
                background_ = true;
                SetPaused(engine, true);
                if (onBackground) onBackground(true);
            }
            return;
        case SDL_APP_DIDENTERFOREGROUND:
            if (background_) {
                background_ = false;
                if (onBackground) onBackground(false);
                SetPaused(engine, false);
            }
            return;
        case SDL_KEYDOWN:
            // Escape on a desktop, the system back button on a phone.
            if (!e.key.repeat && (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK))
                engine.input().PushKey(Key::Back);
            return;
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) return;
            // The whole-number step is used when the precise one is zero. Flipped scrolling is
            // negated back, and a purely sideways scroll ends up as 0 and is not sent.
            float notches = e.wheel.preciseY != 0 ? e.wheel.preciseY : float(e.wheel.y);
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            if (notches != 0) engine.input().PushWheel(notches, mousePos_);
            return;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                // Shown and hidden are left alone: some drivers send them
                // on every presented frame.
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_MINIMIZED: SetPaused(engine, true); return;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_RESTORED:
                    // Focus can return while the application still counts as in the background;
                    // only SDL_APP_DIDENTERFOREGROUND may resume it then.
                    if (!background_) SetPaused(engine, false);
                    return;
                default: return;
            }
        default:
            scratch_.clear();
            MapPointer(e, scratch_);
            for (auto& p : scratch_) engine.input().Push(p);
            return;
    }
}

}  // namespace kf
