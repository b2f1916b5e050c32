// The ad layer's remote configuration (the cached text, downloads against a
// server on 127.0.0.1, their retries, the refresh on going to the
// background), its video watcher, and AwardAdObject.
#include "services/inhouse_sdk.h"

#include <gtest/gtest.h>

#include "engine/http.h"
#include "engine/local_http_server.h"
#include "engine/prefs.h"
#include "services/ads_test_support.h"
#include "services/inhouse_constant.h"

using namespace kf;
using kf::test::AdsTest;
using kf::test::LocalHttpReply;
using kf::test::LocalHttpServer;

namespace {

LocalHttpReply Reply(int status, std::string body) {
    LocalHttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// The numbers differ from the defaults the tests expect (5 against 2, 30 against 60), so reading
// CurrentPlistFile tells whether this text was applied. Its data_version, 00002, equals the
// default one and is therefore accepted.
constexpr const char* kGood = R"({"data_version":"00002","lucky_spin_popup_min_level_to_show":5,)"
                              R"("lucky_spin_popup_delay_in_minutes":30})";

// Serves one folder per kind of reply, and a test picks its folder with Link(). Link() and any
// cached text have to come before the first InhouseSDK::Instance(), because creating the layer
// handles the cached text and begins the download at once.
struct RemoteFile : AdsTest {
    // The server outlives the engine, whose transfers may still talk to it.
    LocalHttpServer server{{
        {"/good/piano_and_nsdk.json", Reply(200, kGood)},
        {"/partial/piano_and_nsdk.json",
         Reply(200, R"({"data_version":"00002","lucky_spin_popup_min_level_to_show":4,"unknown_key":[1,2]})")},
        {"/old/piano_and_nsdk.json", Reply(200, R"({"data_version":"00001","lucky_spin_popup_min_level_to_show":9})")},
        {"/junk/piano_and_nsdk.json", Reply(200, "<html>maintenance</html>")},
        {"/down/piano_and_nsdk.json", Reply(503, "busy")},
    }};
    void Link(const std::string& folder) { Set("PLIST_LINK", server.Url("/" + folder + "/piano_and_nsdk.json")); }
    Preferences& prefs() { return run.engine().prefs(); }
    std::string Stored() { return prefs().GetString(InhouseSDK::CACHED_PLIST_DATA); }
    // Creates the layer and waits for its first download to be handled.
    InhouseSDK* StartAndDownload() {
        // If the test has already created the layer, this returns the same one and the function
        // merely waits; no second download is begun.
        InhouseSDK* sdk = InhouseSDK::Instance();
        // Success and failure both end the wait, so a failed download shows up in the caller's
        // checks instead of as a timeout here. A success line means that a body arrived, not that
        // it was accepted: the version check comes afterwards.
        EXPECT_TRUE(StepUntil([&] {
            return run.log().Contains("[Inhouse SDK] Get data from server success :") ||
                   run.log().Contains("[Inhouse SDK] Download Data Error");
        }, 5, true));
        return sdk;
    }
};

}  // namespace

TEST_F(RemoteFile, ACachedFileOfAnotherDataVersionIsIgnoredAtStart) {
    const std::string old = R"({"data_version":"00001","lucky_spin_popup_min_level_to_show":9})";
    // The text must be in the preferences before Instance(), which reads it while creating the
    // layer.
    prefs().SetString(InhouseSDK::CACHED_PLIST_DATA, old);
    InhouseSDK* sdk = InhouseSDK::Instance();
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "[Inhouse SDK] Found cached plist data, handle it first"));
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "Data version not matched, do not handle plist file"));
    EXPECT_FALSE(run.log().Has(LogLevel::Info, "[Inhouse SDK] Plist data saved to local storage"));
    // The layer still holds its defaults, 00002, 2 and 60; a 9 here would mean that the rejected
    // text had been applied in part.
    EXPECT_EQ(sdk->CurrentPlistFile.data_version, "00002");
    EXPECT_EQ(sdk->CurrentPlistFile.lucky_spin_popup_min_level_to_show, 2);
    EXPECT_EQ(sdk->CurrentPlistFile.lucky_spin_popup_delay_in_minutes, 60);
    EXPECT_EQ(Stored(), old) << "left as it was";
}

