// The menu's way into a run and into listening until the music list is
// built: one card for the player's last song (the default song at first)
// with its title, a play button and a listen button.
#pragma once

#include <string>

#include "engine/components.h"

namespace kf {

class GameUIPopupContainer;

class MenuSongCard : public Component {
public:
    GameUIPopupContainer* PopupContainer = nullptr;
    Label* Title = nullptr;
    std::string SongID;

    // Shows the player's last song, or the default one.
    void Start() override;
    // A play-mode run of the song.
    void OnPlayClick();
    // The listening panel; the home music stops while it is open.
    void OnListenClick();

    static MenuSongCard* Create(GameObject* parent, GameUIPopupContainer* container);
};

}  // namespace kf
