/*
 * Builds the notice, loader and dialog objects in code and runs them as children of one container.
 * A show call clears earlier elements, places a new one from its named template, fills it, starts
 * its fade and recounts the blocker. The blocking state is never stored in the container:
 * RefreshBlocker works it out from the flags of the children still present, so it has to run after
 * a flag or the set of children changes. Elements reach the container through their parent object,
 * so they work only as its direct children.
 */
#include "flow/ui_native_popup.h"

#include "engine/prefab.h"

namespace kf {

namespace {

constexpr float kFadeInTime = 0.2f;
// Also painted over the middle of the loader's ring, so ring and panel must share this colour for
// the hole to look cut out.
constexpr Color kPanelColour{0.11f, 0.11f, 0.13f, 1.f};
constexpr Color kTextDark{0.15f, 0.15f, 0.18f, 1.f};

// With the anchors on the parent's corners the size delta is relative to the parent's size, so the
// inset counts twice, once for each side. An inset of {28, 8} in the 520 x 84 pill leaves 464 x 68
// for the text.
void Stretch(GameObject* o, Vec2 inset = {0, 0}) {
    o->SetAnchors({0, 0}, {1, 1});
    o->SetSizeDelta({-inset.x * 2, -inset.y * 2});
}

Image* AddShape(GameObject* o, Image::Shape shape, Color colour, float radius = 0) {
    auto* image = o->AddComponent<Image>();
    image->shape = shape;
    image->color = colour;
    image->cornerRadius = radius;
    return image;
}

// Long text shrinks to fit, but not below 60% of the asked size: 30 may go down to 18.
Label* AddText(GameObject* o, float size, Color colour, Label::Font font = Label::Font::Text) {
    auto* label = o->AddComponent<Label>();
    label->fontSize = size;
    label->color = colour;
    label->font = font;
    label->bestFit = true;
    label->minFontSize = size * 0.6f;
    return label;
}

GameObject* ElementRoot(World& world, GameObject* parent, const char* name) {
    GameObject* root = world.Create(name, parent);
    Stretch(root);
    return root;
}

// A rounded dark pill with white text in the lower third of the screen.
GameObject* BuildNotifier(World& world, GameObject* parent) {
    GameObject* root = ElementRoot(world, parent, "NativePopupNotifier");
    GameObject* pill = root->CreateChild("Pill");
    pill->SetAnchors({0.5f, 0.3f}, {0.5f, 0.3f});
    pill->SetSizeDelta({520, 84});
    // A radius of 42 is half the pill's height of 84, which makes the ends full half circles.
    Image* backdrop = AddShape(pill, Image::Shape::RoundedRect, kPanelColour.WithAlpha(0.9f), 42);
    GameObject* text = pill->CreateChild("NotifierText");
    Stretch(text, {28, 8});
    auto* notifier = root->AddComponent<UINativePopupNotifier>();
    notifier->background = backdrop;
    notifier->NotifierText = AddText(text, 28, Color::White());
    return root;
}

// A rounded panel with a spinning ring above its text.
GameObject* BuildLoader(World& world, GameObject* parent) {
    GameObject* root = ElementRoot(world, parent, "NativePopupLoader");
    GameObject* panel = root->CreateChild("Panel");
    panel->SetSizeDelta({260, 240});
    Image* backdrop = AddShape(panel, Image::Shape::RoundedRect, kPanelColour, 28);

    GameObject* ring = panel->CreateChild("LoadingImage");
    ring->SetLocalPosition({0, 28, 0});
    ring->SetSizeDelta({96, 96});
    Image* arc = AddShape(ring, Image::Shape::Circle, Color::White());
    arc->type = Image::Type::Filled;
    arc->fillMethod = Image::Fill::Radial360;
    // Three quarters of the circle are filled, since a closed ring would not show that it turns.
    // The 72 wide hole over the 96 wide circle leaves a band 12 thick.
    arc->fillAmount = 0.75f;
    arc->raycastTarget = false;
    GameObject* hole = ring->CreateChild("Hole");
    hole->SetSizeDelta({72, 72});
    AddShape(hole, Image::Shape::Circle, kPanelColour)->raycastTarget = false;

    GameObject* text = panel->CreateChild("LoaderText");
    text->SetLocalPosition({0, -72, 0});
    text->SetSizeDelta({230, 48});
    auto* loader = root->AddComponent<UINativePopupLoader>();
    loader->background = backdrop;
    loader->LoadingImage = arc;
    loader->LoaderText = AddText(text, 26, Color::White());
    return root;
}

// Returns the button and hands its label back through text, because the dialog keeps both: the
// button to place and hide, the label to fill in Setup.
Button* BuildDialogButton(GameObject* row, const char* name, const char* textName, Color fill, Color ink,
                          Label** text) {
    GameObject* o = row->CreateChild(name);
    o->SetSizeDelta({220, 72});
    AddShape(o, Image::Shape::RoundedRect, fill, 36);
    auto* button = o->AddComponent<Button>();
    GameObject* t = o->CreateChild(textName);
    Stretch(t, {16, 6});
    *text = AddText(t, 30, ink, Label::Font::Bold);
    return button;
}

// A rounded white card: the content text above a row of OK and Cancel.
GameObject* BuildDialog(World& world, GameObject* parent) {
    GameObject* root = ElementRoot(world, parent, "NativePopupDialog");
    GameObject* card = root->CreateChild("Card");
    card->SetSizeDelta({540, 340});
    Image* backdrop = AddShape(card, Image::Shape::RoundedRect, Color::White(), 24);

    GameObject* content = card->CreateChild("Content");
    content->SetLocalPosition({0, 46, 0});
    content->SetSizeDelta({480, 200});
    auto* dialog = root->AddComponent<UINativePopupDialog>();
    dialog->background = backdrop;
    dialog->Content = AddText(content, 30, kTextDark);

    GameObject* row = card->CreateChild("Buttons");
    row->SetLocalPosition({0, -110, 0});
    row->SetSizeDelta({540, 80});
    dialog->OkButton = BuildDialogButton(row, "OkButton", "OkText", Color::Rgba8(44, 140, 240), Color::White(),
                                         &dialog->OkText);
    dialog->CancelButton = BuildDialogButton(row, "CancelButton", "CancelText", Color::Rgba8(214, 218, 226),
                                             kTextDark, &dialog->CancelText);
    // The listeners hold a Ref instead of the bare pointer, so a click that arrives after the
    // dialog is gone finds null and does nothing.
    Ref<UINativePopupDialog> ref(dialog);
    dialog->OkButton->AddListener([ref] {
        if (auto* d = ref.Get()) d->OnOKClick();
    });
    dialog->CancelButton->AddListener([ref] {
        if (auto* d = ref.Get()) d->OnCancelClick();
    });
    return root;
}

}  // namespace

// --- elements ---

void UINativePopupItem::SetRaycast(bool raycast) {
    // The flag is stored before the container recounts, because RefreshBlocker reads it back
    // through Raycast(). An element without a container parent still keeps its flag and backdrop
    // setting.
    raycast_ = raycast;
    if (background) background->raycastTarget = raycast;
    if (auto* container = ContainerOf()) container->RefreshBlocker();
}

UINativePopupContainer* UINativePopupItem::ContainerOf() const {
    GameObject* parent = gameObject() ? gameObject()->Parent() : nullptr;
    return parent ? parent->GetComponent<UINativePopupContainer>() : nullptr;
}

// Covers removals that do not go through the container, such as a notice that times out or a
// dialog closed by its button; without it the blocker could stay on with nothing left to ask for
// it.
void UINativePopupItem::OnDestroy() {
    if (auto* container = ContainerOf()) container->RefreshBlocker();
}

void UINativePopupNotifier::SetContent(const std::string& content, bool raycast) {
    if (NotifierText) NotifierText->text = content;
    SetRaycast(raycast);
}

void UINativePopupNotifier::Start() {
    Timeline().AppendInterval(LOCKING_TIME).AppendCallback([this] { gameObject()->world().Destroy(gameObject()); });
}

void UINativePopupLoader::SetContent(const std::string& content, bool raycast) {
    if (LoaderText) LoaderText->text = content;
    SetRaycast(raycast);
}

void UINativePopupLoader::Start() {
    if (!LoadingImage) return;
    // Linear easing keeps the speed even where one turn joins the next; an eased turn would slow
    // down or jerk once a second. The loop has no end, so the ring turns until the loader is
    // removed.
    Timeline()
        .Append(tween::RotateZBy(LoadingImage->gameObject(), -360, 1).SetEase(Ease::Linear))
        .SetLoops(-1)
        .SetRealTime();
}

void UINativePopupDialog::Setup(const std::string& content, const std::string& okText, const std::string& cancelText,
                                bool raycast, std::function<void()> okCallback,
                                std::function<void()> cancelCallback) {
    if (Content) Content->text = content;
    if (OkText) OkText->text = okText;
    if (CancelText) CancelText->text = cancelText;
    if (OkButton) OkButton->gameObject()->SetActive(true);
    // The empty cancel text alone decides the layout; a cancel callback passed with it is stored,
    // but its button is hidden. With two buttons, each 220 wide, the centres at -130 and 130 leave
    // a gap of 40 between them.
    bool single = cancelText.empty();
    if (CancelButton) {
        CancelButton->gameObject()->SetActive(!single);
        CancelButton->gameObject()->SetLocalPosition(single ? Vec3{0, 0, 0} : Vec3{-130, 0, 0});
    }
    if (OkButton) OkButton->gameObject()->SetLocalPosition(single ? Vec3{0, 0, 0} : Vec3{130, 0, 0});
    _okCallback = std::move(okCallback);
    _cancelCallback = std::move(cancelCallback);
    SetRaycast(raycast);
}

void UINativePopupDialog::OnOKClick() {
    // A copy: the callback may show another dialog and so replace this one.
    auto callback = _okCallback;
    // Calling an empty std::function throws, hence the test. The callback runs while the dialog is
    // still up, and only this dialog's object is removed afterwards, so a loader or notice shown
    // by the callback stays.
    if (callback) callback();
    gameObject()->world().Destroy(gameObject());
}

void UINativePopupDialog::OnCancelClick() {
    auto callback = _cancelCallback;
    if (callback) callback();
    gameObject()->world().Destroy(gameObject());
}

// --- container ---

template <typename T>
void UINativePopupContainer::DestroyAll() {
    // Elements returns a list of its own, so removing objects does not disturb the loop. The
    // recount after it switches the blocker off at once, without waiting for the objects to go at
    // the end of the frame.
    for (T* item : Elements<T>()) gameObject()->world().Destroy(item->gameObject());
    RefreshBlocker();
}

void UINativePopupContainer::DestroyAllLoaders() { DestroyAll<UINativePopupLoader>(); }
void UINativePopupContainer::DestroyAllNotifies() { DestroyAll<UINativePopupNotifier>(); }
void UINativePopupContainer::DestroyAllDialogs() { DestroyAll<UINativePopupDialog>(); }
// Asking for the base type takes notices, loaders and dialogs alike.
void UINativePopupContainer::DestroyAllCurrentSession() { DestroyAll<UINativePopupItem>(); }

void UINativePopupContainer::RefreshBlocker() {
    // Elements call this from OnDestroy too, which can happen while the container itself is being
    // torn down; its blocker must not be touched then.
    if (!blocker || IsDestroyed()) return;
    bool block = false;
    for (auto* item : Elements()) block = block || item->Raycast();
    blocker->SetEnabled(block);
}

// --- the layer ---

template <typename T>
T* UINativePopup::Place(const std::string& model) {
    // Null means nothing new was placed: no container, no instance of the template, or a template
    // without the wanted component.
    if (!Container) return nullptr;
    GameObject* holder = Container->gameObject();
    GameObject* o = Prefabs::Instantiate(holder->world(), model, holder);
    if (!o) return nullptr;
    T* item = o->GetComponent<T>();
    if (!item) {
        log::Error("[UINativePopup] Template \"{}\" has no {}", model, TypeName<T>());
        // The instance is already a child of the container, so it has to be removed here or it
        // would stay on screen with no element to manage it.
        holder->world().Destroy(o);
        return nullptr;
    }
    o->SetParent(holder, false);
    o->SetLocalPosition({0, 0, 0});
    return item;
}

UINativePopupNotifier* UINativePopup::ShowNotifier(const std::string& content, bool raycast) {
    if (!Container) return nullptr;
    // Earlier notices go before the template is tried, so they are gone even when placing the new
    // one fails. Loaders and dialogs are left alone.
    Container->DestroyAllNotifies();
    auto* notifier = Place<UINativePopupNotifier>(NativePopupNotifierModel);
    if (!notifier) return nullptr;
    notifier->SetContent(content, raycast);
    FadeInElements(notifier->gameObject());
    Container->RefreshBlocker();
    return notifier;
}

UINativePopupLoader* UINativePopup::ShowLoader(const std::string& content, bool raycast) {
    if (!Container) return nullptr;
    Container->DestroyAllLoaders();
    auto* loader = Place<UINativePopupLoader>(NativePopupLoaderModel);
    if (!loader) return nullptr;
    loader->SetContent(content, raycast);
    FadeInElements(loader->gameObject());
    Container->RefreshBlocker();
    return loader;
}

// Does nothing when no loader is up, so it may be called without a matching ShowLoader.
void UINativePopup::EndLoader() {
    if (Container) Container->DestroyAllLoaders();
}

UINativePopupDialog* UINativePopup::ShowDialog(const std::string& content, const std::string& okText,
                                               const std::string& cancelText, bool raycast,
                                               std::function<void()> okCallback,
                                               std::function<void()> cancelCallback) {
    if (!Container) return nullptr;
    // A dialog clears the whole layer, loaders and notices included, while the other two show
    // calls clear only their own kind.
    Container->DestroyAllCurrentSession();
    auto* dialog = Place<UINativePopupDialog>(NativePopupDialogModel);
    if (!dialog) return nullptr;
    dialog->Setup(content, okText, cancelText, raycast, std::move(okCallback), std::move(cancelCallback));
    FadeInElements(dialog->gameObject());
    Container->RefreshBlocker();
    return dialog;
}

void UINativePopup::FadeInElements(GameObject* t) {
    if (!t) return;
    TweenManager& tweens = Engine::Get().tweens();
    // One object may carry a picture, a text, both or neither; the missing ones are null and
    // skipped.
    Graphic* graphics[] = {t->GetComponent<Image>(), t->GetComponent<Label>()};
    for (Graphic* g : graphics) {
        if (!g) continue;
        // Each graphic owns its fade; a new fade replaces a running one.
        tweens.Kill(g, false);
        // The present alpha is the end value, so it must be read before it is zeroed. The pill's
        // backdrop at 0.9 starts at 0, is at 0.45 after 0.1 s and ends at 0.9 again.
        float alpha = g->Alpha();
        g->SetAlpha(0);
        g->Timeline().Append(tween::Fade(g, alpha, kFadeInTime).SetEase(Ease::Linear)).SetRealTime();
    }
    for (size_t i = 0; i < t->ChildCount(); ++i) FadeInElements(t->Child(i));
}

// These names must match the default model names in UINativePopup, since Place looks templates up
// by them.
void UINativePopup::RegisterDefaultTemplates() {
    Prefabs::RegisterDefault("UINativePopup/Notifier", &BuildNotifier);
    Prefabs::RegisterDefault("UINativePopup/Loader", &BuildLoader);
    Prefabs::RegisterDefault("UINativePopup/Dialog", &BuildDialog);
}

GameObject* UINativePopup::BuildTemplate(World& world, GameObject* parent) {
    // Registered along with the layer, so the default models can be found by the first show call.
    RegisterDefaultTemplates();
    GameObject* root = world.Create("UINativePopup", parent);
    Stretch(root);
    if (!parent) world.SetSortLayer(root, kSortLayer);

    GameObject* holder = root->CreateChild("Container");
    Stretch(holder);
    auto* container = holder->AddComponent<UINativePopupContainer>();
    // The blocker sits on the container's own object, and the elements are its children, so it
    // dims what is behind them and not the elements. It starts disabled because nothing is shown
    // yet.
    container->blocker = AddShape(holder, Image::Shape::Rect, Color{0, 0, 0, 0.4f});
    container->blocker->SetEnabled(false);

    // The show calls return null until Container is set.
    root->AddComponent<UINativePopup>()->Container = container;
    return root;
}

}  // namespace kf
