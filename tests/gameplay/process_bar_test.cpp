/*
 * Drives a progress bar in a headless world and checks its two halves: marks placed along the
 * track by paragraph length, and a fill that follows a target length. The fixture builds one bar
 * per test, and SetupForSong rebuilds its marks and empties the fill. The tests run a frame
 * between a set-up and reading Marks(), and fetch the list again after a rebuild because the
 * previous marks are gone. Fill changes made without animation are checked at once, animated ones
 * over later frames.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/headless.h"
#include "gameplay/process_bar.h"
#include "song/gsong.h"

using namespace kf;

namespace {

// A song whose paragraphs last these many periods (length over base beats).
GSong SongOfPeriods(std::initializer_list<float> periods) {
    GSong song;
    int id = 0;
    // The base beat is 0.5, so a period count is stored as a length of half that number: 4 becomes
    // 2.0, and 2.0 / 0.5 gives 4 again.
    for (float p : periods) song.Paragraphs.push_back({id++, 0.5f, p * 0.5f, {}});
    return song;
}

struct BarFixture : testing::Test {
    HeadlessRunner run;
    ProcessBar* bar = nullptr;
    void SetUp() override {
        GameObject* layer = run.world().Create("Layer");
        // Anchors at opposite corners with a zero size delta stretch the layer over its parent, so
        // the bar gets its width from there.
        layer->SetAnchors({0, 0}, {1, 1});
        layer->SetSizeDelta({0, 0});
        bar = ProcessBar::Create(run.world(), layer);
        run.Step();
    }
    // Reads how far a mark is lit: 0 is empty, 1 is fully lit, and values above 1 occur during the
    // overshoot.
    float InScale(ProcessBarStar* m) const { return m->InImage->gameObject()->LocalScale().x; }
};

}  // namespace

TEST_F(BarFixture, MarksSitWhereTheirParagraphsEnd) {
    EXPECT_FLOAT_EQ(bar->max_length, bar->OutImage->gameObject()->Size().x);
    EXPECT_GT(bar->max_length, 300.f);
    struct Case {
        ProcessBarStarType type;
        const char* out;
        const char* in;
    };
    const Case cases[] = {
        {ProcessBarStarType::Star, "OutImageStar", "InImageStar"},
        {ProcessBarStarType::Paragraph, "OutImagePara", "InImagePara"},
        {ProcessBarStarType::Brown, "OutImageBrown", "InImageBrown"},
        {ProcessBarStarType::Unknown, "", ""},
    };
    GSong song = SongOfPeriods({4, 4, 8});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        // Gives the fill a length first, so that the zero expected after the set-up proves a
        // reset.
        bar->SetPercent(0.6f, false);
        bar->SetupForSong(song, c.type);
        EXPECT_FLOAT_EQ(bar->FillLength(), 0) << "emptied at once";
        run.Step();
        auto marks = bar->Marks();
        ASSERT_EQ(marks.size(), 3u) << "the marks of the previous set-up are gone";
        // Running sums over the total: 4/16, 8/16 and 16/16 for periods 4, 4 and 8.
        const float at[] = {0.25f, 0.5f, 1.f};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(marks[size_t(i)]->IndexTag, i);
            EXPECT_NEAR(marks[size_t(i)]->gameObject()->AnchoredPosition().x, at[i] * bar->max_length, 0.01f);
            EXPECT_EQ(marks[size_t(i)]->OutImage->PictureName(), c.out);
            EXPECT_EQ(marks[size_t(i)]->InImage->PictureName(), c.in);
            EXPECT_FLOAT_EQ(marks[size_t(i)]->OutImage->gameObject()->LocalScale().x, 1);
            EXPECT_FLOAT_EQ(InScale(marks[size_t(i)]), 0) << "an empty mark";
        }
        if (c.type != ProcessBarStarType::Unknown) {
            EXPECT_EQ(marks[0]->InImage->gameObject()->SizeDelta(), marks[0]->InImage->Picture().nativeSize);
        }
    }
    // The right end of the last mark is the right end of the track.
    Vec2 end = bar->Marks().back()->gameObject()->Position().xy();
    // Half the length from the local origin is the right end, since the track's origin lies at its
    // centre.
    Vec2 right = bar->OutImage->gameObject()->LocalToWorld({bar->max_length / 2, 0});
    EXPECT_NEAR(end.x, right.x, 0.01f);
}

TEST_F(BarFixture, MarksLightUpOneAtATimeAsTheirParagraphsFinish) {
    bar->SetupForSong(SongOfPeriods({2, 6, 4, 4}), ProcessBarStarType::Star);
    run.Step();
    auto marks = bar->Marks();
    ASSERT_EQ(marks.size(), 4u);
    // Marks 1 and 3 are left alone as controls for the checks below.
    for (int index : {0, 2}) {
        bar->DoOpenForItemIndex(index);
        float top = 0;
        // The scale is sampled after each frame because the overshoot is over by the end of the
        // loop.
        for (int f = 0; f < 30; ++f) run.Step(), top = std::max(top, InScale(marks[size_t(index)]));
        EXPECT_GT(top, 1.02f) << "a small overshoot";
        EXPECT_FLOAT_EQ(InScale(marks[size_t(index)]), 1.f);
    }
    EXPECT_FLOAT_EQ(InScale(marks[1]), 0) << "marks light only when told";
    EXPECT_FLOAT_EQ(InScale(marks[3]), 0);
    // With four marks, 9 and -1 are out of range and must change nothing.
    bar->DoOpenForItemIndex(9);
    bar->DoOpenForItemIndex(-1);
    run.Step();
    EXPECT_FLOAT_EQ(InScale(marks[3]), 0);
    EXPECT_FLOAT_EQ(InScale(marks[0]), 1.f);

    bar->DoOpenForItemIndex(3);
    run.StepSeconds(0.1);
    marks[3]->Invisible();
    run.StepSeconds(0.2);
    EXPECT_FLOAT_EQ(InScale(marks[3]), 0) << "Invisible stops a running opening";

    bar->SetupForSong(SongOfPeriods({2, 6, 4, 4}), ProcessBarStarType::Brown);
    run.Step();
    for (auto* m : bar->Marks()) EXPECT_FLOAT_EQ(InScale(m), 0) << "a new pass starts with empty marks";
}

TEST_F(BarFixture, ASongOfManyParagraphsKeepsTheMarksThatShow) {
    // Two thousand paragraphs on a bar a few hundred units long: marks that
    // would lie on one another are not made, the song's last one always is.
    GSong song;
    // Equal paragraphs would put marks 1/2000 of the track apart, 0.15 units on a track of 300.
    for (int i = 0; i < 2000; ++i) song.Paragraphs.push_back({i, 0.5f, 0.5f, {}});
    bar->SetupForSong(song, ProcessBarStarType::Paragraph);
    run.Step();
    auto marks = bar->Marks();
    ASSERT_GE(marks.size(), 10u);
    EXPECT_LE(marks.size(), 40u);
    // IndexTag holds the paragraph's index, not the place in the thinned list, so opening by 1999
    // still finds the last mark.
    EXPECT_EQ(marks.back()->IndexTag, 1999);
    bar->DoOpenForItemIndex(1999);
    run.StepSeconds(0.5);
    EXPECT_FLOAT_EQ(InScale(marks.back()), 1.f);
}

TEST_F(BarFixture, FillEasesTowardsTheTargetAndTheFractionOnlyGrows) {
    bar->SetupForSong(SongOfPeriods({4, 4}), ProcessBarStarType::Paragraph);
    const float L = bar->max_length;
    bar->SetPercent(0.5f, false);
    EXPECT_FLOAT_EQ(bar->FillLength(), 0.5f * L);
    EXPECT_FLOAT_EQ(bar->_current_percent, 0.5f);

    bar->SetPercent(0.75f, true);
    EXPECT_FLOAT_EQ(bar->FillLength(), 0.5f * L) << "animated: moves on the next frames";
    float before = bar->FillLength();
    run.Step();
    // Share of the remaining gap closed in one frame, capped at 1 so the fill can't pass its
    // target. A smoothed delta of 0.02 gives 0.2, taking the fill from 0.5 L to 0.55 L.
    float t = std::clamp(10 * run.engine().time().smoothDeltaTime(), 0.f, 1.f);
    EXPECT_NEAR(bar->FillLength(), before + (0.75f * L - before) * t, 0.001f);
    run.StepSeconds(1);
    EXPECT_NEAR(bar->FillLength(), 0.75f * L, 0.0001f * L + 0.01f);

    // A lower value moves the target length back but leaves the stored fraction alone, so the two
    // differ from here on.
    bar->SetPercent(0.3f, true);
    EXPECT_FLOAT_EQ(bar->_current_percent, 0.75f) << "the highest fraction is kept";
    EXPECT_FLOAT_EQ(bar->_target_length, 0.3f * L);
    bar->SetPercent(1.5f, false);
    EXPECT_FLOAT_EQ(bar->_current_percent, 1.f);

    // The modes may write the target directly: the fill follows it the same way.
    bar->SetPercent(0, false);
    bar->_target_length = 0.25f * L;
    run.StepSeconds(1);
    EXPECT_NEAR(bar->FillLength(), 0.25f * L, 0.01f);

    bar->SetupForSong(SongOfPeriods({4}), ProcessBarStarType::Star);
    EXPECT_FLOAT_EQ(bar->FillLength(), 0);
    EXPECT_FLOAT_EQ(bar->_current_percent, 1.f) << "kept across rebuilds";
}

TEST_F(BarFixture, ASongWithoutLengthGetsNoMarks) {
    // The total length is zero here, so no mark position can be worked out as a share of it.
    GSong song = SongOfPeriods({0, 0});
    bar->SetupForSong(song, ProcessBarStarType::Star);
    run.Step();
    EXPECT_TRUE(bar->Marks().empty());
    EXPECT_TRUE(run.log().Contains("Something wrong, data invalid"));
}
