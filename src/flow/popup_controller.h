// The base of every dialog of the game. A popup's visible body is its child
// "Content", which the open and close animations scale; dismissing a popup
// tells its opener (the handlers of OnDismissAction, in the order added)
// and then destroys it. Its animations are its own timelines, so they stop
// the moment it is destroyed.
#pragma once

#include <functional>
#include <vector>

#include "engine/object.h"

namespace kf {

enum class PopupAnimationStyle { BUMP = 0, UNKNOWN = 1 };

class PopupController : public Component {
public:
    using DismissAction = std::function<void()>;

    // The child the animations scale.
    static constexpr const char* kContentName = "Content";
    static constexpr float kAnimationTime = 0.45f;
    static constexpr float kClosedScale = 0.4f;

    // Run by Dismiss, every handler in the order added.
    std::vector<DismissAction> OnDismissAction;

    bool IsClosing() const { return closing; }
    GameObject* Content() const;

    // BUMP: the content grows from 0.4 to 1 in 0.45 s (out-back), then
    // `callback` runs. Without a content child a warning is logged and
    // nothing runs, the callback neither.
    void DoOpenAnim(PopupAnimationStyle style, std::function<void()> callback);
    // Every button of the popup stops taking clicks and the popup counts as
    // closing; BUMP: the content shrinks from 1 to 0.4 in 0.45 s (in-back),
    // then `callback` runs if the popup still exists.
    void DoCloseAnim(PopupAnimationStyle style, std::function<void()> callback);
    // Runs every dismissal handler, then destroys the popup (at the end of
    // the frame). A second call does nothing.
    void Dismiss();
    // Close animation, then Dismiss: what a popup's close button does.
    void CloseAndDismiss();

    // Every button anywhere below `t` (depth first) stops taking clicks.
    static void DisableAllChildButton(GameObject* t);

protected:
    bool closing = false;

private:
    bool dismissed_ = false;
};

}  // namespace kf
