// A suggested song on the play-mode result panel, standing in for the menus'
// music-list item until that exists: the song's title and a play button
// that starts a play-mode run of it. OverPanel names its item type and
// template in one place (SuggestedSongItem); the music-list item takes
// this one's place there.
#pragma once

#include <string>

#include "engine/components.h"
#include "progress/song_table.h"

namespace kf {

class OverPanelSongRow : public Component {
public:
    static constexpr const char* kTemplate = "Panels/OverPanelSongRow";
    static constexpr float kHeight = 84;

    SongTable::RowPtr TargetSong;
    int TargetIndex = -1;
    Label* SongName = nullptr;
    Label* Index = nullptr;
    Button* PlayButton = nullptr;

    // The row for `row`, its 1-based place in the list `index`.
    void SetupWithSong(SongTable::RowPtr row, int index);
    // Life sound, a play-mode run of the song (also the player's last song),
    // the analytics event play_song.
    void OnPlayClick();

    static GameObject* BuildTemplate(World& world, GameObject* parent);
};

}  // namespace kf
