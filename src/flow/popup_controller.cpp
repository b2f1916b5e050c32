#include "flow/popup_controller.h"

#include "engine/components.h"
#include "engine/log.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace kf {

namespace {
constexpr const char* kNoContent = "Content not found, popup action failed";
}  // namespace

GameObject* PopupController::Content() const {
    return gameObject() ? gameObject()->FindChild(kContentName) : nullptr;
}

void PopupController::DoOpenAnim(PopupAnimationStyle style, std::function<void()> callback) {
    GameObject* content = Content();
    if (!content) {
        log::Warning(kNoContent);
        return;
    }
    if (style != PopupAnimationStyle::BUMP) return;
    content->SetLocalScale(kClosedScale);
    Timeline()
        .Append(tween::Scale(content, 1.f, kAnimationTime).SetEase(Ease::OutBack))
        .AppendCallback([cb = std::move(callback)] {
            if (cb) cb();
        });
}

void PopupController::DoCloseAnim(PopupAnimationStyle style, std::function<void()> callback) {
    GameObject* content = Content();
    if (!content) {
        log::Warning(kNoContent);
        return;
    }
    DisableAllChildButton(gameObject());
    closing = true;
    if (style != PopupAnimationStyle::BUMP) return;
    content->SetLocalScale(1.f);
    // The timeline is the popup's own: it never reaches its end once the
    // popup is gone, so the callback runs only while the popup exists.
    Timeline()
        .Append(tween::Scale(content, kClosedScale, kAnimationTime).SetEase(Ease::InBack))
        .AppendCallback([cb = std::move(callback)] {
            if (cb) cb();
        });
}

void PopupController::Dismiss() {
    if (dismissed_ || IsDestroyed()) return;
    dismissed_ = true;
    // A copy: a handler may open another popup, which adds to nothing here
    // but may well touch this list through its opener.
    std::vector<DismissAction> handlers = OnDismissAction;
    for (auto& handler : handlers)
        if (handler) handler();
    if (gameObject()) gameObject()->world().Destroy(gameObject());
}

void PopupController::CloseAndDismiss() {
    DoCloseAnim(PopupAnimationStyle::BUMP, [this] { Dismiss(); });
}

void PopupController::DisableAllChildButton(GameObject* t) {
    if (!t) return;
    std::vector<Button*> buttons;
    t->GetComponentsInChildren(buttons, true);
    for (Button* b : buttons) b->interactable = false;
}

}  // namespace kf
