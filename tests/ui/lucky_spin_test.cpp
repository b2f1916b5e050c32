// The lucky spin: its wheel, the chasing lights, a spin's steps and pace,
// paying with a diamond, the awards and their notices, the pools' odds, and
// how it opens, closes and fits the screen.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>

#include "engine/random.h"
#include "services/admob_network.h"
#include "services/inhouse_sdk.h"
#include "services/rewarded_video_overlay.h"
#include "services/vexa_network.h"
#include "flow/popup_manager.h"
#include "flow/ui_native_popup.h"
#include "i18n/nlang.h"
#include "sound/sound_manager.h"
#include "ui/game_ui_home.h"
#include "ui/game_ui_lucky_spin.h"
#include "ui/game_ui_popup_container.h"
#include "ui/menu_fixture.h"

using namespace kf;
using T = LuckySpinAwardType;

namespace {

// Drives the wheel through the real menu. The helpers advance the engine frame by frame until a
// state is reached, with a limit on frames or seconds so that a wheel that never stops fails a
// check instead of hanging the run.
struct LuckySpinFixture : test::MenuFixture {
    // The wheel as the home button opens it, its opening animation done.
    GameUILuckySpin& OpenWheel() {
        // The menu is opened once; later calls reuse it, so a test can close the wheel and open a
        // new one. The returned reference is good until that popup is destroyed.
        if (!GameUI::Instance()) OpenMenu();
        run.Tap(Menu().HomePanel->LuckySpinButton->gameObject());
        run.StepSeconds(0.6);
        GameUILuckySpin* wheel = run.world().FindObjectOfType<GameUILuckySpin>();
        EXPECT_NE(wheel, nullptr);
        return *wheel;
    }
    // Steps until the highlight stops, noting each move; every move is one
    // slot on.
    std::vector<int> StepsOfSpin(GameUILuckySpin& wheel, std::vector<double>* times = nullptr) {
        std::vector<int> moves;
        int last = wheel._currentSlotIndex;
        // The highlight is sampled once a frame, and the limit of 1440 frames ends the loop if the
        // spin never finishes.
        for (int i = 0; i < 120 * 12 && wheel.IsRotating(); ++i) {
            run.Step();
            if (wheel._currentSlotIndex == last) continue;
            // The modulo covers the wrap: after slot 7 comes (7 + 1) % 8 = 0.
            EXPECT_EQ(wheel._currentSlotIndex, (last + 1) % 8) << "one slot at a time";
            last = wheel._currentSlotIndex;
            moves.push_back(last);
            if (times) times->push_back(run.engine().time().time());
        }
        return moves;
    }
    // Until the award has flown to the hub and the buttons are back.
    void WaitForAward(GameUILuckySpin& wheel) {
        // The return of the action area is the sign that the award has been handled, so balances
        // and notices are read after this.
        for (int i = 0; i < 120 * 6 && !wheel.ActionArea->ActiveSelf(); ++i) run.Step();
    }
    // The text of the last notice in the container, or an empty string when there is none.
    std::string LastNotice() {
        auto notices = UINativePopup::Instance()->Container->Elements<UINativePopupNotifier>();
        return notices.empty() ? "" : notices.back()->NotifierText->text;
    }
    std::string Text(const char* key) { return NLANG::Instance()->GetString(key); }
    // Both ad networks start and load at once and play 3 s videos; with
    // `fill` false they never have one.
    void QuickVideos(bool fill = true) {
        Settings& settings = run.engine().settings();
        // Each array lists its keys in the same order, start time, load time, video length, fill
        // rate, because the values below are assigned by position.
        for (auto keys : {std::array{admob::kInitSecondsKey, admob::kLoadSecondsKey, admob::kVideoSecondsKey,
                                     admob::kFillRateKey},
                          std::array{vexa::kInitSecondsKey, vexa::kLoadSecondsKey, vexa::kVideoSecondsKey,
                                     vexa::kFillRateKey}}) {
            settings.Override(keys[0], "0.1");
            settings.Override(keys[1], "0.3");
            settings.Override(keys[2], "3");
            settings.Override(keys[3], fill ? "1" : "0");
        }
    }
    // Tests the condition before the time limit, so a condition that already holds returns true
    // without a step. The limit uses unscaled time and so still runs out if the game's own time is
    // slowed or paused.
    bool StepUntil(const std::function<bool()>& done, double seconds) {
        for (double end = run.engine().time().unscaledTime() + seconds; !done();) {
            if (run.engine().time().unscaledTime() >= end) return false;
            run.Step();
        }
        return true;
    }
    // Five seconds is ample against the 0.1 s start and 0.3 s load set by QuickVideos.
    bool VideoReady() {
        return StepUntil([] { return InhouseSDK::Instance()->IsThereAnyVideoAd(); }, 5);
    }
    // Returns null both when no popup is open and when the top one is something other than the
    // wheel.
    GameUILuckySpin* OpenPopup() {
        PopupController* top = Menu().ThePopupContainer->TopPopup();
        return top ? top->gameObject()->GetComponent<GameUILuckySpin>() : nullptr;
    }
    // Counts every matching one-shot since the log began, by part of the clip's name, so callers
    // take the count before an action and compare the difference.
    size_t Sounds(std::string_view clip) {
        size_t n = 0;
        for (const AudioEvent& e : run.audio().OneShots())
            if (e.clip.find(clip) != std::string::npos) ++n;
        return n;
    }
};

std::string LabelOf(const GameUILuckySpinSlot& slot) { return slot.AwardValueText->text; }

}  // namespace

