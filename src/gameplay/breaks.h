// Markers that ride on the board with the tiles and fire once, when they
// pass the board's bottom line: the start of a paragraph, the end of a song
// pass, or a callback of the mode's. They are invisible (unless the test
// mode shows them).
#pragma once

#include <functional>
#include <utility>

#include "engine/components.h"
#include "song/gsong.h"

namespace kf {

class Break : public Component {
public:
    bool Actived = false;
    virtual void Active() { Actived = true; }
};

class BreakPara : public Break {
public:
    const GSongParagraph* TargetParagraph = nullptr;
    void SetupWithParagraph(const GSongParagraph* paragraph) { TargetParagraph = paragraph; }
};

class BreakSong : public Break {};

class BreakFunction : public Break {
public:
    std::function<void()> CallbackFunction;
    void SetCallbackFunction(std::function<void()> callback) { CallbackFunction = std::move(callback); }
    // Runs the callback at most once.
    void Active() override {
        Actived = true;
        if (auto callback = std::exchange(CallbackFunction, nullptr)) callback();
    }
};

}  // namespace kf
