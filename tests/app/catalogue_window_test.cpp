#include "app/application.h"
#include "app/build_settings.h"
#include "app/opening.h"
#include "fixtures/fixtures.h"
#include "ui/common_dialog.h"
#include "ui/element_ids.h"
#include "ui/modal.h"
#include "ui/ui_text.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace {

struct CatalogueWindow : ::testing::Test {
    void SetUp() override {
        folder = dir.path().toStdString();
        std::ofstream(folder + "/present.pdf") << "%PDF-1.4";
        ASSERT_TRUE(fixtures::writeCatalogue(folder + "/dongli.dll", build::builtInPassword, R"(
            create table dongli_cate (sublibid integer, sublibname text, upsublibid text);
            insert into dongli_cate values (1, '锅炉房', '');
            insert into dongli_cate values (2, '空分类', '');
            create table dongli (id integer, title text, code text, ClassID integer, code2 text);
            insert into dongli values (11, '有文件', 'A-1', 1, 'a');
            insert into dongli values (12, '文件丢失', 'A-2', 1, 'b');
            insert into dongli values (13, '未登记', 'A-3', 1, 'c');
            create table Filepath (id text, path text);)"));
        ASSERT_TRUE(fixtures::writeSheet1(folder + "/动力.xls",
                                          "[[\"id\", \"图集所在文件夹\", \"文件名\"], [11, \"" +
                                              folder + "\", \"present.pdf\"], [12, \"" + folder +
                                              "\", \"gone.pdf\"]]"));
    }
    std::string statusAfterSelecting(app::Application& application, int item) {
        auto* tree = ui::elementAs<ui::TreeView>(application.mainWindow(), ids::catalogueTree);
        tree->selectItem(item);
        return ui::shapeText(ui::elementAs<QLabel>(application.mainWindow(), ids::statusLine));
    }
    QTemporaryDir dir;
    std::string folder;
};

} // namespace

TEST_F(CatalogueWindow, SelectingAnAtlasTellsWhereItsFileIs) {
    app::Application application(app::buildSettings(folder));
    ASSERT_TRUE(application.start(false));
    ui::TreeAdapter* adapter = application.catalogueAdapter();
    ASSERT_EQ(adapter->rowCount(), 2);
    const auto atlases = adapter->children(1);
    ASSERT_EQ(atlases.size(), 3u);
    EXPECT_EQ(statusAfterSelecting(application, atlases[0]),
              "双击打开，图集文件位于：" + folder + "/present.pdf");
    EXPECT_EQ(statusAfterSelecting(application, atlases[1]),
              "图集ID：12,该图集文件不存在，请检查：" + folder + "/gone.pdf");
    EXPECT_EQ(statusAfterSelecting(application, atlases[2]),
              "图集ID：13,该图集文件不存在，请将图集文件添加到Excel配置文件中。");
    const std::string before = statusAfterSelecting(application, atlases[2]);
    EXPECT_EQ(statusAfterSelecting(application, 1), before); // a category with children
    EXPECT_EQ(
        statusAfterSelecting(application, adapter->children(ui::rootItem)[1]),
        "图集ID：,该图集文件不存在，请将图集文件添加到Excel配置文件中。"); // an empty category
}

