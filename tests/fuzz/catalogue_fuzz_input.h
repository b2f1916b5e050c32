// What the catalogue fuzz target does with one input, shared with the unit
// test that replays the kept corpus: read it as CSV and as the song and
// album tables, and check what must hold for any text.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text.h"
#include "progress/csv_reader.h"
#include "progress/song_table.h"

namespace kf::fuzz {

// Rows as CSV, every field in quotes: the reader must give back the same
// fields whatever they hold.
inline std::string WriteCsv(const std::vector<CsvRow>& rows) {
    std::string out;
    for (const CsvRow& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i) out += ',';
            out += '"';
            for (char c : row[i]) out += c == '"' ? std::string("\"\"") : std::string(1, c);
            out += '"';
        }
        out += "\r\n";
    }
    return out;
}

inline int Sign(int v) { return (v > 0) - (v < 0); }

// The title order sorts the table, so it must be a strict weak order:
// checked on three title-sized pieces of the input.
inline std::string TitleOrderHolds(std::string_view data) {
    const size_t piece = std::min<size_t>(data.size() / 3, 40);
    const std::string_view titles[3] = {data.substr(0, piece), data.substr(piece, piece), data.substr(2 * piece, 40)};
    int order[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) order[i][j] = Sign(CultureCompare(titles[i], titles[j]));
    for (int i = 0; i < 3; ++i) {
        if (order[i][i] != 0) return "a title does not compare equal to itself";
        for (int j = 0; j < 3; ++j) {
            if (order[i][j] != -order[j][i]) return "the title order is not antisymmetric";
            for (int k = 0; k < 3; ++k)
                if (order[i][j] < 0 && order[j][k] < 0 && order[i][k] >= 0) return "the title order is not transitive";
        }
    }
    return {};
}

// Empty when every check holds, otherwise what failed.
inline std::string ExerciseCatalogue(std::string_view data) {
    std::vector<CsvRow> rows;
    std::string error;
    const bool csv = ParseCsv(data, rows, &error);
    if (!csv && error.empty()) return "text refused as CSV without a reason";
    if (csv) {
        std::vector<CsvRow> back;
        if (!ParseCsv(WriteCsv(rows), back, &error)) return "rows written back are not CSV: " + error;
        if (back != rows) return "rows written back read back different";
    }

    SongTable songs;
    songs.Load(data);
    if (!songs.IsLoaded()) return "the song table is not marked loaded";
    const auto& list = songs.RowList();
    if (!list.empty() && list.size() >= rows.size()) return "more songs than rows under the header";
    for (size_t i = 0; i < list.size(); ++i) {
        const SongTable::Row& row = *list[i];
        if (i + 1 < list.size() && CultureLess(list[i + 1]->SongName, row.SongName)) return "songs out of title order";
        auto byId = songs.FindByID(row.SongID);
        if (!byId || byId->SongID != row.SongID) return "a listed song is not found by its id";
        auto byName = songs.FindByName(row.SongName);
        if (!byName || byName->SongName != row.SongName) return "a listed song is not found by its name";
    }

    AlbumTable albums;
    albums.Load(data);
    for (const AlbumTable::Row& album : albums.RowList())
        if (album.AlbumSongs.empty()) return "an album with no song list";
    return TitleOrderHolds(data);
}

}  // namespace kf::fuzz