TEST_F(RemoteFile, AnAcceptedCachedFileIsInForceBeforeAnyDownload) {
    prefs().SetString(InhouseSDK::CACHED_PLIST_DATA, kGood);
    InhouseSDK* sdk = InhouseSDK::Instance();
    // The line names two versions, and they have to be equal for the file to be handled.
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "Found matched data with version 00002 - 00002, now handle plist file"));
    // No step has run since Instance(), so these values can come from nothing but the cached text.
    EXPECT_EQ(sdk->CurrentPlistFile.lucky_spin_popup_min_level_to_show, 5);
    EXPECT_EQ(sdk->CurrentPlistFile.lucky_spin_popup_delay_in_minutes, 30);
}

TEST_F(RemoteFile, WithNothingCachedTheDefaultsWaitForTheDownload) {
    Link("good");
    InhouseSDK* sdk = InhouseSDK::Instance();
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "[Inhouse SDK] Not found cached plist data, waiting for downloading !!!"));
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "[Inhouse SDK] Begin downloading plist file"));
    // The download has begun but no step has run to deliver it, so the default 2 is still in
    // force.
    EXPECT_EQ(sdk->CurrentPlistFile.lucky_spin_popup_min_level_to_show, 2);
    StartAndDownload();
    EXPECT_TRUE(run.log().Has(LogLevel::Info, std::string("[Inhouse SDK] Get data from server success :") + kGood));
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "[Inhouse SDK] Plist data saved to local storage"));
    EXPECT_EQ(sdk->CurrentPlistFile.lucky_spin_popup_min_level_to_show, 5);
    // The body is stored exactly as received, which lets the next start read it back as the cached
    // text.
    EXPECT_EQ(Stored(), kGood);
    EXPECT_EQ(server.Hits("/good/piano_and_nsdk.json"), 1u);
}

TEST_F(RemoteFile, ADownloadedFileLackingAKeyKeepsThatDefaultAndIgnoresUnknownKeys) {
    Link("partial");
    InhouseSDK* sdk = StartAndDownload();
    // Fields are merged over the defaults: the file's 4 replaces 2, the missing delay stays at 60,
    // and the array under unknown_key raises no error.
    EXPECT_EQ(sdk->CurrentPlistFile.lucky_spin_popup_min_level_to_show, 4);
    EXPECT_EQ(sdk->CurrentPlistFile.lucky_spin_popup_delay_in_minutes, 60);
}

TEST_F(RemoteFile, ADownloadOfAnotherDataVersionChangesNothing) {
    // With the good file in force first, three outcomes can be told apart: 5 means kept, 2 would
    // mean reset to defaults, and 9 would mean that the old file was applied.
    prefs().SetString(InhouseSDK::CACHED_PLIST_DATA, kGood);
    Link("old");
    InhouseSDK* sdk = StartAndDownload();
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "Data version not matched, do not handle plist file"));
    EXPECT_EQ(sdk->CurrentPlistFile.lucky_spin_popup_min_level_to_show, 5) << "the cached file stays in force";
    EXPECT_EQ(Stored(), kGood);
}

TEST_F(RemoteFile, TextsThatAreNotAUsableFileAreHandledWithoutThrowing) {
    InhouseSDK* sdk = InhouseSDK::Instance();
    struct Case {
        const char* text;
        bool resets;         // to defaults, with the warning
        const char* line;    // an info line it logs, if any
    };
    // An empty text and a JSON null leave the current values alone. The others reset them: an
    // array instead of an object, a number or a string of the wrong type, a fraction, 4294967296
    // (2^32, too large for 32 bits), and an object that lacks its closing brace.
    for (const Case& c : {Case{"", false, "Json text failed, return"}, Case{"null", false, nullptr},
                          Case{"[1,2]", true, nullptr}, Case{"{\"data_version\":2}", true, nullptr},
                          Case{"{\"lucky_spin_popup_delay_in_minutes\":\"ten\"}", true, nullptr},
                          Case{"{\"lucky_spin_popup_delay_in_minutes\":1.5}", true, nullptr},
                          Case{"{\"lucky_spin_popup_delay_in_minutes\":4294967296}", true, nullptr},
                          Case{"{\"data_version\":\"00002\"", true, nullptr}}) {
        // 77 is neither the default nor in any of the texts, so afterwards 77 means untouched and
        // 2 means reset.
        sdk->CurrentPlistFile.lucky_spin_popup_min_level_to_show = 77;
        // The log is shared by all the cases, so each one compares with the count taken just
        // before it.
        const size_t warnings = run.log().Count(LogLevel::Warning);
        sdk->HandlePlistData(c.text);
        EXPECT_EQ(sdk->CurrentPlistFile.lucky_spin_popup_min_level_to_show, c.resets ? 2 : 77) << c.text;
        EXPECT_EQ(run.log().Count(LogLevel::Warning), warnings + (c.resets ? 1 : 0)) << c.text;
        if (c.line) {
            EXPECT_TRUE(run.log().Has(LogLevel::Info, c.line)) << c.text;
        }
    }
    // A file without data_version has the default one, which is accepted.
    sdk->HandlePlistData("{\"lucky_spin_popup_delay_in_minutes\":15}");
    EXPECT_EQ(sdk->CurrentPlistFile.lucky_spin_popup_delay_in_minutes, 15);
}

