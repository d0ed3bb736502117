/*
 * Builds the program's settings from the build constants and the folders found beside the program,
 * then starts the application and runs Qt's event loop. `Application` owns the catalogue store,
 * the atlas location, the path editor and the user state from construction on; `start()` loads
 * `main.xml` and then builds the panels, viewer and opener in order, because each later piece
 * takes references to, or callbacks into, the earlier ones. Status text from every part goes
 * through `setStatusText`, and places the reader visits go into `history_`. Print and save jobs
 * run on `outputWorker_` and report back through a queued call on `outputContext_`. `exitCleanup`
 * releases everything in an order that keeps users ahead of what they use.
 */
#include "app/application.h"

#include "app/build_settings.h"
#include "app/compiled_resources.h"
#include "app/drop_opener.h"
#include "app/instance_link.h"
#include "app/page_menu.h"
#include "app/panels.h"
#include "app/program_paths.h"
#include "app/reference_links.h"
#include "app/user_activity.h"
#include "app/viewer_keys.h"
#include "catalogue/catalogue_recovery.h"
#include "catalogue/catalogue_tree.h"
#include "catalogue/edition.h"
#include "dialogs/dialogs.h"
#include "output/output.h"
#include "ui/common_dialog.h"
#include "ui/element_ids.h"
#include "ui/key_hook.h"
#include "ui/modal.h"
#include "ui/toolkit_language.h"
#include "ui/ui_text.h"
#include "ui/widgets.h"
#include "util/date_format.h"
#include "util/trace.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QKeySequence>
#include <QLayout>
#include <QShortcut>
#include <QStandardPaths>
#include <QTreeWidget>

#include <filesystem>
#include <ostream>

