// The shipped language table: complete in both languages, well formed, and
// holding every key the game's code asks for.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "engine/headless.h"
#include "i18n/composite_format.h"
#include "i18n/nlang.h"

using namespace kf;
namespace fs = std::filesystem;

namespace {

// The key scan below also finds the sources from here: it walks the src folder that lies beside
// this one.
const fs::path kAssets = KF_SOURCE_ASSETS;

// A path that cannot be opened gives empty text, not an exception, so a wrong path shows up only
// in what the caller checks next.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A table that fails to parse records a test failure with the parser's message, then comes back
// empty so that the caller can still run its own checks.
Translations ShippedTable() {
    std::string error;
    auto table = Translations::Parse(ReadFile(kAssets / "Data/lang.json"), &error);
    EXPECT_TRUE(table) << error;
    return table.value_or(Translations{});
}

// Only the index numbers are kept, as a set, so order, repeats, alignment and format parts do not
// count: "{1} of {0,4} {0}" gives "0" and "1". A translation may therefore reorder its values
// freely.
std::set<std::string> Placeholders(const std::string& text) {
    static const std::regex item(R"(\{(\d+)[^}]*\})");
    std::set<std::string> out;
    for (std::sregex_iterator it(text.begin(), text.end(), item), end; it != end; ++it) out.insert((*it)[1]);
    return out;
}

}  // namespace

TEST(LanguageTable, EveryEntryHasBothTextsWithTheSamePlaceholders) {
    Translations table = ShippedTable();
    ASSERT_FALSE(table.Entries.empty());
    std::set<std::string> keys;
    // Ten values satisfy the indexes 0 to 9; a text that asks for {10} fails to format and is
    // reported.
    const std::vector<std::string> values(10, "v");
    for (const Translation& t : table.Entries) {
        SCOPED_TRACE(t.Key);
        EXPECT_FALSE(t.Key.empty());
        EXPECT_TRUE(keys.insert(t.Key).second) << "duplicate key: only the first would ever show";
        EXPECT_FALSE(t.EN.empty());
        EXPECT_FALSE(t.VN.empty());
        std::string error;
        EXPECT_TRUE(CompositeFormat(t.EN, values, &error)) << "EN: " << error;
        EXPECT_TRUE(CompositeFormat(t.VN, values, &error)) << "VN: " << error;
        EXPECT_EQ(Placeholders(t.EN), Placeholders(t.VN)) << "both languages must use the same values";
    }
}

TEST(LanguageTable, HoldsEveryKeyTheCodeAsksFor) {
    Translations table = ShippedTable();
    std::set<std::string> keys;
    for (const Translation& t : table.Entries) keys.insert(t.Key);

    // The keys the rules name, whether or not their screen exists yet.
    std::set<std::string> wanted = {
        "challenge_your_best",      "challenge_your_new_best", "general_endless_tiles",  "general_on",
        "general_off",              "general_you",             "message_diamond_ex_music", "message_receive_diamonds",
        "message_receive_musics",   "message_receive_need_more", "message_video_not_load", "playfield_bonus_time",
        "revive_retain_message",
    };
    // Every literal key handed to the localisation calls in the sources.
    for (const auto& entry : fs::recursive_directory_iterator(kAssets.parent_path() / "src")) {
        auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        std::string text = ReadFile(entry.path());
        // Each marker ends in the opening quote, so only literal keys are collected; a key passed
        // in a variable is not seen and has to be named in the list above.
        for (const char* marker : {"GetString(\"", "SetMultiLanguageKey(\"", "SetMultiLanguageKeyAndValues(\"", "Key = \""})
            for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
                // For GetString("general_on") the key runs from just after the opening quote to
                // the closing one, which gives general_on.
                size_t start = at + std::strlen(marker), end = text.find('"', start);
                std::string key = text.substr(start, end - start);
                // Upper-case literals are preference keys, not texts.
                if (!key.empty() && key.front() >= 'a' && key.front() <= 'z') wanted.insert(key);
            }
    }
    for (const std::string& key : wanted) EXPECT_TRUE(keys.count(key)) << "missing from lang.json: " << key;
}

// Goes through a real start on a Vietnamese device: without a language argument the lookup uses
// the current language, and an explicit one overrides it for that call.
TEST(LanguageTable, TheGameLoadsIt) {
    HeadlessRunner::Options o;
    o.language = "vi";
    HeadlessRunner run(o);
    NLANG* lang = NLANG::Instance();
    EXPECT_EQ(lang->GetString("general_on"), "BẬT");
    EXPECT_EQ(lang->GetString("general_on", NLanguage::EN), "ON");
    EXPECT_EQ(lang->GetString("message_receive_diamonds", {"3"}), "Bạn nhận được 3 kim cương!");
    EXPECT_EQ(run.log().Count(LogLevel::Error), 0u);
}
