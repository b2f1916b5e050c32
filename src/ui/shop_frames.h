// The diamond shop's frame: its card, title and close button, opened from
// the top bar and from the hall when a battle costs more diamonds than the
// player has. The store fills it with its offers; until then it opens
// empty and closes.
#pragma once

#include "engine/world.h"
#include "flow/popup_controller.h"

namespace kf {

class GameUIShopDiamondFrame : public PopupController {
public:
    GameObject* Body = nullptr;  // where the offers go
    void Start() override;
    void OnCloseClick() { CloseAndDismiss(); }
    static GameObject* BuildTemplate(World& world, GameObject* parent);
};

}  // namespace kf
