/*
 * Checks the clock that follows the server's date, from the settings to the parsed answer. The
 * configured key is turned into a digest which, joined with the password, names a backend
 * function; a local HTTP server answers at that path, and the date in its reply starts a clock
 * that runs on real time. A failed call is tried again after 120 seconds, while an answer that is
 * no date is final. Most tests start a game run with their own settings, step it until a log line
 * or state appears, and then look at the server's hit count. Others check that key, digest and
 * password stay out of the log, and that the date reader accepts only known forms.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "engine/local_http_server.h"
#include "engine/prefab.h"
#include "flow/callback_helper.h"
#include "services/backend_fixture.h"
#include "services/encrypt_manager.h"
#include "services/firebase_constant.h"
#include "services/server_date.h"
#include "services/server_time_manager.h"

using namespace kf;
using test::BackendFixture;
using test::LocalHttpReply;
using test::LocalHttpServer;
namespace fs = std::filesystem;

namespace {

constexpr const char* kKey = "Ab12Cd34Ef56Gh78";
constexpr const char* kKeyDigest = "726b689c01a4a93d53554f8d6dd1612d";  // MD5 of kKey
constexpr const char* kPassword = "pw12AB34";
// The name is 3 letters, 32 digits of digest, an underscore and 8 characters of password, which
// gives the 44 characters checked below.
const std::string kFunctionName = std::string("ccd") + kKeyDigest + "_" + kPassword;
// Built from the constant above, so it has to stay below it: constants in one source file are
// initialised in the order they are written.
const std::string kFunctionPath = "/functions/" + kFunctionName;

// The settings a run needs to reach the given server under the name built above. The server picks
// its own address, so the map is made anew for each one.
std::map<std::string, std::string> With(const LocalHttpServer& server) {
    return {{"BACKEND_URL", server.Url("")}, {"BACKEND_FUNCTION_KEY", kKey}, {"ENCRYPT_PASSWORD", kPassword}};
}

// Wraps a value as {"result": value}, the envelope the client unpacks. A null value stays in the
// envelope as null, which is a different case from a failed call.
LocalHttpReply Result(nlohmann::json result) {
    LocalHttpReply reply;
    reply.body = nlohmann::json{{"result", std::move(result)}}.dump();
    return reply;
}

double Seconds(ServerDate::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

TEST_F(BackendFixture, TheServerDateRunsOnRealTimeWhateverTheTimeScale) {
    LocalHttpServer server({{kFunctionPath, Result("2024-05-01T13:45:07Z")}});
    Start(With(server));
    // Looks the manager up without creating it, so a manager found here was made by the start of
    // the game and not by the test.
    ServerTimeManager* clock = ServerTimeManager::InstanceIfExists();
    ASSERT_NE(clock, nullptr) << "made with the backend's manager";
    EXPECT_EQ(clock->gameObject()->Name(), "~ServerTimeManager");
    EXPECT_EQ(ServerTimeManager::ServerTodayFunctionName(), kFunctionName);
    EXPECT_EQ(kFunctionName.size(), 44u);

    run->StepSeconds(0.45);
    EXPECT_EQ(run->engine().http().InFlight(), 0u) << "the first test of the backend is 0.5 s after start";
    ASSERT_TRUE(StepUntil([&] { return clock->TimeFetched(); }));
    EXPECT_EQ(server.Hits(kFunctionPath), 1u);
    EXPECT_EQ(server.LastMethod(), "POST");
    // The function takes no arguments, yet the body still carries a data field holding null.
    EXPECT_EQ(nlohmann::json::parse(server.LastBody()), (nlohmann::json{{"data", nullptr}}));
    EXPECT_TRUE(run->log().Has(LogLevel::Info, "[ServerTimeManager] Get server today value completed"));
    EXPECT_TRUE(run->log().Has(LogLevel::Info, "[ServerTimeManager] Get server today value: 2024-05-01T13:45:07Z"));

    const ServerDate received = ParseServerDate("2024-05-01T13:45:07Z");
    const double startGame = run->engine().time().time();
    // Ten seconds at scale 0 and twenty at scale 3 add 30 s to the server's clock, but 0 + 60 = 60
    // s to game time. A clock driven by game time would therefore be 30 s ahead.
    run->engine().time().SetTimeScale(0);
    run->StepSeconds(10);
    run->engine().time().SetTimeScale(3);
    run->StepSeconds(20);
    EXPECT_NEAR(Seconds(clock->ServerNow() - received), 30, 0.05);
    EXPECT_NEAR(run->engine().time().time() - startGame, 60, 0.1) << "game time ran at its own pace";
    // Well past the 120 s after which a failed call is repeated, so a success must not leave a
    // retry waiting.
    run->StepSeconds(200);
    EXPECT_EQ(server.Hits(kFunctionPath), 1u) << "asked once";
    ExpectNotLogged({kKey, kKeyDigest, kPassword});
}

// An answer can fail in two ways. The string 12345 and null are refused as invalid data, while
// "not a date" gets as far as the date reader and comes back as the minimum date. The call itself
// completed each time, so no retry is planned and the time stays unfetched.
TEST_F(BackendFixture, AnAnswerThatIsNoDateIsNotRetried) {
    struct Case {
        nlohmann::json result;
        const char* logged;  // the line after the completion
    } cases[] = {
        {"12345", "[ServerTimeManager] Get server today value failed, invalid data return from server"},
        {nullptr, "[ServerTimeManager] Get server today value failed, invalid data return from server"},
        {"not a date", "[ServerTimeManager] Get server today value: 0001-01-01T00:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result.dump());
        LocalHttpServer server({{kFunctionPath, Result(c.result)}});
        // The last argument is the length of a step in seconds. Coarser steps keep the long waits
        // below short.
        Start(With(server), "en", 0.1);
        ASSERT_TRUE(StepUntil([&] { return run->log().Has(LogLevel::Info, c.logged); }));
        EXPECT_TRUE(run->log().Has(LogLevel::Info, "[ServerTimeManager] Get server today value completed"));
        EXPECT_FALSE(ServerTimeManager::InstanceIfExists()->TimeFetched());
        run->StepSeconds(130);
        // Stepped seconds are not real ones, so a short real wait lets a stray request reach the
        // server before its hits are counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(server.Hits(kFunctionPath), 1u);
        EXPECT_FALSE(run->log().Contains("Try to get server time"));
    }
}

TEST_F(BackendFixture, AFailedCallIsRetried120SecondsLater) {
    LocalHttpReply failure;
    failure.status = 500;
    failure.body = R"({"error": {"message": "internal", "status": "INTERNAL"}})";
    LocalHttpServer server({{kFunctionPath, failure}});
    // Kept in a variable because the waits and tolerances below are worked out from it.
    const double step = 0.05;
    Start(With(server), "en", step);
    ServerTimeManager* clock = ServerTimeManager::InstanceIfExists();

    const std::string failed = "[ServerTimeManager] Get server today value failed: internal";
    // Each failed call adds one warning with this exact text, so the count tells which attempt has
    // just failed.
    auto failures = [&] {
        auto warnings = run->log().Texts(LogLevel::Warning);
        return static_cast<size_t>(std::count(warnings.begin(), warnings.end(), failed));
    };
    // Two rounds show that the retry repeats and that a second failure waits the full 120 s again.
    for (size_t calls = 1; calls <= 2; ++calls) {
        SCOPED_TRACE(calls);
        ASSERT_TRUE(StepUntil([&] { return failures() == calls; }));
        EXPECT_TRUE(run->log().Has(LogLevel::Info, "[ServerTimeManager] Try to get server time after 120 seconds"));
        const double failedAt = run->engine().time().time();
        // Stops two steps short, at 119.9 s after the failure, where the server must have seen no
        // new call. The three steps that follow lead to 120.05 s, just past the moment of the
        // retry.
        run->StepSeconds(120 - 2 * step);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(server.Hits(kFunctionPath), calls) << "not before 120 s";
        EXPECT_FALSE(clock->TimeFetched());
        run->Step(3);
        EXPECT_EQ(run->engine().http().InFlight(), 1u) << "asked again at 120 s";
        EXPECT_NEAR(run->engine().time().time() - failedAt, 120, 2 * step);
        // A request in flight may not have arrived yet, so the hit is waited for and not read at
        // once.
        ASSERT_TRUE(WaitFor([&] { return server.Hits(kFunctionPath) == calls + 1; }));
    }
}

TEST_F(BackendFixture, AnUnreachableBackendIsRetriedAndTheNameNeverLogged) {
    // Nothing listens on this port, so the connection itself fails and there is no error reply to
    // read.
    const std::string url = "http://127.0.0.1:" + std::to_string(LocalHttpServer::UnusedPort());
    Start({{"BACKEND_URL", url}, {"BACKEND_FUNCTION_KEY", kKey}, {"ENCRYPT_PASSWORD", kPassword}}, "en", 0.1);
    ASSERT_TRUE(StepUntil([&] { return run->log().Contains("Try to get server time after 120 seconds"); }));
    bool failureLogged = false;
    // A match at position 0 means the warning starts with this text. The reason is searched
    // without its first letter, so that both "Connect" and "connect" are found.
    for (const std::string& w : run->log().Texts(LogLevel::Warning))
        failureLogged |= w.rfind("[ServerTimeManager] Get server today value failed: ", 0) == 0 && w.find("onnect") != std::string::npos;
    EXPECT_TRUE(failureLogged) << "with the transfer's reason";
    // The logged address ends after the fixed first letters of the function name, which keeps the
    // digest and the password out of the line.
    EXPECT_TRUE(run->log().Contains(url + "/functions/ccd… failed")) << "the request is logged by its prefix";
    ExpectNotLogged({kKey, kKeyDigest, kPassword});
}

TEST_F(BackendFixture, AMalformedKeyLeavesThePlaceholderWithAWarning) {
    const std::string url = "http://127.0.0.1:" + std::to_string(LocalHttpServer::UnusedPort());
    // The keys break the length rule or the character rule: "tooShort" has 8 characters, the one
    // ending in "!" has 16 but not only letters and digits, and the last has 17.
    for (const char* key : {"", "tooShort", "Ab12Cd34Ef56Gh7!", "Ab12Cd34Ef56Gh789"}) {
        SCOPED_TRACE(key);
        Start({{"BACKEND_URL", url}, {"BACKEND_FUNCTION_KEY", key}});
        EXPECT_TRUE(run->log().Has(LogLevel::Info, "[Firebase Manager] Setting up Firebase Auth"));
        EXPECT_TRUE(run->log().Has(LogLevel::Warning,
                                   "[Firebase Manager] Decrypt key failed: BACKEND_FUNCTION_KEY is not 16 letters and digits"));
        EXPECT_EQ(FirebaseConstant::FB_DB_KEY_SERVER_TODAY, "server_today");
    }
    Start({{"BACKEND_URL", url}, {"BACKEND_FUNCTION_KEY", kKey}});
    EXPECT_EQ(FirebaseConstant::FB_DB_KEY_SERVER_TODAY, kKeyDigest);
    EXPECT_EQ(run->log().Count(LogLevel::Warning), 0u);
    // Without a backend the key is not used, and a missing one is no fault.
    Start({{"BACKEND_FUNCTION_KEY", ""}});
    // The run before left the digest in this static, so finding the placeholder shows that each
    // start sets it afresh.
    EXPECT_EQ(FirebaseConstant::FB_DB_KEY_SERVER_TODAY, "server_today");
    EXPECT_EQ(run->log().Count(LogLevel::Warning), 0u);
}

TEST_F(BackendFixture, TheShippedKeyAndPasswordAreSettingsNeverCodeNorLog) {
    std::ifstream in(fs::path(KF_SOURCE_ASSETS) / "config" / "settings.defaults.json");
    nlohmann::json shipped = nlohmann::json::parse(in);
    // Reading with at() throws when a setting is missing, so a dropped entry fails the test here
    // and not somewhere further on.
    const std::string key = shipped.at("BACKEND_FUNCTION_KEY"), password = shipped.at("ENCRYPT_PASSWORD");
    EXPECT_EQ(shipped.at("BACKEND_URL"), "") << "no backend unless an installation names one";
    EXPECT_EQ(key.size(), 16u);
    EXPECT_EQ(password.size(), 8u);
    const std::string digest = SDKUtils::STR2STR(key).value();
    const std::string name = "ccd" + digest + "_" + password;

    LocalHttpServer server({{"/functions/" + name, Result("Wed, 01 May 2024 13:45:07 GMT")}});
    // Only the address is given, so key and password have to come from the shipped defaults. The
    // server knows just the path made from those, and a fetched time therefore proves that the
    // game built the same name.
    Start({{"BACKEND_URL", server.Url("")}});
    EXPECT_EQ(EncryptManager::Instance()->password, password);
    ASSERT_TRUE(StepUntil([&] { return ServerTimeManager::InstanceIfExists()->TimeFetched(); }));
    ExpectNotLogged({key, digest, password});

    for (const auto& entry : fs::recursive_directory_iterator(fs::path(KF_SOURCE_ASSETS).parent_path() / "src")) {
        if (!entry.is_regular_file()) continue;
        // Read as raw bytes and searched as one string, so that no kind of file and no line ending
        // hides a match.
        std::ifstream file(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find(key), std::string::npos) << entry.path();
        EXPECT_EQ(text.find(password), std::string::npos) << entry.path();
    }
}

TEST_F(BackendFixture, TheEncryptManagerComesFromItsTemplate) {
    Start({{"ENCRYPT_PASSWORD", kPassword}});
    EncryptManager* encrypt = EncryptManager::Instance();
    ASSERT_NE(encrypt, nullptr);
    EXPECT_EQ(encrypt, EncryptManager::Instance());
    EXPECT_EQ(encrypt->gameObject()->Name(), "~EncryptManager");
    EXPECT_EQ(encrypt->password, kPassword);

    // A stored template may carry another password.
    Prefabs::Register(EncryptManager::kTemplatePath, [](World& world, GameObject* parent) {
        GameObject* root = world.Create("EncryptManager", parent);
        // The template brings its own password and the next start names none, so this value must
        // come through unchanged.
        root->AddComponent<EncryptManager>()->password = "other123";
        return root;
    });
    Start({});
    EXPECT_EQ(EncryptManager::Instance()->password, "other123");
    // The registration outlives the run, so without this later tests would build their manager
    // from this template.
    Prefabs::Unregister(EncryptManager::kTemplatePath);

    run->world().Destroy(EncryptManager::Instance()->gameObject());
    // Lets the destruction take effect before the manager is asked for again.
    run->Step();
    EXPECT_EQ(EncryptManager::Instance(), nullptr) << "not made again once destroyed";
}

// Each text is read and written back in UTC. An offset is taken off, so 20:45:07+07:00 becomes
// 13:45:07Z and 01:00:00-02 becomes 03:00:00Z. With slashes the month comes first unless the year
// does, so 5/1/2024 is the first of May. Fractions are cut after six digits, not rounded.
TEST(ServerDate, ReadsTheServersFormsAndNothingElse) {
    struct Case {
        const char* text;
        const char* read;  // as written back; "" for the minimum date
    } cases[] = {
        {"2024-05-01T13:45:07Z", "2024-05-01T13:45:07Z"},
        {"  2024-05-01 13:45:07  ", "2024-05-01T13:45:07Z"},
        {"2024-05-01T13:45:07.25Z", "2024-05-01T13:45:07.25Z"},
        {"2024-05-01T13:45:07.1234567Z", "2024-05-01T13:45:07.123456Z"},
        {"2024-05-01T20:45:07+07:00", "2024-05-01T13:45:07Z"},
        {"2024-05-01T08:15+0530", "2024-05-01T02:45:00Z"},
        {"2024-05-01T01:00:00-02", "2024-05-01T03:00:00Z"},
        {"2024-05-01", "2024-05-01T00:00:00Z"},
        {"2024/5/1 13:45", "2024-05-01T13:45:00Z"},
        {"5/1/2024", "2024-05-01T00:00:00Z"},
        {"5/1/2024 1:45:07 PM", "2024-05-01T13:45:07Z"},
        {"12/31/2023 12:00 am", "2023-12-31T00:00:00Z"},
        {"Wed, 01 May 2024 13:45:07 GMT", "2024-05-01T13:45:07Z"},
        {"1 may 2024 13:45:07 +0200", "2024-05-01T11:45:07Z"},
        {"2024-02-29", "2024-02-29T00:00:00Z"},
        {"2023-02-29", ""},
        {"2024-13-01", ""},
        {"2024-05-01T24:00:00Z", ""},
        {"2024-05-01T13:60Z", ""},
        {"5/1/2024 13:00 PM", ""},
        {"2024-05-01T13:45:07Zjunk", ""},
        {"0001-01-01T00:00:00+01:00", ""},
        {"1714571107", ""},
        {"not a date", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        ServerDate date = ParseServerDate(c.text);
        // Refused texts give the minimum date and no error. Among them are 29 February in a year
        // without one, 13:00 with PM, and a midnight in year 1 whose offset would lead to before
        // the minimum.
        if (*c.read == '\0')
            EXPECT_EQ(date, kMinServerDate) << c.text;
        else
            EXPECT_EQ(FormatServerDate(date), c.read) << c.text;
    }
    // The minimum date has a written form of its own, which is why the table marks refusals with
    // an empty text.
    EXPECT_EQ(FormatServerDate(kMinServerDate), "0001-01-01T00:00:00Z");
}
