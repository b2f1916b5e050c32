// The music tab: its three sub-tabs over the catalogue, the song cards with
// the player's stars and crowns, play, listen and like, and the positions
// it comes back to.
#include <gtest/gtest.h>

#include <algorithm>

#include "gameplay/play_popups.h"
#include "progress/gmath.h"
#include "progress/lc_data_manager.h"
#include "ui/game_ui_music_item.h"
#include "ui/menu_fixture.h"
#include "ui/song_player_panel.h"

using namespace kf;
using test::MenuFixture;

namespace {

// Reads the music tab in two ways: the rows it lists, and the cards now bound to some of those
// rows. Cards are reused as the list scrolls, so a song can be listed without having a card.
struct MusicList : MenuFixture {
    void OpenMusic() {
        OpenMenu();
        TapTab(GameUI::kMusic);
    }
    // Fetched on each call, since loading the menu again makes a new panel.
    GameUIMusic& Music() { return *GameUIMusic::Instance(); }
    std::vector<std::string> Listed() {
        std::vector<std::string> out;
        for (auto& row : Music().TargetSongs()) out.push_back(row->SongID);
        return out;
    }
    // The card showing a song, if it is in sight.
    GameUIMusicItem* CardOf(const std::string& songID) {
        // A card not bound to a song is passed over. A null result is normal for a row out of
        // sight; Show scrolls there first.
        for (GameUIMusicItem* c : run.world().FindObjectsOfType<GameUIMusicItem>())
            if (c->TargetSong && c->TargetSong->SongID == songID) return c;
        return nullptr;
    }
    // Scrolls the row of a song into sight.
    GameUIMusicItem* Show(const std::string& songID) {
        // Searches only the sub-tab now shown and gives null for a song it does not list. The card
        // returned is good until the next scroll or change of tab, which may bind it to another
        // song.
        auto& rows = Music().TargetSongs();
        auto it = std::find_if(rows.begin(), rows.end(), [&](auto& r) { return r->SongID == songID; });
        if (it == rows.end()) return nullptr;
        Music().ScrollView->ScrollToRow(int(it - rows.begin()));
        // The list gets two frames to bind its cards to the new rows before one is looked for.
        run.Step(2);
        return CardOf(songID);
    }
    static std::vector<std::string> Ids(const GMath::Rows& rows) {
        std::vector<std::string> out;
        for (auto& r : rows) out.push_back(r->SongID);
        return out;
    }
};

}  // namespace

TEST_F(MusicList, TheSubTabsListLevelSongsTheSelectionAndFavouritesAndRecordTheirEvents) {
    User().FavouriteSongIDs = {"226", "200"};  // liked in this order
    OpenMusic();
    GameUIMusicTab& tabs = *Music().Tabs;
    // Compared as ordered lists, so the order of the rows counts as well as which songs are there.
    EXPECT_EQ(Listed(), Ids(GMath::AllFreeSongs()));
    EXPECT_TRUE(tabs.IsLit(0));
    // The level event is recorded by opening the music tab, with no tap on a sub-tab.
    EXPECT_TRUE(Recorded("top_tab_click_level"));

    size_t mark = Mark();
    TapSubTab(1);
    EXPECT_EQ(Listed(), Ids(GMath::AllPaidSongs()));
    // As many rows as there are featured songs are taken from the top, and each must bear a
    // featured name; their order among themselves is left free.
    for (size_t i = 0; i < Constant::FEATURED_SONGS.size(); ++i) {
        const std::string& name = Music().TargetSongs()[i]->SongName;
        EXPECT_NE(std::find(Constant::FEATURED_SONGS.begin(), Constant::FEATURED_SONGS.end(), name),
                  Constant::FEATURED_SONGS.end())
            << name << ": the featured songs first";
    }
    EXPECT_TRUE(Since(mark, "Load selection musics"));
    // The diamond bar's music counter records the same event name, so only the lines after the
    // mark tie it to this tap.
    EXPECT_TRUE(Since(mark, "[Firebase Analys]: top_tab_click_music"));
    EXPECT_TRUE(tabs.IsLit(1) && !tabs.IsLit(0));

    mark = Mark();
    TapSubTab(2);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"226", "200"})) << "in table order: Can-Can before Ode to Joy";
    EXPECT_TRUE(Since(mark, "[Firebase Analys]: music_tab_favor"));
    EXPECT_FALSE(Music().EmptyFavourites->ActiveSelf());

    // The sub-tab shown already: nothing.
    mark = Mark();
    TapSubTab(2);
    EXPECT_FALSE(Since(mark, "On Tab Click"));
    EXPECT_FALSE(Since(mark, "Load favor musics"));

    // The favourites are emptied while they are on show. As a tap on the open sub-tab does
    // nothing, the test goes to another one and back to have the list built again.
    User().FavouriteSongIDs.clear();
    TapSubTab(0);
    TapSubTab(2);
    EXPECT_TRUE(Listed().empty());
    EXPECT_TRUE(Music().EmptyFavourites->ActiveSelf()) << "an empty list says how to fill it";
}

