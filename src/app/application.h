#pragma once
// The application object: owns every piece of run-time state, builds the main window in the
// start-up order, and tears the state down in a fixed order when it is destroyed.
#include "app/atlas_opener.h"
#include "app/catalogue_panel.h"
#include "app/command_line.h"
#include "app/instance_link.h"
#include "app/library_search.h"
#include "app/my_bookmarks.h"
#include "app/print_runner.h"
#include "app/standing_notices.h"
#include "app/user_state.h"
#include "app/view_tools.h"
#include "catalogue/atlas_location.h"
#include "catalogue/catalogue_store.h"
#include "catalogue/path_editor.h"
#include "ui/resources.h"
#include "ui/tree_view.h"
#include "util/serial_worker.h"
#include "viewer/atlas_viewer.h"
#include "viewer/place_history.h"

#include <QWidget>

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace app {

struct AppSettings {
    std::string builtInPassword;
    std::string editionLabel;
    ui::ResourceMode resourceMode = ui::ResourceMode::CompiledIn;
    std::string programDir;         // where the program is
    std::string catalogueDir;       // the catalogue database read and written
    std::string sharedCatalogueDir; // the one shipped, taken again when the user's is damaged
    std::string workbookDir;        // the location workbook
    std::string atlasDir;           // the default atlas
    std::string looseResourceDir;   // resource mode 0 reads layouts from here
    std::span<const std::byte> compiledResources;
    std::string userStateFile; // settings and remembered places; empty: the user's own file
    std::string indexFile;     // the library's full-text index; empty: none is kept
    std::string bookmarksFile; // the reader's own bookmarks; empty: the user's own file
    std::string openFile;      // an atlas named on the command line, opened at start
    int openPage = 0;          // its page; 0: where the reader left it, or the first
};

// The settings of this build, for a program living in `programDir`.
AppSettings buildSettings(std::string programDir);

// Starts the program on `settings` and runs it until the main window is closed; returns the exit
// status. When the main window cannot be built, says why on `errors` and returns non-zero.
// With `instanceSocket`, later starts hand their atlas over through that local socket.
int runProgram(AppSettings settings, std::ostream& errors, const std::string& instanceSocket = {});

class Application {
public:
    explicit Application(AppSettings settings);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Builds the main window and everything in it, attaches the handlers and, when `show`,
    // shows the window. False when the main layout cannot be loaded.
    bool start(bool show = true);
    // The message loop; returns when the main window is closed.
    int exec();

    QWidget* mainWindow() const { return mainWindow_.get(); }
    const AppSettings& settings() const { return settings_; }
    const ui::ResourceSource& resources() const { return *resources_; }
    ui::TreeAdapter* catalogueAdapter() const {
        return cataloguePanel_ ? cataloguePanel_->adapter() : nullptr;
    }
    // The catalogue as the tree shows it now: the search's matches while a search is on.
    ui::TreeAdapter* shownCatalogue() const {
        return cataloguePanel_ ? cataloguePanel_->shownAdapter() : nullptr;
    }
    CatalogueSearch* catalogueSearch() const {
        return cataloguePanel_ ? cataloguePanel_->search() : nullptr;
    }
    LibrarySearch* librarySearch() const { return library_; }
    CataloguePanel& cataloguePanel() { return *cataloguePanel_; }
    ui::TreeAdapter* outlineAdapter() const { return outlineAdapter_; }

    // A message on the status line: it stays until another replaces it; progress takes its place
    // only once the reader has done something (a key, a click) since.
    void setStatusText(std::string_view text);
    // How work in the background comes on; never hides a message the reader has not seen.
    void showProgress(std::string_view text);
    UserState& userState() { return *userState_; }
    // Opens an atlas file from outside the catalogue (the command line, a drop, the recent
    // list, a second start) at `page`, or where the reader left it; false when there is no such
    // file. The file is read off the window's thread: atlasViewer().opening() tells when it is
    // done, the status line what became of it.
    bool openAtlasFile(const std::string& path, int page = 0);
    // A later start's request: its atlas opened, the window brought forward.
    void takeRequest(const OpenRequest& request);

    catalogue::CatalogueStore& catalogueStore() { return *catalogueStore_; }
    viewer::AtlasViewer& atlasViewer() { return *viewer_; }
    PrintRunner& printRunner() { return *printRunner_; }
    ViewTools& viewTools() { return *viewTools_; }
    MyBookmarks& myBookmarks() { return *myBookmarks_; }
    catalogue::PathEditor& pathEditor() { return *pathEditor_; }
    catalogue::AtlasLocation& atlasLocation() { return *atlasLocation_; }

private:
    // The catalogue could not be opened or read: a damaged copy of the user's own is set aside
    // and the shipped one taken again; otherwise the reader is told in a notice.
    void recoverCatalogue();
    void setUpLibrarySearch();
    void setUpOutlinePanel();
    void attachButtonHandlers();
    void exitCleanup();
    void showSettings();
    void showRecentAtlases();
    // After the printing notice, the page goes to the first printer off the window's thread.
    void printPage(int page);
    // Alt+Left / Alt+Right: back to the place jumped from, and forward again.
    void goBack();
    void goForward();
    void goTo(const viewer::HistoryPlace& target);
    // The catalogue's atlas of `code` at `page` (0: where the reader left it); the status line
    // tells when its file is not there.
    void openAtlasOfCode(const std::string& code, int page);
    // A link on the page: that page of the atlas, or of the atlas it names.
    void followReference(const references::PageReference& link);
    // 打印…: the print dialog for the atlas shown.
    void printWithDialog();
    // 打开: any PDF on the disk, through a file dialog starting in the folder opened from last.
    void openFromDisk();
    // How an atlas is named to the reader: code and title, or the file's name.
    std::string atlasLabel(const std::string& file) const;
    // Prints or saves off the window's thread, one job after another, telling `underWay` and
    // then the outcome on the status line.
    void runOutput(const std::string& underWay,
                   std::function<std::string(const pdf::PageSource&)> job);

    AppSettings settings_;
    std::unique_ptr<UserState> userState_;
    std::optional<catalogue::EditionProfile> edition_;
    // Released in this order by exitCleanup: the catalogue database and its query, then the
    // workbook connection.
    std::unique_ptr<catalogue::CatalogueStore> catalogueStore_;
    std::unique_ptr<catalogue::AtlasLocation> atlasLocation_;
    std::unique_ptr<catalogue::PathEditor> pathEditor_; // writes through the catalogue database
    std::unique_ptr<ui::ResourceSource> resources_;
    std::unique_ptr<QWidget> mainWindow_;
    std::unique_ptr<CataloguePanel> cataloguePanel_;
    std::unique_ptr<StandingNotices> standing_;
    LibrarySearch* library_ = nullptr; // owned by its box
    ui::TreeView* outlineTree_ = nullptr;
    ui::TreeAdapter* outlineAdapter_ = nullptr;
    std::unique_ptr<viewer::AtlasViewer> viewer_;
    std::unique_ptr<AtlasOpener> opener_;
    std::unique_ptr<QObject> outputContext_ = std::make_unique<QObject>(); // outcomes end with it
    std::unique_ptr<util::SerialWorker> outputWorker_ = std::make_unique<util::SerialWorker>();
    std::unique_ptr<PrintRunner> printRunner_; // its jobs run on the output worker
    std::unique_ptr<ViewTools> viewTools_;     // so do its snapshots
    std::unique_ptr<MyBookmarks> myBookmarks_;
    viewer::PlaceHistory history_;
    std::string startAtlas_; // the atlas opened at start, if not the default one
    bool messageHeld_ = false;
};

} // namespace app