// An atlas whose path is known but whose file is not on the disk is greyed with a note (its
// tooltip and what a screen reader adds); the note goes when the file comes, and comes for a
// path saved that leads nowhere. The marks stay as they are.
TEST_F(CatalogueWindow, AtlasesWhoseFileIsMissingAreGreyed) {
    app::Application application(app::buildSettings(folder));
    ASSERT_TRUE(application.start(false));
    ui::TreeAdapter* adapter = application.catalogueAdapter();
    app::MissingAtlasFiles* missing = application.cataloguePanel().missingFiles();
    ASSERT_NE(missing, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !missing->checking(); }, 10000));
    const auto atlases = adapter->children(1);
    auto note = [&](int item) { return adapter->itemNote(item).toStdString(); };
    const std::string marksBefore = ui::fromUiText(adapter->itemText(atlases[1], "bookcode"));
    EXPECT_EQ(note(atlases[0]), "");
    EXPECT_EQ(note(atlases[1]), "图集文件不存在：" + folder + "/gone.pdf");
    EXPECT_EQ(note(atlases[2]), ""); // no path: the mark says so already
    EXPECT_EQ(adapter->data(adapter->indexOf(atlases[1]), Qt::ToolTipRole).toString().toStdString(),
              note(atlases[1]));
    EXPECT_EQ(adapter->data(adapter->indexOf(atlases[1]), Qt::AccessibleDescriptionRole)
                  .toString()
                  .toStdString(),
              note(atlases[1]));

    // A path saved for 12 that leads to a file there.
    std::vector<std::string> told;
    ui::setModalResponder([&](QDialog& dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            told.push_back(box->text().toStdString());
            return 0;
        }
        ui::setEditText(ui::elementAs<QLineEdit>(&dialog, ids::atlasIdBox), "12");
        ui::setEditText(ui::elementAs<QLineEdit>(&dialog, ids::atlasPathBox),
                        folder + "/present.pdf");
        ui::elementAs<ui::Button>(&dialog, ids::saveButton)->click();
        return 0;
    });
    application.pathEditor().openPathEditor();
    ui::setModalResponder(nullptr);
    EXPECT_EQ(told, std::vector<std::string>{"添加成功！"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return note(atlases[1]).empty(); }, 10000));
    EXPECT_EQ(ui::fromUiText(adapter->itemText(atlases[1], "bookcode")), marksBefore);

    // The file goes: the folder is watched, both atlases that lead to it are greyed.
    std::filesystem::remove(folder + "/present.pdf");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !note(atlases[0]).empty() && !note(atlases[1]).empty(); }, 10000));
    EXPECT_EQ(note(atlases[0]), "图集文件不存在：" + folder + "/present.pdf");
}

// A missing catalogue: an empty tree, and a notice that names the file and what to do.
TEST_F(CatalogueWindow, MissingDatabaseOpensAnEmptyTreeAndIsTold) {
    std::filesystem::remove(folder + "/dongli.dll");
    app::Application application(app::buildSettings(folder));
    ASSERT_TRUE(application.start(false));
    EXPECT_EQ(application.catalogueAdapter()->rowCount(), 0);
    auto* notice = application.mainWindow()->findChild<QMessageBox*>("notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_NE(notice->text().toStdString().find(folder + "/dongli.dll"), std::string::npos);
}

// The search box filters the tree as the reader types, opens the first match on Enter, moves
// into the results on Down, and Esc brings the tree back as it was.
TEST_F(CatalogueWindow, SearchFiltersOpensAndRestores) {
    app::Application application(app::buildSettings(folder));
    ASSERT_TRUE(application.start(true));
    QWidget* window = application.mainWindow();
    QApplication::setActiveWindow(window);
    auto* tree = ui::elementAs<ui::TreeView>(window, ids::catalogueTree);
    auto* box = ui::elementAs<QLineEdit>(window, ids::catalogueSearchBox);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->accessibleName(), "搜索图集");
    ui::TreeAdapter* catalogue = application.catalogueAdapter();
    tree->expand(catalogue->indexOf(1));
    auto status = [&] { return ui::shapeText(ui::elementAs<QLabel>(window, ids::statusLine)); };

    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), box);
    box->insert(QString::fromUtf8("ａ－2")); // typed by an input method: full-width, a dash
    ui::TreeAdapter* shown = application.shownCatalogue();
    ASSERT_NE(shown, catalogue);
    EXPECT_EQ(tree->adapter(), shown);
    EXPECT_EQ(status(), "找到 1 个与“ａ－2”相符的图集。");
    ASSERT_EQ(shown->itemCount(), 2); // 锅炉房 and its atlas A-2
    const int match = shown->firstChild(1);
    EXPECT_EQ(ui::fromUiText(shown->itemText(match, "bookid")), "12");
    EXPECT_TRUE(tree->isExpanded(shown->indexOf(1)));

    QTest::keyClick(box, Qt::Key_Return); // opens the first match as a double-click would
    EXPECT_EQ(status(), "图集ID：12,该图集文件不存在，请检查：" + folder + "/gone.pdf");
    EXPECT_EQ(application.atlasViewer().currentPage(), 1); // Enter there is no page key

    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), tree);
    EXPECT_EQ(tree->adapter()->itemAt(tree->currentIndex()), match);

    box->setFocus();
    QTest::keyClicks(box, "zz");
    EXPECT_EQ(status(), "没有找到与“ａ－2zz”相符的图集。");
    EXPECT_EQ(application.shownCatalogue()->itemCount(), 0);

    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_EQ(tree->adapter(), catalogue);
    EXPECT_TRUE(tree->isExpanded(catalogue->indexOf(1))); // as it was
    EXPECT_FALSE(tree->isExpanded(catalogue->indexOf(2)));
    EXPECT_EQ(status(), "就绪");
}

