/*
 * Treats the live children of its object as the popup stack, so no separate list has to be kept in
 * step. ShowPopup hides the top child, builds the new popup from a template and gives it a
 * dismissal handler that shows the hidden one again. The background's state is worked out from the
 * children at each refresh.
 */
#include "flow/popup_container.h"

#include "engine/log.h"
#include "engine/prefab.h"
#include "engine/world.h"

namespace kf {

namespace {
// As dark as the notice layer's blocker, a little deeper: a dialog is the
// only thing to look at.
constexpr Color kDim{0, 0, 0, 0.55f};
}  // namespace

std::vector<PopupController*> PopupContainer::Popups() const {
    std::vector<PopupController*> out;
    GameObject* self = gameObject();
    for (size_t i = 0; self && i < self->ChildCount(); ++i) {
        GameObject* child = self->Child(i);
        // A dismissed popup stays a child until the end of the frame, so it has to be skipped
        // here.
        if (child->IsDestroyed()) continue;
        if (auto* popup = child->GetComponent<PopupController>()) out.push_back(popup);
    }
    return out;
}

bool PopupContainer::HasAnyPopup() const {
    // Asked every frame: without building the list.
    GameObject* self = gameObject();
    for (size_t i = 0; self && i < self->ChildCount(); ++i)
        if (!self->Child(i)->IsDestroyed() && self->Child(i)->GetComponent<PopupController>()) return true;
    return false;
}

PopupController* PopupContainer::TopPopup() const {
    auto popups = Popups();
    return popups.empty() ? nullptr : popups.back();
}

// Looks at the last live child of any kind, unlike TopPopup, which passes over children without a
// controller.
PopupController* PopupContainer::CheckAndReturnJustAfterPopup() {
    GameObject* self = gameObject();
    GameObject* last = nullptr;
    for (size_t i = 0; self && i < self->ChildCount(); ++i)
        if (!self->Child(i)->IsDestroyed()) last = self->Child(i);
    if (!last) return nullptr;
    auto* popup = last->GetComponent<PopupController>();
    if (!popup) {
        log::Warning("Wrong logic, check it now");
        return nullptr;
    }
    last->SetActive(false);
    return popup;
}

PopupController* PopupContainer::ShowPopup(std::string_view templateName) {
    GameObject* self = gameObject();
    // Has to come before Instantiate: the new object is created under the same parent and would
    // otherwise be taken for the top popup and hidden itself.
    PopupController* prev = CheckAndReturnJustAfterPopup();
    // The handler may run long after this call, when the popup below is already gone, so it holds
    // a Ref and checks it rather than keeping a raw pointer.
    Ref<PopupController> prevRef(prev);
    auto showPrev = [prevRef] {
        PopupController* p = prevRef.Get();
        if (p && !p->IsDestroyed() && !p->IsClosing()) p->gameObject()->SetActive(true);
    };

    GameObject* o = Prefabs::Instantiate(self->world(), templateName, self);
    PopupController* popup = o ? o->GetComponent<PopupController>() : nullptr;
    if (!popup) {
        if (o) {
            log::Error("[PopupContainer] Template \"{}\" has no PopupController", templateName);
            self->world().Destroy(o);
        }
        // Undoes the hiding done above; no dismissal handler has been attached yet that could do
        // it later.
        showPrev();
        return nullptr;
    }
    o->SetParent(self, false);
    // Sibling order is the stacking order: TopPopup takes the last child.
    o->SetAsLastSibling();
    o->SetLocalPosition({0, 0, 0});
    if (prev) popup->OnDismissAction.push_back(showPrev);
    RefreshBackground();
    return popup;
}

void PopupContainer::Discard(PopupController* popup, std::string_view templateName) {
    log::Error("[PopupContainer] Template \"{}\" is not the popup its opener expects", templateName);
    // Dismiss runs the handler ShowPopup attached, which brings the popup below back. Destroying
    // the object alone would leave that one hidden.
    popup->Dismiss();
    RefreshBackground();
}

void PopupContainer::RefreshBackground() {
    if (!background || IsDestroyed()) return;
    background->SetEnabled(HasAnyPopup());
}

void PopupContainer::Build() {
    GameObject* o = gameObject();
    o->SetAnchors({0, 0}, {1, 1});
    o->SetSizeDelta({0, 0});
    o->SetAnchoredPosition({0, 0});
    background = o->AddComponent<Image>();
    background->color = kDim;
    background->SetEnabled(false);
}

}  // namespace kf
