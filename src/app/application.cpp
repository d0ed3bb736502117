#include "app/application.h"

#include "app/build_settings.h"
#include "app/compiled_resources.h"
#include "app/instance_link.h"
#include "app/panels.h"
#include "app/program_paths.h"
#include "catalogue/catalogue_tree.h"
#include "catalogue/edition.h"
#include "dialogs/dialogs.h"
#include "output/output.h"
#include "ui/element_ids.h"
#include "ui/events.h"
#include "ui/modal.h"
#include "ui/ui_text.h"
#include "ui/widgets.h"

#include "util/date_format.h"
#include <QLayout>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDropEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QShortcut>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QUrl>

#include <filesystem>
#include <ostream>

namespace app {

namespace {
constexpr int recentMenuFirstItem = 301; // after the path editor's menu items
} // namespace

AppSettings buildSettings(std::string programDir) {
    AppSettings settings;
    settings.builtInPassword = build::builtInPassword;
    const auto edition = catalogue::editionFromName(build::editionName);
    const catalogue::EditionProfile& profile =
        catalogue::profileOf(edition.value_or(catalogue::Edition::Power));
    settings.editionLabel = std::string(profile.label);
    settings.resourceMode = ui::ResourceMode::CompiledIn;
    settings.looseResourceDir = QDir::currentPath().toStdString();
    const ProgramPaths paths = locateProgramFiles(programDir, std::string(profile.databaseFile),
                                                  std::string(profile.workbookFile));
    settings.catalogueDir = paths.catalogueDir;
    settings.workbookDir = paths.workbookDir;
    settings.atlasDir = paths.atlasDir;
    settings.programDir = std::move(programDir);
    settings.compiledResources = compiledResourceArchive();
    settings.indexFile =
        ui::fromUiText(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                       QStringLiteral("/folivane/fulltext.db"));
    return settings;
}

int runProgram(AppSettings settings, std::ostream& errors, const QString& instance) {
    Application application(std::move(settings));
    if (!application.start()) {
        errors << "Folivane：无法从" << application.resources().describe()
               << "载入主窗口布局“main.xml”，程序无法启动。\n";
        return 1;
    }
    InstanceLink link;
    if (!instance.isEmpty())
        link.listen(instance, [&application](const OpenRequest& request) {
            application.takeRequest(request);
        });
    return application.exec();
} // the application's state is released here, before Qt goes away

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string page;
        if (argument == "--help" || argument == "-h")
            line.help = true;
        else if (argument == "--version" || argument == "-v")
            line.version = true;
        else if (argument == "--page" && i + 1 < arguments.size())
            page = arguments[++i];
        else if (argument.rfind("--page=", 0) == 0)
            page = argument.substr(7);
        else if (argument.rfind("-", 0) == 0 || !line.file.empty())
            line.error = "无法识别的参数：" + argument;
        else
            line.file = argument;
        if (!page.empty()) {
            const bool digits = page.find_first_not_of("0123456789") == std::string::npos;
            line.page = digits && page.size() <= 9 ? std::stoi(page) : 0;
            if (line.page < 1)
                line.error = "页码必须是正整数：" + page;
        } else if (argument == "--page") {
            line.error = "--page 后面需要页码";
        }
    }
    return line;
}

std::string helpText() {
    return "用法：folivane [图集.pdf] [--page 页码]\n"
           "  图集.pdf        启动时打开这个图集（程序已在运行时交给它打开）\n"
           "  --page 页码     打开到这一页\n"
           "  --help          显示这段说明\n"
           "  --version       显示版本\n";
}

std::string versionText() {
    const auto edition = catalogue::editionFromName(build::editionName);
    return "Folivane " + std::string(build::versionText) + " " +
           std::string(catalogue::profileOf(edition.value_or(catalogue::Edition::Power)).label) +
           "\n";
}

namespace {

// Lets a PDF dropped on the window be opened.
class DropOpener : public QObject {
public:
    DropOpener(QWidget* window, std::function<void(const std::string&)> open)
        : QObject(window), open_(std::move(open)) {
        window->setAcceptDrops(true);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDropEvent*>(event);
            if (droppedPdf(drag->mimeData()))
                drag->acceptProposedAction();
            return false;
        }
        if (event->type() != QEvent::Drop)
            return false;
        auto* drop = static_cast<QDropEvent*>(event);
        const auto file = droppedPdf(drop->mimeData());
        if (!file)
            return false;
        drop->acceptProposedAction();
        open_(*file);
        return true;
    }

private:
    static std::optional<std::string> droppedPdf(const QMimeData* data) {
        if (!data)
            return std::nullopt;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile() && url.toLocalFile().endsWith(".pdf", Qt::CaseInsensitive))
                return ui::fromUiText(url.toLocalFile());
        return std::nullopt;
    }
    std::function<void(const std::string&)> open_;
};

} // namespace