namespace {

const std::filesystem::path demoFolder = FOLIVANE_BINARY_DIR "/bin";

// The demo library, copied: its catalogue, workbook, default atlas and atlases.
std::string copyOfTheDemo(const QTemporaryDir& dir) {
    const std::filesystem::path folder = dir.path().toStdString();
    for (const char* name : {"dongli.dll", "动力.xls", "16G101-1.pdf"})
        std::filesystem::copy_file(demoFolder / name, folder / name);
    std::filesystem::copy(demoFolder / "atlases", folder / "atlases",
                          std::filesystem::copy_options::recursive);
    return folder.string();
}

// The demo library copied into a folder of its own, and the program started on it with a
// settings file there.
struct DemoLibrary : ::testing::Test {
    void start(bool show) {
        folder = copyOfTheDemo(dir);
        app::AppSettings settings = app::buildSettings(folder);
        settings.userStateFile = folder + "/state.ini";
        program = std::make_unique<app::Application>(settings);
        ASSERT_TRUE(program->start(show));
        ASSERT_TRUE(testing_app::openingDone(*program));
        window = program->mainWindow();
    }
    QTemporaryDir dir;
    std::string folder;
    std::unique_ptr<app::Application> program;
    QWidget* window = nullptr;
};

} // namespace

// Typing in the search box only filters: the atlas read, its page, the recent list and the
// remembered places stay as they were; the first match is selected; Enter opens it; Esc brings
// the tree back folded and unfolded as it was, keeping the selection.
TEST_F(DemoLibrary, TypingASearchFiltersWithoutOpeningAndSelectsTheFirstMatch) {
    ASSERT_NO_FATAL_FAILURE(start(true));
    app::Application& application = *program;
    QApplication::setActiveWindow(window);
    auto* tree = ui::elementAs<ui::TreeView>(window, ids::catalogueTree);
    auto* box = ui::elementAs<QLineEdit>(window, ids::catalogueSearchBox);
    ui::TreeAdapter* catalogue = application.catalogueAdapter();
    viewer::AtlasViewer& viewer = application.atlasViewer();

    // The reader opens 02R110 from the tree and turns to its second page.
    int atlas = 0;
    for (int item = 1; item <= catalogue->itemCount() && !atlas; ++item)
        if (ui::fromUiText(catalogue->itemText(item, "bookcode")).ends_with("02R110"))
            atlas = item;
    ASSERT_NE(atlas, 0);
    tree->activateItem(atlas);
    ASSERT_TRUE(testing_app::openingDone(application));
    const std::string reading = viewer.pdf().documentPath();
    ASSERT_NE(reading.find("02R110"), std::string::npos);
    viewer.nextPage();
    const auto recent = application.userState().recentAtlases();
    auto expanded = [&] {
        std::set<int> items;
        for (int item = 1; item <= catalogue->itemCount(); ++item)
            if (tree->isExpanded(catalogue->indexOf(item)))
                items.insert(item);
        return items;
    };
    const std::set<int> expandedBefore = expanded();

    struct Case {
        const char* typed;
        const char* firstCode; // nullptr: nothing found
    };
    for (const Case& c : {Case{"16G", "16G101-1"}, Case{"1", nullptr}, Case{"02S", "02S403"},
                          Case{"给水", nullptr}, Case{"zzzz", nullptr}}) {
        SCOPED_TRACE(c.typed);
        QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
        for (const QChar typed : QString::fromUtf8(c.typed)) // as typed, or from an input method
            if (typed.unicode() < 128)
                QTest::keyClick(box, typed.toLatin1());
            else
                box->insert(typed);
        ASSERT_TRUE(testing_app::openingDone(application));
        EXPECT_EQ(viewer.pdf().documentPath(), reading);
        EXPECT_EQ(viewer.currentPage(), 2);
        EXPECT_EQ(application.userState().recentAtlases(), recent);
        ui::TreeAdapter* shown = application.shownCatalogue();
        const int selected = shown->itemAt(tree->currentIndex());
        if (c.firstCode)
            EXPECT_TRUE(
                ui::fromUiText(shown->itemText(selected, "bookcode")).ends_with(c.firstCode));
        else if (shown->itemCount() == 0)
            EXPECT_FALSE(tree->currentIndex().isValid());
        else // the first match, whatever it is: an atlas, not a category
            EXPECT_EQ(shown->firstChild(selected), ui::noItem);
    }

    // Enter opens the selected match.
    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
    QTest::keyClicks(box, "02S");
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(testing_app::openingDone(application));
    EXPECT_NE(viewer.pdf().documentPath().find("02S403"), std::string::npos);

    // Esc: the tree as it was, the match still selected (its categories opened to show it).
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(tree->adapter(), catalogue);
    const int selected = catalogue->itemAt(tree->currentIndex());
    EXPECT_TRUE(ui::fromUiText(catalogue->itemText(selected, "bookcode")).ends_with("02S403"));
    std::set<int> shownToSelect = expandedBefore;
    for (int up = catalogue->parentOf(selected); up > 0; up = catalogue->parentOf(up))
        shownToSelect.insert(up);
    EXPECT_EQ(expanded(), shownToSelect);
}

