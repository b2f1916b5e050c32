// The tool's list: what it lists and in what order, its three actions, and
// a play-mode run started from it that comes back to the list where it was.
#include "flow/ui_native_popup.h"
#include "gameplay/piano_tiles.h"
#include "gameplay/playfield_play_mode.h"
#include "services/inhouse_sdk.h"
#include "tools/tool_fixture.h"
#include "ui/song_player_panel.h"

using namespace kf;
using namespace kf::tool_test;

namespace {

// Finds rows and their buttons through the scroll view, as they are currently laid out, so a test
// taps what the list really shows.
class Playlist : public ToolTest {
protected:
    // Null when the scroll view has no view for that row, so a row must be scrolled into view
    // before it is looked up.
    TPlaylistItem* ItemFor(TPlaylistMenu* menu, int row) const {
        GameObject* view = menu->ScrollView->ItemForRow(row);
        return view ? view->GetComponent<TPlaylistItem>() : nullptr;
    }
    // Null if the row has no item or its card has no child of that name.
    GameObject* Button(TPlaylistMenu* menu, int row, const char* name) const {
        TPlaylistItem* item = ItemFor(menu, row);
        return item ? item->gameObject()->FindChild(std::string("Card/") + name) : nullptr;
    }
};

TEST_F(Playlist, ListsTheFeaturedSongsFirstInCatalogueOrderThenTheOthersByName) {
    Catalogue({{"10", "Swan Lake", "a"},
               {"11", "Zebra Song", "b"},
               {"12", "Für Elise", "c"},
               {"13", "apple", "d"},
               {"14", "Ábaco", "e"},
               {"15", "Banjo", "f"}});
    TPlaylistMenu* menu = OpenTool();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(TPlaylistMenu::SHOWED);
    std::vector<std::string> names;
    for (const auto& row : menu->TargetSongs()) names.push_back(row->SongName);
    // Für Elise and Swan Lake are the featured pair. The other four sort by name with case and
    // accents set aside: plain byte order would give Banjo, Zebra Song, apple, Ábaco.
    EXPECT_EQ(names, (std::vector<std::string>{"Für Elise", "Swan Lake", "Ábaco", "apple", "Banjo", "Zebra Song"}));
    for (int row = 0; row < 6; ++row) {
        TPlaylistItem* item = ItemFor(menu, row);
        ASSERT_NE(item, nullptr) << "six rows fit the screen";
        EXPECT_EQ(item->SongName->text, names[size_t(row)]);
        EXPECT_EQ(item->SongID, menu->TargetSongs()[size_t(row)]->SongID);
        EXPECT_EQ(item->Badge->font == Label::Font::Icons, row < 2) << "a star for the featured";
    }
}

TEST_F(Playlist, TestOpensTheBoardOverTheListAndListenOpensTheListeningPopup) {
    WriteSheet("fixture", Sheet({{1, "C-4[K],D-4[K],E-4[K],F-4[K]"}}));
    TPlaylistMenu* menu = OpenTool();
    ASSERT_NE(menu, nullptr);

    run->Tap(Button(menu, 0, "TestButton"));
    TPlayPanel* board = run->world().FindObjectOfType<TPlayPanel>();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->TitleLabel->text, "Fixture");
    // The list is only hidden under the board, not destroyed, so the same menu pointer is good
    // again once the board closes.
    EXPECT_FALSE(menu->MenuPanel->ActiveSelf());
    EXPECT_TRUE(run->log().Has(LogLevel::Info, "User play song: Fixture"));
    run->Tap(board->gameObject()->FindChild("Header/CloseButton"));
    run->Step();
    EXPECT_EQ(run->world().FindObjectOfType<TPlayPanel>(), nullptr);
    EXPECT_TRUE(menu->MenuPanel->ActiveSelf());

    run->Tap(Button(menu, 0, "ListenButton"));
    auto* panel = run->world().FindObjectOfType<SongPlayerPanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->SongNameLabel->text, "Fixture");
    run->StepSeconds(1);
    EXPECT_FALSE(Heard().empty()) << "it plays once open";
}

