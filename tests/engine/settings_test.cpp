/*
 * Checks where a setting's value comes from and what becomes of values that do not parse. A lookup
 * tries the override, then the environment, the file, the shipped defaults and last the caller's
 * default. The fixture gives a test its own directory for a settings file, which Settings reads
 * once, so a file written after the first lookup needs Reload to be seen.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/log.h"
#include "engine/settings.h"

namespace kf {
namespace {

namespace fs = std::filesystem;

struct SettingsTest : ::testing::Test {
    // The process id keeps test processes running side by side apart; tests within one process
    // reuse the path in turn, so TearDown must empty it.
    fs::path dir = fs::temp_directory_path() / ("kf-settings-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    // The environment is shared by the whole process: a variable left set would outrank the file
    // in the next test.
    void TearDown() override {
        ::unsetenv("KEYFALL_KF_TEST_KEY");
        fs::remove_all(dir);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // following read.
    void Write(const std::string& text) { std::ofstream(dir / Settings::kFileName) << text; }
};

TEST_F(SettingsTest, OverrideThenEnvironmentThenFileThenDefault) {
    Settings settings(dir);
    EXPECT_EQ(settings.String("KF_TEST_KEY", "default"), "default");
    EXPECT_FALSE(settings.Find("KF_TEST_KEY"));
    Write(R"({"KF_TEST_KEY": "from file", "RATE": 0.25, "ON": true, "COUNT": 7})");
    EXPECT_EQ(settings.String("KF_TEST_KEY", "default"), "default") << "the file is read once";
    settings.Reload();
    EXPECT_EQ(settings.String("KF_TEST_KEY"), "from file");
    EXPECT_DOUBLE_EQ(settings.Number("RATE", 1), 0.25);
    EXPECT_TRUE(settings.Bool("ON", false));
    EXPECT_EQ(settings.Int("COUNT", 0), 7);
    ::setenv("KEYFALL_KF_TEST_KEY", "from env", 1);
    // The new variable is seen without Reload, unlike a change to the file.
    EXPECT_EQ(settings.String("KF_TEST_KEY"), "from env");
    settings.Override("KF_TEST_KEY", "overridden");
    EXPECT_EQ(settings.String("KF_TEST_KEY"), "overridden");
    settings.ClearOverride("KF_TEST_KEY");
    EXPECT_EQ(settings.String("KF_TEST_KEY"), "from env");
}

TEST_F(SettingsTest, BadValuesAndFilesFallBackWithAWarning) {
    LogCapture capture;
    Write("[1, 2]");
    Settings settings(dir);
    EXPECT_EQ(settings.Int("COUNT", 3), 3);
    EXPECT_TRUE(capture.Contains("is not a JSON object"));

    // A numeric default of -1 tells a parsed "0" from a fallback. "inf" is refused as a number yet
    // counts as true.
    struct Case {
        const char* text;
        bool asBool;  // with false as the default
        double asNumber;  // with -1 as the default
    } cases[] = {{"yes", true, -1}, {"Off", false, -1}, {"0", false, 0}, {"2.5", true, 2.5},
                 {"maybe", false, -1}, {"", false, -1}, {"inf", true, -1}};
    for (const Case& c : cases) {
        settings.Override("V", c.text);
        EXPECT_EQ(settings.Bool("V", false), c.asBool) << c.text;
        EXPECT_DOUBLE_EQ(settings.Number("V", -1), c.asNumber) << c.text;
    }
    // 1e12 is far beyond a 32-bit int (about 2.1e9), so the default 5 comes back instead of a
    // cut-off number.
    settings.Override("V", "1e12");
    EXPECT_EQ(settings.Int("V", 5), 5) << "out of range";
}

TEST_F(SettingsTest, ShippedDefaultsSitBelowTheFileAndAboveTheCallersDefault) {
    LogCapture capture;
    Settings settings(dir);
    EXPECT_TRUE(settings.SetDefaults(R"({"KF_TEST_KEY": "shipped", "COUNT": 4, "ONLY_SHIPPED": "s"})", "defaults"));
    EXPECT_EQ(settings.String("KF_TEST_KEY", "caller"), "shipped");
    EXPECT_EQ(settings.Int("COUNT", 0), 4);
    Write(R"({"KF_TEST_KEY": "from file"})");
    // Reload rereads the file but leaves the shipped layer in place.
    settings.Reload();
    EXPECT_EQ(settings.String("KF_TEST_KEY"), "from file");
    EXPECT_EQ(settings.String("ONLY_SHIPPED"), "s") << "a key the file lacks still comes from the defaults";
    ::setenv("KEYFALL_KF_TEST_KEY", "from env", 1);
    EXPECT_EQ(settings.String("KF_TEST_KEY"), "from env");

    // A broken defaults text empties the layer rather than keeping stale keys.
    EXPECT_FALSE(settings.SetDefaults("not json", "broken.json"));
    EXPECT_TRUE(capture.Contains("broken.json is not a JSON object"));
    EXPECT_FALSE(settings.Find("ONLY_SHIPPED"));
    EXPECT_EQ(settings.Int("COUNT", 9), 9);
}

TEST(SettingsForLog, KeepsOnlyAPrefix) {
    // Sixteen characters show their first four; three are masked entirely, as a prefix would give
    // away the whole value.
    EXPECT_EQ(Settings::ForLog("abcdefghijklmnop"), "abcd…");
    EXPECT_EQ(Settings::ForLog("abc"), "***");
    EXPECT_EQ(Settings::ForLog(""), "(empty)");
}

}  // namespace
}  // namespace kf