// An atlas of the catalogue is named by its code and title: in the window's title, the recent
// list and the picture's suggested name (in the pictures folder the first time, then in the
// folder chosen last); a file the catalogue does not know by its name. The toolkit's own texts
// are Chinese; the settings note names the workbook really read.
TEST_F(DemoLibrary, AtlasesAreNamedByCodeAndTitleWhereTheCatalogueKnowsTheFile) {
    ASSERT_NO_FATAL_FAILURE(start(false));
    app::Application& application = *program;
    EXPECT_EQ(window->windowTitle().toStdString().rfind("16G101-1 ", 0), 0u);
    EXPECT_TRUE(window->windowTitle().endsWith(QString::fromUtf8(" — Folivane")));

    const std::string outside = folder + "/外来的图纸.pdf";
    std::filesystem::copy_file(folder + "/16G101-1.pdf", outside);
    ASSERT_TRUE(application.openAtlasFile(outside));
    ASSERT_TRUE(testing_app::openingDone(application));
    EXPECT_EQ(window->windowTitle().toStdString(), "外来的图纸.pdf — Folivane");

    std::vector<std::string> shown;
    ui::setMenuResponder([&](QMenu& menu) {
        for (QAction* action : menu.actions())
            shown.push_back(action->text().toStdString());
        return nullptr;
    });
    ui::elementAs<ui::Button>(window, ids::recentButton)->click();
    ui::setMenuResponder(nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].rfind("外来的图纸.pdf    " + folder, 0), 0u) << shown[0];
    EXPECT_EQ(shown[1].rfind("16G101-1 ", 0), 0u) << shown[1];

    // The picture of page 1 of the default atlas, asked twice: the folder chosen the first time
    // is offered the second.
    ASSERT_TRUE(application.openAtlasFile(folder + "/16G101-1.pdf"));
    ASSERT_TRUE(testing_app::openingDone(application));
    std::vector<ui::FileDialogRequest> asked;
    const std::string chosen = folder + "/图片";
    std::filesystem::create_directory(chosen);
    ui::setFileDialogResponder([&](const ui::FileDialogRequest& request) {
        asked.push_back(request);
        return asked.size() == 1 ? chosen + "/p1.jpg" : std::string();
    });
    for (int time = 0; time < 2; ++time)
        ui::elementAs<ui::Button>(window, ids::saveImageButton)->click();
    ui::setFileDialogResponder(nullptr);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].initialName, "16G101-1-第1页.jpg");
    EXPECT_EQ(asked[0].initialFolder, ui::picturesFolder());
    EXPECT_EQ(asked[1].initialFolder, chosen);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(chosen + "/p1.jpg"); }));

    // Qt's texts in Chinese: a standard button, the file dialog's labels.
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text().toStdString(), "确定");
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().toStdString(), "取消");
    QFileDialog files;
    files.setOption(QFileDialog::DontUseNativeDialog);
    bool chinese = false;
    for (const QLabel* label : files.findChildren<QLabel*>())
        chinese = chinese || label->text().contains(QString::fromUtf8("文件"));
    EXPECT_TRUE(chinese);

    // The settings note names the workbook read.
    std::string note;
    ui::setModalResponder([&](QDialog& dialog) {
        note = ui::shapeText(ui::elementAs<QLabel>(&dialog, ids::settingsNote));
        return 0;
    });
    ui::elementAs<ui::Button>(window, ids::settingsButton)->click();
    ui::setModalResponder(nullptr);
    EXPECT_NE(note.find(folder + "/动力.xls"), std::string::npos) << note;
}