TEST_F(LuckySpinFixture, TheHomeButtonOpensTheWheelWithItsMusicAndTheTableOfAwards) {
    OpenMenu();
    SoundManager* sound = SoundManager::Instance();
    GameUILuckySpin& wheel = OpenWheel();
    EXPECT_EQ(sound->BackgroundPlayer()->clip->name, "Audio/BG/bgm_slot");
    EXPECT_TRUE(Recorded("open_lucky_spin"));
    // Opening by the button also records the time of showing, which the automatic offer on the
    // home tab measures its delay from. Five seconds is slack for the real clock.
    EXPECT_GT(PopupManager::Instance()->LUCKY_SPIN_LastTime(), PopupManager::Now() - std::chrono::seconds(5));

    struct Row {
        LuckySpinAward award;
        const char* label;
        bool special;
    };
    // Rows follow the slot index. Slots 0, 3 and 6 carry the special awards and the special
    // colour; slots 4 and 7 both hold a single diamond, which is what doubles its odds in the
    // draw.
    const Row table[] = {{{T::SECRET_ALBUM, 1}, "Secret\nAlbum", true}, {{T::DIAMOND, 4}, "x4", false},
                         {{T::MUSIC, 100}, "x100", false},             {{T::SUPER_MUSIC, 2000}, "x2000", true},
                         {{T::DIAMOND, 1}, "x1", false},               {{T::MUSIC, 400}, "x400", false},
                         {{T::SUPER_DIAMOND, 20}, "x20", true},        {{T::DIAMOND, 1}, "x1", false}};
    ASSERT_EQ(wheel.Slots.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const GameUILuckySpinSlot& slot = *wheel.Slots[i];
        EXPECT_EQ(slot.gameObject()->Name(), std::to_string(i)) << "ordered by their names";
        EXPECT_EQ(slot.CurrentAward, table[i].award);
        EXPECT_EQ(LabelOf(slot), table[i].label);
        EXPECT_EQ(slot.BGImage->color, table[i].special ? slot.SpecialColor : slot.NormalColor);
        EXPECT_EQ(slot.CoreIconImage->Sprite().name, slot.CoreImageSpriteOfAward(table[i].award.AwardType).name);
        EXPECT_FALSE(slot.IsGlowing()) << "no highlight before the first spin";
    }
    EXPECT_FALSE(wheel.EffectLayer->gameObject()->ActiveSelf());
    EXPECT_TRUE(wheel.ActionArea->ActiveSelf());

    wheel.Slots[2]->SetupWithAward({T::UNKNOWN, 3});
    EXPECT_TRUE(wheel.Slots[2]->CoreIconImage->Sprite().layers.empty()) << "no picture for an unknown award";

    // Closing: the wheel shrinks away and home's music comes back.
    run.Tap(wheel.CloseButton);
    run.StepSeconds(0.6);
    EXPECT_FALSE(Menu().ThePopupContainer->HasAnyPopup());
    EXPECT_EQ(sound->BackgroundPlayer()->clip->name, "Audio/BG/game-bg");
    EXPECT_TRUE(run.log().Contains("[Firebase Manager] Setting up Firebase Database"));
}

