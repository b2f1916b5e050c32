// SDL events into the engine: touches and the mouse become RawPointerEvents
// (screen pixels, origin bottom left), the wheel and the back key (Escape,
// the system back) reach Input, focus and background events pause and
// resume the application, a quit request ends the loop.
//
// The mouse's left button also counts as one touch, so that the game's
// touch-driven parts play with a mouse on a desktop; it keeps reporting as
// the mouse as well. Real fingers each get the smallest free id.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "engine/input.h"

namespace kf {

class Engine;

class SdlEvents {
public:
    // Mouse coordinates come in window points, the screen is in pixels.
    void SetSizes(int windowWidth, int windowHeight, int pixelWidth, int pixelHeight);

    // The pointer events an SDL event stands for (none for other events).
    void MapPointer(const SDL_Event& e, std::vector<RawPointerEvent>& out);
    // Ends every pointer that is down: after a pause no release will come.
    void CancelAll(std::vector<RawPointerEvent>& out);

    // Applies one event to the engine: pointers, pause and resume, quit.
    void Handle(Engine& engine, const SDL_Event& e);

    // The mobile system has sent the application to the background.
    bool InBackground() const { return background_; }
    // Called with true when going to the background, false when back.
    std::function<void(bool)> onBackground;

private:
    Vec2 MousePixel(int x, int y) const;
    Vec2 FingerPixel(float x, float y) const;
    int FreeId() const;
    void SetPaused(Engine& engine, bool paused);

    int windowW_ = 1, windowH_ = 1, pixelW_ = 1, pixelH_ = 1;
    std::map<std::pair<SDL_TouchID, SDL_FingerID>, int> fingers_;
    int mouseFinger_ = -1;  // the touch the held left button stands for
    Vec2 mousePos_;
    bool background_ = false;
    std::vector<RawPointerEvent> scratch_;
};

}  // namespace kf