namespace app {

// An edition name the build does not recognise falls back to the Power profile, so a profile
// always exists. That profile's database and workbook file names steer the search for program
// files.
AppSettings buildSettings(std::string programDir) {
    AppSettings settings;
    settings.builtInPassword = build::builtInPassword;
    const auto edition = catalogue::editionFromName(build::editionName);
    const catalogue::EditionProfile& profile =
        catalogue::profileOf(edition.value_or(catalogue::Edition::Power));
    settings.editionLabel = std::string(profile.label);
    settings.resourceMode = ui::ResourceMode::CompiledIn;
    // Recorded although the mode is CompiledIn; the constructor reads this folder only when
    // `resourceMode` is LooseFiles.
    settings.looseResourceDir = QDir::currentPath().toStdString();
    const ProgramPaths paths = locateProgramFiles(programDir, std::string(profile.databaseFile),
                                                  std::string(profile.workbookFile));
    settings.catalogueDir = paths.catalogueDir;
    settings.sharedCatalogueDir = paths.sharedDir;
    settings.workbookDir = paths.workbookDir;
    settings.atlasDir = paths.atlasDir;
    settings.programDir = std::move(programDir);
    settings.compiledResources = compiledResourceArchive();
    // The full-text index lives under the user's generic cache folder; `setUpLibrarySearch` does
    // no search setup at all when this is empty.
    settings.indexFile =
        ui::fromUiText(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                       QStringLiteral("/folivane/fulltext.db"));
    return settings;
}

// Returns 1 without listening when `main.xml` cannot be loaded; otherwise it returns whatever the
// event loop returns.
int runProgram(AppSettings settings, std::ostream& errors, const std::string& instanceSocket) {
    Application application(std::move(settings));
    if (!application.start()) {
        errors << "Folivane：无法从" << application.resources().describe()
               << "载入主窗口布局“main.xml”，程序无法启动。\n";
        return 1;
    }
    // Declared after `application`, so it is destroyed first, and its callback, which refers to
    // `application`, cannot outlive it. With an empty socket name nothing listens; a failed listen
    // is only traced, and the program still runs.
    InstanceLink link;
    if (!instanceSocket.empty() &&
        !link.listen(instanceSocket, [&application](const OpenRequest& request) {
            application.takeRequest(request);
        }))
        util::traceMessage("无法在" + instanceSocket + "监听，以后的启动将各自打开窗口：" +
                           link.lastError());
    return application.exec();
} // the application's state is released here, before Qt goes away

// `edition_` is built from `settings_.editionLabel` after the move, which relies on `settings_`
// being declared before `edition_`.
Application::Application(AppSettings settings)
    : settings_(std::move(settings)), edition_(catalogue::profileForLabel(settings_.editionLabel)),
      catalogueStore_(std::make_unique<catalogue::CatalogueStore>()),
      atlasLocation_(std::make_unique<catalogue::AtlasLocation>()) {
    for (std::string* dir : {&settings_.catalogueDir, &settings_.workbookDir, &settings_.atlasDir})
        if (dir->empty())
            *dir = settings_.programDir; // the portable layout
    // Compiled-in resources are read against the program folder, loose files against the folder
    // recorded at build time.
    const std::string& folder = settings_.resourceMode == ui::ResourceMode::LooseFiles
                                    ? settings_.looseResourceDir
                                    : settings_.programDir;
    resources_ = std::make_unique<ui::ResourceSource>(
        settings_.resourceMode, settings_.compiledResources, settings_.builtInPassword, folder);
    // Needs `resources_` and the store's database, so it comes after both.
    pathEditor_ = std::make_unique<catalogue::PathEditor>(*resources_, catalogueStore_->database());
    userState_ = std::make_unique<UserState>(
        settings_.userStateFile.empty() ? UserState::defaultFile() : settings_.userStateFile);
}

Application::~Application() {
    exitCleanup();
}

// Also runs from the destructor, so each step tolerates members that `start()` never created.
void Application::exitCleanup() {
    // The reader's place is kept; the viewer's work stops, then the window goes: nothing may
    // draw from state that is being released.
    if (opener_) {
        opener_->rememberPlace();
        userState_->sync();
    }
    outputWorker_.reset(); // a job under way ends first; jobs not begun are dropped
    // The worker goes first, so no job is still running that could queue a status call on this
    // context once it is gone.
    outputContext_.reset();
    printRunner_.reset();
    viewTools_.reset();
    if (myBookmarks_)
        myBookmarks_->store().sync(); // the last marks are in the file before the program ends
    myBookmarks_.reset();
    opener_.reset();
    // After `opener_`, which holds a reference to the viewer.
    viewer_.reset();
    cataloguePanel_.reset();
    standing_.reset();
    mainWindow_.reset();
    // `pathEditor_` refers to the catalogue store's database, so it is released before the store.
    pathEditor_.reset();
    // These objects are not owned here; only the pointers are cleared.
    library_ = nullptr;
    outlineTree_ = nullptr;
    outlineAdapter_ = nullptr;
    catalogueStore_.reset();
    atlasLocation_.reset();
}

// Returns false only when `main.xml` cannot be loaded; every later problem is reported in the
// window and start goes on.
bool Application::start(bool show) {
    ui::installToolkitTranslations();
    ui::loadToolkitResources(*resources_);
    mainWindow_.reset(ui::loadLayout(*resources_, "main.xml"));
    if (!mainWindow_)
        return false;
    ui::exposeAsFrame(mainWindow(), QStringLiteral("Folivane"));

    cataloguePanel_ = std::make_unique<CataloguePanel>(
        mainWindow(), *resources_, *catalogueStore_, *atlasLocation_, *pathEditor_,
        CataloguePanel::Hooks{[this](std::string_view text) { setStatusText(text); },
                              [this](const std::string& file) { opener_->switchTo(file, 0); },
                              [this](const catalogue::CatalogueEntry* atlas) {
                                  // `standing_` is created after the panel, so this hook may run
                                  // while it is still null.
                                  if (standing_)
                                      standing_->showStatusLink(atlas);
                              }});
    standing_ = std::make_unique<StandingNotices>(
        mainWindow(), [this](const std::string& code) { openAtlasOfCode(code, 0); });
    // When the label matched no edition profile, a null edition is passed.
    catalogue::openCatalogueAndWorkbook(*catalogueStore_, *atlasLocation_,
                                        edition_ ? &*edition_ : nullptr, settings_.catalogueDir,
                                        settings_.workbookDir, settings_.builtInPassword);
    // Recovery comes before the panel loads, so the tree shows the recovered catalogue.
    if (catalogueStore_->problem())
        recoverCatalogue();
    cataloguePanel_->load();
    if (const auto& problem = catalogueStore_->loadProblem())
        setStatusText("图集目录有部分内容无法读取，目录树可能不全（" + *problem +
                      "），请重新安装Folivane：" + catalogueStore_->path());
    if (const auto& problem = atlasLocation_->problem())
        setStatusText(*problem);
    // Before the viewer, which takes `outlineAdapter_`; that adapter stays null when the layout
    // has no outline tree.
    setUpOutlinePanel();
    viewer_ = std::make_unique<viewer::AtlasViewer>(mainWindow(), outlineAdapter_,
                                                    settings_.atlasDir, build::pageCacheBytes);
    // The first callback only sets status text; the second also shows a notice, for files that
    // cannot be opened.
    opener_ = std::make_unique<AtlasOpener>(
        *viewer_, *userState_, [this](std::string_view text) { setStatusText(text); },
        [this](std::string_view text) {
            setStatusText(text);
            ui::showNotice(text, "图集文件无法打开", mainWindow());
        });
    // The catalogue's codes let the viewer tell which references name a known atlas.
    viewer_->links().setCatalogue(knownCodesOf(cataloguePanel_->model()));
    // The first handler describes a reference, including whether the named atlas's file is
    // present; the second follows it.
    viewer_->setLinkHandlers(
        [this](const references::PageReference& link) {
            const catalogue::CatalogueEntry* atlas =
                link.code.empty() ? nullptr : cataloguePanel_->model().atlasOfCode(link.code);
            return describeReference(link, atlas, atlas && cataloguePanel_->fileThere(*atlas));
        },
        [this](const references::PageReference& link) { followReference(link); });
    opener_->setOnOpened([this](const std::string& file) {
        // One look through the catalogue for the atlas, whose label, code and standing show.
        const catalogue::CatalogueEntry* atlas = cataloguePanel_->model().atlasWithFile(file);
        mainWindow_->setWindowTitle(ui::toUiText(catalogue::labelOf(atlas, file) + " — Folivane"));
        viewer_->links().setOwnCode(atlas ? atlas->code : std::string());
        standing_->showOpenAtlas(atlas);
        history_.moved({file, viewer_->place()}); // another atlas is a jump
    });
    // Each place the opener reports is recorded, so back and forward can return to it.
    opener_->setOnPlaceSeen([this](const std::string& file, const viewer::Place& place) {
        history_.moved({file, place});
    });
    new DropOpener(mainWindow(), [this](const std::string& file) { openAtlasFile(file); });
    // Clearing `messageHeld_` lets `showProgress` write to the status line again.
    new UserActivity(mainWindow(), [this] { messageHeld_ = false; }); // owned by the window
    viewer_->setThinLineEnhancement(userState_->settings().thinLineEnhancement);
    viewer_->setContinuous(userState_->settings().continuousPages);
    if (auto* continuous = ui::elementAs<ui::Button>(mainWindow(), ids::continuousButton))
        continuous->setChecked(userState_->settings().continuousPages);
    // The atlas opened at start is kept so the library search can index it even when the catalogue
    // does not name it.
    startAtlas_ = opener_->openAtStart(settings_.openFile, settings_.openPage,
                                       userState_->settings().reopenLastAtlas);
    // After the opener and `startAtlas_`, both of which the search's hooks and atlas list use.
    setUpLibrarySearch();

    ui::setShapeText(ui::elementAs<QLabel>(mainWindow(), ids::dateText),
                     util::formatDateTime(std::nullopt, std::nullopt, 1));
    attachButtonHandlers();
    setInitialPanelState(mainWindow());
    if (!userState_->settings().showOutlineAtStart)
        if (auto* button = ui::elementAs<QAbstractButton>(mainWindow(), ids::outlinePanelButton))
            button->click(); // as if the reader had hidden the outline
    viewer_->setUpPageBoxes();
    new ui::KeyHook(mainWindow(),
                    [this](int key) { viewer_->onPageKey(key); }); // owned by the window
    attachViewerKeys(mainWindow(), *viewer_);
    ui::setShapeText(ui::elementAs<QLabel>(mainWindow(), ids::editionText),
                     settings_.editionLabel + " " + build::versionText);

    // The layout is activated before showing, so the window's geometry is settled on first show.
    if (QLayout* layout = mainWindow_->layout())
        layout->activate();
    if (show)
        mainWindow_->show();
    return true;
}

int Application::exec() {
    return QApplication::exec();
}

// Called only when the store reports a problem, which is dereferenced here. A shipped catalogue
// can be taken only when the edition is known; otherwise the reader gets a notice and an empty
// tree.
void Application::recoverCatalogue() {
    // Copied first, so the messages name the file and problem as they were before
    // `takeShippedCatalogue` works on the store.
    const std::string file = catalogueStore_->path();
    const std::string problem = *catalogueStore_->problem();
    const auto recovered =
        edition_ ? catalogue::takeShippedCatalogue(
                       *catalogueStore_, *atlasLocation_, *edition_, settings_.catalogueDir,
                       settings_.sharedCatalogueDir, settings_.builtInPassword,
                       QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss").toStdString())
                 : std::nullopt;
    if (recovered) {
        util::traceMessage("个人的图集目录已损坏（" + problem + "），已另存为" +
                           recovered->setAside);
        setStatusText("个人的图集目录已损坏，已另存为" + recovered->setAside +
                      "，现在使用随程序安装的目录（保留了 " + std::to_string(recovered->keptPaths) +
                      " 条自己添加的图集路径）。");
        return;
    }
    ui::showNotice("图集目录无法打开，目录树将是空的：\n" + file + "\n（" + problem +
                       "）\n\n请重新安装Folivane，或从备份恢复这个文件。",
                   "图集目录无法打开", mainWindow());
}

bool Application::openAtlasFile(const std::string& path, int page) {
    return opener_->openFile(path, page);
}

// The window is raised even when the request names no file, so a plain second launch brings this
// window forward.
void Application::takeRequest(const OpenRequest& request) {
    if (!request.file.empty())
        openAtlasFile(request.file, request.page);
    QWidget* window = mainWindow();
    window->showNormal();
    window->raise();
    window->activateWindow();
}

// Settings are written to the user state and synced at once, then applied to the viewer. A
// colour-mode word the viewer does not know falls back to Normal.
void Application::showSettings() {
    const auto chosen = dialogs::showSettingsDialog(
        *resources_, mainWindow(), userState_->settings(), atlasLocation_->workbookFile());
    if (!chosen)
        return; // cancelled: nothing changes
    userState_->setSettings(*chosen);
    userState_->sync();
    viewer_->setThinLineEnhancement(chosen->thinLineEnhancement);
    viewer_->setColourMode(
        viewer::colourModeOfWord(chosen->colourMode).value_or(viewer::ColourMode::Normal));
}

// The warning comes before the job is queued; the job prints only if the same atlas is still open
// when it runs.
void Application::printPage(int page) {
    output::showPrintWarning(mainWindow());
    runOutput("正在把第" + std::to_string(page) + "页发送到打印机…",
              [page](const pdf::PageSource& document) {
                  return output::printOnFirstPrinter(document, page);
              });
}

// `history_` gives no target at the oldest place, and the reader is told instead.
void Application::goBack() {
    if (const auto target = history_.back())
        goTo(*target);
    else
        setStatusText("没有可以后退的位置。");
}

void Application::goForward() {
    if (const auto target = history_.forward())
        goTo(*target);
    else
        setStatusText("没有可以前进的位置。");
}

// Three outcomes: no atlas with that code, an atlas whose file is missing, or a switch to it. Only
// in the last case does the opener run.
void Application::openAtlasOfCode(const std::string& code, int page) {
    const catalogue::CatalogueEntry* atlas = cataloguePanel_->model().atlasOfCode(code);
    if (!atlas) {
        setStatusText("图集目录中没有编号为" + code + "的图集。");
        return;
    }
    if (!catalogue::pathExists(atlas->path)) {
        setStatusText(catalogue::openStatus(atlas->path, atlas->id, false));
        return;
    }
    // The page part appears only for a positive page; 0 leaves the page choice to the opener.
    setStatusText("打开" + code + (page > 0 ? " 第" + std::to_string(page) + "页" : "") +
                  "，图集文件位于：" + atlas->path);
    opener_->switchTo(atlas->path, page);
}

// A reference with a code goes through `openAtlasOfCode`; a reference within the atlas is followed
// only if it leads off the current page.
void Application::followReference(const references::PageReference& link) {
    if (!link.code.empty())
        return openAtlasOfCode(link.code, link.firstPage); // another atlas: a jump
    if (link.firstPage == viewer_->currentPage())
        return;
    // Marked before the move, so the page left is the one back returns to.
    history_.jumping(); // back returns here, even from the next page
    viewer_->goToPage(link.firstPage);
}

// Within the open atlas the move is direct. Another atlas is opened at the target page, then moved
// to the exact place once the open reports success.
void Application::goTo(const viewer::HistoryPlace& target) {
    if (target.file == viewer_->pdf().documentPath()) {
        viewer_->goToPlace(target.place);
        return;
    }
    // Another atlas: opened at that page, then at the very place on it.
    const viewer::Place place = target.place;
    if (!opener_->openFile(target.file, place.page, [this, place](bool opened) {
            if (opened)
                viewer_->goToPlace(place);
        }))
        setStatusText("图集文件不存在：" + target.file);
}

// Needs an open atlas. The atlas code comes from the catalogue, else from the file name; the view
// area is passed only when the viewer reports a shown part.
void Application::printWithDialog() {
    if (viewer_->pageCount() < 1) {
        setStatusText("没有打开图集，无法打印。");
        return;
    }
    PrintRunner::Document shown;
    shown.currentPage = viewer_->currentPage();
    shown.pageCount = viewer_->pageCount();
    const std::string file = viewer_->pdf().documentPath();
    shown.atlasCode = cataloguePanel_ ? cataloguePanel_->model().codeOfFile(file) : std::string();
    if (shown.atlasCode.empty())
        shown.atlasCode = output::codeFromFileName(file);
    if (const auto part = viewer_->shownPart())
        shown.viewArea = output::AreaPoints{part->x, part->y, part->width, part->height};
    printRunner_->showDialog(mainWindow(), shown);
}

void Application::openFromDisk() {
    ui::FileDialogRequest request;
    request.title = "打开图集文件";
    request.filter = "PDF文件(*.pdf)|*.pdf|所有文件(*)|*";
    request.initialFolder = userState_->lastFolder("atlases");
    // A remembered folder that no longer exists falls back to the home folder.
    if (request.initialFolder.empty() || !std::filesystem::is_directory(request.initialFolder))
        request.initialFolder = ui::fromUiText(QDir::homePath());
    request.fileMustExist = true;
    const std::string file = ui::CommonDialog().chooseOpenFile(request);
    if (file.empty())
        return; // cancelled
    // Remembered only after a file has been chosen; a cancelled dialog changes nothing.
    userState_->setLastFolder("atlases", std::filesystem::path(file).parent_path().string());
    openAtlasFile(file);
}

std::string Application::atlasLabel(const std::string& file) const {
    return cataloguePanel_ ? cataloguePanel_->model().labelOfFile(file)
                           : std::filesystem::path(file).filename().string();
}

// Each item shows the atlas's label and its folder. With no recent atlases, one item with a null
// action says so. The menu opens under the recent button, or at the cursor when the layout has no
// such button.
void Application::showRecentAtlases() {
    std::vector<ui::MenuItem> items;
    for (const std::string& file : userState_->recentAtlases())
        items.push_back(
            {atlasLabel(file) + "    " + std::filesystem::path(file).parent_path().string(),
             [this, file] { openAtlasFile(file); }});
    if (items.empty())
        items.push_back({"（还没有打开过图集）", nullptr});
    QWidget* button = ui::elementById(mainWindow(), ids::recentButton);
    ui::popupMenu(mainWindow(), items,
                  button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
}

// Only the generation of the atlas shown now is captured; a job that runs after the atlas has
// changed skips its work and reports that instead.
void Application::runOutput(const std::string& underWay,
                            std::function<std::string(const pdf::PageSource&)> job) {
    // The atlas shown when the button was pressed: a job that finds another one does nothing.
    const std::uint64_t generation = viewer_->pdf().generation();
    // While a job is outstanding, the message drops its leading 正在 (measured in bytes) and follows
    // 完成后接着, so "正在保存第3页的图片…" becomes "…完成后接着保存第3页的图片…". Both callers start their text with that
    // prefix.
    setStatusText(outputWorker_->outstanding() > 0 ? "前一个打印或保存还没有完成，完成后接着" +
                                                         underWay.substr(std::string("正在").size())
                                                   : underWay);
    // The worker is handed the library, never the application's members.
    outputWorker_->post([this, &document = viewer_->pdf(), generation, job = std::move(job)] {
        const std::string status =
            document.generation() == generation ? job(document) : "图集已经换了，没有打印或保存。";
        QMetaObject::invokeMethod(
            outputContext_.get(), [this, status] { setStatusText(status); }, Qt::QueuedConnection);
    });
}

// The repaint shows the text at once, even before control returns to the event loop. The message
// is then held against later progress text.
void Application::setStatusText(std::string_view text) {
    if (standing_)
        standing_->hideStatusLink(); // it belonged to the message this one replaces
    if (auto* status = ui::elementAs<QLabel>(mainWindow(), ids::statusLine)) {
        ui::setShapeText(status, text);
        status->repaint();
    }
    messageHeld_ = true;
}

// Progress text only fills the line while no message is held; user activity releases the hold.
void Application::showProgress(std::string_view text) {
    if (messageHeld_)
        return; // a message stays until the reader has done something since
    if (auto* status = ui::elementAs<QLabel>(mainWindow(), ids::statusLine))
        ui::setShapeText(status, text);
}

void Application::setUpLibrarySearch() {
    auto* box = ui::elementAs<QLineEdit>(mainWindow(), ids::fullTextBox);
    auto* results = ui::elementAs<QTreeWidget>(mainWindow(), ids::fullTextResults);
    // With no box, results tree or index file, the search is left unset and `library_` stays null.
    if (!box || !results || settings_.indexFile.empty())
        return;
    const std::string indexer =
        helperProgram(QCoreApplication::applicationDirPath().toStdString(), "folivane-indexer");
    library_ = new LibrarySearch( // owned by the box
        box, results, settings_.indexFile, indexer,
        {[this](const std::string& text) { setStatusText(text); },
         [this](const std::string& text) { showProgress(text); },
         [this](const std::string& file, int page, const std::string& words) {
             // Opens at the hit's page and, once the open succeeds, searches the open atlas for
             // the words.
             opener_->openFile(file, page, [this, words](bool opened) {
                 if (!opened)
                     return;
                 viewer_->findBar().open();
                 viewer_->findBar().find(words); // the words marked where they stand
             });
         },
         [this, results](bool shown) {
             results->setVisible(shown);
             if (auto* tree = ui::elementById(mainWindow(), ids::catalogueTree))
                 tree->setVisible(!shown);
         }});
    std::vector<search::AtlasFile> atlases = catalogueAtlasFiles(cataloguePanel_->model());
    // The atlases opened at start, whether the catalogue names them or not.
    for (const std::string& file : {startAtlas_, viewer_->defaultAtlasPath()})
        if (!file.empty())
            atlases.push_back({file, std::filesystem::path(file).stem().string(), "", 0, 0, {}});
    library_->startIndexing(atlases);
}

// Without an outline tree in the layout, both pointers stay null. The item template is applied
// only when `outline.xml` can be read.
void Application::setUpOutlinePanel() {
    outlineTree_ = ui::elementAs<ui::TreeView>(mainWindow(), ids::outlineTree);
    if (!outlineTree_)
        return;
    if (const auto xml = resources_->read("outline.xml"))
        outlineTree_->setItemTemplate(ui::ItemTemplate::fromXml(*xml));
    outlineAdapter_ = new ui::TreeAdapter(outlineTree_);
    outlineTree_->bindAdapter(outlineAdapter_);
    outlineAdapter_->addColumn(QStringLiteral("title"));
    outlineAdapter_->addColumn(QStringLiteral("pageno"));
    // Spoken text joins the two columns, so title 总图 with page 3 reads "总图，第3页".
    outlineAdapter_->setSpokenText([](const ui::TreeAdapter& tree, int item) {
        return tree.itemText(item, QStringLiteral("title")) + QStringLiteral("，第") +
               tree.itemText(item, QStringLiteral("pageno")) + QStringLiteral("页");
    });
}

// Order counts here: `printRunner_` needs the viewer's library and the worker, and `viewTools_`
// must exist before `tools` is taken. The lambdas hold that raw pointer, which stays valid while
// `viewTools_` lives.
void Application::attachButtonHandlers() {
    QWidget* window = mainWindow();
    ui::onClick(window, ids::settingsButton, [this] { showSettings(); });
    ui::onClick(window, ids::recentButton, [this] { showRecentAtlases(); });
    ui::onClick(window, ids::openButton, [this] { openFromDisk(); });
    // 只显示现行图集: the search's filter, as it was left.
    auto* inForceOnly = ui::elementAs<QCheckBox>(window, ids::inForceOnlyCheck);
    // The box starts from the saved setting and applies it to the search. Each toggle then goes
    // into the user state, to be written at the next sync.
    if (CatalogueSearch* search = catalogueSearch(); inForceOnly && search) {
        inForceOnly->setChecked(userState_->settings().inForceAtlasesOnly);
        search->setInForceOnly(inForceOnly->isChecked());
        QObject::connect(inForceOnly, &QCheckBox::toggled, window, [this, search](bool on) {
            search->setInForceOnly(on);
            UserSettings settings = userState_->settings();
            settings.inForceAtlasesOnly = on;
            userState_->setSettings(settings);
        });
    }
    ui::onClick(window, ids::continuousButton, [this] {
        // Runs before the button flips: the mode is the other one than it shows.
        const bool on =
            !ui::isChecked(ui::elementAs<ui::Button>(mainWindow(), ids::continuousButton));
        viewer_->setContinuous(on);
        UserSettings settings = userState_->settings();
        settings.continuousPages = on;
        userState_->setSettings(settings);
    });
    auto* openKey = new QShortcut(QKeySequence::Open, window); // owned by the window
    QObject::connect(openKey, &QShortcut::activated, window, [this] { openFromDisk(); });
    printRunner_ =
        std::make_unique<PrintRunner>(*resources_, *userState_, viewer_->pdf(), *outputWorker_,
                                      [this](const std::string& status) { setStatusText(status); });
    ui::onClick(window, ids::printDialogButton, [this] { printWithDialog(); });
    // Alt+Left and Alt+Right are bound to back and forward through member-function pointers; the
    // init-capture copies the pointer into each lambda.
    for (auto [keys, go] : {std::pair{QKeySequence(Qt::ALT | Qt::Key_Left), &Application::goBack},
                            {QKeySequence(Qt::ALT | Qt::Key_Right), &Application::goForward}}) {
        auto* key = new QShortcut(keys, window); // owned by the window
        QObject::connect(key, &QShortcut::activated, window, [this, go = go] { (this->*go)(); });
    }
    auto* printKey = new QShortcut(QKeySequence::Print, window); // owned by the window
    QObject::connect(printKey, &QShortcut::activated, window, [this] { printWithDialog(); });
    ui::onClick(window, ids::aboutButton, [this] {
        dialogs::showAboutDialog(*resources_, mainWindow(), build::versionText);
    });
    // Prints the page typed in the page box, not necessarily the page shown.
    ui::onClick(window, ids::printButton, [this] { printPage(viewer_->readPageBox()); });
    viewTools_ =
        std::make_unique<ViewTools>(window, *viewer_, *userState_, *outputWorker_,
                                    [this](std::string_view text) { setStatusText(text); });
    ViewTools* tools = viewTools_.get();
    myBookmarks_ = std::make_unique<MyBookmarks>(
        window,
        settings_.bookmarksFile.empty() ? bookmarks::BookmarkStore::defaultFile()
                                        : settings_.bookmarksFile,
        MyBookmarks::Hooks{
            [this](std::string& file, std::string& code, int& page) {
                // Fills the current atlas's file, its code (catalogue first, then file name), and
                // the page, which is 0 when no atlas has pages.
                file = viewer_->pdf().documentPath();
                code = cataloguePanel_ ? cataloguePanel_->model().codeOfFile(file) : std::string();
                if (code.empty() && !file.empty())
                    code = output::codeFromFileName(file);
                page = viewer_->pageCount() > 0 ? viewer_->currentPage() : 0;
            },
            [this](const std::string& code) {
                return cataloguePanel_ ? cataloguePanel_->model().fileOfCode(code) : std::string();
            },
            [this](const std::string& file, int page) { return openAtlasFile(file, page); },
            [this](std::string_view text) { setStatusText(text); }});
    ui::onClick(window, ids::toolsButton, [tools] { tools->showMenu(); });
    attachPageMenu(window, *viewer_,
                   {[this](int page) { printPage(page); },
                    [this](std::string_view text) { setStatusText(text); },
                    [tools] { return tools->leave(); },
                    [tools](viewer::ColourMode mode) { tools->setColourMode(mode); },
                    [tools] { tools->choose(ViewTool::Snapshot); },
                    [tools] { tools->choose(ViewTool::ZoomToArea); },
                    [tools] { tools->choose(ViewTool::Measure); },
                    [tools] { tools->choose(ViewTool::Magnifier); },
                    [tools] { tools->saveSnapshot(); }, [tools] { return tools->hasSnapshot(); }});
    ui::onClick(window, ids::saveImageButton, [this] {
        // Named after the atlas and the page, in the folder chosen last (the pictures folder
        // the first time).
        const int page = viewer_->currentPage();
        const std::string atlas = viewer_->pdf().documentPath();
        const catalogue::CatalogueEntry* entry =
            cataloguePanel_ ? cataloguePanel_->model().atlasWithFile(atlas) : nullptr;
        // Atlases without a catalogue code are named after their file's stem.
        const std::string code = entry && !entry->code.empty()
                                     ? entry->code
                                     : std::filesystem::path(atlas).stem().string();
        std::string folder = userState_->lastFolder("images");
        if (folder.empty() || !std::filesystem::is_directory(folder))
            folder = ui::picturesFolder();
        // An atlas coded A12 on page 5 gives "A12-第5页.jpg" in that folder; a cancelled choice
        // saves nothing.
        const auto path =
            output::askImagePath({code + "-第" + std::to_string(page) + "页.jpg", folder});
        if (!path)
            return;
        userState_->setLastFolder("images", std::filesystem::path(*path).parent_path().string());
        runOutput("正在保存第" + std::to_string(page) + "页的图片…",
                  [page, path = *path](const pdf::PageSource& document) {
                      return output::savePageImageTo(document, page, path);
                  });
    });
    ui::onClick(window, ids::pathEditorButton, [this] { pathEditor_->openPathEditor(); });
    ui::onClick(window, ids::previousPageButton, [this] { viewer_->previousPage(); });
    ui::onClick(window, ids::nextPageButton, [this] { viewer_->nextPage(); });
    dialogs::attachLink(window, ids::forumButton, dialogs::forumPageLink);
    dialogs::attachLink(window, ids::contactButton, dialogs::contactLink);
    dialogs::attachLink(window, ids::groupButton, dialogs::groupLink);
    attachPanelToggles(window);
}

} // namespace app
