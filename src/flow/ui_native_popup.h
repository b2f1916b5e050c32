// The notice layer above every screen: short notices (one at a time, 2 s), a
// waiting indicator and a one- or two-button dialog. Each shown element may
// block touches to the screens behind it; the container's full-screen
// blocker is on exactly while some shown element asks for it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/components.h"
#include "flow/resource_singleton.h"

namespace kf {

class UINativePopupContainer;

// Base of the three element kinds.
class UINativePopupItem : public Component {
public:
    // Whether the element blocks touches to the screens behind it.
    bool Raycast() const { return raycast_; }
    void SetRaycast(bool raycast);

    // The element's own backdrop (pill, panel, card); it catches touches
    // only while the element blocks.
    Graphic* background = nullptr;

    void OnDestroy() override;

protected:
    UINativePopupContainer* ContainerOf() const;

private:
    bool raycast_ = false;
};

class UINativePopupNotifier : public UINativePopupItem {
public:
    // Seconds a notice stays.
    static constexpr float LOCKING_TIME = 2.f;

    Label* NotifierText = nullptr;

    void SetContent(const std::string& content, bool raycast);
    void Start() override;
};

class UINativePopupLoader : public UINativePopupItem {
public:
    Label* LoaderText = nullptr;
    Image* LoadingImage = nullptr;  // turns once a second while shown

    void SetContent(const std::string& content, bool raycast);
    void Start() override;
};

class UINativePopupDialog : public UINativePopupItem {
public:
    Label* Content = nullptr;
    Button* OkButton = nullptr;
    Button* CancelButton = nullptr;
    Label* OkText = nullptr;
    Label* CancelText = nullptr;
    std::function<void()> _okCallback;
    std::function<void()> _cancelCallback;

    // Without cancel text only the OK button shows, centred; else OK sits at
    // x = 130 and Cancel at x = -130.
    void Setup(const std::string& content, const std::string& okText, const std::string& cancelText, bool raycast,
               std::function<void()> okCallback, std::function<void()> cancelCallback);
    // Run the callback (if any), then remove the dialog.
    void OnOKClick();
    void OnCancelClick();
};

class UINativePopupContainer : public Component {
public:
    // The container's own full-screen image.
    Image* blocker = nullptr;

    void Start() override { RefreshBlocker(); }

    void DestroyAllLoaders();
    void DestroyAllNotifies();
    void DestroyAllDialogs();
    void DestroyAllCurrentSession();

    // Shown elements of a kind, in child order; removed ones (even if still
    // waiting for the end of the frame) are not counted.
    template <typename T = UINativePopupItem>
    std::vector<T*> Elements() const {
        std::vector<T*> out;
        GameObject* self = gameObject();
        for (size_t i = 0; self && i < self->ChildCount(); ++i) {
            GameObject* child = self->Child(i);
            if (child->IsDestroyed()) continue;
            if (auto* item = child->GetComponent<T>()) out.push_back(item);
        }
        return out;
    }

    // Called whenever the set of elements or a blocking flag changes.
    void RefreshBlocker();

private:
    template <typename T>
    void DestroyAll();
};

class UINativePopup : public ResourceSingleton<UINativePopup> {
public:
    static constexpr const char* kTemplatePath = "UINativePopup/UINativePopup";
    static constexpr const char* kObjectName = "~UINativePopup";
    // Above every scene root, below the fader.
    static constexpr int kSortLayer = 1000;

    UINativePopupContainer* Container = nullptr;
    // Element templates by name (Prefabs).
    std::string NativePopupLoaderModel = "UINativePopup/Loader";
    std::string NativePopupNotifierModel = "UINativePopup/Notifier";
    std::string NativePopupDialogModel = "UINativePopup/Dialog";

    // Each returns the shown element, or null when its template is missing.
    UINativePopupNotifier* ShowNotifier(const std::string& content, bool raycast);
    UINativePopupLoader* ShowLoader(const std::string& content, bool raycast);
    void EndLoader();
    UINativePopupDialog* ShowDialog(const std::string& content, const std::string& okText,
                                    const std::string& cancelText, bool raycast, std::function<void()> okCallback,
                                    std::function<void()> cancelCallback);

    // Fades the element and every descendant in from transparent to the
    // alpha each image and label has now, over 0.2 s on the real-time clock.
    static void FadeInElements(GameObject* t);

    static GameObject* BuildTemplate(World& world, GameObject* parent);
    // The built-in element templates, registered unless replaced.
    static void RegisterDefaultTemplates();

private:
    template <typename T>
    T* Place(const std::string& model);
};

}  // namespace kf
