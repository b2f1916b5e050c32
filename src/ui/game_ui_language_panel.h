// The language choice, a popup of the menu: English or Vietnamese, each
// with its flag; the choice is only marked until Done applies it (every
// localised text of the game follows at once), and Exit leaves the
// language as it was. Either way the panel goes at once, without the close
// animation and without running its dismissal handlers.
#pragma once

#include "engine/components.h"
#include "engine/world.h"
#include "flow/popup_controller.h"
#include "i18n/nlang.h"

namespace kf {

class GameUILanguagePanel : public PopupController {
public:
    static constexpr const char* kTemplate = "Popups/LanguagePanel";
    static GameObject* BuildTemplate(World& world, GameObject* parent);

    // The selection marks of the two choices.
    GameObject* EnglishImage = nullptr;
    GameObject* VietNamImage = nullptr;
    // The choice not applied yet.
    NLanguage TempLanguage = NLanguage::UNKNOWN;

    // The current language marked.
    void Start() override;

    void OnEnglishClick();
    void OnVietNamClick();
    // Applies the choice when it differs from the current language, then
    // closes.
    void OnDoneClick();
    void OnExitClick();
    // Marks TempLanguage's choice.
    void SetupLanguageInfo();

private:
    void Close();
};

}  // namespace kf
