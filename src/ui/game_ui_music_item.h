// One song card: the song's picture, title and author, the player's best
// stars or crowns on it, and play, listen and like. The music list recycles
// a fixed set of them; any other screen can show one (the end-of-run panels'
// suggested songs):
//
//   GameUIMusicItem* card = GameUIMusicItem::Create(parent, {560, GameUIMusicItem::kHeight});
//   card->SetupWithSongID("227", 1);
//
// Play starts a play-mode run of the song from any scene. Listen opens the
// listening panel: through the menu when there is one, else through the
// scene's game-over popup container. The card follows the player record on
// its own (likes, unlocks) while it exists.
#pragma once

#include <array>
#include <string>

#include "engine/components.h"
#include "progress/iuser.h"
#include "progress/song_table.h"

namespace kf {

class GameUIMusicItem : public Component, public UserDataDelegate {
public:
    static constexpr float kHeight = 148;
    // The picture names of the stars and crowns, lit and dark.
    static inline const std::string StarDiamondLightImage = "star_light";
    static inline const std::string StarDiamondDarkImage = "star_dark";
    static inline const std::string StarCubLightImage = "crown_light";
    static inline const std::string StarCubDarkImage = "crown_dark";
    // The pictures of level 0 to 6: "star_dark" x3, ... "crown_light" x3.
    static std::array<std::string, 3> StarPicturesOfLevel(int level);

    SongTable::RowPtr TargetSong;
    int TargetIndex = -1;  // 1-based position in its list

    Label* SongName = nullptr;
    Label* SongAuthor = nullptr;
    GameObject* LeftBackground = nullptr;  // the card picture (see card_art.h)
    Image* RightBackground = nullptr;      // the card back
    std::array<GameObject*, 3> Stars{};
    Button* PlayButton = nullptr;
    Button* ListenButton = nullptr;
    Button* LikeDislikeButton = nullptr;
    Color LikeButtonColor{1, 0, 0, 1};
    Color DislikeButtonColor{1, 1, 1, 1};

    // A card of `size` layout units (its height is best kept at kHeight)
    // under `parent`. Its layout follows its width.
    static GameUIMusicItem* Create(GameObject* parent, Vec2 size = {600, kHeight});
    // The template the music list makes its views from.
    static constexpr const char* kTemplate = "Music/GameUIMusicItem";
    static GameObject* BuildTemplate(World& world, GameObject* parent);

    // The list view's call: the row at `index` of the music list's songs,
    // at position index + 1; nothing for an index out of the list.
    void Reload(int index);
    void SetupWithSong(const SongTable::RowPtr& row, int index);
    void SetupWithSongID(const std::string& songID, int index);
    // Below 0 nothing; 0 to 3 stars lit up to the level; 4 to 6 crowns lit
    // up to level - 3.
    void SetupStarWithPlayedLevel(int level);

    void OnPlayClick();
    void OnListenClick();
    void OnFavorClick();

    void Start() override;
    void OnDestroy() override;
    void OnUserDataChanged(UserDataEvent uEvent, const UserDataValue& value) override;

    // What each star shows: one of the four picture names, empty when hidden.
    std::string StarPicture(int i) const;
    // The card picture shown, empty for none.
    const std::string& CardPicture() const;
    bool ShowsLiked() const;

private:
    std::array<std::string, 3> starShown_;
    bool registered_ = false;
};

}  // namespace kf