Application::Application(AppSettings settings)
    : settings_(std::move(settings)), edition_(catalogue::profileForLabel(settings_.editionLabel)),
      catalogueStore_(std::make_unique<catalogue::CatalogueStore>()),
      atlasLocation_(std::make_unique<catalogue::AtlasLocation>()) {
    for (std::string* dir : {&settings_.catalogueDir, &settings_.workbookDir, &settings_.atlasDir})
        if (dir->empty())
            *dir = settings_.programDir; // the portable layout
    const std::string& folder = settings_.resourceMode == ui::ResourceMode::LooseFiles
                                    ? settings_.looseResourceDir
                                    : settings_.programDir;
    resources_ = std::make_unique<ui::ResourceSource>(
        settings_.resourceMode, settings_.compiledResources, settings_.builtInPassword, folder);
    pathEditor_ = std::make_unique<catalogue::PathEditor>(*resources_, catalogueStore_->database());
    userState_ = std::make_unique<UserState>(
        settings_.userStateFile.empty() ? UserState::defaultFile() : settings_.userStateFile);
}

Application::~Application() {
    exitCleanup();
}

void Application::exitCleanup() {
    // The reader's place is kept; the viewer's work stops, then the window goes: nothing may
    // draw from state that is being released.
    if (viewer_) {
        rememberPlace();
        userState_->sync();
    }
    viewer_.reset();
    mainWindow_.reset();
    pathEditor_.reset();
    catalogueTree_ = nullptr;
    catalogueAdapter_ = nullptr;
    search_ = nullptr;
    library_ = nullptr;
    outlineTree_ = nullptr;
    outlineAdapter_ = nullptr;
    contentTemplate_.reset();
    catalogueStore_.reset();
    atlasLocation_.reset();
}

std::optional<ui::ItemTemplate> Application::loadItemTemplate(const std::string& name) const {
    const auto xml = resources_->read(name);
    return xml ? ui::ItemTemplate::fromXml(*xml) : std::nullopt;
}

bool Application::start(bool show) {
    ui::loadToolkitResources(*resources_);
    mainWindow_.reset(ui::loadLayout(*resources_, "main.xml"));
    if (!mainWindow_)
        return false;
    ui::exposeAsFrame(mainWindow(), QStringLiteral("Folivane"));

    setUpCatalogueTree();
    catalogue::openCatalogueAndWorkbook(*catalogueStore_, *atlasLocation_,
                                        edition_ ? &*edition_ : nullptr, settings_.catalogueDir,
                                        settings_.workbookDir, settings_.builtInPassword);
    if (catalogueAdapter_)
        catalogue::buildCatalogueTree(*catalogueStore_, *atlasLocation_, *catalogueAdapter_);
    setUpCatalogueSearch();
    if (const auto& problem = atlasLocation_->problem())
        setStatusText(*problem);
    pathEditor_->setOnSaved([this](const std::string& id, const std::string& path) {
        atlasLocation_->rememberSavedPath(id, path);
        if (catalogueAdapter_)
            catalogue::refreshAtlasItems(*catalogueAdapter_, *atlasLocation_, id);
        if (search_ && search_->searching())
            search_->shownAdapter()->mirroredTextsChanged(); // the matches show the tree's texts
    });
    setUpOutlinePanel();
    viewer_ = std::make_unique<viewer::AtlasViewer>(mainWindow(), outlineAdapter_,
                                                    settings_.atlasDir, build::pageCacheBytes);
    new DropOpener(mainWindow(), [this](const std::string& file) { openAtlasFile(file); });
    viewer_->setOnPlaceChanged([this] { rememberPlace(); });
    viewer_->setThinLineEnhancement(userState_->settings().smoothDrawing);
    openStartAtlas();
    setUpLibrarySearch();

    ui::setShapeText(ui::elementAs<QLabel>(mainWindow(), ids::dateText),
                     util::formatDateTime(std::nullopt, std::nullopt, 1));
    attachButtonHandlers();
    setInitialPanelState(mainWindow());
    if (!userState_->settings().showOutlineAtStart)
        ui::raiseEvent(ui::elementById(mainWindow(), ids::outlinePanelButton),
                       ui::EventCode::ButtonClick); // as if its button were clicked
    viewer_->setUpPageBoxes();
    new ui::KeyHook(mainWindow(),
                    [this](int key) { viewer_->onPageKey(key); }); // owned by the window
    attachZoomKeys();
    attachTreeHandlers();
    ui::setShapeText(ui::elementAs<QLabel>(mainWindow(), ids::editionText),
                     settings_.editionLabel + " " + build::versionText);

    if (QLayout* layout = mainWindow_->layout())
        layout->activate();
    if (show)
        mainWindow_->show();
    return true;
}

