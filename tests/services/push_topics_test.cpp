/*
 * Checks how a device registers for push messages with a backend played by a local HTTP server.
 * Registering makes or reuses an install token, stores it, and posts it to one topic's subscribe
 * path and two others' unsubscribe paths, chosen by the system language. Without a usable backend
 * address, none of this happens and the log gives the reason. The last tests need no server: they
 * check which addresses are accepted and how a finished task is turned into log lines.
 */
#include <gtest/gtest.h>

#include "engine/local_http_server.h"
#include "engine/prefs.h"
#include "services/backend_client.h"
#include "services/backend_fixture.h"
#include "services/firebase_constant.h"
#include "services/firebase_manager.h"
#include "services/task_util.h"

using namespace kf;
using test::BackendFixture;
using test::LocalHttpReply;
using test::LocalHttpServer;

namespace {

constexpr const char* kEnglish = "FCM_TOPIC_PLINQUO_2_English";
constexpr const char* kVietnamese = "FCM_TOPIC_PLINQUO_2_Vietnamese";
constexpr const char* kChinese = "FCM_TOPIC_PLINQUO_2_Chinese";

// Builds the request path, for example /topics/FCM_TOPIC_PLINQUO_2_English/subscribe.
std::string Path(const char* topic, const char* action) { return std::string("/topics/") + topic + "/" + action; }

}  // namespace

TEST_F(BackendFixture, AFrenchDeviceSubscribesTheEnglishTopicAndLeavesTheOthers) {
    LocalHttpReply ok;
    ok.body = "{}";
    // One of the three requests is refused, to show that its failure does not hold back the other
    // two.
    LocalHttpReply refused;
    refused.status = 403;
    refused.body = R"({"error": {"message": "token not accepted", "status": "PERMISSION_DENIED"}})";
    LocalHttpServer server({{Path(kEnglish, "subscribe"), ok},
                            {Path(kVietnamese, "unsubscribe"), ok},
                            {Path(kChinese, "unsubscribe"), refused}});
    // The address ends in a slash, which must not lead to a double slash in the request paths, or
    // the server's routes would not match.
    FirebaseManager* fb = Start({{"BACKEND_URL", server.Url("/")}}, "fr_FR.UTF-8");
    ASSERT_TRUE(fb->IsInitialized());
    fb->RegisterFCMFunctions();
    const std::string chineseOp = std::string("[FirebaseManager] Unsubscribe Topic Async: ") + kChinese;
    // The requests may finish in any order, so the wait is for all four outcomes. It looks for the
    // part of each line that success and failure share, and the checks below tell them apart.
    ASSERT_TRUE(StepUntil([&] {
        return run->log().Contains(chineseOp) && run->log().Contains("RequestPermissionAsync") &&
               run->log().Contains(std::string("Async: ") + kEnglish) &&
               run->log().Contains(std::string("Async: ") + kVietnamese);
    }));
    EXPECT_EQ(server.Hits(Path(kEnglish, "subscribe")), 1u);
    EXPECT_EQ(server.Hits(Path(kVietnamese, "unsubscribe")), 1u);
    EXPECT_EQ(server.Hits(Path(kChinese, "unsubscribe")), 1u);
    for (const std::string& wrong : {Path(kEnglish, "unsubscribe"), Path(kVietnamese, "subscribe"), Path(kChinese, "subscribe")})
        EXPECT_EQ(server.Hits(wrong), 0u) << wrong;
    EXPECT_EQ(server.LastMethod(), "POST");
    // The three requests carry the same body, so it does not matter which of them arrived last.
    EXPECT_EQ(nlohmann::json::parse(server.LastBody()), (nlohmann::json{{"token", BackendClient::RegistrationToken()}}));

    const LogCapture& log = run->log();
    EXPECT_TRUE(log.Has(LogLevel::Info, std::string("[FirebaseManager] Subscribe Topic Async: ") + kEnglish + " completed"));
    EXPECT_TRUE(log.Has(LogLevel::Info, std::string("[FirebaseManager] Unsubscribe Topic Async: ") + kVietnamese + " completed"));
    EXPECT_TRUE(log.Has(LogLevel::Info, chineseOp + " encounted an error."));
    // The second line of a failure holds the HTTP status and the message taken from the JSON error
    // body.
    EXPECT_TRUE(log.Has(LogLevel::Info, "[" + chineseOp + "].403: token not accepted"));
    EXPECT_TRUE(log.Has(LogLevel::Info, "[FirebaseManager] RequestPermissionAsync completed"));
}

