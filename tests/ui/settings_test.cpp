// The settings tab and the language panel: the switches against the sound
// manager, the rating by time away, the pages and events of each entry, the
// language applied only by Done, the developer entry, and the tablet's
// layout.
#include <gtest/gtest.h>

#include "engine/prefs.h"
#include "gameplay/play_popups.h"
#include "i18n/n_multi_language.h"
#include "services/inhouse_constant.h"
#include "ui/game_ui_bottom_tab.h"
#include "ui/game_ui_hall.h"
#include "ui/game_ui_language_panel.h"
#include "ui/game_ui_popup_container.h"
#include "ui/game_ui_setting.h"
#include "ui/menu_fixture.h"

using namespace kf;
using test::MenuFixture;

namespace {

// Drives the real menu headless, mostly by taps at screen points, and reads back the panel's own
// objects, the log and the platform's list of opened pages. A test opens the tab with OpenSettings
// first; TapEntry and the language helpers work inside the panel that this brings up.
struct SettingsTab : MenuFixture {
    GameUISetting& OpenSettings() {
        OpenMenu();
        TapTab(GameUI::kSettings);
        return *Menu().SettingPanel->GetComponent<GameUISetting>();
    }
    // Turns the wheel until the entry is inside the list's viewport, then
    // taps it.
    void TapEntry(std::string_view name) {
        // The search is rooted at the settings panel, so an object of the same name elsewhere in
        // the menu is not picked up.
        GameObject* entry = Find(name, Menu().SettingPanel);
        // A fatal assertion in a helper leaves only the helper: the test itself runs on after a
        // missing entry.
        ASSERT_NE(entry, nullptr) << name;
        GameObject* viewport = Find("Viewport", Menu().SettingPanel);
        // Ten turns of the wheel at most. An entry that is still outside by then is tapped where
        // it stands, and the checks after the tap have to show the failure.
        for (int i = 0; i < 10; ++i) {
            float y = run.ScreenPointOf(entry).y;
            Vec2 centre = run.ScreenPointOf(viewport);
            // Half the viewport's height in screen pixels: layout units times screen width / 640,
            // times the scale the list is drawn at. A viewport 600 units high at scale 1 on a
            // screen 1280 wide gives 300 * 2 = 600.
            float half = viewport->Size().y / 2 * float(run.engine().platform().ScreenWidth()) / 640.f *
                         viewport->LossyScale().y;
            // The 60 pixels keep the entry's centre clear of the viewport's edge, where a tap
            // could land on whatever lies beyond the list.
            if (std::abs(y - centre.y) < half - 60) break;
            // Screen y grows upwards, so an entry with the smaller y lies below the centre and
            // takes a negative turn, which moves the list on towards its end.
            run.Wheel(centre, y < centre.y ? -2.f : 2.f);
            // The list needs time to move before the entry's position is measured again.
            run.StepSeconds(0.4);
        }
        run.Tap(entry);
        run.Step(2);
    }
    // Counts log lines from the start of the test, not occurrences: a line holding the fragment
    // twice counts once.
    size_t Count(std::string_view fragment) const {
        size_t n = 0;
        for (const auto& line : run.log().Lines()) n += line.text.find(fragment) != std::string::npos;
        return n;
    }
    // Time goes on while the engine is paused, which is how an absence is simulated. The step
    // after the return gives the menu a frame to react before the test looks.
    void AwayFor(double seconds) {
        run.engine().SetPaused(true);
        run.StepSeconds(seconds);
        run.engine().SetPaused(false);
        run.Step();
    }
    // Asks for the state in the hierarchy, so an object that is itself active under a hidden
    // parent counts as hidden.
    static bool Shown(GameObject* o) { return o->ActiveInHierarchy(); }
    static std::string TextOf(NMultiLanguageUIText* t) { return t->gameObject()->GetComponent<Label>()->text; }
    // Null when no language panel is in the world, which is how the tests tell that it has closed.
    GameUILanguagePanel* LanguagePanel() { return run.world().FindObjectOfType<GameUILanguagePanel>(); }
    // Each opening makes a new panel, so a pointer from an earlier opening must be replaced by
    // this result.
    GameUILanguagePanel& OpenLanguagePanel() {
        TapEntry("LanguageButton");
        run.StepSeconds(0.5);
        GameUILanguagePanel* panel = LanguagePanel();
        EXPECT_NE(panel, nullptr);
        return *panel;
    }
};

}  // namespace

