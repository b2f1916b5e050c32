/*
 * Builds the menu's tab bar and passes taps on its cells to GameUI. Create fills five parallel
 * lists with one entry per tab, and each cell's button calls OnTabClick with its index. OnTabClick
 * has the menu switch panels first and calls Refresh last, because Refresh lights the tab in
 * GameUI::LastSessionIndex, not the one in currentIndex. Start copies that same index into
 * currentIndex, which serves only to ignore a tap on the open tab.
 */
#include "ui/game_ui_bottom_tab.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "flow/ipad_scaler.h"
#include "ui/game_ui.h"
#include "ui/menu_look.h"

namespace kf {

using namespace menu_look;

namespace {
constexpr const char* kIcons[] = {"home", "music", "trophy", "shop", "gear"};
constexpr const char* kNames[] = {"tab_home", "tab_music", "tab_hall", "tab_store", "tab_settings"};
constexpr float kTabWidth = 640.f / GameUIBottomTab::kTabs;
}  // namespace

GameUIBottomTab* GameUIBottomTab::Create(GameObject* parent) {
    GameObject* bar = parent->CreateChild("GameUIBottomTab");
    bar->SetAnchors({0, 0}, {1, 0});
    bar->SetPivot({0.5f, 0});
    bar->SetSizeDelta({0, kHeight});
    bar->SetAnchoredPosition({0, 0});
    Gradient(bar, Image::Shape::Rect, kBarTop, kBarBottom);
    GameObject* line = bar->CreateChild("Line");
    line->SetAnchors({0, 1}, {1, 1});
    line->SetPivot({0.5f, 1});
    line->SetSizeDelta({0, 2});
    Shape(line, Image::Shape::Rect, kSurfaceLine)->raycastTarget = false;
    auto* tabs = bar->AddComponent<GameUIBottomTab>();

    GameObject* content = bar->CreateChild("Content");
    // Hung from the bar's top edge: the bar is pinned at its bottom and grows upwards in Update,
    // so the tabs rise with the top edge instead of sinking into the added strip.
    content->SetAnchors({0.5f, 1}, {0.5f, 1});
    content->SetSizeDelta({640, kHeight});
    content->SetAnchoredPosition({0, -kHeight / 2});
    content->AddComponent<ScreenScaler>();

    for (int i = 0; i < kTabs; ++i) {
        // Cell centres across 640 units: with 128 per tab, tab 0 sits at -320 + 64 = -256, tab 2
        // at 0 and tab 4 at 256.
        float x = -320 + kTabWidth * (float(i) + 0.5f);
        GameObject* tab = Place(content, "Tab", {x, 0}, {kTabWidth, kHeight});
        tab->SetName("Tab" + std::to_string(i));
        // Transparent, but it takes the taps over the tab's whole cell.
        Shape(tab, Image::Shape::Rect, Color::Clear());
        auto* button = tab->AddComponent<Button>();
        Ref<GameUIBottomTab> ref(tabs);
        button->AddListener([ref, i] {
            if (auto* t = ref.Get()) t->OnTabClick(i);
        });
        GameObject* glow = Place(tab, "SubEffect", {0, 16}, {92, 58});
        Gradient(glow, Image::Shape::RoundedRect, kAccentTop, kAccentBottom, 29)->raycastTarget = false;
        GameObject* dot = Place(tab, "Dot", {0, -48}, {8, 8});
        Shape(dot, Image::Shape::Circle, kAccentTop)->raycastTarget = false;
        // Placed in the tab's coordinates first, then moved under the glow, so that Refresh
        // switches both with one SetActive on the glow.
        dot->SetParent(glow, true);
        tabs->SubEffects.push_back(glow);
        tabs->CoreEffects.push_back(Icon(Place(tab, "Icon", {0, 16}, {92, 58}), kIcons[i], 34, kInkFaint));
        tabs->Captions.push_back(LocalisedLine(Place(tab, "Caption", {0, -30}, {kTabWidth - 8, 30}), kNames[i], 20,
                                               kInkFaint, Label::Font::Bold, Label::Align::Center));
        tabs->CoreEffectAvailSprite.push_back({Color::White(), kInk});
        tabs->CoreEffectInviSprite.push_back({kInkFaint, kInkFaint});
    }
    return tabs;
}

void GameUIBottomTab::Start() {
    currentIndex = GameUI::LastSessionIndex;
    Refresh();
}

void GameUIBottomTab::Update() {
    // The bar grows by the strip below the safe area; its tabs stay above it.
    const Platform& p = Engine::Get().platform();
    // Screen pixels to the 640-wide layout: an inset of 68 on a screen 1280 wide gives 34, so the
    // bar becomes 158 high. A width of zero counts as no inset.
    float inset = p.ScreenWidth() > 0 ? p.SafeArea().y * 640.f / float(p.ScreenWidth()) : 0;
    // bottomInset_ starts at -1, which no real inset equals, so the first Update sets the size
    // even when the inset is 0.
    if (inset == bottomInset_) return;
    bottomInset_ = inset;
    gameObject()->SetSizeDelta({0, kHeight + inset});
}

void GameUIBottomTab::OnTabClick(int index) {
    if (index == currentIndex) return;
    GameUI* menu = GameUI::Instance();
    // Returns before currentIndex changes, so the old tab stays lit and a second tap on the
    // missing one gives the message again.
    if (menu && !menu->HasPanel(index)) {
        menu->OnTabClick(index);  // says that it is not available
        return;
    }
    log::Info("Bottom Tab Click: {}", index);
    currentIndex = index;
    if (menu) {
        menu->OnTabClick(index);
        menu->CheckPopupWhenTabClick(index);
    }
    Refresh();
}

void GameUIBottomTab::Refresh() {
    for (int i = 0; i < int(CoreEffects.size()); ++i) {
        bool lit = i == GameUI::LastSessionIndex;
        SubEffects[size_t(i)]->SetActive(lit);
        const Look& look = lit ? CoreEffectAvailSprite[size_t(i)] : CoreEffectInviSprite[size_t(i)];
        CoreEffects[size_t(i)]->color = look.icon;
        Captions[size_t(i)]->color = look.text;
    }
}

bool GameUIBottomTab::IsLit(int index) const {
    // An index outside the lists, or any index before Create has filled them, counts as not lit.
    if (index < 0 || index >= int(SubEffects.size())) return false;
    return SubEffects[size_t(index)]->ActiveSelf() && CoreEffects[size_t(index)]->color == CoreEffectAvailSprite[size_t(index)].icon;
}

}  // namespace kf