TEST_F(MusicList, CardsShowThePlayersBestAsStarsThenCrownsAndEverySongPlays) {
    User().Level = 4;
    // Each record is a song, the level reached and the score. Song 213 has none, which is what
    // makes its stars dark below.
    User().SongRecords = {{"203", 2, 100}, {"212", 5, 900}, {"227", 6, 1500}};
    OpenMusic();
    // A level-5 song for a level-4 player plays like any other, and without a
    // result it shows three dark stars.
    GameUIMusicItem* card = Show("213");  // Auld Lang Syne, level 5
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->PlayButton->gameObject()->ActiveInHierarchy());
    EXPECT_EQ(card->StarPicture(0), "star_dark");
    EXPECT_EQ(card->StarPicture(2), "star_dark");
    EXPECT_EQ(card->SongName->text, "Auld Lang Syne");
    EXPECT_EQ(card->SongAuthor->text, "Traditional (words Robert Burns)");
    EXPECT_EQ(card->CardPicture(), "16");
    EXPECT_TRUE(card->LeftBackground->ActiveSelf());

    struct Case {
        const char* song;
        std::array<const char*, 3> stars;
    };
    // Level 2 lights two stars. From level 4 on crowns replace them, level minus 3 of them: 5
    // gives two and 6 gives three.
    for (const Case& c : {Case{"203", {"star_light", "star_light", "star_dark"}},
                          {"212", {"crown_light", "crown_light", "crown_dark"}},
                          {"227", {"crown_light", "crown_light", "crown_light"}}}) {
        SCOPED_TRACE(c.song);
        // Looked up again for each song, because scrolling to one row may reuse the card that
        // showed the one before.
        GameUIMusicItem* shown = Show(c.song);
        ASSERT_NE(shown, nullptr);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(shown->StarPicture(i), c.stars[size_t(i)]);
        std::vector<std::string> listed = Listed();
        // The card counts its rows from 1 and the list from 0: the first song, found at position
        // 0, has index 1.
        EXPECT_EQ(shown->TargetIndex, int(std::find(listed.begin(), listed.end(), c.song) - listed.begin()) + 1);
    }

    // A paid song nobody unlocked plays: a run of it, remembered as the
    // last song.
    TapSubTab(1);
    // Only after the change of sub-tab, as Show looks no further than the songs listed at that
    // moment.
    GameUIMusicItem* paid = Show("231");  // Toccata and Fugue
    ASSERT_NE(paid, nullptr);
    // The condition that gives the tap its meaning: nothing has been unlocked before it, and it
    // still plays.
    EXPECT_TRUE(User().UnlockSongs.empty());
    run.Tap(paid->PlayButton->gameObject());
    EXPECT_EQ(User().LastSongID, "231");
    EXPECT_TRUE(Recorded("play_song"));
    // The record and the event are there right after the tap, but the play scene arrives only
    // after the fader, so the test waits before it reads the mode.
    WaitForScene(kScenePlayMode);
    EXPECT_EQ(Playfield::SONGID, "231");
    EXPECT_EQ(Playfield::GAMEMODE, GameMode::PlayMode);
}

