/*
 * Checks how texts reach the screen: placeholder formatting, the choice and lookup of a language,
 * the calls to registered subscribers, the UI elements that redraw on a switch, and the picture
 * sizes read from image headers. The fixture writes a small table and two header-only pictures,
 * and Start then builds a headless run over them. Preferences live in a separate data folder that
 * survives a second Start, which is how a test sees what the next launch remembers. SetUp writes
 * files only, so each fixture test calls Start before it uses NLANG.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/headless.h"
#include "engine/prefs.h"
#include "i18n/composite_format.h"
#include "i18n/n_multi_language.h"
#include "i18n/nlang.h"
#include "support/audio_fixture.h"

using namespace kf;
namespace fs = std::filesystem;

TEST(CompositeFormat, PlaceholdersBracesAndFailures) {
    struct Case {
        const char* format;
        std::vector<std::string> values;
        std::optional<std::string> expected;  // nullopt: must fail
    };
    // Width counts characters, not bytes: "ô" takes two bytes in UTF-8, yet {0,4} puts three
    // spaces before it, and -4 puts them after. A format part such as 0.000 leaves the text value
    // as it is. A space may follow the index but not precede it.
    const Case cases[] = {
        {"Hello {0}", {"Ann"}, "Hello Ann"},
        {"{1} before {0}", {"a", "b"}, "b before a"},
        {"{0}{0}", {"x"}, "xx"},
        {"Value: {0}", {""}, "Value: "},
        {"{{0}} is literal", {}, "{0} is literal"},
        {"a}}b{{c", {}, "a}b{c"},
        {"{0,4}|{0,-4}|", {"ô"}, "   ô|ô   |"},
        {"{0:0.000}", {"5"}, "5"},
        {"{0 }", {"x"}, "x"},
        {"{1}", {"only one"}, std::nullopt},
        {"{0}", {}, std::nullopt},
        {"open {", {}, std::nullopt},
        {"close }", {}, std::nullopt},
        {"{ 0}", {"x"}, std::nullopt},
        {"{x}", {"x"}, std::nullopt},
        {"{0,}", {"x"}, std::nullopt},
        {"{0:a{b}", {"x"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::string error;
        auto got = CompositeFormat(c.format, c.values, &error);
        EXPECT_EQ(got, c.expected);
        // A failed format must also say why, since callers print this message.
        if (!c.expected) {
            EXPECT_FALSE(error.empty());
        }
    }
}

namespace {

struct LanguageFixture : ::testing::Test {
    test::AssetFolder assets;
    // The process id keeps test processes that run at the same time out of each other's
    // preferences.
    fs::path data = fs::temp_directory_path() / ("kf-lang-data-" + std::to_string(::getpid()));
    std::unique_ptr<HeadlessRunner> run;

    void SetUp() override {
        fs::create_directories(assets.Root() / "Data");
        // The entries are uneven on purpose: "greet" appears twice to show which one wins, "two"
        // needs two values, and "only_en" has no Vietnamese text.
        std::ofstream(assets.Root() / "Data/lang.json") << R"({"Entries": [
            {"Key": "greet", "EN": "Hello {0}", "VN": "Xin chào {0}", "CN": "ni hao"},
            {"Key": "greet", "EN": "second entry", "VN": "mục thứ hai"},
            {"Key": "two", "EN": "{0} and {1}", "VN": "{0} và {1}"},
            {"Key": "only_en", "EN": "English only"},
            {"Key": "flag", "EN": "Flags", "VN": "Cờ"}
        ]})";
        // The two sizes differ so that a test can tell which picture an element was sized from.
        WritePicture("Pictures/flag_en", 40, 30);
        WritePicture("Pictures/flag_vn", 64, 48);
    }
    // The run ends before its data folder is deleted under it.
    void TearDown() override {
        run.reset();
        fs::remove_all(data);
    }
    // The old run is destroyed before the new one is built; a plain assignment would build the new
    // one first and have both alive at once. The data folder is left alone, so calling this twice
    // acts as a restart.
    void Start(const std::string& language) {
        run.reset();
        HeadlessRunner::Options o;
        o.assetRoots = {assets.Root()};
        o.dataDir = data;
        o.language = language;
        run = std::make_unique<HeadlessRunner>(o);
    }
    // A PNG signature and header: all the size reader looks at.
    void WritePicture(const std::string& path, uint32_t w, uint32_t h) {
        fs::create_directories((assets.Root() / path).parent_path());
        std::ofstream out(assets.Root() / (path + ".png"), std::ios::binary);
        const unsigned char head[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        out.write(reinterpret_cast<const char*>(head), sizeof head);
        // Width, then height, four bytes each with the highest first: 40 is written as 0, 0, 0,
        // 40.
        for (uint32_t v : {w, h})
            for (int shift = 24; shift >= 0; shift -= 8) out.put(char((v >> shift) & 0xFF));
        // The length is passed because the text holds zero bytes, which would end it early as a C
        // string. These five complete the 13 bytes the header announces (4 + 4 + 5).
        out.write("\x08\x06\x00\x00\x00", 5);
    }
};

// Several recorders write to one list, so the order of calls between subscribers can be compared.
// The list is borrowed and must outlive them.
struct Recorder : NILanguageSub {
    std::string name;
    std::vector<std::string>* calls;
    Recorder(std::string n, std::vector<std::string>* c) : name(std::move(n)), calls(c) {}
    void OnLanguageChanged(NLanguage l) override { calls->push_back(name + ":" + NLanguageName(l)); }
};

}  // namespace

TEST_F(LanguageFixture, FirstStartFollowsTheDeviceThenThePersistedChoice) {
    // A device language the game does not offer, here "fr", falls back to English.
    for (auto [device, expected] : {std::pair{"vi", NLanguage::VN}, {"en", NLanguage::EN}, {"fr", NLanguage::EN}}) {
        SCOPED_TRACE(device);
        // An empty data folder makes every round a first start, with no stored choice to override
        // the device.
        fs::remove_all(data);
        Start(device);
        EXPECT_EQ(NLANG::Instance()->CurrentLanguage(), expected);
    }
    // A choice made on an English device wins over the device from then on.
    fs::remove_all(data);
    Start("en");
    NLANG::Instance()->SwitchLanguageTo(NLanguage::VN);
    // The -1 is what a missing key would return, so reading 1 proves the choice was written.
    EXPECT_EQ(run->engine().prefs().GetInt(NLANG::NLANGUAGE_KEY, -1), 1);
    // The device still reports English, so Vietnamese can only come from the stored choice.
    Start("en");
    EXPECT_EQ(NLANG::Instance()->CurrentLanguage(), NLanguage::VN);
    EXPECT_EQ(NLANG::Instance()->GetString("flag"), "Cờ");
}

TEST_F(LanguageFixture, LookupHasNoFallbackAndTheFirstEntryWins) {
    Start("en");
    NLANG* lang = NLANG::Instance();
    struct Case {
        const char* key;
        NLanguage language;
        const char* expected;
    };
    // Keys are case-sensitive, and a text missing in the requested language gives an empty string,
    // never the text of another language.
    const Case cases[] = {
        {"greet", NLanguage::EN, "Hello {0}"},    {"greet", NLanguage::VN, "Xin chào {0}"},
        {"greet", NLanguage::UNKNOWN, ""},        {"only_en", NLanguage::EN, "English only"},
        {"only_en", NLanguage::VN, ""},           {"missing", NLanguage::EN, ""},
        {"Greet", NLanguage::EN, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "/" + NLanguageName(c.language));
        EXPECT_EQ(lang->GetString(c.key, c.language), c.expected);
    }
    EXPECT_EQ(lang->GetString("two", {"A", "B"}), "A and B");
    EXPECT_EQ(lang->GetString("two", {"A"}), std::nullopt) << "a failure is left to the caller";
    EXPECT_EQ(lang->translations().Entries.front().CN, "ni hao");
}

TEST_F(LanguageFixture, SwitchingNotifiesInOrderPersistsAndLogs) {
    Start("en");
    NLANG* lang = NLANG::Instance();
    std::vector<std::string> calls;
    // Registering calls the subscriber at once with the current language, and removing b before
    // the switch must keep it out of the later calls.
    Recorder a("a", &calls), b("b", &calls), c("c", &calls);
    lang->Register(&a);
    lang->Register(&b);
    lang->Register(&a);  // duplicate: ignored
    lang->Register(&c);
    lang->Remove(&b);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:EN", "b:EN", "c:EN"})) << "each draws itself once on registering";
    calls.clear();

    // Switching to the language already in use does nothing: no calls and no log line.
    lang->SwitchLanguageTo(NLanguage::EN);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(run->log().Contains("Switch to language"));

    lang->SwitchLanguageTo(NLanguage::VN);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:VN", "c:VN"}));
    EXPECT_TRUE(run->log().Has(LogLevel::Info, "Switch to language: VN"));
    EXPECT_EQ(run->engine().prefs().GetInt(NLANG::NLANGUAGE_KEY, -1), 1);

    calls.clear();
    lang->SwitchLanguageTo(NLanguage::UNKNOWN);  // would blank every text
    EXPECT_EQ(lang->CurrentLanguage(), NLanguage::VN);
    EXPECT_TRUE(calls.empty());
    lang->Register(&b);
    EXPECT_EQ(calls, (std::vector<std::string>{"b:VN"})) << "registered after the switch: drawn in it at once";
}

TEST_F(LanguageFixture, ElementsKeepTheirLabelAndPictureInTheCurrentLanguage) {
    Start("en");
    GameObject* root = run->world().Create("Screen");
    Label* greetLabel = root->CreateChild("Greet")->AddComponent<Label>();
    auto* greet = greetLabel->gameObject()->AddComponent<NMultiLanguageUIText>();
    // Keys, values and sprites are set before the first Step, because that is when Start draws
    // from them.
    greet->Key = "greet";
    Label* pairLabel = root->CreateChild("Pair")->AddComponent<Label>();
    auto* pair = pairLabel->gameObject()->AddComponent<NMultiLanguageUIGlyphon>();
    pair->Key = "two";
    pair->Values = {"one value"};
    Image* image = root->CreateChild("Flag")->AddComponent<Image>();
    auto* flag = image->gameObject()->AddComponent<NMultiLanguageSprite>();
    flag->EnglishSprite = "Pictures/flag_en";
    flag->VietnameseSprite = "Pictures/flag_vn";
    run->Step();  // Start registers and draws

    EXPECT_EQ(greetLabel->text, "Hello ") << "the default value is one empty text";
    EXPECT_EQ(pairLabel->text, "") << "{1} with one value: nothing shown";
    EXPECT_EQ(image->sprite, "Pictures/flag_en");
    // The element takes its size from the header of the picture file, so it changes along with the
    // sprite on a switch.
    EXPECT_EQ(image->gameObject()->SizeDelta(), (Vec2{40, 30}));

    // New values redraw the label at once, without waiting for a frame.
    pair->SetMultiLanguageValues({"Cats", "dogs"});
    EXPECT_EQ(pairLabel->text, "Cats and dogs");
    NLANG::Instance()->SwitchLanguageTo(NLanguage::VN);
    EXPECT_EQ(greetLabel->text, "Xin chào ");
    EXPECT_EQ(pairLabel->text, "Cats và dogs");
    EXPECT_EQ(image->sprite, "Pictures/flag_vn");
    EXPECT_EQ(image->gameObject()->SizeDelta(), (Vec2{64, 48}));
    greet->SetMultiLanguageKeyAndValues("only_en", {});
    EXPECT_EQ(greetLabel->text, "") << "no Vietnamese text: nothing, not the English one";

    // A destroyed element leaves the list and is never called again.
    EXPECT_EQ(NLANG::Instance()->LanguageSubs().size(), 3u);
    // The Step lets the destruction take effect before the list is counted.
    run->world().Destroy(greet->gameObject());
    run->Step();
    EXPECT_EQ(NLANG::Instance()->LanguageSubs().size(), 2u);
    NLANG::Instance()->SwitchLanguageTo(NLanguage::EN);
    EXPECT_EQ(pairLabel->text, "Cats and dogs");
}

TEST(PictureSize, ReadsPngAndJpegHeaders) {
    // Both sizes are stored with the high byte first: 0, 0, 1, 0x2c is 256 + 44 = 300, and 0x20 is
    // 32.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                0,    0,   1,   0x2c, 0,   0,    0,    0x20};
    auto size = ReadPictureSize(png);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 300);
    EXPECT_EQ(size->height, 32);
    // SOI, an APP0 segment of 4 bytes, then a baseline frame 17 high, 9 wide.
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'x', 'y', 0xFF, 0xC0, 0, 11, 8, 0, 17, 0, 9, 3};
    size = ReadPictureSize(jpeg);
    ASSERT_TRUE(size);
    // A JPEG frame stores height before width, the reverse of PNG, so unequal numbers are needed
    // to catch a swap.
    EXPECT_EQ(size->width, 9);
    EXPECT_EQ(size->height, 17);
    // An unknown signature gives no size at all.
    EXPECT_FALSE(ReadPictureSize({'G', 'I', 'F', '8', '9', 'a'}));
}
