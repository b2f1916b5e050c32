#include "gameplay/result_panels.h"

#include "engine/log.h"
#include "engine/prefab.h"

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
    return panel;
}

}  // namespace kf
