/*
 * Turns CSV text into the in-memory song and album tables. Both loads drop the old rows, log a CSV
 * error yet go on with whatever rows were delivered, skip the header and leave out short rows.
 * IsLoaded therefore tells that a load ran, not that it found rows. Songs are shared by pointer,
 * so a row handed out earlier outlives a reload; albums are held by value in file order.
 */
#include "progress/song_table.h"

#include <algorithm>
#include <charconv>

#include "engine/log.h"
#include "engine/text.h"
#include "progress/csv_reader.h"

namespace kf {

// The "+" is removed because from_chars does not accept one. Comparing ptr with the end rejects
// "12a", and ec rejects a number too large for int.
bool ParseTableInt(std::string_view field, int& out) {
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), out);
    return ec == std::errc() && ptr == field.data() + field.size() && !field.empty();
}

void SongTable::Load(std::string_view csv) {
    rowList_.clear();
    std::vector<CsvRow> rows;
    std::string error;
    if (!ParseCsv(csv, rows, &error)) log::Error("[SongTable] The song table is not valid CSV: {}", error);
    for (size_t i = 1; i < rows.size(); ++i) {
        const CsvRow& f = rows[i];
        if (f.size() < 9) {
            // Row numbers count the header as row 1, so the first song is row 2.
            log::Error("[SongTable] Row {} has {} fields, 9 needed; left out", i + 1, f.size());
            continue;
        }
        auto row = std::make_shared<Row>();
        row->SongID = f[0];
        row->SongName = f[1];
        row->SongFile = f[2];
        row->Author = f[3];
        row->CardImage = f[8];
        // Fields 4 to 7 are stored through these pointers in this order; it must match the table's
        // columns.
        int* ints[] = {&row->LevelToUnlock, &row->VideoToUnlock, &row->MusicToUnlock, &row->DiamondToUnlock};
        bool ok = true;
        for (int k = 0; k < 4; ++k)
            if (!ParseTableInt(f[4 + k], *ints[k])) {
                log::Error("[SongTable] Row {} column {} is not an integer: \"{}\"; left out", i + 1, 4 + k, f[4 + k]);
                ok = false;
                break;
            }
        if (ok) rowList_.push_back(std::move(row));
    }
    // std::sort is not stable: rows with equal names may land in either order, and FindByName
    // returns whichever comes first.
    std::sort(rowList_.begin(), rowList_.end(),
              [](const RowPtr& a, const RowPtr& b) { return CultureLess(a->SongName, b->SongName); });
    isLoaded_ = true;
}

SongTable::RowPtr SongTable::FindByID(std::string_view songID) const {
    for (auto& r : rowList_)
        if (r->SongID == songID) return r;
    return nullptr;
}

SongTable::RowPtr SongTable::FindByName(std::string_view songName) const {
    for (auto& r : rowList_)
        if (r->SongName == songName) return r;
    return nullptr;
}

void AlbumTable::Load(std::string_view csv) {
    rowList_.clear();
    std::vector<CsvRow> rows;
    std::string error;
    if (!ParseCsv(csv, rows, &error)) log::Error("[AlbumTable] The album table is not valid CSV: {}", error);
    for (size_t i = 1; i < rows.size(); ++i) {
        const CsvRow& f = rows[i];
        if (f.size() < 5) {
            log::Error("[AlbumTable] Row {} has {} fields, 5 needed; left out", i + 1, f.size());
            continue;
        }
        Row row{f[0], f[1], f[2], f[3], {}};
        std::string_view songs = f[4];
        size_t start = 0;
        while (true) {
            size_t dash = songs.find('-', start);
            // "A-B" gives "A" and "B"; an empty field still gives one empty ID.
            row.AlbumSongs.emplace_back(songs.substr(start, dash == std::string_view::npos ? dash : dash - start));
            if (dash == std::string_view::npos) break;
            start = dash + 1;
        }
        rowList_.push_back(std::move(row));
    }
    isLoaded_ = true;
}

}  // namespace kf