// The chosen topic moves to the front and the other two keep the order English, Vietnamese,
// Chinese. A language without a topic of its own, such as fr or ja, gets English.
TEST(FirebaseTopics, TheSystemLanguageChoosesTheTopicToSubscribeFirst) {
    struct Case {
        const char* language;
        std::vector<std::string> topics;  // subscribed, then the two unsubscribed
    } cases[] = {
        {"zh", {kChinese, kEnglish, kVietnamese}},
        {"vi", {kVietnamese, kEnglish, kChinese}},
        {"en", {kEnglish, kVietnamese, kChinese}},
        {"fr", {kEnglish, kVietnamese, kChinese}},
        {"ja", {kEnglish, kVietnamese, kChinese}},
    };
    for (const Case& c : cases) EXPECT_EQ(FirebaseManager::TopicsFor(c.language), c.topics) << c.language;
}

TEST_F(BackendFixture, TheTokenIsMadeOnceKeptAcrossRestartsAndNeverLoggedInFull) {
    LocalHttpReply ok;
    ok.body = "{}";
    // Just the English subscription has a route; this test looks at the token and not at how the
    // other requests end.
    LocalHttpServer server({{Path(kEnglish, "subscribe"), ok}});
    std::map<std::string, std::string> settings{{"BACKEND_URL", server.Url("")}};

    FirebaseManager* fb = Start(settings);
    EXPECT_FALSE(fb->FCMToken()) << "no token before registering";
    run->engine().prefs().SetString(FirebaseManager::FCM_TOKEN_KEY, "");
    EXPECT_FALSE(fb->FCMToken()) << "an empty text reads as none";
    fb->RegisterFCMFunctions();
    ASSERT_TRUE(StepUntil([&] { return fb->FCMToken().has_value(); }));
    const std::string token = *fb->FCMToken();
    EXPECT_EQ(token.size(), 64u);
    // The token is kept under two keys: the backend client's install token, and the copy that the
    // manager stores once it is delivered.
    EXPECT_EQ(token, run->engine().prefs().GetString(BackendClient::kInstallTokenKey));
    // The log shows the token as Settings::ForLog renders it, and ExpectNotLogged then checks that
    // the full text appears nowhere.
    EXPECT_TRUE(run->log().Has(LogLevel::Info,
                               "[Firebase Manager] Received Registration Token: " + Settings::ForLog(token)));
    ExpectNotLogged({token});

    // A later run of the same install gets the same token.
    fb = Start(settings);
    // Read before registering, so it comes from the preferences that the previous run saved.
    EXPECT_EQ(fb->FCMToken(), token);
    fb->RegisterFCMFunctions();
    // The stored token is there from the start, so waiting for it would end at once; the log line
    // shows that this run's registration has delivered it.
    ASSERT_TRUE(StepUntil([&] { return run->log().Contains("Received Registration Token"); }));
    EXPECT_EQ(fb->FCMToken(), token);
    ExpectNotLogged({token});

    // Another install (a fresh data folder) gets another.
    run.reset();
    // The engine has been closed just above, so it can't write its preferences back into the
    // folder being removed.
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    fb = Start(settings);
    fb->RegisterFCMFunctions();
    ASSERT_TRUE(StepUntil([&] { return fb->FCMToken().has_value(); }));
    EXPECT_NE(*fb->FCMToken(), token);

    // Removed before it was delivered, the handler stores nothing.
    run->engine().prefs().DeleteKey(FirebaseManager::FCM_TOKEN_KEY);
    fb->RegisterFCMFunctions();
    fb->UnregisterFCMFunctions();
    // Enough steps for a delivery to have happened if the handler were still registered; the key
    // was deleted first, so any stored token would show.
    run->Step(3);
    EXPECT_FALSE(fb->FCMToken());
}

