// The menu's tab bar: home, music, hall, store and settings, each an icon
// over its name. The current tab is lit: its icon sits on the accent with a
// glow beneath (its sub-effect), the others are dim.
#pragma once

#include <string>
#include <vector>

#include "engine/components.h"

namespace kf {

class GameUIBottomTab : public Component {
public:
    // A tab's icon look: the glyph's colour and its name's.
    struct Look {
        Color icon;
        Color text;
    };
    static constexpr int kTabs = 5;
    static constexpr float kHeight = 124;

    std::vector<GameObject*> SubEffects;  // the glow under the current tab
    std::vector<Label*> CoreEffects;      // the icons
    std::vector<Label*> Captions;         // the tabs' names
    std::vector<Look> CoreEffectAvailSprite;
    std::vector<Look> CoreEffectInviSprite;
    int currentIndex = -1;

    static GameUIBottomTab* Create(GameObject* parent);

    void Start() override;
    // Follows the safe area at the bottom of the screen (a home indicator).
    void Update() override;
    // Nothing for the tab already shown, nor for one whose screen is not
    // built yet (the menu says so).
    void OnTabClick(int index);
    void Refresh();
    bool IsLit(int index) const;

private:
    float bottomInset_ = -1;
};

}  // namespace kf
