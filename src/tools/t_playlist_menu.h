// The song test tool, scene "TPlaylistScene": every catalogue song in one
// list (featured songs first, then by name), each with three actions: test
// it on the test board, play it as a play-mode run that comes back here, or
// listen to it. An author's sheet file (keyfall --tool --sheet FILE) gets
// the same three actions above the list, and its test board reloads the
// file whenever it changes on disk.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/components.h"
#include "engine/scroll_view.h"
#include "engine/world.h"
#include "flow/popup_container.h"
#include "flow/singleton.h"
#include "gameplay/play_popups.h"
#include "gameplay/playfield_play_mode.h"
#include "gameplay/song_test_flags.h"
#include "progress/song_table.h"
#include "song/song.h"
#include "tools/t_play_panel.h"

namespace kf {

class TPlaylistMenu : public SingletonMono<TPlaylistMenu> {
public:
    // False until the tool has been shown once in this process; the end of a
    // play-mode run reads it, so it lives below, with the board.
    static inline bool& SHOWED = TPlaylistMenuFlags::SHOWED;
    // The list's vertical position, 0 bottom to 1 top, kept while a run is
    // played from the tool.
    static inline float CURRENT_SCROLL_INDEX = 1;
    // The sheet file an author works on; empty: none.
    static inline std::string SHEET_FILE;
    // Open SHEET_FILE on the test board as the list comes up (once).
    static inline bool OPEN_SHEET_FILE = false;

    std::string PlayPanel = TPlayPanel::kTemplate;
    std::string PlayerPanel = play_popups::kPlayerPanel;
    GameObject* MenuPanel = nullptr;
    RecyclingList* ScrollView = nullptr;
    PopupContainer* Popups = nullptr;
    Label* CountLabel = nullptr;

    const std::vector<SongTable::RowPtr>& TargetSongs() const { return targetSongs; }

    // Single touches, the managers a run needs, the frame rate.
    void Awake() override;
    // Marks the tool shown and fills the list where it was left.
    void Start() override;

    void SetupData();
    void OnUserTestSong(const std::string& songID);
    void OnUserPlaySong(const std::string& songID);
    void OnUserListenSong(const std::string& songID);
    // The test board over the list; the list comes back when it ends.
    TPlayPanel* ShowTestPanel(std::shared_ptr<const Song> song, const std::string& name);
    // The listening popup.
    PopupController* ShowPlayPanel(std::shared_ptr<const Song> song, const std::string& name);

    // The same three for SHEET_FILE; its test board follows the file.
    void OnUserTestSheetFile();
    void OnUserPlaySheetFile();
    void OnUserListenSheetFile();

    void RememberScrollPosition();
    // Back to the menu.
    void OnHomeClick();

private:
    SongTable::RowPtr RowOf(const std::string& songID) const;
    std::shared_ptr<const Song> SheetFileSong(std::string* text);
    void PlayRun();

    std::vector<SongTable::RowPtr> targetSongs;
};

class TPlaylistItem : public Component {
public:
    Label* SongName = nullptr;
    Label* Detail = nullptr;
    Label* Badge = nullptr;  // the row's number, or a star for a featured song
    Image* BadgeBack = nullptr;
    std::string SongID;

    // Shows row `index` of the list's songs.
    void Reload(TPlaylistMenu& list, int index);
    void OnTestClick();
    void OnPlayClick();
    void OnListenClick();

    static GameObject* BuildTemplate(World& world, GameObject* parent);

private:
    Ref<TPlaylistMenu> list_;
};

// Builds "TPlaylistScene".
void BuildTPlaylistScene(World& world);
// Registers the tool's scene and templates (and the listening popup's).
void RegisterToolScenes(World& world);
// Loads the tool now; with a sheet file, its test board opens at once.
void OpenSongTestTool(World& world, const std::string& sheetFile = {});

}  // namespace kf
