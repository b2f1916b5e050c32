// The back key (Escape on a desktop, the system back on a phone), in every
// scene: it answers the notice layer's dialog with its cancel button, else
// closes the top popup through its own close button (a popup that cannot be
// closed now, like a battle room that has taken its fee, stays), else goes
// back a screen: in the menu to home and from home to asking whether to
// quit; from a play scene to the menu. Nothing while a scene fade runs.
#pragma once

#include "engine/components.h"
#include "flow/singleton.h"

namespace kf {

class PopupContainer;

class GameUIBackKey : public Singleton<GameUIBackKey> {
public:
    void Update() override;
    // What one press does.
    void Back();

    // The top popup's close (or cancel) button, when it can be pressed now.
    static Button* CloseButtonOf(const PopupContainer& container);
    // Closes the topmost popup of the scene's containers; false when none
    // is open (true when one is open but cannot close now).
    static bool CloseTopPopup(World& world);
    // Answers the notice layer's dialog with its cancel; false with none.
    static bool CancelNoticeDialog();
    // Asks whether to quit the game.
    static void AskToQuit();
};

}  // namespace kf