TEST_F(LuckySpinFixture, BothRingsChaseTheirColoursOneLightOnEveryFourTenthsOfASecond) {
    GameUILuckySpin& wheel = OpenWheel();
    // Kept as a number because the list is emptied at the end. With a single colour every step
    // would look the same, hence the check for more than one.
    const size_t c = wheel.LedColors.size();
    ASSERT_GT(c, 1u);
    for (auto* ring : {&wheel.OutLineLeds, &wheel.InLineLeds}) {
        ASSERT_FALSE(ring->empty());
        for (size_t i = 0; i < ring->size(); ++i) EXPECT_EQ((*ring)[i]->Name(), std::to_string(i));
    }
    auto colourOf = [](GameObject* led) { return led->GetComponent<Image>()->color; };
    // The step each ring shows: light s carries the first colour.
    auto stepOf = [&](const std::vector<GameObject*>& ring) {
        for (size_t s = 0; s < ring.size(); ++s) {
            bool all = true;
            for (size_t i = 0; i < ring.size() && all; ++i)
                all = colourOf(ring[(s + i) % ring.size()]) == wheel.LedColors[i % c];
            if (all) return int(s % c);
        }
        return -1;
    };
    // Each ring's step is read separately, so the test does not depend on both starting at the
    // same one.
    int outer = stepOf(wheel.OutLineLeds), inner = stepOf(wheel.InLineLeds);
    ASSERT_GE(outer, 0);
    ASSERT_GE(inner, 0);
    // Runs one step past a full cycle so that the wrap from the last colour to the first is seen:
    // with three colours, k goes from 1 to 4.
    for (int k = 1; k <= int(c) + 1; ++k) {
        run.StepSeconds(wheel.LedDelayTime);
        EXPECT_EQ(stepOf(wheel.OutLineLeds), (outer + k) % int(c)) << k;
        EXPECT_EQ(stepOf(wheel.InLineLeds), (inner + k) % int(c)) << k;
    }

    wheel.SetupOutLightLedsWithStep(1);
    EXPECT_EQ(colourOf(wheel.OutLineLeds[1]), wheel.LedColors[0]);
    // At step 1 the pattern begins on light 1, so light 0 comes last in it and takes colour (size
    // - 1) % c. A ring of 24 with three colours would give 23 % 3 = 2.
    EXPECT_EQ(colourOf(wheel.OutLineLeds[0]), wheel.LedColors[(wheel.OutLineLeds.size() - 1) % c]);
    wheel.LedColors.clear();
    // With no colours left the setup returns with a warning.
    wheel.SetupInLightLedsWithStep(0);
    EXPECT_TRUE(run.log().Has(LogLevel::Warning, "Wrong logic, return"));
}

TEST_F(LuckySpinFixture, ASpinTurnsTenRoundsPlusTheWayToItsTargetSlowAtBothEnds) {
    GameUILuckySpin& wheel = OpenWheel();
    // From no highlight the first spin starts on slot 0, lit at once.
    wheel.RotateWithSteps(6);
    EXPECT_TRUE(wheel.Slots[0]->IsGlowing());
    EXPECT_FALSE(wheel.CloseButton->ActiveSelf());
    EXPECT_FALSE(wheel.ActionArea->ActiveSelf());
    EXPECT_EQ(StepsOfSpin(wheel).size(), 6u);
    EXPECT_EQ(wheel._currentSlotIndex, 6);
    WaitForAward(wheel);

    struct Case {
        int target;
        size_t steps;
    };
    // The order matters, as each spin starts where the last one ended. Steps are ten rounds of 8
    // plus the forward distance: from 6 to 2 is 80 + 4 = 84, from 2 to 2 is 80 + 0, from 2 to 1 is
    // 80 + 7 = 87. A target behind the start is reached by going on round, never by turning back.
    for (const Case& c : {Case{2, 84}, {2, 80}, {1, 87}}) {
        SCOPED_TRACE(c.target);
        const int from = wheel._currentSlotIndex;
        const size_t glows = Sounds("sfx_glow");
        const double start = run.engine().time().time();
        size_t mark = Mark();
        wheel.RotateSpinToIndex(c.target);
        EXPECT_TRUE(Since(mark, " ------- Go to index: " + std::to_string(c.target)));
        std::vector<double> times;
        std::vector<int> moves = StepsOfSpin(wheel, &times);
        EXPECT_EQ(moves.size(), c.steps) << "from " << from;
        EXPECT_EQ(wheel._currentSlotIndex, c.target);
        // Exactly one slot may still glow at the end, so the highlight must be taken off each slot
        // it leaves.
        for (size_t i = 0; i < 8; ++i) EXPECT_EQ(wheel.Slots[i]->IsGlowing(), int(i) == c.target);
        // Equal to the number of moves, so the slot the spin starts from adds no sound of its own.
        EXPECT_EQ(Sounds("sfx_glow") - glows, c.steps) << "each slot lit sounds";
        // (steps + 1) x 0.1 s in all, eased as one: the first step comes
        // late, the middle ones fast.
        EXPECT_NEAR(run.engine().time().time() - start, wheel.SpinDuration(int(c.steps)), 0.02);
        // Guards the indexing below, which reads times[mid + 1].
        ASSERT_GT(times.size(), 50u);
        size_t mid = times.size() / 2;
        EXPECT_GT(times[0] - start, 0.4);
        // The average gap is about 0.1 s, so under 0.08 s in the middle shows the easing at its
        // fastest.
        EXPECT_LT(times[mid + 1] - times[mid], 0.08);
        EXPECT_TRUE(Since(mark, "Finish rotating"));
        WaitForAward(wheel);
    }

    // Out of the wheel, a negative count, a spin under way: nothing.
    size_t mark = Mark();
    // Valid targets are 0 to 7, so 8 and -1 are the nearest values outside on either side. Each of
    // these three calls must warn and leave the wheel still.
    wheel.RotateSpinToIndex(8);
    wheel.RotateSpinToIndex(-1);
    wheel.RotateWithSteps(-3);
    EXPECT_FALSE(wheel.IsRotating());
    EXPECT_GE(run.log().Count(LogLevel::Warning), 3u);
    wheel.RotateSpinToIndex(3);
    wheel.RotateSpinToIndex(5);
    wheel.RotateWithSteps(2);
    EXPECT_TRUE(Since(mark, "Rotating, return"));
    // The wheel stood on slot 1, so going to 3 takes 80 + 2 = 82 moves. Had the request for 5
    // replaced it, there would be 84.
    EXPECT_EQ(StepsOfSpin(wheel).size(), 82u) << "the first one alone ran";
}

