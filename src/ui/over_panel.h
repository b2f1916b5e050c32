// The result of a play-mode run. It records the song's result, shows the
// score and the best, lights a star per paragraph passed (crowns from the
// fourth on), suggests songs to play next, and only then adds the run's
// experience, opening the level-up dialog when the level rises. The
// screen's input is held off from the start of the flow until the marks
// have lit. Next, replay and home lead away.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gameplay/play_popups.h"
#include "gameplay/result_panels.h"
#include "progress/song_table.h"
#include "song/song.h"
#include "ui/game_ui_music_item.h"
#include "ui/result_panel_look.h"

namespace kf {

class BurstEffect;
class ScrollRect;
class GoldenBuzzEffect;
class NMultiLanguageUIText;

// The card of a suggested song: the music list's own card.
using SuggestedSongItem = GameUIMusicItem;

class OverPanel : public ResultPanel<OverPanel>, public IOverPanel {
public:
    static constexpr float OPEN_ANIM_TIME = 0.4f;
    static constexpr float STAR_ANIM_TIME = 0.2f;
    static constexpr float STAR_ANIM_REST = 0.2f;
    // After the last mark has lit, before the flow goes on.
    static constexpr float STAR_ANIM_END = 0.5f;

    Label* SongName = nullptr;
    Label* SongAuthor = nullptr;
    Label* Score = nullptr;
    NMultiLanguageUIText* BestScore = nullptr;
    // Each mark has a child "Core", the lit picture that grows from nothing,
    // and a child "Bumper", the burst switched on as it lights.
    std::vector<MarkImage*> Stars;
    MarkPicture StarDarkSprite = MarkPicture::Star(false);
    MarkPicture StarLightSprite = MarkPicture::Star(true);
    MarkPicture CubDarkSprite = MarkPicture::Crown(false);
    MarkPicture CubLightSprite = MarkPicture::Crown(true);
    GameOverPopupContainer* PopupContainer = nullptr;
    // The suggested cards scroll in this list's content.
    ScrollRect* SuggestedScroll = nullptr;
    GameObject* ScrollViewContainer = nullptr;
    std::string MusicItemModel = GameUIMusicItem::kTemplate;
    GameObject* GoldenBuzzEffect = nullptr;

    void Start() override;

    void DoFlow(const std::string& songID, int level, int score, int exp) override;
    void OnNextClick();
    void OnReplayClick();
    void OnHomeClick();
    // The listening panel over the result, for the suggested songs' cards.
    void ShowPlayPanel(std::shared_ptr<const Song> song, const std::string& songName);

    // Marks lit for a level: 1 to 3 stars, then 1 to 3 crowns; none for 0.
    static int LitMarks(int level);
    // The rows suggested, in list order.
    const std::vector<SongTable::RowPtr>& SuggestedSongs() const { return suggested_; }
    // The marks have lit and the experience has been added.
    bool FlowDone() const { return flowDone_; }

    static GameObject* BuildTemplate(World& world, GameObject* parent);

private:
    void SetupStars(int level);
    void AddSuggestions(const SongTable::Row& row, int exp);
    void FinishFlow(int exp);
    GameObject* CoreOf(int mark) const;
    GameObject* BumperOf(int mark) const;

    GameObject* content_ = nullptr;
    std::vector<SongTable::RowPtr> suggested_;
    bool flowDone_ = false;
    bool leaving_ = false;
};

}  // namespace kf
