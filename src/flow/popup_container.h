// Where popups stack. The direct children of a container's object are its
// open popups, the last one on top: opening a popup hides the one below,
// and dismissing it shows that one again unless it is closing by then. A
// container may carry a dimming background, on exactly while it holds a
// popup; it also keeps touches from the screens behind.
//
// Popups are built from templates by name (Prefabs), so a container in a
// lower layer can open a dialog that a higher layer draws: the higher layer
// registers the template, and the opener sets the popup up through an
// interface of its own that the dialog implements (Show<T>).
#pragma once

#include <string_view>
#include <vector>

#include "engine/components.h"
#include "flow/popup_controller.h"

namespace kf {

class PopupContainer : public Component {
public:
    // The dimming layer (may be null).
    Image* background = nullptr;

    void Start() override { RefreshBackground(); }
    // Children may go by other ways than a dismissal.
    void LateUpdate() override { RefreshBackground(); }

    // Open popups, bottom first; ones on their way out are left out.
    std::vector<PopupController*> Popups() const;
    bool HasAnyPopup() const;
    PopupController* TopPopup() const;

    // The topmost popup, now hidden; nothing without a child. A topmost
    // child without a controller logs "Wrong logic, check it now" and gives
    // nothing.
    PopupController* CheckAndReturnJustAfterPopup();

    // Opens a copy of the template as the topmost popup: the one below is
    // hidden, and shown again when the new one is dismissed (if it still
    // exists and is not closing). Null, with the one below shown again,
    // when the template is missing or has no PopupController.
    PopupController* ShowPopup(std::string_view templateName);
    // The same, giving the new popup's component of type T (its class or an
    // interface it implements) and, when asked, its controller; null, with
    // the popup removed, if it has no T.
    template <typename T>
    T* Show(std::string_view templateName, PopupController** controller = nullptr) {
        PopupController* popup = ShowPopup(templateName);
        if (!popup) return nullptr;
        if (T* t = popup->gameObject()->GetComponent<T>()) {
            if (controller) *controller = popup;
            return t;
        }
        Discard(popup, templateName);
        return nullptr;
    }

    // The background is on exactly while a popup is open.
    void RefreshBackground();

    // A container filling `parent`, with its dimming background.
    template <typename T>
    static T* Create(GameObject* parent, std::string name) {
        GameObject* o = parent->CreateChild(std::move(name));
        T* container = o->AddComponent<T>();
        container->Build();
        return container;
    }

private:
    void Build();
    void Discard(PopupController* popup, std::string_view templateName);
};

// The play scenes' container during a run (the revive dialog).
class PlayfieldPopupContainer : public PopupContainer {};

}  // namespace kf