TEST_F(LuckySpinFixture, OneDiamondPaysForOneSpinAndTheNextTapAsksForMore) {
    // Exactly the price of one spin, so the tap must bring the balance to zero.
    User().Diamond = 1;
    // A fixed seed makes the drawn slot the same on every run, though the checks below accept any
    // slot that can be won.
    Random::SetSeed(11);
    GameUILuckySpin& wheel = OpenWheel();
    const size_t pushes = Sounds("sfx_slot_push"), money = Sounds("Money");
    size_t mark = Mark();
    run.Tap(wheel.SpinByDiamondButton->gameObject());
    // The diamond is taken at the tap, before the wheel has turned, not when the award arrives.
    EXPECT_EQ(User().Diamond, 0);
    EXPECT_TRUE(wheel.IsRotating());
    EXPECT_FALSE(wheel.ActionArea->ActiveSelf());
    EXPECT_FALSE(wheel.CloseButton->ActiveSelf());
    EXPECT_EQ(Sounds("sfx_slot_push"), pushes + 1);
    EXPECT_EQ(Sounds("Money"), money + 1);
    EXPECT_TRUE(Recorded("play_lucky_spin"));
    EXPECT_TRUE(Since(mark, "award with index: "));

    // The back key does nothing while the wheel turns: its close is hidden.
    run.PressBack();
    run.Step(2);
    EXPECT_TRUE(Menu().ThePopupContainer->HasAnyPopup());
    // Called for its effect alone: it runs the spin to its end and checks that each move is one
    // slot on.
    StepsOfSpin(wheel);
    const int won = wheel._currentSlotIndex;
    // These are the slots the draw can land on; 0, 3 and 6 hold the special awards.
    EXPECT_TRUE(won == 1 || won == 2 || won == 4 || won == 5 || won == 7) << won;

    // The won content flies to the hub over the dimmed wheel.
    EXPECT_TRUE(wheel.EffectLayer->gameObject()->ActiveSelf());
    run.Step();
    GameObject* award = wheel.EffectLayer->gameObject()->FindChild("Award");
    ASSERT_NE(award, nullptr);
    EXPECT_EQ(award->FindDescendant("AwardValueText")->GetComponent<Label>()->text, LabelOf(*wheel.Slots[size_t(won)]));
    // The flying copy must start exactly over the won slot's container, so that the content seems
    // to lift off the wheel.
    Vec3 start = award->Position(), slotAt = wheel.Slots[size_t(won)]->Container->Position();
    EXPECT_NEAR(start.x, slotAt.x, 0.01f);
    EXPECT_NEAR(start.y, slotAt.y, 0.01f);
    // Just 0.05 s past the landing: the award is at the centre, while its scale is still above 1
    // from the pop.
    run.StepSeconds(GameUILuckySpinEffectLayer::kWaitTime + GameUILuckySpinEffectLayer::kFlyTime + 0.05);
    Vec3 centre = wheel.EffectLayer->EffectCenter->Position();
    EXPECT_NEAR(award->Position().x, centre.x, 0.5f);
    EXPECT_NEAR(award->Position().y, centre.y, 0.5f);
    EXPECT_GT(award->LocalScale().x, 1.05f) << "it pops as it lands";
    WaitForAward(wheel);
    EXPECT_TRUE(wheel.CloseButton->ActiveSelf());
    EXPECT_FALSE(wheel.EffectLayer->gameObject()->ActiveSelf());
    EXPECT_TRUE(Since(mark, "Hndle award: "));

    // Whatever was won, the diamond counter and a second tap.
    User().Diamond = 0;
    const int music = User().Music;
    // A new mark, so that the first spin's "Go to index" line is not found by the check at the
    // end.
    mark = Mark();
    run.Tap(wheel.SpinByDiamondButton->gameObject());
    EXPECT_FALSE(wheel.IsRotating());
    EXPECT_EQ(User().Diamond, 0);
    EXPECT_EQ(User().Music, music);
    EXPECT_TRUE(wheel.ActionArea->ActiveSelf());
    EXPECT_EQ(LastNotice(), Text("message_receive_need_more"));
    EXPECT_FALSE(Since(mark, "Go to index"));
}