TEST_F(SettingsTab, TheSwitchesDrawTheSoundManagersStatesAndFollowItWhereverItIsSwitched) {
    SoundManager& sound = *SoundManager::Instance();
    sound.MuteBackground();  // before the panel exists: its first drawing shows it
    GameUISetting& panel = OpenSettings();
    // Each switch has an on region and an off region, of which exactly one may show, and a text
    // that has to agree with them. The texts compared are the English ones.
    auto expect = [&](bool soundOn, bool musicOn) {
        EXPECT_EQ(Shown(panel.SoundOnRegion), soundOn);
        EXPECT_EQ(Shown(panel.SoundOffRegion), !soundOn);
        EXPECT_EQ(TextOf(panel.SoundState), soundOn ? "ON" : "OFF");
        EXPECT_EQ(Shown(panel.BackgroundOnRegion), musicOn);
        EXPECT_EQ(Shown(panel.BackgroundOffRegion), !musicOn);
        EXPECT_EQ(TextOf(panel.BackgroundState), musicOn ? "ON" : "OFF");
    };
    // The music was muted before the panel existed and the sound effects were left alone, so the
    // two rows start out different and a mix-up of them would show.
    expect(true, false);

    // The sound effects' row turns only them off.
    TapEntry("SoundButton");
    EXPECT_EQ(sound.SoundState(), SoundManagerValue::Mute);
    expect(false, false);
    TapEntry("BackgroundButton");
    EXPECT_EQ(sound.BackgroundState(), SoundManagerValue::Playing);
    expect(false, true);

    // Switched by anyone else, the panel shows it too.
    sound.SwitchBackgroundState();
    expect(false, false);
    // Only the effects come back on; the music stays off from the switch before, so the next check
    // also proves that the rows are redrawn independently.
    sound.UnmuteSound();
    expect(true, false);

    // Gone with its scene, the panel is no longer told.
    run.LoadScene(kSceneSongTest);
    // Both states are switched after the panel went with the menu scene. The check below covers
    // the whole log, so an error from any earlier step fails the test too.
    sound.SwitchSoundState();
    sound.SwitchBackgroundState();
    EXPECT_EQ(run.log().Count(LogLevel::Error), 0u);
}

// The two visits lie on either side of the limit, 10 and 20 seconds. A return uses up the visit
// whether or not it counted, which is why the entry is tapped again before the second absence.
TEST_F(SettingsTab, ComingBackFromTheStorePageAfter14SecondsOrMoreIsRecordedAsARatingOnce) {
    OpenSettings();
    TapEntry("RateButton");
    EXPECT_EQ(run.engine().platform().OpenedUrls().back(), InhouseConstant::RatingURL());
    EXPECT_TRUE(run.log().Contains("Leave at: "));

    AwayFor(10);
    EXPECT_TRUE(run.log().Contains("Rating function"));
    // The text stops after the decimal point because the measured absence may carry a fraction.
    EXPECT_TRUE(run.log().Contains("Return in: 10."));
    EXPECT_FALSE(Recorded("rated")) << "ten seconds away is not a rating";

    TapEntry("RateButton");
    AwayFor(20);
    // Counted over the whole log, so one means that the short visit added nothing.
    EXPECT_EQ(Count("[Firebase Analys]: rated"), 1u);

    // Away again without a new visit to the store page: nothing.
    size_t mark = Mark();
    // As long as the absence that was rated, so the missing tap on the entry is the one
    // difference.
    AwayFor(20);
    EXPECT_FALSE(Since(mark, "Rating function"));
    EXPECT_EQ(Count("[Firebase Analys]: rated"), 1u);
    EXPECT_FALSE(User().DidRated) << "nothing is kept in the record";
}

