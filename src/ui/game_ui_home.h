// The home tab: the song the player chose last, on its record sleeve, with
// its stars and a big play button; the lucky spin's door; and the place of
// the free-diamond element the store brings.
#pragma once

#include <vector>

#include "engine/components.h"
#include "progress/iuser.h"

namespace kf {

class GameUIHome : public Component, public UserDataDelegate {
public:
    // The free-diamond element's template (the store registers it).
    static constexpr const char* kFreeDiamondTemplate = "Home/GameUIFreeDiamond";
    static constexpr float kContentHeight = 800;

    GameObject* ScrollContent = nullptr;  // what the home shows, fitted to the screen
    Label* BotLastPlayTitle = nullptr;
    Label* BotLastPlayAuthor = nullptr;
    Button* BotLastPlayButton = nullptr;
    Button* ListenButton = nullptr;
    Button* LuckySpinButton = nullptr;
    GameObject* Cover = nullptr;          // the last song's card picture
    GameObject* FreeDiamondPlace = nullptr;
    std::string GameUIFreeDiamondModel = kFreeDiamondTemplate;
    std::vector<GameObject*> SetupElements;

    static GameUIHome* Create(GameObject* panelArea);

    void Start() override;
    void OnDestroy() override;
    // Shrinks the content on screens too short for it.
    void LateUpdate() override;
    void OnUserDataChanged(UserDataEvent uEvent, const UserDataValue& value) override;

    void OnPlayClick();
    void OnListenClick();
    void OnLuckySpinClick();
    // Shows the record's last song.
    void ShowLastSong();

private:
    bool registered_ = false;
};

}  // namespace kf