TEST_F(BackendFixture, WithoutABackendAddressNothingIsSentAndTheLogSaysWhy) {
    FirebaseManager* fb = Start({});
    ASSERT_TRUE(fb->IsInitialized()) << "analytics do not need the backend";
    EXPECT_FALSE(fb->Backend().Available());
    EXPECT_TRUE(run->log().Has(LogLevel::Info,
                               "[Firebase Manager] Backend unavailable, so are push topics and the server date: no "
                               "backend address (BACKEND_URL is empty)"));
    fb->RegisterFCMFunctions();
    EXPECT_TRUE(run->log().Has(LogLevel::Info,
                               "[Firebase Manager] Push topics are unavailable: no backend address (BACKEND_URL is empty)"));
    // The server date is asked for some time after the start, so its line needs a while to appear.
    run->StepSeconds(2);
    EXPECT_TRUE(run->log().Has(
        LogLevel::Info, "[ServerTimeManager] The server date is unavailable: no backend address (BACKEND_URL is empty)"));
    // Nothing is in flight, and the missing [Http] lines show that no request was made and
    // finished earlier either.
    EXPECT_EQ(run->engine().http().InFlight(), 0u);
    EXPECT_FALSE(run->log().Contains("[Http]"));
    EXPECT_FALSE(run->log().Contains("Topic Async"));
    EXPECT_FALSE(fb->FCMToken());
    EXPECT_FALSE(run->engine().prefs().HasKey(BackendClient::kInstallTokenKey)) << "no token is made for nothing";
}

TEST(BackendClientAddress, OnlyHttpsOrThisMachine) {
    struct Case {
        const char* url;
        const char* base;  // empty: unavailable
        const char* reason;
    } cases[] = {
        {"", "", "no backend address (BACKEND_URL is empty)"},
        {"   ", "", "no backend address"},
        {"https://backend.example.org/", "https://backend.example.org", ""},
        {" https://backend.example.org/api// ", "https://backend.example.org/api", ""},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080", ""},
        {"http://localhost/", "http://localhost", ""},
        {"http://[::1]:9000", "http://[::1]:9000", ""},
        {"http://backend.example.org", "", "must use https"},
        {"http://127.0.0.1.example.org", "", "must use https"},
        {"ftp://backend.example.org", "", "not an http(s) address"},
        {"backend.example.org", "", "not an http(s) address"},
        {"https://", "", "not an http(s) address"},
        {"https://backend.example.org/?key=1", "", "without a query"},
    };
    for (const Case& c : cases) {
        BackendClient client;
        client.Configure(std::string(c.url));
        EXPECT_EQ(client.BaseUrl(), c.base) << c.url;
        EXPECT_EQ(client.Available(), *c.base != '\0') << c.url;
        // The expected reason is a part of the full text. An empty one is found in any text, so
        // accepted addresses need the separate check below that there is no reason at all.
        EXPECT_NE(client.UnavailableReason().find(c.reason), std::string::npos) << c.url << ": " << client.UnavailableReason();
        if (*c.base) {
            EXPECT_TRUE(client.UnavailableReason().empty()) << c.url;
        }
    }
}

TEST(TaskUtil, LogsEachOutcomeAndTrueOnlyWhenCompleted) {
    BackendTask canceled;
    canceled.status = BackendTask::Status::Canceled;
    BackendTask faulted;
    faulted.status = BackendTask::Status::Faulted;
    // An error with a code is logged as "[op].404: not found", one without a code as its bare
    // message.
    faulted.errors = {{"not found", 404}, {"Connection refused", std::nullopt}};
    // A task left in its initial state has not finished, so it logs nothing and gives false, just
    // like a null one.
    BackendTask running;
    struct Case {
        const BackendTask* task;
        bool result;
        std::vector<std::string> lines;
    } cases[] = {
        {nullptr, false, {}},
        {&running, false, {}},
        {&canceled, false, {"op canceled."}},
        {&faulted, false, {"op encounted an error.", "[op].404: not found", "Connection refused"}},
        {nullptr, true, {"op completed"}},  // the completed task below
    };
    BackendTask done = BackendTask::Done("x");
    // The completed task is made after the table, so its address is filled in here; until then the
    // entry holds null.
    cases[4].task = &done;
    for (const Case& c : cases) {
        // A fresh capture for each case, so that the lines compared are that case's own.
        LogCapture log;
        EXPECT_EQ(TaskUtil::LogTaskCompletion(c.task, "op"), c.result);
        EXPECT_EQ(log.Texts(LogLevel::Info), c.lines);
        // Even a failed task is logged as information, with no warning or error.
        EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0u);
    }
}