TEST_F(LuckySpinFixture, AWonSlotGivesItsAwardWithItsNoticeOneDiamondInTheSingular) {
    GameUILuckySpin& wheel = OpenWheel();
    struct Case {
        int slot;
        int diamonds, music;
        const char* notice;
        const char* sound;
    };
    // One case for each form of notice: a single diamond, music, and several diamonds. The spins
    // are started directly and cost nothing, so the change in balance is the award alone.
    for (const Case& c : {Case{4, 1, 0, "You received 1 diamond!", "Diamond"},
                          {5, 0, 400, "You received 400 music notes!", "Money"},
                          {1, 4, 0, "You received 4 diamonds!", "Diamond"}}) {
        SCOPED_TRACE(c.slot);
        const int diamonds = User().Diamond, music = User().Music;
        const size_t sounds = Sounds(c.sound);
        size_t mark = Mark();
        wheel.RotateSpinToIndex(c.slot);
        StepsOfSpin(wheel);
        // The wheel has stopped but the award is still in flight; the balance changes once it has
        // arrived.
        EXPECT_EQ(User().Diamond, diamonds) << "nothing before the award has flown";
        WaitForAward(wheel);
        EXPECT_EQ(User().Diamond - diamonds, c.diamonds);
        EXPECT_EQ(User().Music - music, c.music);
        EXPECT_EQ(LastNotice(), c.notice);
        EXPECT_EQ(Sounds(c.sound), sounds + 1);
        const auto& award = wheel.Slots[size_t(c.slot)]->CurrentAward;
        EXPECT_TRUE(Since(mark, fmt::format("Hndle award: {}  {}", LuckySpinAwardTypeName(award.AwardType), award.Value)));
    }

    // The special awards are never given.
    const int diamonds = User().Diamond, music = User().Music;
    // Handed over directly, because the draw does not land on the slots that hold these awards.
    wheel.HandleAward({T::SUPER_DIAMOND, 20});
    wheel.HandleAward({T::SECRET_ALBUM, 1});
    EXPECT_EQ(User().Diamond, diamonds);
    EXPECT_EQ(User().Music, music);
    EXPECT_TRUE(run.log().Has(LogLevel::Warning, "Wrong logic, never return this"));
}

TEST_F(LuckySpinFixture, TheBigPoolComesUpOneTimeInTenAndASingleDiamondTwiceAsOftenAsAHundredMusic) {
    GameUILuckySpin& wheel = OpenWheel();
    Random::SetSeed(2024);
    // The level must be put back after the loop, since it applies to the whole log and later
    // checks may look for Info lines.
    log::SetMinLevel(LogLevel::Warning);  // thousands of draws, a line each
    std::map<int, int> drawn;
    const int n = 30000;
    for (int i = 0; i < n; ++i) ++drawn[wheel.DrawIndexToSpin()];
    log::SetMinLevel(LogLevel::Info);
    const double big = double(drawn[1] + drawn[5]) / n;
    // r takes 101 whole values and 11 of them, 0 to 10, choose the big pool: 11 / 101 is about
    // 0.109, or some 3270 of the 30000 draws.
    EXPECT_NEAR(big, 11.0 / 101, 0.01) << "r from 0 to 100, big when r <= 10";
    // The big pool is slots 1 and 5, four diamonds and 400 music, each equally likely.
    EXPECT_NEAR(double(drawn[1]) / (drawn[1] + drawn[5]), 0.5, 0.04);
    // The small pool is slots 2, 4 and 7 with equal chances. Two of them hold one diamond and one
    // holds 100 music, hence the ratio of 2.
    EXPECT_NEAR(double(drawn[4] + drawn[7]) / drawn[2], 2.0, 0.12);
    // count() is used because reading drawn[never] would add the entry it is looking for.
    for (int never : {0, 3, 6}) EXPECT_EQ(drawn.count(never), 0u) << "slot " << never << " is only shown";
    EXPECT_EQ(drawn.count(-1), 0u);
    // An empty pool gives no index, and the spin it would start says so.
    for (auto* slot : wheel.Slots) slot->SetupWithAward({T::SUPER_MUSIC, 2000});
    EXPECT_EQ(wheel.FindBigIndexToSpin(), -1);
    EXPECT_EQ(wheel.FindSmallIndexToSpin(), -1);
}

