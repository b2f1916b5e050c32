// The song catalogue ("Data/song") and the album table format.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kf {

class SongTable {
public:
    struct Row {
        std::string SongID;
        std::string SongName;
        std::string SongFile;
        std::string Author;
        int LevelToUnlock = 0;
        int VideoToUnlock = 0;
        int MusicToUnlock = 0;
        int DiamondToUnlock = 0;
        std::string CardImage;
    };
    using RowPtr = std::shared_ptr<const Row>;

    // Parses the table text; the first row is a header. Rows sort by song
    // name. A malformed row is reported and left out.
    void Load(std::string_view csv);
    bool IsLoaded() const { return isLoaded_; }
    const std::vector<RowPtr>& RowList() const { return rowList_; }

    // First row in table order with that id / name, or null.
    RowPtr FindByID(std::string_view songID) const;
    RowPtr FindByName(std::string_view songName) const;

private:
    std::vector<RowPtr> rowList_;
    bool isLoaded_ = false;
};

class AlbumTable {
public:
    struct Row {
        std::string AlbumID;
        std::string AlbumName;
        std::string AlbumDetail;
        std::string AlbumTheme;
        std::vector<std::string> AlbumSongs;
    };
    void Load(std::string_view csv);
    bool IsLoaded() const { return isLoaded_; }
    const std::vector<Row>& RowList() const { return rowList_; }

private:
    std::vector<Row> rowList_;
    bool isLoaded_ = false;
};

// Whole-field decimal integer, or false.
bool ParseTableInt(std::string_view field, int& out);

}  // namespace kf