// The default atlas 16G101-1 is replaced by 22G101-1 in the demo catalogue: the open atlas says
// so over the page and its link opens the replacement (Alt+Left goes back); selecting a replaced
// atlas says so on the status line with a link, which goes with the next message; the search can
// leave atlases no longer in force out, and that choice is kept.
TEST_F(DemoLibrary, AnAtlasNoLongerInForceSaysSoAndLinksToItsReplacement) {
    ASSERT_NO_FATAL_FAILURE(start(true));
    app::Application& application = *program;
    viewer::AtlasViewer& viewer = application.atlasViewer();
    auto* banner = ui::elementAs<QLabel>(window, ids::standingBanner);
    auto* link = ui::elementAs<QLabel>(window, ids::statusLink);
    ASSERT_TRUE(banner && link);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->accessibleDescription().toStdString(),
              "本图集已被22G101-1替代（2022-09-01）。");
    EXPECT_FALSE(link->isVisible());

    emit banner->linkActivated(QStringLiteral("22G101-1"));
    ASSERT_TRUE(testing_app::openingDone(application));
    EXPECT_EQ(std::filesystem::path(viewer.pdf().documentPath()).filename(), "22G101-1.pdf");
    EXPECT_FALSE(banner->isVisible()); // in force
    QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(testing_app::openingDone(application));
    EXPECT_EQ(std::filesystem::path(viewer.pdf().documentPath()).filename(), "16G101-1.pdf");
    EXPECT_TRUE(banner->isVisible());

    auto* tree = ui::elementAs<ui::TreeView>(window, ids::catalogueTree);
    ui::TreeAdapter* catalogue = application.catalogueAdapter();
    auto itemOf = [&](const std::string& code) {
        for (int item = 1; item <= catalogue->itemCount(); ++item)
            if (ui::fromUiText(catalogue->itemText(item, "bookcode")).ends_with(code))
                return item;
        return 0;
    };
    auto status = [&] { return ui::shapeText(ui::elementAs<QLabel>(window, ids::statusLine)); };
    tree->selectItem(itemOf("16G101-2"));
    EXPECT_EQ(status().rfind("16G101-2已被22G101-2替代（2022-09-01）。双击打开", 0), 0u)
        << status();
    EXPECT_TRUE(link->isVisible());
    EXPECT_EQ(link->accessibleName().toStdString(), "打开22G101-2");
    const std::string reading = viewer.pdf().documentPath();
    emit link->linkActivated(QStringLiteral("22G101-2")); // not on the disk
    ASSERT_TRUE(testing_app::openingDone(application));
    EXPECT_EQ(viewer.pdf().documentPath(), reading);
    EXPECT_NE(status().find("该图集文件不存在"), std::string::npos) << status();
    EXPECT_FALSE(link->isVisible());
    tree->selectItem(itemOf("22G101-3"));
    EXPECT_EQ(status().rfind("双击打开", 0), 0u) << status();
    EXPECT_FALSE(link->isVisible());

    auto* box = ui::elementAs<QLineEdit>(window, ids::catalogueSearchBox);
    auto* inForceOnly = ui::elementAs<QCheckBox>(window, ids::inForceOnlyCheck);
    ASSERT_TRUE(box && inForceOnly);
    EXPECT_FALSE(inForceOnly->isChecked());
    auto codesFound = [&] {
        std::vector<std::string> codes;
        ui::TreeAdapter* shown = application.shownCatalogue();
        for (int item = 1; item <= shown->itemCount(); ++item)
            if (shown->firstChild(item) == ui::noItem)
                codes.push_back(ui::fromUiText(shown->itemText(item, "bookcode")));
        return codes;
    };
    box->setFocus();
    QTest::keyClicks(box, "G101-");
    EXPECT_EQ(codesFound().size(), 7u); // 22G101-1…3, 23G101-11, 16G101-1…3
    inForceOnly->click();
    const auto inForce = codesFound();
    EXPECT_EQ(inForce.size(), 4u);
    for (const std::string& code : inForce)
        EXPECT_EQ(code.find("16G101"), std::string::npos) << code;
    EXPECT_TRUE(application.userState().settings().inForceAtlasesOnly);
}

