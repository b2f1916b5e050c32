// The economy as a player meets it, by taps from launch: a rewarded video
// watched to its end in the store pays a diamond, the diamond pays for a
// spin of the wheel and the wheel's award reaches the record, and the
// sound switch and the language chosen in the settings survive a relaunch.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/headless.h"
#include "flow/nfader.h"
#include "flow/scenes.h"
#include "gameplay/play_scenes.h"
#include "i18n/nlang.h"
#include "progress/user_data_manager.h"
#include "services/inhouse_sdk.h"
#include "services/rewarded_video_overlay.h"
#include "sound/sound_manager.h"
#include "ui/game_ui.h"
#include "ui/game_ui_home.h"
#include "ui/game_ui_intro.h"
#include "ui/game_ui_lucky_spin.h"
#include "ui/game_ui_music.h"
#include "ui/game_ui_store.h"

using namespace kf;
namespace fs = std::filesystem;

namespace {

// Starts the game on a data folder and drives it by taps, with helpers that step the engine until
// a condition holds. The test makes two launches on the same folder, one after the other. The
// first earns a diamond from a video, spends it on the wheel, then changes sound and language; the
// second only reads the settings back. Steps depend on their order: the spin is paid with the
// video's diamond, and each tap waits for the screen before it to settle.
struct Launch {
    HeadlessRunner run;