TEST_F(SettingsTab, EachEntryRecordsItsEventAndOpensItsPageFromTheSettings) {
    // The setting ends in a slash and the expected pages do not double it: the bare site loses the
    // slash, and the contact page has a single one before its name.
    run.engine().settings().Override("WEB_SITE", "https://maker.example/");
    GameUISetting& panel = OpenSettings();
    struct Case {
        const char* entry;
        const char* event;
        std::string url;  // empty: opens none
    };
    // The language entry comes last because its panel stays open over the settings; the check
    // after the loop looks for that same panel.
    const Case cases[] = {
        {"SoundButton", "setting_click_sound", ""},
        {"BackgroundButton", "setting_click_background_music", ""},
        {"RateButton", "setting_click_rate", InhouseConstant::RatingURL()},
        {"MoreGamesButton", "setting_click_more_game", "https://maker.example"},
        {"LeaderboardsButton", "setting_click_leaderboards", ""},
        {"ContactButton", "setting_click_about_us", "https://maker.example/contact"},
        {"LanguageButton", "setting_click_language", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Both are taken before the tap, so events and pages left by earlier entries are not
        // credited to this one.
        size_t mark = Mark(), opened = run.engine().platform().OpenedUrls().size();
        TapEntry(c.entry);
        EXPECT_TRUE(Since(mark, std::string("[Firebase Analys]: ") + c.event));
        const auto& urls = run.engine().platform().OpenedUrls();
        // Fatal on purpose: with a wrong count, the last page read below could be an earlier
        // entry's, or the list could have no last element.
        ASSERT_EQ(urls.size(), opened + (c.url.empty() ? 0 : 1));
        if (!c.url.empty()) {
            EXPECT_EQ(urls.back(), c.url);
        }
    }
    EXPECT_NE(LanguagePanel(), nullptr) << "the language entry opens its panel";

    // The fan page's entry is hidden; its action still records. About does
    // nothing at all.
    EXPECT_FALSE(Shown(panel.ElementFanpage));
    size_t mark = Mark();
    // Called directly, since a hidden entry cannot be tapped.
    panel.OnFanpageClick();
    EXPECT_TRUE(Since(mark, "[Firebase Analys]: setting_click_fanpage"));
    // A fresh mark, or the fan page's event would be found again.
    mark = Mark();
    panel.OnAboutClick();
    EXPECT_FALSE(Since(mark, "[Firebase Analys]"));
    EXPECT_EQ(panel.Version->text, "Version 1.2.2");
}

TEST_F(SettingsTab, TheLanguagePanelMarksAChoiceThatOnlyDoneAppliesAndClosesAtOnce) {
    OpenSettings();
    NLANG& lang = *NLANG::Instance();
    GameUILanguagePanel* panel = &OpenLanguagePanel();
    // TempLanguage is the choice marked in the panel, apart from the language in force; it starts
    // as a copy of the latter.
    EXPECT_EQ(panel->TempLanguage, NLanguage::EN);
    EXPECT_TRUE(Shown(panel->EnglishImage));
    EXPECT_FALSE(Shown(panel->VietNamImage));

    // Vietnamese marked, then Exit: nothing applied, the panel gone in one
    // frame without its dismissal handlers.
    run.Tap(Find("VietNamChoice", panel->gameObject()));
    EXPECT_EQ(panel->TempLanguage, NLanguage::VN);
    EXPECT_FALSE(Shown(panel->EnglishImage));
    EXPECT_TRUE(Shown(panel->VietNamImage));
    EXPECT_EQ(lang.CurrentLanguage(), NLanguage::EN);
    bool dismissed = false;
    // The handler writes to a local by reference, so it must not outlive the test; it would be
    // called if Exit took the usual way of dismissal.
    panel->OnDismissAction.push_back([&] { dismissed = true; });
    run.Tap(Find(play_popups::kCloseButton, panel->gameObject()));
    EXPECT_EQ(LanguagePanel(), nullptr);
    EXPECT_FALSE(dismissed);
    EXPECT_EQ(lang.CurrentLanguage(), NLanguage::EN);
    EXPECT_FALSE(run.log().Contains("Switch to language"));
    run.Step();
    // The container is asked a frame later than the panel: by then it must have forgotten the
    // popup and switched off the background behind it.
    EXPECT_FALSE(Menu().ThePopupContainer->HasAnyPopup());
    EXPECT_FALSE(Menu().ThePopupContainer->background->Enabled());

    // Done on the language in force switches nothing; the back key is Exit.
    panel = &OpenLanguagePanel();
    EXPECT_TRUE(Shown(panel->EnglishImage)) << "a new panel marks the current language";
    run.Tap(Find("DoneButton", panel->gameObject()));
    EXPECT_EQ(LanguagePanel(), nullptr);
    panel = &OpenLanguagePanel();
    run.Tap(Find("VietNamChoice", panel->gameObject()));
    // Vietnamese is marked at this point, so the back key has a pending choice to drop.
    run.PressBack();
    run.Step();
    EXPECT_EQ(LanguagePanel(), nullptr);
    EXPECT_FALSE(run.log().Contains("Switch to language"));

    // Vietnamese and Done: every text of the menu follows at once, and the
    // choice is kept.
    panel = &OpenLanguagePanel();
    run.Tap(Find("VietNamChoice", panel->gameObject()));
    run.Tap(Find("DoneButton", panel->gameObject()));
    EXPECT_EQ(LanguagePanel(), nullptr);
    EXPECT_EQ(lang.CurrentLanguage(), NLanguage::VN);
    // Vietnamese is stored as 1. The default of -1 tells a key that was not written from a stored
    // value.
    EXPECT_EQ(run.engine().prefs().GetInt(NLANG::NLANGUAGE_KEY, -1), 1);
    GameUIBottomTab& tabs = *Menu().BottomTab;
    EXPECT_EQ(tabs.Captions[GameUI::kSettings]->text, "Cài đặt");
    EXPECT_EQ(tabs.Captions[GameUI::kHome]->text, "Trang chủ");
    GameUISetting& settings = *Menu().SettingPanel->GetComponent<GameUISetting>();
    EXPECT_EQ(TextOf(settings.SoundState), "BẬT");
    EXPECT_EQ(settings.Version->text, "Phiên bản 1.2.2");
    EXPECT_EQ(Find("Aside", Find("LanguageButton"))->GetComponent<Label>()->text, "Tiếng Việt");
}

TEST_F(SettingsTab, AChoiceOtherThanTheTwoLanguagesIsRefusedWithAWarning) {
    OpenSettings();
    GameUILanguagePanel& panel = OpenLanguagePanel();
    // Set by hand, as the panel's own choices are just the two languages.
    panel.TempLanguage = NLanguage::UNKNOWN;
    panel.SetupLanguageInfo();
    EXPECT_TRUE(run.log().Contains("LANGUAGE WRONG, PLEASE CHECK"));
    EXPECT_TRUE(Shown(panel.EnglishImage)) << "the marks stay as they were";
    EXPECT_FALSE(Shown(panel.VietNamImage));
    // Done with the refused value still pending must leave English in force.
    run.Tap(Find("DoneButton", panel.gameObject()));
    EXPECT_EQ(NLANG::Instance()->CurrentLanguage(), NLanguage::EN);
}

TEST_F(SettingsTab, TheSongTestToolsEntryIsThereOnlyWithTheDeveloperOptions) {
    GameUISetting* panel = &OpenSettings();
    EXPECT_FALSE(Shown(panel->ElementDeveloper));
    EXPECT_FALSE(Shown(panel->DeveloperCaption));
    panel->OnSongTestClick();
    // Long enough for a change of scene to have happened, so that staying in the menu means
    // something.
    run.StepSeconds(1.2);
    EXPECT_EQ(run.world().ActiveScene(), kSceneMenu) << "no way to the tool without the option";

    // The option is set before the menu scene is loaded again, so the new panel is built with it.
    // The old pointer went with the old scene and is fetched anew below.
    run.engine().settings().Override(GameUISetting::kDeveloperOptions, "true");
    run.LoadScene(kSceneMenu);
    run.Step(2);
    TapTab(GameUI::kSettings);
    panel = Menu().SettingPanel->GetComponent<GameUISetting>();
    EXPECT_TRUE(Shown(panel->ElementDeveloper));
    EXPECT_TRUE(Shown(panel->DeveloperCaption));
    TapEntry("SongTestButton");
    WaitForScene(kSceneSongTest);
    EXPECT_EQ(run.world().ActiveScene(), kSceneSongTest);
}

TEST_F(SettingsTab, OnATabletTheListIsScaledDownWithItsSpacingAndItsPaddingsTruncated) {
    // Set before the menu opens, so the panel is laid out for this screen from the start.
    run.engine().platform().SetScreen(1536, 2048, 264);
    GameUISetting& panel = OpenSettings();
    // The width a 640 by 960 layout takes at this height, as a share of the real width: 2048 * 640
    // / 960 = 1365.3, and 1365.3 / 1536 = 0.889.
    const float k = 2048.f * 640 / 960 / 1536;
    auto* layout = panel.LayoutContent->GetComponent<VerticalLayout>();
    EXPECT_FLOAT_EQ(layout->spacing, 12 * k);
    // The paddings are whole numbers and lose their fraction, 17.8 to 17 and not 18, while the
    // spacing above stays a float of about 10.67.
    EXPECT_EQ(layout->paddingTop, 17);     // 17.8
    EXPECT_EQ(layout->paddingBottom, 21);  // 21.3
    EXPECT_FLOAT_EQ(Find("ScrollView", Menu().SettingPanel)->LocalScale().x, k);
    // Every row inside the screen's width.
    for (const char* row : {"SoundButton", "LanguageButton", "ContactButton"}) {
        float x = run.ScreenPointOf(Find(row, Menu().SettingPanel)).x;
        // Half of a row 600 units wide, in pixels: 300 * 0.889 * 2.4 = 640. A row centred at 768
        // therefore runs from 128 to 1408.
        float half = 600.f / 2 * k * 1536.f / 640.f;
        EXPECT_GT(x - half, 0) << row;
        EXPECT_LT(x + half, 1536) << row;
    }
}