// Below 0 the stars are hidden, at 0 they are dark, 1 to 3 light that many stars and 4 to 6 that
// many crowns less three. Anything higher, such as 9, stays at three crowns.
TEST(MusicItem, StarsAndCrownsFollowTheLevelOfTheRecord) {
    struct Case {
        int level;
        std::array<const char*, 3> pictures;
    };
    const Case cases[] = {
        {-1, {"", "", ""}},
        {0, {"star_dark", "star_dark", "star_dark"}},
        {1, {"star_light", "star_dark", "star_dark"}},
        {3, {"star_light", "star_light", "star_light"}},
        {4, {"crown_light", "crown_dark", "crown_dark"}},
        {5, {"crown_light", "crown_light", "crown_dark"}},
        {6, {"crown_light", "crown_light", "crown_light"}},
        {9, {"crown_light", "crown_light", "crown_light"}},
    };
    HeadlessRunner run;
    GameUIMusicItem* card = GameUIMusicItem::Create(run.world().Create("Page"));
    // One card goes through all the cases, so the stars hidden by -1 must come back at 0, and the
    // stars lit at 3 must give way to crowns at 4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        card->SetupStarWithPlayedLevel(c.level);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(card->StarPicture(i), c.pictures[size_t(i)]);
            EXPECT_EQ(card->Stars[size_t(i)]->ActiveSelf(), c.level >= 0);
        }
    }
}

TEST_F(MusicList, ALikeOnTheLevelTabListsTheSongInFavouritesAndAnUnlikeRecoloursAtOnce) {
    OpenMusic();
    GameUIMusicItem* card = Show("201");
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->ShowsLiked());
    run.Tap(card->LikeDislikeButton->gameObject());
    EXPECT_EQ(User().FavouriteSongIDs, (std::vector<std::string>{"201"}));
    EXPECT_TRUE(card->ShowsLiked()) << "red at once";
    EXPECT_TRUE(run.log().Contains("Update Song Item - User Data Changed"));

    TapSubTab(2);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"201"}));
    // Looked up again, since the change of sub-tab may have bound the earlier card to another
    // song.
    card = CardOf("201");
    ASSERT_NE(card, nullptr);
    run.Tap(card->LikeDislikeButton->gameObject());
    EXPECT_TRUE(User().FavouriteSongIDs.empty());
    EXPECT_FALSE(card->ShowsLiked()) << "white at once";
    EXPECT_EQ(Listed(), (std::vector<std::string>{"201"})) << "the row stays until the tab is loaded again";
    // Leaving and coming back builds the favourites again, and only now does the unliked row go.
    TapSubTab(0);
    TapSubTab(2);
    EXPECT_TRUE(Listed().empty());
}