TEST_F(LuckySpinFixture, ANewOpeningStartsAtSlotZeroAndAWheelGoneMidSpinLeavesNothingRunning) {
    GameUILuckySpin& first = OpenWheel();
    // Leaves the first wheel on slot 3, so that the second one starting at 0 shows that the
    // position is not carried over.
    first.RotateSpinToIndex(3);
    StepsOfSpin(first);
    WaitForAward(first);
    EXPECT_EQ(first._currentSlotIndex, 3);
    first.OnCloseClick();
    run.StepSeconds(0.6);

    GameUILuckySpin& second = OpenWheel();
    EXPECT_EQ(second._currentSlotIndex, 0);
    // Index 0 with no current slot is the state before any spin: the position is set but nothing
    // is highlighted.
    EXPECT_EQ(second._currentSlot, nullptr);
    second.RotateSpinToIndex(4);
    // From 0 to 4 takes 84 steps and 8.5 s, so after 3 s the spin is well under way.
    run.StepSeconds(3);
    ASSERT_TRUE(second.IsRotating());
    // Kept just for its address, which is part of the tween's tag. It must not be dereferenced
    // once the object is destroyed.
    GameUILuckySpin* gone = &second;
    size_t mark = Mark();
    const size_t glows = Sounds("sfx_glow");
    run.world().Destroy(second.gameObject());
    // One frame for the destruction to take effect. A tween left running after it would go on
    // lighting slots of an object that no longer exists.
    run.Step();
    EXPECT_FALSE(run.engine().tweens().IsTweening(TweenTag(gone, GameUILuckySpin::SEQ_TAG)));
    EXPECT_EQ(Sounds("sfx_glow"), glows) << "silently";
    EXPECT_FALSE(Since(mark, "Hndle award"));
}

TEST_F(LuckySpinFixture, TheWheelFitsPhonesTabletsAndTallPhones) {
    struct Screen {
        int w, h;
    };
    // Height to width: about 1.78 for the phone, 1.33 for the tablet, 2.22 for the tall phone, and
    // 0.75 for a tablet on its side.
    for (Screen s : {Screen{1080, 1920}, {1536, 2048}, {1080, 2400}, {2048, 1536}}) {
        SCOPED_TRACE(fmt::format("{}x{}", s.w, s.h));
        run.engine().platform().SetScreen(s.w, s.h, 400);
        // Lets the layout follow the new screen size before the wheel is opened in it.
        run.Step(2);
        GameUILuckySpin& wheel = OpenWheel();
        run.Step(2);
        Camera& cam = run.engine().camera();
        GameObject* frame = wheel.Content()->FindChild("Frame");
        // Two opposite corners of the frame are taken from its own space through world space to
        // screen pixels, so any scaling on the way is included in the result.
        Rect r = frame->LocalRect();
        Vec2 lo = cam.WorldToScreen(frame->LocalToWorld({r.x, r.y}));
        Vec2 hi = cam.WorldToScreen(frame->LocalToWorld({r.x + r.w, r.y + r.h}));
        // One pixel of slack on each side for rounding.
        EXPECT_GE(lo.x, -1);
        EXPECT_GE(lo.y, -1);
        EXPECT_LE(hi.x, float(s.w) + 1);
        EXPECT_LE(hi.y, float(s.h) + 1);
        // Full size on a phone; shrunk only as far as it must be elsewhere.
        if (frame->LocalScale().x < 1)
            EXPECT_GT(hi.y - lo.y, 0.9f * float(s.h));
        else
            EXPECT_LE(float(s.h) / float(s.w), 2.3f);
        // Closed before the next size, so that each wheel is built for the screen it is tested on.
        wheel.Exit();
        run.StepSeconds(0.6);
    }
}