    explicit Launch(const fs::path& data) : run(Options(data)) {
        // These statics survive from one launch to the next within the process, so they are reset
        // to make the second launch start on the first tabs, as a new process would.
        GameUI::LastSessionIndex = 0;
        GameUIMusic::LastSessionIndex = 0;
        GameUIStore::LastSessionIndex = 0;
        // Ad networks that are up and filled at once, with two-second videos.
        for (const char* net : {"ADMOB_NET_", "VEXA_NET_"}) {
            // Set before the intro scene loads. An ad is ready after about 0.1 + 0.3 seconds, well
            // within the five the test allows, and a two-second video is over within the 2.5
            // seconds it is given.
            run.engine().settings().Override(std::string(net) + "INIT_SECONDS", "0.1");
            run.engine().settings().Override(std::string(net) + "LOAD_SECONDS", "0.3");
            run.engine().settings().Override(std::string(net) + "VIDEO_SECONDS", "2");
        }
        RegisterGameScenes(run.world());
        RegisterUIScenes(run.world());
        RegisterPlayScenes(run.world());
        run.LoadScene(kSceneIntro);
    }
    // Static, because the constructor calls it to build the runner before any member exists.
    static HeadlessRunner::Options Options(const fs::path& data) {
        HeadlessRunner::Options o;
        o.dataDir = data;
        return o;
    }
    // The condition is tested before the clock, so one that already holds returns true without a
    // step. Unscaled time keeps the limit running even if the game's time scale is changed.
    bool Until(const std::function<bool()>& done, double seconds) {
        for (double end = run.engine().time().unscaledTime() + seconds; !done(); run.Step())
            if (run.engine().time().unscaledTime() >= end) return false;
        return true;
    }
    bool InMenu() {
        // The order matters: the fader is asked only once the menu scene is active and its GameUI
        // exists. Waiting out the fade leaves the menu ready for taps.
        return Until([&] {
            return run.world().ActiveScene() == kSceneMenu && GameUI::Instance() && !NFader::Instance()->IsFading();
        }, 10);
    }
    GameObject* Find(std::string_view name) { return run.world().Find(name); }
    // Searches under the bottom bar because the store's own tab bar has a "Tab1" as well.
    void TapTab(int index) {
        run.Tap(Find("GameUIBottomTab")->FindDescendant("Tab" + std::to_string(index)));
        run.StepSeconds(0.5);
    }
    IUser& User() { return UserDataManager::Instance()->CurrentUser; }
};

TEST(EconomyFlow, AVideoPaysADiamondTheDiamondPaysASpinAndTheSettingsSurviveARelaunch) {
    // The process number keeps test runs going on at the same time out of each other's records.
    // Clearing the folder first removes what an earlier run with the same number may have left.
    fs::path data = fs::temp_directory_path() / ("kf-economy-" + std::to_string(::getpid()));
    fs::remove_all(data);
    {
        // The block ends this launch before the next one begins, so only what reached the data
        // folder can pass between them.
        Launch game(data);
        ASSERT_TRUE(game.InMenu());
        ASSERT_TRUE(game.Until([] { return InhouseSDK::Instance()->IsThereAnyVideoAd(); }, 5));
        // Copies, not references: the later checks measure each change against these starting
        // amounts.
        int diamonds = game.User().Diamond, music = game.User().Music;

        // The store's free rewards: the video runs to its end, is closed, and pays.
        game.TapTab(GameUI::kStore);
        game.run.Tap(game.Find("GameUIStoreTab")->FindDescendant("Tab1"));
        game.run.StepSeconds(0.3);
        game.run.Tap(GameUI::Instance()->StorePanel->gameObject()->FindDescendant("GetFreeDiamond"));
        game.run.Step(2);
        RewardedVideoOverlay* video = RewardedVideoOverlay::Current();
        ASSERT_NE(video, nullptr) << "the video covers the store";
        // Longer than the two-second video, so the check that follows shows that reaching the end
        // does not pay by itself; closing the overlay does.
        game.run.StepSeconds(2.5);
        EXPECT_EQ(game.User().Diamond, diamonds) << "nothing is paid while the video shows";
        game.run.Tap(RewardedVideoOverlay::Current()->CloseButton->gameObject());
        game.run.StepSeconds(0.5);
        EXPECT_EQ(RewardedVideoOverlay::Current(), nullptr);
        EXPECT_EQ(game.User().Diamond, diamonds + 1);
        EXPECT_TRUE(game.run.log().Contains("[Firebase Analys]: shop_diamond_free"));

        // Home's door to the wheel; the diamond pays for a spin, which lands
        // on a slot of the pools and pays its award.
        game.TapTab(GameUI::kHome);
        game.run.Tap(GameUI::Instance()->HomePanel->LuckySpinButton->gameObject());
        game.run.StepSeconds(0.6);
        GameUILuckySpin* wheel = game.run.world().FindObjectOfType<GameUILuckySpin>();
        ASSERT_NE(wheel, nullptr);
        game.run.Tap(wheel->SpinByDiamondButton->gameObject());
        game.run.Step();
        EXPECT_TRUE(wheel->IsRotating());
        // The balance went up by one for the video and down by one for the spin, so it is back at
        // its starting value while the wheel still turns.
        EXPECT_EQ(game.User().Diamond, diamonds) << "the spin took the diamond";
        ASSERT_TRUE(game.Until([&] { return !wheel->IsRotating() && wheel->ActionArea->ActiveSelf(); }, 15));
        // The slot is not known beforehand, so the expected payment is read from the slot the
        // wheel stopped on. A slot worth 2 diamonds must leave diamonds + 2 and the music
        // unchanged; a music slot, the reverse.
        const LuckySpinAward& won = wheel->Slots[size_t(wheel->_currentSlotIndex)]->CurrentAward;
        ASSERT_TRUE(won.AwardType == LuckySpinAwardType::DIAMOND || won.AwardType == LuckySpinAwardType::MUSIC)
            << "slot " << wheel->_currentSlotIndex;
        if (won.AwardType == LuckySpinAwardType::DIAMOND) {
            EXPECT_EQ(game.User().Diamond, diamonds + won.Value);
            EXPECT_EQ(game.User().Music, music);
        } else {
            EXPECT_EQ(game.User().Diamond, diamonds);
            EXPECT_EQ(game.User().Music, music + won.Value);
        }
        EXPECT_TRUE(game.run.log().Contains("[Firebase Analys]: play_lucky_spin"));
        game.run.Tap(wheel->CloseButton);
        game.run.StepSeconds(0.8);

        // The settings: sound off, then Vietnamese through the language panel.
        game.TapTab(GameUI::kSettings);
        // The button switches the state, so the Mute check below means something only if the sound
        // was on before the tap.
        ASSERT_EQ(SoundManager::Instance()->SoundState(), SoundManagerValue::Playing);
        game.run.Tap(game.Find("SoundButton"));
        game.run.Step(2);
        EXPECT_EQ(SoundManager::Instance()->SoundState(), SoundManagerValue::Mute);
        EXPECT_TRUE(game.Find("SoundOffRegion")->ActiveSelf());
        game.run.Tap(game.Find("LanguageButton"));
        game.run.StepSeconds(0.6);
        game.run.Tap(game.Find("VietNamChoice"));
        game.run.Step(2);
        game.run.Tap(game.Find("DoneButton"));
        game.run.StepSeconds(0.5);
        EXPECT_EQ(NLANG::Instance()->CurrentLanguage(), NLanguage::VN);
        EXPECT_EQ(game.Find("LanguagePanel"), nullptr);
    }
    {
        Launch again(data);
        ASSERT_TRUE(again.InMenu());
        // This launch has tapped nothing yet, so both values can only have come from the saved
        // data.
        EXPECT_EQ(SoundManager::Instance()->SoundState(), SoundManagerValue::Mute);
        EXPECT_EQ(NLANG::Instance()->CurrentLanguage(), NLanguage::VN);
        again.TapTab(GameUI::kSettings);
        GameObject* settings = GameUI::Instance()->SettingPanel;
        ASSERT_TRUE(settings->ActiveInHierarchy());
        // Both regions are checked, since the panel must draw the loaded state and not just hold
        // it. FindDescendant also finds the inactive one.
        EXPECT_TRUE(settings->FindDescendant("SoundOffRegion")->ActiveSelf());
        EXPECT_FALSE(settings->FindDescendant("SoundOnRegion")->ActiveSelf());
    }
    fs::remove_all(data);
}

}  // namespace