// Follows one trip from the list to the play-mode scene and back. The scroll position, first
// visible row and song id are noted before leaving, then compared with the list that exists after
// the return.
TEST_F(Playlist, APlayModeRunStartedFromTheListComesBackToItWhereItWas) {
    std::vector<Row> rows;
    for (int i = 1; i <= 24; ++i) {
        // Zero-padded so that sorting by name keeps the numeric order: "Song 02" comes before
        // "Song 10". All 24 rows share one sheet, so a single file serves whichever song is
        // tapped.
        std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        rows.push_back({std::to_string(100 + i), "Song " + n, "fixture"});
    }
    Catalogue(rows);
    WriteSheet("fixture", Sheet({{1, "C-4[K],D-4[K],E-4[K],F-4[K]"}}));
    TPlaylistMenu* menu = OpenTool();
    ASSERT_NE(menu, nullptr);
    menu->ScrollView->ScrollToRow(12);
    run->Step();
    const float position = menu->ScrollView->scroll->VerticalNormalizedPosition();
    const int first = menu->ScrollView->FirstVisibleRow();
    // The list must stand clear of both ends; otherwise one that came back reset to the top or
    // bottom could pass for one that was restored.
    ASSERT_LT(position, 0.9f);
    ASSERT_GT(position, 0.1f);

    // Counted from the first visible row, so the button tapped belongs to a row on view.
    const int row = first + 2;
    // Copied as a string, because the menu it is read from does not last through the scene change.
    const std::string id = menu->TargetSongs()[size_t(row)]->SongID;
    run->Tap(Button(menu, row, "PlayButton"));
    // The instance is tested before its state, since there may be no playfield yet while the scene
    // is changing.
    ASSERT_TRUE(StepUntil([&] { return Playfield::Instance() && Playfield::Instance()->CurrentState == GameState::Waiting; }, 3));
    EXPECT_EQ(run->world().ActiveScene(), kScenePlayMode);
    EXPECT_EQ(Playfield::SONGID, id);
    // The position is held in a static, so it outlives the menu and is there for the next one to
    // read.
    EXPECT_FLOAT_EQ(TPlaylistMenu::CURRENT_SCROLL_INDEX, position);
    EXPECT_FALSE(InhouseSDK::Instance()->AdChecking) << "no video watching during a run";

    // Start, then let the first tile go by: the run ends with a miss.
    PianoStartTile* start = nullptr;
    // The start tile sits among the ordinary tiles and is told apart by its type. Tapping it sets
    // the run going; no other tile is tapped after that.
    for (PianoTile* t : Playfield::Instance()->CurrentPianoTiles)
        if (auto* s = dynamic_cast<PianoStartTile*>(t)) start = s;
    ASSERT_NE(start, nullptr);
    run->Tap(start->gameObject());
    // The list's instance must be null during the run: were the old one still registered, this
    // wait would end at once and the scene check below would fail.
    ASSERT_TRUE(StepUntil([&] { return TPlaylistMenu::Instance() != nullptr; }, 20)) << run->world().ActiveScene();
    EXPECT_EQ(run->world().ActiveScene(), kSceneSongTest);
    EXPECT_FALSE(run->log().Contains("PLAY_MODE: Run over")) << "no result: straight back to the tool";
    run->Step();
    EXPECT_TRUE(InhouseSDK::Instance()->AdChecking) << "the tool watches again";
    // A new menu was made with the scene, so the pointer from before the run must not be used
    // again.
    menu = TPlaylistMenu::Instance();
    EXPECT_NEAR(menu->ScrollView->scroll->VerticalNormalizedPosition(), position, 1e-4f);
    EXPECT_EQ(menu->ScrollView->FirstVisibleRow(), first);
    ASSERT_NE(ItemFor(menu, row), nullptr);
    // Position and first row could both match over a list in another order; the id shows that the
    // same song is back in the same row.
    EXPECT_EQ(ItemFor(menu, row)->SongID, id);
}

}  // namespace