TEST_F(LuckySpinFixture, AWatchedVideoPaysForASpinThatStartsOnTheNextUpdateASkippedOneForNothing) {
    // Set before the menu opens, so the networks start with the short times already in place.
    QuickVideos();
    // Enough to pay for a spin, so that a balance still at 2 afterwards shows that the video paid.
    User().Diamond = 2;
    GameUILuckySpin& wheel = OpenWheel();
    ASSERT_TRUE(VideoReady());
    size_t mark = Mark();
    const size_t pushes = Sounds("sfx_slot_push");
    run.Tap(wheel.SpinByVideoButton->gameObject());
    ASSERT_TRUE(RewardedVideoOverlay::IsShowing());
    EXPECT_FALSE(wheel.ActionArea->ActiveSelf());
    EXPECT_FALSE(wheel.IsRotating());
    // The video lasts 3 s, so 4 s is enough for it to finish. The overlay stays up after that
    // until its close button is tapped.
    ASSERT_TRUE(StepUntil([] { return RewardedVideoOverlay::Current()->Completed(); }, 4));
    run.Tap(RewardedVideoOverlay::Current()->CloseButton->gameObject());
    // The spin does not begin inside the tap on the close button, so the test steps on until it
    // does.
    ASSERT_TRUE(StepUntil([&] { return wheel.IsRotating(); }, 1));
    EXPECT_TRUE(Since(mark, "award with index: "));
    EXPECT_EQ(Sounds("sfx_slot_push"), pushes + 1);
    EXPECT_TRUE(Recorded("play_lucky_spin"));
    EXPECT_EQ(User().Diamond, 2) << "no diamond for a video's spin";
    StepsOfSpin(wheel);
    WaitForAward(wheel);
    EXPECT_TRUE(Since(mark, "Hndle award: "));
    EXPECT_TRUE(wheel.ActionArea->ActiveSelf());

    // Closed before its end: no spin, and the buttons stay away until the
    // wheel is opened again.
    ASSERT_TRUE(VideoReady());
    mark = Mark();
    run.Tap(wheel.SpinByVideoButton->gameObject());
    ASSERT_TRUE(RewardedVideoOverlay::IsShowing());
    // Half a second into a 3 s video, so closing it now earns nothing.
    run.StepSeconds(0.5);
    run.Tap(RewardedVideoOverlay::Current()->CloseButton->gameObject());
    ASSERT_TRUE(StepUntil([] { return !RewardedVideoOverlay::IsShowing(); }, 1));
    // Waits a further second, so that a spin started late by mistake would still be noticed.
    run.StepSeconds(1);
    EXPECT_FALSE(wheel.IsRotating());
    EXPECT_FALSE(Since(mark, "Go to index"));
    EXPECT_FALSE(wheel.ActionArea->ActiveSelf());
    // With the action area hidden, the close button is the way out of the wheel and must be there.
    EXPECT_TRUE(wheel.CloseButton->ActiveSelf());
    wheel.Exit();
    run.StepSeconds(0.6);
    EXPECT_TRUE(OpenWheel().ActionArea->ActiveSelf());
}

TEST_F(LuckySpinFixture, WithoutNetworkOrAReadyVideoTheVideoButtonSaysNoVideo) {
    QuickVideos(false);
    // Failed loads are tried again soon, so the networks can fill later on.
    run.engine().settings().Override("ADMOB_REWARD_DELAY_AFTER_FAILED", "0.2");
    run.engine().settings().Override("VEXA_REWARD_DELAY_AFTER_FAILED", "0.2");
    GameUILuckySpin& wheel = OpenWheel();
    // Time for both networks to start, fail their first load and try again, so having no video is
    // a settled state and not just an early one.
    run.StepSeconds(1.5);
    ASSERT_FALSE(InhouseSDK::Instance()->IsThereAnyVideoAd());
    run.Tap(wheel.SpinByVideoButton->gameObject());
    EXPECT_EQ(LastNotice(), Text("message_video_not_load"));
    EXPECT_TRUE(wheel.ActionArea->ActiveSelf());
    EXPECT_FALSE(RewardedVideoOverlay::IsShowing());

    // The networks are already running; with the retry delay at 0.2 s, one of the next attempts
    // uses the new fill rate and succeeds.
    QuickVideos(true);
    ASSERT_TRUE(VideoReady());
    // The network goes after a video was found ready, so this refusal comes from the missing
    // connection and not from a missing video.
    run.engine().platform().SetInternetReachability(NetworkReachability::NotReachable);
    // The earlier refusal left the same text, so it is cleared; otherwise LastNotice() could pass
    // on the old notice.
    UINativePopup::Instance()->Container->DestroyAllNotifies();
    run.Step();
    run.Tap(wheel.SpinByVideoButton->gameObject());
    EXPECT_EQ(LastNotice(), Text("message_video_not_load"));
    EXPECT_FALSE(RewardedVideoOverlay::IsShowing());
    EXPECT_FALSE(wheel.IsRotating());
}