int Application::exec() {
    return QApplication::exec();
}

void Application::openStartAtlas() {
    std::string path;
    if (!settings_.openFile.empty())
        path = std::filesystem::absolute(settings_.openFile).lexically_normal().string();
    else if (userState_->settings().reopenLastAtlas)
        if (const auto recent = userState_->recentAtlases(); !recent.empty())
            path = recent.front();
    openingAtlas_ = true;
    const bool opened =
        !path.empty() && catalogue::pathExists(path) && viewer_->openStartAtlas(path);
    if (!opened)
        viewer_->openDefaultAtlas(); // the first start, or the file is gone
    openingAtlas_ = false;
    const std::string shown = viewer_->pdf().documentPath();
    if (!shown.empty())
        afterAtlasOpened(shown, opened ? settings_.openPage : 0);
    if (!settings_.openFile.empty() && !opened)
        setStatusText(catalogue::unreadableAtlasStatus(path));
}

void Application::afterAtlasOpened(const std::string& path, int page) {
    openingAtlas_ = true;
    if (page > 0)
        viewer_->goToPlace(page, viewer_->view().fit, viewer_->view().zoom);
    else if (const auto place = userState_->place(path))
        viewer_->goToPlace(place->page, place->fit, place->zoom);
    openingAtlas_ = false;
    userState_->addRecentAtlas(path);
    rememberPlace();
}

void Application::rememberPlace() {
    if (openingAtlas_ || !viewer_)
        return;
    const std::string path = viewer_->pdf().documentPath();
    if (path.empty())
        return;
    userState_->setPlace(
        path, {std::max(viewer_->currentPage(), 1), viewer_->view().fit, viewer_->view().zoom});
}

bool Application::openAtlasFile(const std::string& path, int page) {
    const std::string file = std::filesystem::absolute(path).lexically_normal().string();
    if (!catalogue::pathExists(file)) {
        setStatusText("图集文件不存在，请检查：" + file);
        return false;
    }
    if (!switchToAtlas(file, page))
        return false;
    setStatusText("已打开图集文件：" + file);
    return true;
}

bool Application::switchToAtlas(const std::string& file, int page) {
    rememberPlace(); // of the atlas being left
    openingAtlas_ = true;
    const bool opened = viewer_->openAtlas(file);
    openingAtlas_ = false;
    if (!opened) {
        setStatusText(catalogue::unreadableAtlasStatus(file));
        return false;
    }
    afterAtlasOpened(file, page);
    return true;
}

void Application::takeRequest(const OpenRequest& request) {
    if (!request.file.empty())
        openAtlasFile(request.file, request.page);
    QWidget* window = mainWindow();
    window->showNormal();
    window->raise();
    window->activateWindow();
}

void Application::showSettings() {
    const auto chosen =
        dialogs::showSettingsDialog(*resources_, mainWindow(), userState_->settings());
    if (!chosen)
        return; // cancelled: nothing changes
    userState_->setSettings(*chosen);
    userState_->sync();
    viewer_->setThinLineEnhancement(chosen->smoothDrawing);
}