namespace {

// A view point of the page shown over `link`; nothing when none is in view.
std::optional<QPoint> viewPointOf(viewer::AtlasViewer& viewer,
                                  const references::PageReference& link) {
    const QSize size = viewer.canvas()->viewSize();
    for (int y = 0; y < size.height(); y += 2)
        for (int x = 0; x < size.width(); x += 2)
            if (const auto* found = viewer.linkAtView(QPointF(x, y));
                found && found->code == link.code && found->firstPage == link.firstPage)
                return QPoint(x, y);
    return std::nullopt;
}

} // namespace

// The demo's sheets refer to other atlases and to their own pages: the references become links
// once the page is read, tell where they lead, and a click follows them; Alt+Left comes back.
TEST_F(DemoLibrary, ReferencesOnAPageOpenWhereTheyLead) {
    ASSERT_NO_FATAL_FAILURE(start(true));
    app::Application& application = *program;
    viewer::AtlasViewer& viewer = application.atlasViewer();
    QWidget* viewport = viewer.canvas()->viewport();
    const std::string home = viewer.pdf().documentPath();
    auto linksOn = [&](int page) {
        viewer.goToPage(page);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !viewer.links().linksOf(viewer.pdf().generation(), page).empty(); }));
        return viewer.links().linksOf(viewer.pdf().generation(), page);
    };
    auto toolTipAt = [&](QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &help);
        return QToolTip::text().toStdString();
    };
    auto linkTo = [](const std::vector<references::PageReference>& links,
                     const std::string& code) -> std::optional<references::PageReference> {
        for (const auto& link : links)
            if (link.code == code)
                return link;
        return std::nullopt;
    };

    // Page 4: "本图集第2页", a page of its own, and 22G101-3 broken over two lines.
    const auto onFour = linksOn(4);
    const auto ownPage = linkTo(onFour, "");
    const auto split = linkTo(onFour, "22G101-3");
    ASSERT_TRUE(ownPage && split);
    EXPECT_EQ(split->firstPage, 12);
    EXPECT_EQ(split->boxes.size(), 2u);
    viewer.setFit(viewer::FitMode::Width);
    QApplication::processEvents();

    const auto ownAt = viewPointOf(viewer, *ownPage);
    ASSERT_TRUE(ownAt);
    EXPECT_EQ(toolTipAt(*ownAt), "转到本图集第" + std::to_string(ownPage->firstPage) + "页");
    QTest::mouseClick(viewport, Qt::LeftButton, {}, *ownAt);
    EXPECT_EQ(viewer.currentPage(), ownPage->firstPage);
    QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(viewer.currentPage(), 4);

    // Another atlas, at the page named; back comes to this page.
    linksOn(4);
    const auto splitAt = viewPointOf(viewer, *split);
    ASSERT_TRUE(splitAt);
    EXPECT_EQ(toolTipAt(*splitAt), "打开22G101-3 第12页");
    QTest::mouseClick(viewport, Qt::LeftButton, {}, *splitAt);
    ASSERT_TRUE(testing_app::openingDone(application));
    EXPECT_EQ(std::filesystem::path(viewer.pdf().documentPath()).filename(), "22G101-3.pdf");
    EXPECT_EQ(viewer.currentPage(), std::min(12, viewer.pageCount()));
    QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(testing_app::openingDone(application));
    EXPECT_EQ(viewer.pdf().documentPath(), home);
    EXPECT_EQ(viewer.currentPage(), 4);

    // Page 3 refers to 22G101-2, whose file is not there: the link says so and leads nowhere.
    const auto missing = linkTo(linksOn(3), "22G101-2");
    ASSERT_TRUE(missing);
    const auto missingAt = viewPointOf(viewer, *missing);
    ASSERT_TRUE(missingAt);
    EXPECT_NE(toolTipAt(*missingAt).find("22G101-2 第3页：图集文件不存在"), std::string::npos)
        << toolTipAt(*missingAt);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, *missingAt);
    ASSERT_TRUE(testing_app::openingDone(application));
    EXPECT_EQ(viewer.pdf().documentPath(), home);
    EXPECT_EQ(viewer.currentPage(), 3);
    EXPECT_NE(
        ui::shapeText(ui::elementAs<QLabel>(window, ids::statusLine)).find("该图集文件不存在"),
        std::string::npos);
}