// Runs two engines one after the other on the same data folder, which is why it builds its own
// runners instead of using the fixture. A body that fails to parse resets the values in memory but
// leaves the stored text, so the second start is back at 5.
TEST(RemoteFileAcrossStarts, ABodyThatIsNotJsonResetsToDefaultsAndTheNextStartUsesTheStoredTextAgain) {
    LocalHttpServer server{{{"/junk/piano_and_nsdk.json", Reply(200, "<html>maintenance</html>")}}};
    // The process id keeps test processes running at the same time out of each other's folder, and
    // clearing it first removes what an earlier process with the same id may have left.
    auto dir = std::filesystem::temp_directory_path() / ("kf-remote-file-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    HeadlessRunner::Options options;
    options.dataDir = dir;
    {
        HeadlessRunner run(options);
        run.engine().settings().Override("PLIST_LINK", server.Url("/junk/piano_and_nsdk.json"));
        run.engine().prefs().SetString(InhouseSDK::CACHED_PLIST_DATA, kGood);
        InhouseSDK* sdk = InhouseSDK::Instance();
        EXPECT_EQ(sdk->CurrentPlistFile.lucky_spin_popup_min_level_to_show, 5);
        // The transfer needs wall-clock time, so each step is followed by a sleep of one
        // millisecond; 5000 rounds give it at least five seconds before the checks below fail.
        for (int i = 0; i < 5000 && !run.log().Contains("server success"); ++i) {
            run.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One more step, in case the body is handled after the success line has been logged.
        run.Step();
        auto warnings = run.log().Texts(LogLevel::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        // rfind with position 0 tests for a prefix; the rest of the line is the error's own text,
        // which the test does not fix.
        EXPECT_EQ(warnings[0].rfind("[Inhouse SDK] Handle Plist File Error !!! [TRY CATCH]: ", 0), 0u) << warnings[0];
        EXPECT_EQ(sdk->CurrentPlistFile.lucky_spin_popup_min_level_to_show, 2) << "defaults, even over a good file";
        EXPECT_EQ(sdk->CurrentPlistFile.lucky_spin_popup_delay_in_minutes, 60);
        EXPECT_EQ(run.engine().prefs().GetString(InhouseSDK::CACHED_PLIST_DATA), kGood);
    }
    {
        // The first runner is gone by now, so this one starts from what was saved in the folder.
        // Nothing is stepped before the checks, so the 5 comes from the stored text and not from a
        // download.
        HeadlessRunner run(options);
        InhouseSDK* sdk = InhouseSDK::Instance();
        EXPECT_TRUE(run.log().Has(LogLevel::Info, "[Inhouse SDK] Found cached plist data, handle it first"));
        EXPECT_EQ(sdk->CurrentPlistFile.lucky_spin_popup_min_level_to_show, 5);
    }
    std::filesystem::remove_all(dir);
}

namespace {
struct Background : AdsTest {
    // The server is a member, so it is already built when the constructor body asks for its
    // address, although it is declared below.
    Background() : AdsTest(0.25) { Set("PLIST_LINK", server.Url("/piano_and_nsdk.json")); }
    LocalHttpServer server{{{"/piano_and_nsdk.json", Reply(200, kGood)}}};
};
struct SlowRetries : AdsTest {
    SlowRetries() : AdsTest(0.25) {}
    LocalHttpServer server{{{"/down/piano_and_nsdk.json", Reply(503, "busy")}}};
};
}  // namespace

TEST_F(SlowRetries, AFailedDownloadIsTriedAgainEvery300Seconds) {
    Set("PLIST_LINK", server.Url("/down/piano_and_nsdk.json"));
    InhouseSDK::Instance();
    const std::string failed = "[Inhouse SDK] Download Data Error !!! [IF ELSE] :\nHTTP 503";
    const std::string begin = "[Inhouse SDK] Begin downloading plist file";
    // Each round covers one failure and the start of the next attempt, so three rounds show that
    // the retry repeats and does not stop after the first.
    for (size_t attempt = 1; attempt <= 3; ++attempt) {
        // The transfer takes wall-clock time; the wait after it is game time.
        ASSERT_TRUE(StepUntil([&] { return Lines(failed) >= attempt; }, 30, true)) << attempt;
        const double failedAt = Now();
        EXPECT_EQ(server.Hits("/down/piano_and_nsdk.json"), attempt);
        EXPECT_EQ(Lines("[Inhouse SDK] Try to download plist file after 300 seconds"), attempt);
        // The first download logged its line at creation, so after failure n there are n such
        // lines and the retry makes it n + 1. The limit of 310 leaves a little room above the
        // expected 300 seconds.
        ASSERT_TRUE(StepUntil([&] { return Lines(begin) > attempt; }, 310)) << attempt;
        EXPECT_NEAR(Now() - failedAt, 300, 0.25) << "retry " << attempt;
    }
}

TEST_F(Background, GoingToTheBackgroundDownloadsAgainOnlyAnHourAfterTheLastRefresh) {
    InhouseSDK* sdk = InhouseSDK::Instance();
    auto begun = [&] { return Lines("[Inhouse SDK] Begin downloading plist file"); };
    EXPECT_EQ(begun(), 1u);
    // The delay is measured from the layer's creation here: 600 seconds is short of the 3600 that
    // a refresh requires.
    run.StepSeconds(600);
    run.engine().SetPaused(true);
    // Returns the first line that reports a refused refresh, or an empty string if there is none.
    auto notYet = [&] {
        for (const std::string& t : run.log().Texts(LogLevel::Info))
            if (t.rfind("[Inhouse SDK] Not enough delay, do update later: ", 0) == 0) return t;
        return std::string();
    };
    std::string line = notYet();
    ASSERT_FALSE(line.empty());
    const std::string prefix = "[Inhouse SDK] Not enough delay, do update later: ";
    const size_t dash = line.find(" - ");
    ASSERT_NE(dash, std::string::npos);
    // The line reads like "...later: 600 - 3600", elapsed seconds and then the required ones. The
    // elapsed part is cut out between the prefix and the dash and compared loosely, as it depends
    // on the step length.
    EXPECT_NEAR(std::stod(line.substr(prefix.size(), dash - prefix.size())), 600, 1);
    EXPECT_EQ(line.substr(dash), " - 3600");
    // A few steps give a download begun by mistake the chance to show up in the log.
    run.Step(4);
    EXPECT_EQ(begun(), 1u) << "no download";
    run.engine().SetPaused(false);
    EXPECT_EQ(begun(), 1u) << "coming back does nothing";

    // Together with the earlier 600 seconds this reaches the 3600 that are required, so the next
    // pause refreshes.
    run.StepSeconds(3000);
    run.engine().SetPaused(true);
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "[Inhouse SDK][Background] Re-download plist file"));
    EXPECT_EQ(begun(), 2u);
    // No step has run since the pause, so the time is moved when the refresh begins, not when its
    // download ends.
    EXPECT_NEAR(sdk->LastUpdateTime, Now(), 1e-9);
    run.engine().SetPaused(false);
    // By now more than an hour has passed since creation but just a minute since the refresh,
    // which shows which of the two is counted from.
    run.StepSeconds(60);
    run.engine().SetPaused(true);
    EXPECT_EQ(begun(), 2u) << "the hour counts from that refresh";
}

// --- the watcher and the listeners ---

namespace {

struct Watcher : AdsTest {
    // Records the events in order. The value that comes with them is null, so a listener has to
    // ask the layer for the flag itself.
    struct Heard : InhouseSDKListener {
        std::vector<InhouseSDKEvent> events;
        void OnInhouseSDKChanged(InhouseSDKEvent evt, const void* value) override {
            EXPECT_EQ(value, nullptr);
            events.push_back(evt);
        }
    };
    // An element with an AwardAdObject of that type: on the element itself,
    // or on a holder with the element, hidden, as its Target (a component
    // of a hidden object never starts).
    AwardAdObject* Element(const std::string& name, AwardAdObjectType type, bool onItself) {
        GameObject* element = run.world().Create(name);
        GameObject* holder = element;
        if (!onItself) {
            holder = run.world().Create(name + " holder");
            element->SetParent(holder);
            element->SetActive(false);
        }
        auto* award = holder->AddComponent<AwardAdObject>();
        // Type and Target are set before the next step, because the component's Start, which
        // registers it, runs in that step.
        award->Type = type;
        if (!onItself) award->Target = element;
        return award;
    }
};

}  // namespace

TEST_F(Watcher, TheFlagFollowsTheNetworksWithinASecondAndListenersHearChangesOnly) {
    QuickNetworks();
    InhouseSDK* sdk = InhouseSDK::Instance();
    Heard heard;
    sdk->AddDelegate(&heard);
    // Adding the same listener again, or a null one, has no effect: there is still a single
    // FirstAdd.
    sdk->AddDelegate(&heard);
    sdk->AddDelegate(nullptr);
    EXPECT_EQ(heard.events, std::vector{InhouseSDKEvent::FirstAdd}) << "once, at once";
    EXPECT_FALSE(sdk->IsThereAnyVideoAd());
    // IsThereAnyVideoAdLocal() asks the networks directly, while IsThereAnyVideoAd() returns the
    // flag that the watcher last copied from them. The two may differ for up to a second.
    ASSERT_TRUE(StepUntil([&] { return sdk->IsThereAnyVideoAdLocal(); }, 3));
    const double readyAt = Now();
    EXPECT_FALSE(sdk->IsThereAnyVideoAd()) << "the flag is the watcher's, not the adapters'";
    ASSERT_TRUE(StepUntil([&] { return sdk->IsThereAnyVideoAd(); }, 2));
    EXPECT_LE(Now() - readyAt, 1.0 + 1e-6);
    EXPECT_EQ(heard.events, (std::vector{InhouseSDKEvent::FirstAdd, InhouseSDKEvent::AwardAd}));
    run.StepSeconds(3);
    EXPECT_EQ(heard.events.size(), 2u) << "no change, no event";

    // While AdChecking is off (a run on the board) the flag keeps its value.
    sdk->AdChecking = false;
    // Turning both settings off makes the direct answer false without a step, while the flag has
    // to wait for the watcher.
    Set("ADMOB_REWARD_AD", "false");
    Set("VEXA_REWARD_AD", "false");
    EXPECT_FALSE(sdk->IsThereAnyVideoAdLocal());
    run.StepSeconds(3);
    EXPECT_TRUE(sdk->IsThereAnyVideoAd());
    EXPECT_EQ(heard.events.size(), 2u);
    sdk->AdChecking = true;
    // Slightly more than the watcher's one-second period, so that one check is certain to fall
    // within it.
    run.StepSeconds(1.01);
    EXPECT_FALSE(sdk->IsThereAnyVideoAd());
    // AwardAd reports a change in either direction, here the loss of the last video.
    EXPECT_EQ(heard.events.back(), InhouseSDKEvent::AwardAd);
    // The listener is a local object that ends before the layer does, so it has to be taken out
    // first.
    sdk->RemoveDelegate(&heard);
}

TEST_F(Watcher, AwardAdObjectsShowOrHideAsTheyStartAndAsTheFlagChanges) {
    InhouseSDK* sdk = ReadyBoth();
    // The flag is already true when the elements are made, so they must take their state from
    // FirstAdd; no change event is coming.
    ASSERT_TRUE(StepUntil([&] { return sdk->IsThereAnyVideoAd(); }, 2));
    AwardAdObject* show = Element("ShowOnLoaded", AwardAdObjectType::ShowOnLoaded, false);
    ASSERT_NE(show->Target, nullptr);
    AwardAdObject* hide = Element("HideOnLoaded", AwardAdObjectType::HideOnLoaded, true);
    AwardAdObject* other = Element("Unknown", AwardAdObjectType::Unknown, true);
    GameObject* shown = show->Target;
    GameObject* hidden = hide->gameObject();
    EXPECT_FALSE(shown->ActiveSelf());
    run.Step();  // their Start: FirstAdd
    EXPECT_TRUE(shown->ActiveSelf()) << "a video is ready";
    EXPECT_FALSE(hidden->ActiveSelf());
    // An object of type Unknown is left as it is, whichever way the flag goes.
    EXPECT_TRUE(other->gameObject()->ActiveSelf());

    Set("ADMOB_REWARD_AD", "false");
    Set("VEXA_REWARD_AD", "false");
    run.StepSeconds(1.01);
    EXPECT_FALSE(sdk->IsThereAnyVideoAd());
    EXPECT_FALSE(shown->ActiveSelf());
    EXPECT_TRUE(hidden->ActiveSelf()) << "a hidden element still hears";
    EXPECT_TRUE(other->gameObject()->ActiveSelf());

    // A destroyed element is forgotten.
    run.world().Destroy(show->gameObject());
    run.Step();
    // One network is enough to bring the flag back. The change is then announced with the
    // destroyed listener gone and the remaining ones still served.
    Set("ADMOB_REWARD_AD", "true");
    run.StepSeconds(1.01);
    EXPECT_TRUE(sdk->IsThereAnyVideoAd());
    EXPECT_FALSE(hidden->ActiveSelf());
}
