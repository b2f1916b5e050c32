// What the sheet fuzz target does with one input, shared with the unit test
// that replays the kept corpus: load it as a sheet and as a single score
// line, render the result, and check what must hold for any input.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "song/gsong.h"
#include "authoring/sheet_tool.h"
#include "song/song_parser.h"

namespace kf::fuzz {

// Empty when every check holds, otherwise what failed.
inline std::string ExerciseSheet(std::string_view data) {
    SheetReport report = SheetTool::Load(TextAsset("fuzz", std::string(data)));
    std::string rendered = SheetTool::InspectJson(report);
    if (!nlohmann::json::accept(rendered)) return "inspect output is not JSON: " + rendered.substr(0, 200);
    if (report.song) {
        (void)report.song->ToString();
        if (report.game) {
            size_t converted = 0;
            for (const SongParagraph& p : report.song->Paragraphs) {
                if (!p.MainLine) continue;
                const GSongParagraph& g = report.game->Paragraphs.at(converted++);
                size_t mains = 0;
                for (const SongBar& bar : p.MainLine->SongBars) mains += bar.BarScores.size();
                if (g.Nodes.size() != mains) return "a node per main-line score";
                size_t sticks = GSongParagraph::SubScoreSticks(p).size(), attached = 0;
                for (const GSongScore& node : g.Nodes) {
                    (void)node.IsEmptyNode();
                    (void)SongNotation::CutComplexNode(node.MainScore->CoreNode);
                    for (const GSubScore& sub : node.SubScores) {
                        if (!(sub.Delay >= 0.0f)) return "a sub score before its main score";
                        ++attached;
                    }
                }
                if (attached > sticks) return "a sub score attached twice";
            }
            if (converted != report.game->Paragraphs.size()) return "paragraph count";
        }
    }
    // The same bytes as one score line, and the notation functions on them.
    if (auto line = SongLine::ParsedFromData(data, "piano")) (void)line->ToString();
    (void)SongNotation::IsEmptySound(data);
    (void)SongNotation::CutComplexNode(data);
    (void)SongNotation::ResampleSongData(data);
    return {};
}

}  // namespace kf::fuzz
