/*
 * Polls the back key once per update and gives each press to the first taker that wants it, from
 * the video overlay down to leaving the scene. Every step either consumes the press and returns or
 * lets it fall through, so the order of the checks is the behaviour. The helpers hold no state:
 * each press asks the live singletons and popup containers afresh.
 */
#include "ui/back_key.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "flow/nfader.h"
#include "flow/popup_container.h"
#include "flow/scenes.h"
#include "flow/ui_native_popup.h"
#include "gameplay/play_popups.h"
#include "services/rewarded_video_overlay.h"
#include "i18n/nlang.h"
#include "ui/game_ui.h"

namespace kf {

void GameUIBackKey::Update() {
    if (Engine::Get().input().GetKeyDown(Key::Back)) Back();
}

void GameUIBackKey::Back() {
    // A video covers the screen: the key is the video's, which ignores it.
    if (RewardedVideoOverlay::IsShowing()) return;
    // Asked before the fade check, so a notice dialog can still be cancelled while a fade is
    // running.
    if (CancelNoticeDialog()) return;
    if (NFader::IsInstanceValid() && NFader::Instance()->IsFading()) return;
    // The menu takes the press whole: the popup and scene steps below are reached only when no
    // GameUI exists.
    if (GameUI* menu = GameUI::Instance()) {
        menu->OnBack();
        return;
    }
    World& world = Engine::Get().world();
    // A popup that refuses to close also returns true, which stops the press here; otherwise the
    // scene would be left from underneath it.
    if (CloseTopPopup(world)) return;
    if (world.ActiveScene() != kSceneIntro && world.ActiveScene() != kSceneMenu) {
        log::Info("[Back] Back to the menu from \"{}\"", world.ActiveScene());
        NFader::DoFade_GameUIScene();
    }
}

Button* GameUIBackKey::CloseButtonOf(const PopupContainer& container) {
    PopupController* top = container.TopPopup();
    if (!top || top->IsClosing()) return nullptr;
    // The names are tried in order, and a button that is missing, disabled or hidden passes the
    // turn to the next name. A popup already closing was ruled out above, so a quick second press
    // cannot click its button again.
    for (const char* name : {play_popups::kCloseButton, "CancelButton"}) {
        GameObject* o = top->gameObject()->FindDescendant(name);
        auto* button = o ? o->GetComponent<Button>() : nullptr;
        if (button && button->interactable && o->ActiveInHierarchy()) return button;
    }
    return nullptr;
}

bool GameUIBackKey::CloseTopPopup(World& world) {
    // The container drawn last holds the popup on top.
    PopupContainer* top = nullptr;
    // Runs to the end so that the last container with a popup wins; stopping at the first match
    // would pick the one drawn lowest.
    for (PopupContainer* c : world.FindObjectsOfType<PopupContainer>())
        if (c->HasAnyPopup()) top = c;
    if (!top) return false;
    if (Button* close = CloseButtonOf(*top)) close->Click();
    return true;
}

bool GameUIBackKey::CancelNoticeDialog() {
    if (!UINativePopup::IsInstanceValid()) return false;
    UINativePopup* notices = UINativePopup::Instance();
    if (!notices || !notices->Container) return false;
    auto dialogs = notices->Container->Elements<UINativePopupDialog>();
    if (dialogs.empty()) return false;
    // One press answers one dialog, the last in the container's list; with two open, the other
    // waits for the next press.
    dialogs.back()->OnCancelClick();
    return true;
}

void GameUIBackKey::AskToQuit() {
    UINativePopup* notices = UINativePopup::Instance();
    NLANG* lang = NLANG::Instance();
    // Without the notice layer or the language table nothing is shown and the game keeps running,
    // as quitting happens only in the dialog's callback.
    if (!notices || !lang) return;
    log::Info("[Back] Asking whether to quit");
    notices->ShowDialog(lang->GetString("dialog_quit"), lang->GetString("button_quit"),
                        lang->GetString("button_cancel"), true, [] {
                            log::Info("[Back] The player quits");
                            Engine::Get().Quit();
                        }, nullptr);
}

}  // namespace kf