void Application::showRecentAtlases() {
    std::vector<std::pair<int, std::string>> items;
    int id = recentMenuFirstItem;
    for (const std::string& file : userState_->recentAtlases())
        items.emplace_back(id++, std::filesystem::path(file).filename().string() + "    " +
                                     std::filesystem::path(file).parent_path().string());
    if (items.empty())
        items.emplace_back(0, "（还没有打开过图集）");
    QWidget* button = ui::elementById(mainWindow(), ids::recentButton);
    ui::popupMenu(mainWindow(), items,
                  button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
}

void Application::setStatusText(std::string_view text) {
    if (auto* status = ui::elementAs<QLabel>(mainWindow(), ids::statusLine)) {
        ui::setShapeText(status, text);
        status->repaint();
    }
}

void Application::setUpCatalogueTree() {
    catalogueTree_ = ui::elementAs<ui::TreeView>(mainWindow(), ids::catalogueTree);
    if (!catalogueTree_)
        return;
    catalogueTree_->setItemTemplate(loadItemTemplate("tree-gourp.xml"));
    contentTemplate_ = loadItemTemplate("tree-content.xml");
    catalogueTree_->setIndentation(20);
    catalogueAdapter_ = new ui::TreeAdapter(catalogueTree_);
    catalogueTree_->setExpandEnabled(true);
    catalogueTree_->bindAdapter(catalogueAdapter_);
    catalogue::addCatalogueColumns(*catalogueAdapter_);
    // A long result keeps the window system served, but no input reaches a handler mid-load.
    catalogueStore_->query().setPump(
        [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
}

ui::TreeAdapter* Application::shownCatalogue() const {
    return search_ ? search_->shownAdapter() : catalogueAdapter_;
}

void Application::setUpCatalogueSearch() {
    auto* box = ui::elementAs<QLineEdit>(mainWindow(), ids::catalogueSearchBox);
    if (!box || !catalogueTree_ || !catalogueAdapter_)
        return;
    search_ = new CatalogueSearch(box, catalogueTree_, catalogueAdapter_, // owned by the box
                                  {[this](const std::string& text) { setStatusText(text); },
                                   [this](int item) { openCatalogueItem(item); }});
    search_->rebuildIndex();
    // Ctrl+E, as in the file manager, goes to the search box; Ctrl+F stays for the atlas's text.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), mainWindow());
    QObject::connect(shortcut, &QShortcut::activated, box, [box] {
        box->setFocus(Qt::ShortcutFocusReason);
        box->selectAll();
    });
}

void Application::setUpLibrarySearch() {
    auto* box = ui::elementAs<QLineEdit>(mainWindow(), ids::fullTextBox);
    auto* results = ui::elementAs<QTreeWidget>(mainWindow(), ids::fullTextResults);
    if (!box || !results || settings_.indexFile.empty())
        return;
    const std::string indexer =
        helperProgram(QCoreApplication::applicationDirPath().toStdString(), "folivane-indexer");
    library_ = new LibrarySearch( // owned by the box
        box, results, settings_.indexFile, indexer,
        {[this](const std::string& text) { setStatusText(text); },
         [this](const std::string& file, int page, const std::string& words) {
             if (openAtlasFile(file, page)) {
                 viewer_->openFindBar();
                 viewer_->find(words); // the words marked where they stand
             }
         },
         [this, results](bool shown) {
             results->setVisible(shown);
             if (catalogueTree_)
                 catalogueTree_->setVisible(!shown);
         }});
    std::vector<search::AtlasFile> atlases;
    if (catalogueAdapter_)
        atlases = catalogueAtlasFiles(*catalogueAdapter_);
    if (const std::string shown = viewer_->pdf().documentPath(); !shown.empty())
        atlases.push_back({shown, std::filesystem::path(shown).stem().string(), "", 0, 0, {}});
    library_->startIndexing(atlases);
}

void Application::setUpOutlinePanel() {
    outlineTree_ = ui::elementAs<ui::TreeView>(mainWindow(), ids::outlineTree);
    if (!outlineTree_)
        return;
    outlineTree_->setItemTemplate(loadItemTemplate("outline.xml"));
    outlineTree_->setRootIsDecorated(false);
    outlineAdapter_ = new ui::TreeAdapter(outlineTree_);
    outlineTree_->bindAdapter(outlineAdapter_);
    outlineAdapter_->addColumn(QStringLiteral("title"));
    outlineAdapter_->addColumn(QStringLiteral("pageno"));
    outlineAdapter_->setSpokenText([](const ui::TreeAdapter& tree, int item) {
        return tree.itemText(item, QStringLiteral("title")) + QStringLiteral("，第") +
               tree.itemText(item, QStringLiteral("pageno")) + QStringLiteral("页");
    });
}

// The zoom keys of other viewers: Ctrl+= or Ctrl++ and Ctrl+- step, Ctrl+0 fits the page,
// Ctrl+1 shows actual size, Ctrl+2 fits the width.
void Application::attachZoomKeys() {
    struct ZoomKey {
        QKeySequence keys;
        std::function<void()> action;
    };
    const ZoomKey zoomKeys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { viewer_->stepZoom(1); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { viewer_->stepZoom(1); }},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Equal), [this] { viewer_->stepZoom(1); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { viewer_->stepZoom(-1); }},
        {QKeySequence(Qt::CTRL | Qt::Key_0), [this] { viewer_->setFit(viewer::FitMode::Page); }},
        {QKeySequence(Qt::CTRL | Qt::Key_1), [this] { viewer_->setZoom(1); }},
        {QKeySequence(Qt::CTRL | Qt::Key_2), [this] { viewer_->setFit(viewer::FitMode::Width); }},
        // Finding text, as in other viewers: Ctrl+F opens the find bar, F3 and Shift+F3 step.
        {QKeySequence(Qt::CTRL | Qt::Key_F), [this] { viewer_->openFindBar(); }},
        {QKeySequence(Qt::Key_F3), [this] { viewer_->findNext(1); }},
        {QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { viewer_->findNext(-1); }},
    };
    for (const ZoomKey& zoomKey : zoomKeys) {
        auto* shortcut = new QShortcut(zoomKey.keys, mainWindow()); // owned by the window
        QObject::connect(shortcut, &QShortcut::activated, mainWindow(), zoomKey.action);
    }
}

void Application::attachButtonHandlers() {
    QWidget* window = mainWindow();
    ui::onClick(window, ids::settingsButton, [this] { showSettings(); });
    ui::onClick(window, ids::recentButton, [this] { showRecentAtlases(); });
    ui::onClick(window, ids::aboutButton, [this] {
        dialogs::showAboutDialog(*resources_, mainWindow(), build::versionText);
    });
    ui::onClick(window, ids::printButton, [this] {
        setStatusText(output::printPage(viewer_->pdf(), viewer_->readPageBox(), mainWindow()));
    });
    ui::onClick(window, ids::saveImageButton, [this] {
        if (const auto status = output::savePageImage(viewer_->pdf(), viewer_->currentPage()))
            setStatusText(*status);
    });
    ui::onClick(window, ids::pathEditorButton, [this] { pathEditor_->openPathEditor(); });
    ui::onClick(window, ids::previousPageButton, [this] { viewer_->previousPage(); });
    ui::onClick(window, ids::nextPageButton, [this] { viewer_->nextPage(); });
    dialogs::attachLink(window, ids::forumButton, dialogs::forumPageLink);
    dialogs::attachLink(window, ids::contactButton, dialogs::contactLink);
    dialogs::attachLink(window, ids::groupButton, dialogs::groupLink);
    attachPanelToggles(window);
}

void Application::showSelectedItemStatus(int item) {
    const catalogue::AtlasItem atlas = catalogue::atlasItem(*shownCatalogue(), item);
    if (atlas.hasChildren)
        return;
    setStatusText(
        catalogue::selectionStatus(atlas.path, atlas.id, catalogue::pathExists(atlas.path)));
}

void Application::openCatalogueItem(int item) {
    const catalogue::AtlasItem atlas = catalogue::atlasItem(*shownCatalogue(), item);
    if (atlas.hasChildren)
        return; // a category: the tree has expanded or collapsed it
    const bool exists = catalogue::pathExists(atlas.path);
    setStatusText(catalogue::openStatus(atlas.path, atlas.id, exists));
    if (!exists)
        return;
    switchToAtlas(atlas.path, 0);
}

void Application::attachTreeHandlers() {
    if (outlineTree_)
        ui::attachHandler(outlineTree_, ui::EventCode::TreeExpand, [this](ui::Event& event) {
            viewer_->goToOutlineEntry(event.itemId);
            event.handled = true;
        });
    if (!catalogueTree_)
        return;
    ui::attachHandler(catalogueTree_, ui::EventCode::TreeSelect, [this](ui::Event& event) {
        showSelectedItemStatus(event.itemId);
        event.handled = true;
    });
    ui::attachHandler(catalogueTree_, ui::EventCode::TreeExpand, [this](ui::Event& event) {
        openCatalogueItem(event.itemId);
        event.handled = true;
    });
    ui::attachHandler(catalogueTree_, ui::EventCode::RightButtonUp, [this](ui::Event& event) {
        pathEditor_->onRightButton(*catalogueTree_, event.point, mainWindow());
    });
    ui::attachHandler(mainWindow(), ui::EventCode::MenuSelect, [this](ui::Event& event) {
        if (event.menuItemId >= recentMenuFirstItem) {
            const auto recent = userState_->recentAtlases();
            const auto index = static_cast<size_t>(event.menuItemId - recentMenuFirstItem);
            if (index < recent.size())
                openAtlasFile(recent[index]);
            return;
        }
        pathEditor_->openPathEditor();
    });
    // Items without children draw with the content template.
    ui::attachHandler(catalogueTree_, ui::EventCode::TemplateCreate, [this](ui::Event& event) {
        if (event.record && shownCatalogue()->firstChild(event.itemId) == ui::noItem &&
            contentTemplate_)
            event.record->itemTemplate = &*contentTemplate_;
        event.handled = true;
    });
    for (auto code : {ui::EventCode::TemplateCreated, ui::EventCode::TemplateDestroy,
                      ui::EventCode::TemplateAdjust})
        ui::attachHandler(catalogueTree_, code, [](ui::Event& event) { event.handled = true; });
}

} // namespace app