TEST_F(MusicList, AFewRecycledCardsScrollTheWholeListAndEachSubTabKeepsItsPosition) {
    OpenMusic();
    RecyclingList& list = *Music().ScrollView;
    const int rows = int(Listed().size());
    // Enough rows that the limit of 8 views below means something: a list with one view per song
    // would break it.
    ASSERT_GT(rows, 20);
    EXPECT_LE(list.GeneratedCount(), 8) << "views for the rows in sight, not one per song";
    // Dragged by a finger to the bottom: every card shown was bound to its row.
    Vec2 at = run.ScreenPointOf(list.scroll->viewport);
    // Four drags of ten moves, 90 pixels each, 900 per drag. The finger goes up, which pulls the
    // content up and brings the lower rows into sight.
    for (int k = 0; k < 4; ++k) {
        run.TouchDown(0, at);
        run.Step();
        for (int i = 1; i <= 10; ++i) {
            run.TouchMove(0, {at.x, at.y + 90.f * float(i)});
            run.Step();
        }
        // The finger rests for ten frames before it lifts, so the release comes from a standstill.
        run.Step(10);
        run.TouchUp(0, {at.x, at.y + 900});
        run.StepSeconds(0.3);
    }
    run.StepSeconds(3);
    // The position runs from 1 at the top to 0 at the bottom; the three seconds before let the
    // list settle there.
    EXPECT_NEAR(list.scroll->VerticalNormalizedPosition(), 0, 1e-3);
    EXPECT_NE(CardOf(Listed().back()), nullptr);
    EXPECT_LE(list.GeneratedCount(), 8);
    // A reused card must have both its song and its index from the same row; an old song under a
    // new index would show here.
    for (GameUIMusicItem* c : run.world().FindObjectsOfType<GameUIMusicItem>())
        EXPECT_EQ(c->TargetSong, Music().TargetSongs()[size_t(c->TargetIndex - 1)]);
    EXPECT_NEAR(GameUIMusic::ScrollRectLevelLastSessions, 0, 1e-3);

    // The selection starts at the top; back on the level songs, the bottom.
    TapSubTab(1);
    EXPECT_FLOAT_EQ(list.scroll->VerticalNormalizedPosition(), 1);
    // Set to the middle so that the selection's place differs from both the top it started at and
    // the bottom kept for the level songs.
    list.scroll->SetVerticalNormalizedPosition(0.5f);
    TapSubTab(0);
    EXPECT_NEAR(list.scroll->VerticalNormalizedPosition(), 0, 1e-3);
    EXPECT_FLOAT_EQ(GameUIMusic::ScrollRectSelectionLastSessions, 0.5f);

    // Away from the menu and back (a run, say): the music tab, the level
    // songs, the same place.
    run.world().LoadSceneNow(kSceneMenu);
    run.Step(2);
    EXPECT_TRUE(Menu().PanelOf(GameUI::kMusic)->ActiveSelf());
    EXPECT_EQ(GameUIMusic::LastSessionIndex, 0);
    EXPECT_NEAR(Music().ScrollRect->VerticalNormalizedPosition(), 0, 1e-3);
}

TEST_F(MusicList, ListenOpensTheListeningPanelForTheCardsSong) {
    OpenMusic();
    GameUIMusicItem* card = Show("202");
    ASSERT_NE(card, nullptr);
    // Show has put the row in sight, so the tap lands on the button where a player would find it.
    run.Tap(card->ListenButton->gameObject());
    run.StepSeconds(0.6);
    auto* panel = run.world().FindObjectOfType<SongPlayerPanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->SongNameLabel->text, "Frère Jacques");
    EXPECT_TRUE(run.log().Contains("User play song: Frère Jacques"));
}

TEST_F(MusicList, ACardShownOutsideTheMenuPlaysAndListensThroughTheScenesOwnContainer) {
    // As the end-of-run panels show suggested songs: a card in a play scene.
    Playfield::GAMEMODE = GameMode::PlayMode;
    // Set before the scene loads, as the music tab is not there to choose a song. It differs from
    // the card's 212, so the change at the end can come only from the card's play button.
    Playfield::SONGID = "227";
    run.LoadScene(kScenePlayMode);
    run.Step();
    GameObject* panel = run.world().Create("Suggestions");
    GameUIMusicItem* card = GameUIMusicItem::Create(panel, {560, GameUIMusicItem::kHeight});
    // No list stands behind this card: the song is found by its ID, and the index 3 is kept as
    // given.
    card->SetupWithSongID("212", 3);
    run.Step();
    EXPECT_EQ(card->SongName->text, "Greensleeves");
    EXPECT_EQ(card->TargetIndex, 3);
    // Clicked directly instead of tapped, so the result does not depend on where the card lies on
    // the screen.
    card->ListenButton->Click();
    run.Step();
    // There is no menu here, so the listening panel must open in the play scene's own popup
    // container.
    auto* over = run.world().FindObjectOfType<GameOverPopupContainer>();
    ASSERT_NE(over, nullptr);
    ASSERT_TRUE(over->HasAnyPopup());
    EXPECT_EQ(over->TopPopup()->gameObject()->GetComponent<SongPlayerPanel>()->SongNameLabel->text, "Greensleeves");
    over->TopPopup()->Dismiss();
    run.Step();
    card->PlayButton->Click();
    EXPECT_EQ(Playfield::SONGID, "212");
    EXPECT_EQ(User().LastSongID, "212");
}