TEST_F(LuckySpinFixture, HomeOffersTheWheelByItselfFromLevelTwoOncePerHourWithNetworkAndAVideo) {
    QuickVideos();
    User().Level = 1;
    // Opening the menu shows the home tab, which already runs the offer's check once. At level 1
    // it reports the missing video, so that condition is looked at before the level.
    OpenMenu();
    EXPECT_TRUE(run.log().Contains("LUCKY_SPIN: Not show, no network, no video")) << "no video yet at the start";
    ASSERT_TRUE(VideoReady());
    PopupManager& popups = *PopupManager::Instance();
    InhouseSDK& ads = *InhouseSDK::Instance();
    using std::chrono::minutes;

    // `line` is the log entry that states the decision, which tells apart the different reasons
    // for not opening. An empty `shownAgo` leaves the stored time as it was.
    struct Case {
        const char* what;
        int level;
        bool network;
        std::optional<minutes> shownAgo;  // none: never shown
        const char* line;
        bool opens;
    };
    // The order counts: the first three rows rely on the wheel never having been shown, and the
    // third one ends that. The last two mark the edge of the delay: 59 minutes is too soon,
    // exactly 60 is enough.
    const Case cases[] = {
        {"level 1", 1, true, std::nullopt, "LUCKY_SPIN: Not show, not enough level", false},
        {"no network", 2, false, std::nullopt, "LUCKY_SPIN: Not show, no network, no video", false},
        {"never shown", 2, true, std::nullopt, "LUCKY_SPIN: Show now", true},
        {"again at once", 2, true, minutes(0), "LUCKY_SPIN: Not show, not enough delay", false},
        {"59 minutes on", 3, true, minutes(59), "LUCKY_SPIN: Not show, not enough delay", false},
        {"an hour on", 3, true, minutes(60), "LUCKY_SPIN: Show now", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        User().Level = c.level;
        run.engine().platform().SetInternetReachability(c.network ? NetworkReachability::ReachableViaLocalAreaNetwork
                                                                  : NetworkReachability::NotReachable);
        if (c.shownAgo) popups.SetLUCKY_SPIN_LastTime(PopupManager::Now() - *c.shownAgo);
        // The check runs on arriving at home, so the test leaves for another tab and comes back.
        // The mark is set in between, so the line found belongs to this return.
        TapTab(1);
        size_t mark = Mark();
        TapTab(0);
        EXPECT_TRUE(Since(mark, c.line));
        GameUILuckySpin* wheel = OpenPopup();
        EXPECT_EQ(wheel != nullptr, c.opens);
        // With no wheel open there is nothing to close, and the next row can start at once.
        if (!wheel) continue;
        EXPECT_GT(popups.LUCKY_SPIN_LastTime(), PopupManager::Now() - std::chrono::seconds(5));
        wheel->Exit();
        run.StepSeconds(0.6);
    }

    // The home button opens it whatever the timing, and the hour starts
    // again from there.
    popups.SetLUCKY_SPIN_LastTime(PopupManager::Now() - minutes(90));
    GameUILuckySpin& opened = OpenWheel();
    opened.Exit();
    run.StepSeconds(0.6);
    TapTab(1);
    size_t mark = Mark();
    TapTab(0);
    EXPECT_TRUE(Since(mark, "LUCKY_SPIN: Not show, not enough delay"));
    EXPECT_EQ(OpenPopup(), nullptr);

    // The remote configuration sets both numbers.
    ads.CurrentPlistFile.lucky_spin_popup_min_level_to_show = 4;
    TapTab(1);
    mark = Mark();
    TapTab(0);
    EXPECT_TRUE(Since(mark, "LUCKY_SPIN: Not show, not enough level"));
    // Equal to the player's level, which must be enough. With a delay of 0 the wheel is offered
    // again although it was opened a moment ago.
    ads.CurrentPlistFile.lucky_spin_popup_min_level_to_show = 3;
    ads.CurrentPlistFile.lucky_spin_popup_delay_in_minutes = 0;
    TapTab(1);
    mark = Mark();
    TapTab(0);
    EXPECT_TRUE(Since(mark, "LUCKY_SPIN: Show now"));
    EXPECT_NE(OpenPopup(), nullptr);
}
