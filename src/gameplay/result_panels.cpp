#include "gameplay/result_panels.h"

#include "engine/log.h"
#include "engine/prefab.h"
#include "gameplay/game_effect.h"

namespace kf {

GameObject* ShowResultPanel(Playfield& board, std::string_view templateName) {
    if (!Prefabs::Has(templateName)) {
        log::Warning("[Playfield] No result panel \"{}\" to show", templateName);
        return nullptr;
    }
    GameObject* layer = board.ResultPanels ? board.ResultPanels : board.gameObject();
    GameObject* panel = Prefabs::Instantiate(layer->world(), templateName, layer);
    if (!panel) return nullptr;
    panel->SetLocalPosition({0, 0, 0});
    board.LastPanel = RunPanel::Result;
    // The panel tells the result; the board's big number over it would only
    // show through its dimming.
    if (GameEffect* fx = board.Effects())
        if (fx->TopLabel) fx->TopLabel->gameObject()->SetActive(false);
    return panel;
}

}  // namespace kf
