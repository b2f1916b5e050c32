// The song cards' pictures: every name of the card table draws, every song
// of the catalogue names one, and each stays inside its rounded square
// (what a motif spills past the corners would show over the card back).
// With KF_SHOWCASE_DIR set the sheet of all 28 is kept as card_pictures.png.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/headless.h"
#include "engine/sdl/offscreen.h"
#include "progress/lc_data_manager.h"
#include "ui/card_art.h"

using namespace kf;

TEST(CardArt, TheTableHas28PicturesAndEverySongOfTheCatalogueNamesOne) {
    HeadlessRunner run;
    const auto& names = card_art::Names();
    ASSERT_EQ(names.size(), 28u);
    for (int i = 0; i <= 20; ++i) EXPECT_TRUE(card_art::HasPicture(std::to_string(i)));
    for (const char* named : {"card_vesk_alone", "card_vesk_faded", "card_vesk_the_spectre", "card_bad_day",
                              "card_best_of_me", "card_christmas_snow", "card_despacito"})
        EXPECT_TRUE(card_art::HasPicture(named)) << named;
    // Exact names only.
    for (const char* other : {"", "21", "-1", "07", "Card_bad_day", "card_bad_day ", "card_canon"})
        EXPECT_FALSE(card_art::HasPicture(other)) << other;

    for (const auto& row : LCDataManager::Instance()->SongTable()->RowList())
        EXPECT_TRUE(card_art::HasPicture(row->CardImage)) << row->SongName << " names \"" << row->CardImage << "\"";

    // An unknown name clears what a host showed.
    GameObject* host = run.world().Create("Host");
    host->SetSizeDelta({120, 120});
    EXPECT_TRUE(card_art::Draw(host, "7"));
    EXPECT_EQ(card_art::Shown(host), "7");
    EXPECT_GT(host->ChildCount(), 0u);
    EXPECT_FALSE(card_art::Draw(host, "card_canon"));
    EXPECT_EQ(card_art::Shown(host), "");
    run.Step();
    EXPECT_EQ(host->ChildCount(), 0u);
    EXPECT_FALSE(host->GetComponent<Image>()->Enabled());
}

TEST(CardArt, EveryPictureDrawsInsideItsRoundedSquare) {
    // Seven across, four down, on a black page.
    const int cell = 150, size = 120;
    HeadlessRunner::Options o;
    o.width = 7 * cell;
    o.height = 4 * cell;
    HeadlessRunner run(o);
    GameObject* page = run.world().Create("Page");
    page->SetAnchors({0, 0}, {1, 1});
    page->SetSizeDelta({0, 0});
    page->AddComponent<Image>()->color = Color::Black();
    const float unit = 640.f / float(o.width);  // layout units per pixel
    const auto& names = card_art::Names();
    for (size_t i = 0; i < names.size(); ++i) {
        GameObject* host = page->CreateChild(names[i]);
        float cx = (float(i % 7) + 0.5f) * cell - o.width / 2.f, cy = o.height / 2.f - (float(i / 7) + 0.5f) * cell;
        host->SetLocalPosition({cx * unit, cy * unit, 0});
        host->SetSizeDelta({size * unit, size * unit});
        ASSERT_TRUE(card_art::Draw(host, names[i])) << names[i];
    }
    run.Step();
    OffscreenCanvas canvas(o.width, o.height, &run.engine().resources());
    ASSERT_TRUE(canvas.Ok());
    canvas.Render(run.world());
    if (const char* dir = std::getenv("KF_SHOWCASE_DIR")) canvas.SavePng(std::filesystem::path(dir) / "card_pictures.png");
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        int left = int(i % 7) * cell + (cell - size) / 2, top = int(i / 7) * cell + (cell - size) / 2;
        // Just inside each corner of the square, outside its rounded corner:
        // the page. Its middle: the picture.
        for (auto [dx, dy] : {std::pair{1, 1}, {size - 2, 1}, {1, size - 2}, {size - 2, size - 2}}) {
            Rgba8 p = canvas.At(left + dx, top + dy);
            EXPECT_LT(int(p.r) + p.g + p.b, 30) << "corner at " << dx << "," << dy;
        }
        Rgba8 edge = canvas.At(left + size / 2, top + 3);
        EXPECT_GT(int(edge.r) + edge.g + edge.b, 60) << "the picture's own ground along its top";
    }
}
