#include "app/application.h"
#include "app/build_settings.h"
#include "app/opening.h"
#include "fixtures/fixtures.h"
#include "ui/element_ids.h"
#include "ui/modal.h"
#include "ui/ui_text.h"
#include "ui/widgets.h"
#include "viewer/page_stack.h"
#include "viewer/text_search.h"

#include "ui/page_canvas.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include <fstream>
#include <thread>

namespace {

// A program folder with the default atlas (10 pages), a second atlas (5 pages) and a catalogue
// whose atlases point at the second atlas and at a file that is not there.
struct ViewerWindow : ::testing::Test {
    static void SetUpTestSuite() {
        folder = new QTemporaryDir;
        const std::string dir = folder->path().toStdString();
        ASSERT_TRUE(fixtures::writeAtlasPdf(dir + "/16G101-1.pdf", "16G101-1", 8));
        ASSERT_TRUE(fixtures::writeAtlasPdf(dir + "/other.pdf", "05R502", 3));
        ASSERT_TRUE(fixtures::writeCatalogue(dir + "/dongli.dll", build::builtInPassword, R"(
            create table dongli_cate (sublibid integer, sublibname text, upsublibid text);
            insert into dongli_cate values (1, '燃气', '');
            create table dongli (id integer, title text, code text, ClassID integer, code2 text);
            insert into dongli values (11, '燃气工程', '05R502', 1, 'a');
            insert into dongli values (12, '丢失', '05R503', 1, 'b');
            insert into dongli values (13, '损坏', '05R504', 1, 'c');)"));
        std::ofstream(dir + "/broken.pdf") << "%PDF-1.7\nnothing of a document follows";
        ASSERT_TRUE(fixtures::writeSheet1(
            dir + "/动力.xls", "[[\"id\", \"图集所在文件夹\", \"文件名\"], [11, \"" + dir +
                                   "\", \"other.pdf\"], [12, \"" + dir +
                                   "\", \"gone.pdf\"], [13, \"" + dir + "\", \"broken.pdf\"]]"));
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    void SetUp() override {
        application =
            std::make_unique<app::Application>(app::buildSettings(folder->path().toStdString()));
        ASSERT_TRUE(application->start(false));
        ASSERT_TRUE(testing_app::openingDone(*application));
        window = application->mainWindow();
        viewer = &application->atlasViewer();
    }
    std::string box(int id) { return ui::editText(ui::elementAs<QLineEdit>(window, id)); }
    void typeInPageBox(const std::string& text) {
        ui::setEditText(ui::elementAs<QLineEdit>(window, ids::pageBox), text);
    }
    void press(Qt::Key key) {
        window->show();
        QApplication::setActiveWindow(window);
        auto* pageBox = ui::elementAs<QLineEdit>(window, ids::pageBox);
        pageBox->setFocus();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, key);
    }
    void click(int id) { ui::elementAs<ui::Button>(window, id)->click(); }
    // Lets the workers finish what they were given and the window take it up, twice over: what
    // finishing makes the window ask for is done too.
    void settle() {
        for (int round = 0; round < 2; ++round) {
            viewer->tiles().waitIdle();
            QCoreApplication::processEvents();
        }
    }
    // Pages are drawn off the window's thread: wait for the first pixels.
    bool pictureShowsAPage() {
        return QTest::qWaitFor([&] { return viewer->pageDrawn(); }, 5000);
    }
    // Every entry of the outline, nested ones too, in document order.
    std::vector<int> outlineItems() {
        std::vector<int> items;
        const std::function<void(int)> walk = [&](int parent) {
            for (int item : application->outlineAdapter()->children(parent)) {
                items.push_back(item);
                walk(item);
            }
        };
        walk(ui::rootItem);
        return items;
    }
    std::vector<std::string> outlineTitles() {
        std::vector<std::string> titles;
        for (int item : outlineItems())
            titles.push_back(
                ui::fromUiText(application->outlineAdapter()->itemText(item, "title")));
        return titles;
    }

    static QTemporaryDir* folder;
    std::unique_ptr<app::Application> application;
    QWidget* window = nullptr;
    viewer::AtlasViewer* viewer = nullptr;
};
QTemporaryDir* ViewerWindow::folder = nullptr;

} // namespace

TEST_F(ViewerWindow, StartsOnPageOneOfTheDefaultAtlas) {
    EXPECT_EQ(box(ids::pageBox), "1");
    EXPECT_EQ(box(ids::pageCountBox), "10");
    EXPECT_EQ(viewer->currentPage(), 1);
    EXPECT_TRUE(pictureShowsAPage());
    EXPECT_NEAR(viewer->view().page.width, 595, 1); // an A4 sheet standing
    EXPECT_NEAR(viewer->view().page.height, 842, 1);
    EXPECT_EQ(outlineTitles().size(), 13u);
}

TEST_F(ViewerWindow, ButtonsMoveAndStop) {
    click(ids::previousPageButton);
    EXPECT_EQ(viewer->currentPage(), 1);
    for (int i = 0; i < 12; ++i)
        click(ids::nextPageButton);
    EXPECT_EQ(viewer->currentPage(), 10);
    EXPECT_EQ(box(ids::pageBox), "10");
    EXPECT_TRUE(pictureShowsAPage());
}

TEST_F(ViewerWindow, EnterTakesThePageBoxAsItStands) {
    for (const auto& [text, page] : {std::pair{"0", 0}, {"-2", -2}, {"99", 99}, {"４", 4}}) {
        typeInPageBox(text);
        press(Qt::Key_Return);
        EXPECT_EQ(viewer->currentPage(), page) << text;
        EXPECT_EQ(box(ids::pageBox), std::to_string(page));
        if (page >= 1 && page <= 10)
            EXPECT_TRUE(pictureShowsAPage()) << text;
        else
            EXPECT_FALSE(viewer->pageDrawn()) << text;
    }
    typeInPageBox("99");
    press(Qt::Key_Return);
    click(ids::nextPageButton); // beyond the end it keeps counting
    EXPECT_EQ(viewer->currentPage(), 100);
    typeInPageBox("-5");
    press(Qt::Key_Return);
    click(ids::previousPageButton);
    EXPECT_EQ(viewer->currentPage(), 1);
}

TEST_F(ViewerWindow, PageKeysStartFromThePageBox) {
    click(ids::nextPageButton);
    click(ids::nextPageButton);
    ASSERT_EQ(viewer->currentPage(), 3);
    typeInPageBox("7");
    press(Qt::Key_PageDown);
    EXPECT_EQ(viewer->currentPage(), 8);
    press(Qt::Key_End);
    EXPECT_EQ(viewer->currentPage(), 10);
    press(Qt::Key_Down);
    EXPECT_EQ(viewer->currentPage(), 10);
    press(Qt::Key_Home);
    EXPECT_EQ(viewer->currentPage(), 1);
    press(Qt::Key_Up);
    EXPECT_EQ(viewer->currentPage(), 1);
}

// Every printable character, with and without Shift, only types: none turns the page.
TEST_F(ViewerWindow, OnlyPageKeysTurnPages) {
    click(ids::nextPageButton);
    click(ids::nextPageButton);
    ASSERT_EQ(viewer->currentPage(), 3);
    window->show();
    QApplication::setActiveWindow(window);
    auto* pageBox = ui::elementAs<QLineEdit>(window, ids::pageBox);
    pageBox->setFocus();
    for (char c = 0x20; c <= 0x7e; ++c) {
        for (auto modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
            QTest::keyClick(pageBox, c, modifiers);
            ASSERT_EQ(viewer->currentPage(), 3) << "'" << c << "' " << modifiers;
        }
    }
    for (Qt::Key key : {Qt::Key_F1, Qt::Key_F5, Qt::Key_F12, Qt::Key_Escape, Qt::Key_Tab})
        press(key);
    EXPECT_EQ(viewer->currentPage(), 3);
}

TEST_F(ViewerWindow, OtherKeysLetAPageNumberBeTyped) {
    window->show();
    QApplication::setActiveWindow(window);
    auto* pageBox = ui::elementAs<QLineEdit>(window, ids::pageBox);
    pageBox->setFocus();
    pageBox->clear();
    QTest::keyClicks(pageBox, "12");
    EXPECT_EQ(box(ids::pageBox), "12");
    EXPECT_EQ(viewer->currentPage(), 1);
}

TEST_F(ViewerWindow, OutlineEntriesShowTheirPage) {
    auto* outline = ui::elementAs<ui::TreeView>(window, ids::outlineTree);
    const auto items = outlineItems();
    ASSERT_EQ(outlineTitles()[7], "二、构造详图");
    outline->activateItem(items[7]);
    EXPECT_EQ(viewer->currentPage(), 7);
    EXPECT_EQ(box(ids::pageBox), "7");
    outline->activateItem(items[3]);
    EXPECT_EQ(viewer->currentPage(), 3);
    outline->activateItem(items[8]); // its first child leads to the same page
    EXPECT_EQ(viewer->currentPage(), 7);
}

// The outline keeps its levels, folded as the document says (二、构造详图 is closed); a click
// or Enter goes to an entry's page; the section being read is highlighted as the pages turn, or
// the folded entry it lies under.
TEST_F(ViewerWindow, TheOutlineIsATreeThatFollowsTheReader) {
    window->resize(1200, 800);
    window->show();
    auto* outline = ui::elementAs<ui::TreeView>(window, ids::outlineTree);
    ui::TreeAdapter* adapter = application->outlineAdapter();
    auto title = [&](int item) { return ui::fromUiText(adapter->itemText(item, "title")); };
    const auto top = adapter->children(ui::rootItem);
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(title(top[2]), "一、制图规则");
    EXPECT_EQ(title(top[3]), "二、构造详图");
    EXPECT_EQ(adapter->children(top[2]).size(), 4u);
    EXPECT_TRUE(outline->isExpanded(adapter->indexOf(top[2])));
    EXPECT_FALSE(outline->isExpanded(adapter->indexOf(top[3])));
    auto highlighted = [&] { return adapter->itemAt(outline->currentIndex()); };

    const int second = adapter->children(top[2])[1]; // on page 4
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {},
                      outline->visualRect(adapter->indexOf(second)).center());
    EXPECT_EQ(viewer->currentPage(), 4);
    EXPECT_EQ(highlighted(), second);
    EXPECT_FALSE(outline->isExpanded(adapter->indexOf(top[3]))); // folding untouched

    click(ids::nextPageButton); // page 5: the next entry
    EXPECT_EQ(highlighted(), adapter->children(top[2])[2]);
    auto goTo = [&](int page) {
        viewer->goToPlace({page, viewer->view().fit, viewer->view().zoom, {}});
    };
    goTo(8); // under the folded chapter: the chapter stands for it
    EXPECT_EQ(highlighted(), top[3]);
    EXPECT_FALSE(outline->isExpanded(adapter->indexOf(top[3])));
    outline->expand(adapter->indexOf(top[3]));
    goTo(8);
    EXPECT_EQ(title(highlighted()).rfind("2. ", 0), 0u) << title(highlighted());
    goTo(1);
    EXPECT_EQ(highlighted(), top[0]);

    // Enter on the entry the keys moved to.
    outline->setFocus();
    outline->setCurrentIndex(adapter->indexOf(top[1]));
    EXPECT_EQ(viewer->currentPage(), 1); // moving is no going
    QTest::keyClick(outline, Qt::Key_Return);
    EXPECT_EQ(viewer->currentPage(), 2);
}

TEST_F(ViewerWindow, OpeningAtlasesReplacesTheOutlineOnlyWhenTheFileIsThere) {
    auto* tree = ui::elementAs<ui::TreeView>(window, ids::catalogueTree);
    ui::TreeAdapter* catalogue = application->catalogueAdapter();
    const auto atlases = catalogue->children(1);
    const auto before = outlineTitles();
    auto status = [&] { return ui::shapeText(ui::elementAs<QLabel>(window, ids::statusLine)); };

    tree->activateItem(1); // a category: expands, opens nothing
    EXPECT_TRUE(tree->isExpanded(catalogue->indexOf(1)));
    EXPECT_EQ(outlineTitles(), before);

    tree->activateItem(atlases[1]);
    EXPECT_EQ(status(),
              "图集ID：12,该图集文件不存在，请检查：" + folder->path().toStdString() + "/gone.pdf");
    EXPECT_EQ(outlineTitles(), before);
    EXPECT_EQ(box(ids::pageCountBox), "10");

    click(ids::nextPageButton);
    tree->activateItem(atlases[0]);
    ASSERT_TRUE(testing_app::openingDone(*application));
    EXPECT_EQ(status(), "双击打开，图集文件位于：" + folder->path().toStdString() + "/other.pdf");
    EXPECT_EQ(box(ids::pageBox), "1");
    EXPECT_EQ(box(ids::pageCountBox), "5");
    EXPECT_EQ(viewer->currentPage(), 1);
    EXPECT_EQ(outlineTitles().size(), 8u);
    EXPECT_TRUE(pictureShowsAPage());
}

// A file that is there but does not open: the atlas shown stays, with its outline and boxes.
TEST_F(ViewerWindow, ADamagedAtlasKeepsTheDocumentShown) {
    auto* tree = ui::elementAs<ui::TreeView>(window, ids::catalogueTree);
    const auto atlases = application->catalogueAdapter()->children(1);
    ASSERT_EQ(atlases.size(), 3u);
    click(ids::nextPageButton);
    const auto titles = outlineTitles();
    ASSERT_TRUE(pictureShowsAPage());
    const pdf::PageSize shown = viewer->view().page;
    tree->activateItem(atlases[2]);
    ASSERT_TRUE(testing_app::openingDone(*application));
    EXPECT_EQ(ui::shapeText(ui::elementAs<QLabel>(window, ids::statusLine)),
              "图集文件无法打开（文件可能已损坏、不是PDF文件或设有密码），文件位于：" +
                  folder->path().toStdString() + "/broken.pdf");
    EXPECT_EQ(outlineTitles(), titles);
    EXPECT_EQ(box(ids::pageBox), "2");
    EXPECT_EQ(box(ids::pageCountBox), "10");
    EXPECT_EQ(viewer->currentPage(), 2);
    EXPECT_TRUE(pictureShowsAPage());
    EXPECT_EQ(viewer->view().page.width, shown.width);
    click(ids::nextPageButton); // the old document still turns its pages
    EXPECT_EQ(viewer->currentPage(), 3);
    EXPECT_TRUE(pictureShowsAPage());
}

// Screen readers hear what a row shows: a catalogue row its mark, code and title, an outline
// row its title and page; never a file path or an id.
TEST_F(ViewerWindow, RowsAreReadAsTheyAreShown) {
    ui::TreeAdapter* catalogue = application->catalogueAdapter();
    const auto spoken = [](ui::TreeAdapter* adapter, int item) {
        return adapter->data(adapter->indexOf(item), Qt::AccessibleTextRole)
            .toString()
            .toStdString();
    };
    const auto atlases = catalogue->children(1);
    EXPECT_EQ(spoken(catalogue, 1), "燃气");
    EXPECT_EQ(spoken(catalogue, atlases[0]), "05R502 燃气工程"); // marks stand on deeper levels
    EXPECT_EQ(spoken(catalogue, atlases[1]), "05R503 丢失");
    const auto entries = outlineItems();
    EXPECT_EQ(spoken(application->outlineAdapter(), entries[7]), "二、构造详图，第7页");
}

// The zoom keys of other viewers, the zoom box, and a new page at a fixed zoom from its top-left.
TEST_F(ViewerWindow, ZoomKeysAndTheZoomBox) {
    window->resize(1200, 800);
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(pictureShowsAPage());
    auto* zoomBox = ui::elementAs<QComboBox>(window, ids::zoomBox);
    ASSERT_NE(zoomBox, nullptr);
    EXPECT_EQ(zoomBox->currentText(), "适合页面");
    EXPECT_EQ(viewer->view().fit, viewer::FitMode::Page);
    struct Case {
        int key;
        viewer::FitMode fit;
        const char* shown;
    };
    for (const Case& c : {Case{Qt::Key_1, viewer::FitMode::None, "100%"},
                          Case{Qt::Key_2, viewer::FitMode::Width, "适合宽度"},
                          Case{Qt::Key_0, viewer::FitMode::Page, "适合页面"}}) {
        QTest::keyClick(window, c.key, Qt::ControlModifier);
        EXPECT_EQ(viewer->view().fit, c.fit) << c.shown;
        EXPECT_EQ(zoomBox->currentText().toStdString(), c.shown);
    }
    QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(viewer::effectiveZoom(viewer->view()), 1.25);
    QTest::keyClick(window, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(viewer::effectiveZoom(viewer->view()), 0.75);
    EXPECT_EQ(viewer->currentPage(), 1); // zoom keys are no page keys
    // Ctrl++ on the main keyboard (Shift and =) and on the keypad; Ctrl+- on the keypad.
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double zoom;
    };
    for (const Step& step : {Step{Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, 1.0},
                             Step{Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 1.25},
                             Step{Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 1.0},
                             Step{Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 0.75}}) {
        QTest::keyClick(window, step.key, step.modifiers);
        EXPECT_DOUBLE_EQ(viewer::effectiveZoom(viewer->view()), step.zoom) << step.modifiers;
    }

    zoomBox->lineEdit()->selectAll();
    QTest::keyClicks(zoomBox->lineEdit(), "400");
    QTest::keyClick(zoomBox->lineEdit(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(viewer::effectiveZoom(viewer->view()), 4);
    EXPECT_EQ(zoomBox->currentText(), "400%");
    viewer->canvas()->horizontalScrollBar()->setValue(300);
    viewer->canvas()->verticalScrollBar()->setValue(500);
    click(ids::nextPageButton);                                 // the contents: A4 as the cover
    EXPECT_DOUBLE_EQ(viewer::effectiveZoom(viewer->view()), 4); // the same zoom
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->shownPageSize().has_value(); }, 10000));
    EXPECT_EQ(viewer->view().scrollX, 300); // the same corner of a sheet of the same size
    EXPECT_EQ(viewer->view().scrollY, 500);
    click(ids::nextPageButton); // an A3 drawing sheet: from the top-left
    EXPECT_DOUBLE_EQ(viewer::effectiveZoom(viewer->view()), 4);
    EXPECT_EQ(viewer->view().scrollX, 0);
    EXPECT_EQ(viewer->view().scrollY, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->pageSharp(); }, 10000));
    EXPECT_FALSE(viewer->tiles().drawingThreads().count(std::this_thread::get_id()));
}

// Ctrl + wheel zooms about the point under the cursor.
TEST_F(ViewerWindow, CtrlWheelZoomsAboutTheCursor) {
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(pictureShowsAPage());
    ui::PageCanvas* canvas = viewer->canvas();
    const QPointF at(canvas->viewSize().width() * 0.3, canvas->viewSize().height() * 0.6);
    auto pagePointUnder = [&] {
        const viewer::Point origin = viewer::pageOrigin(viewer->view());
        const double scale = viewer::pixelsPerPoint(viewer->view());
        return QPointF((at.x() - origin.x) / scale, (at.y() - origin.y) / scale);
    };
    viewer->setZoom(2);
    const QPointF before = pagePointUnder();
    QWheelEvent wheel(at, canvas->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas->viewport(), &wheel);
    EXPECT_DOUBLE_EQ(viewer::effectiveZoom(viewer->view()), 3);
    const QPointF after = pagePointUnder();
    EXPECT_NEAR(after.x(), before.x(), 1.0); // within a pixel's worth of points
    EXPECT_NEAR(after.y(), before.y(), 1.0);
}

// The wheel at a page's end turns the page, as in other viewers: the next from its top, the
// previous from its bottom; before the end it scrolls, and the zoom stays.
TEST_F(ViewerWindow, TheWheelAtAPagesEndTurnsThePage) {
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(pictureShowsAPage());
    ui::PageCanvas* canvas = viewer->canvas();
    auto wheel = [&](int notches) {
        const QPointF at(100, 100);
        QWheelEvent event(at, canvas->viewport()->mapToGlobal(at), QPoint(),
                          QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas->viewport(), &event);
    };
    // The whole page in view: each notch turns.
    wheel(1);
    EXPECT_EQ(viewer->currentPage(), 2);
    wheel(-1);
    EXPECT_EQ(viewer->currentPage(), 1);
    wheel(-1); // before the first page: nothing
    EXPECT_EQ(viewer->currentPage(), 1);

    viewer->setZoom(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->pageSharp(); }, 10000));
    wheel(1);
    EXPECT_EQ(viewer->currentPage(), 1);
    EXPECT_GT(viewer->view().scrollY, 0);
    // At the bottom: as far down as the view goes (however the scroll bars stand).
    auto atBottom = [&] {
        viewer::ViewState end = viewer->view();
        end.scrollY = 1e18;
        return std::abs(viewer->view().scrollY - viewer::clampScroll(end).scrollY) < 1;
    };
    canvas->verticalScrollBar()->setValue(canvas->verticalScrollBar()->maximum());
    EXPECT_TRUE(atBottom());
    for (const bool read : {true, false}) { // the next page read ahead, or not yet
        SCOPED_TRACE(read);
        if (!read)
            viewer->tiles().clear();
        wheel(1); // at the bottom: the next page, from its top
        EXPECT_EQ(viewer->currentPage(), 2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->pageSharp(); }, 10000));
        EXPECT_EQ(viewer->view().scrollY, 0);
        EXPECT_DOUBLE_EQ(viewer::effectiveZoom(viewer->view()), 4);
        wheel(-1); // at the top: the previous page, from its bottom
        EXPECT_EQ(viewer->currentPage(), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->pageSharp(); }, 10000));
        EXPECT_TRUE(atBottom());
        EXPECT_EQ(box(ids::pageBox), "1");
        // The view smaller after the turn, as when a scroll bar comes back: still its bottom.
        const double height = viewer->view().viewHeight;
        window->resize(window->width(), window->height() - 30);
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->view().viewHeight < height; }, 5000));
        EXPECT_TRUE(atBottom());
    }
}

// A page put at a corner stays there when the scroll bars come or go; a scroll that comes with a
// new view size is the reader's, and stays. Hidden, the canvas takes its new size when it is next
// laid out: with the scroll that follows the resize.
TEST_F(ViewerWindow, AScrollThatComesWithANewViewSizeIsTheReaders) {
    viewer->goToPlace({2, viewer::FitMode::None, 2.0, {0, 0}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->pageDrawn(); }, 10000));
    ui::PageCanvas* canvas = viewer->canvas();
    canvas->resize(500, 400);
    canvas->verticalScrollBar()->setValue(700);
    EXPECT_EQ(canvas->verticalScrollBar()->value(), 700);
    EXPECT_NEAR(viewer->view().scrollY, 700, 1);
    EXPECT_EQ(viewer->currentPage(), 2);
    EXPECT_DOUBLE_EQ(viewer->view().zoom, 2.0);
}

// Text dragged over on the page is selected in the page's order and copied with Ctrl+C; the
// right-click menu copies, selects the page's text and tells the atlas's properties; F11 fills
// the screen and Esc gives it back. The page shown stays.
TEST_F(ViewerWindow, TextIsSelectedCopiedAndThePageHasAMenu) {
    window->resize(1200, 800);
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(pictureShowsAPage());
    // Where the cover's code stands, from the page's own text.
    const auto text = viewer->pdf().pageText(1);
    ASSERT_TRUE(text);
    const auto code = viewer::findInPageText(*text, "16G101-1");
    ASSERT_FALSE(code.empty());
    const viewer::Rect box = code[0].front();
    const viewer::Point origin = viewer::pageOrigin(viewer->view());
    const double scale = viewer::pixelsPerPoint(viewer->view());
    auto onView = [&](double x, double y) {
        return QPoint(static_cast<int>(origin.x + x * scale),
                      static_cast<int>(origin.y + y * scale));
    };
    QWidget* surface = viewer->canvas()->viewport();
    const QPoint from = onView(box.x + 2, box.y + box.height / 2);
    const QPoint to = onView(box.x + box.width - 2, box.y + box.height / 2);
    QTest::mousePress(surface, Qt::LeftButton, Qt::ShiftModifier, from);
    QTest::mouseMove(surface, to);
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::ShiftModifier, to);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->textSelection().hasSelection(); }, 10000));
    EXPECT_EQ(viewer->textSelection().text(), "16G101-1");
    QApplication::clipboard()->clear();
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "16G101-1");
    EXPECT_EQ(ui::shapeText(ui::elementAs<QLabel>(window, ids::statusLine)), "已复制选中的文字。");
    EXPECT_EQ(viewer->currentPage(), 1);

    // The right-click menu: its items, then the page's text, then the properties.
    std::vector<std::string> items;
    int choose = 1;
    ui::setMenuResponder([&](QMenu& menu) {
        items.clear();
        for (QAction* action : menu.actions())
            items.push_back(action->text().toStdString());
        return menu.actions()[choose];
    });
    QTest::mouseClick(surface, Qt::RightButton, {}, from);
    EXPECT_EQ(items, (std::vector<std::string>{
                         "复制", "选择本页全部文字", "打印本页", "图集属性", "连续显示页面",
                         "截图（Ctrl+4）", "框选放大（Ctrl+Shift+2）", "测量（Ctrl+6）",
                         "放大镜（Ctrl+5）", "保存截图为PNG…", "图纸颜色：正常颜色",
                         "图纸颜色：反色", "图纸颜色：深色图纸", "图纸颜色：高对比度"}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return viewer->textSelection().text().size() > std::string("16G101-1").size(); },
        10000));
    choose = 3;
    QTest::mouseClick(surface, Qt::RightButton, {}, from);
    ui::setMenuResponder(nullptr);
    auto* properties = window->findChild<QMessageBox*>("information");
    ASSERT_NE(properties, nullptr);
    const std::string told = properties->text().toStdString();
    EXPECT_NE(told.find("文件：" + viewer->pdf().documentPath()), std::string::npos) << told;
    EXPECT_NE(told.find("页数：10"), std::string::npos) << told;
    EXPECT_NE(told.find("第1页尺寸："), std::string::npos) << told;
    EXPECT_NE(told.find(" 毫米"), std::string::npos) << told;
    properties->close();

    // A click lets the selection go; a page turned to starts with none.
    QTest::mouseClick(surface, Qt::LeftButton, {}, from);
    EXPECT_FALSE(viewer->textSelection().hasSelection());

    QTest::keyClick(window, Qt::Key_F11);
    EXPECT_TRUE(window->isFullScreen());
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_EQ(viewer->currentPage(), 1);
}

// Continuous mode: pages one under another, every page in view drawn sharp and the next read
// ahead; scrolling makes the page at the middle the current one; the page keys bring a page's
// top to the view's top; the wheel scrolls on past a page's end; the mode is remembered and
// single pages come back as they were.
TEST_F(ViewerWindow, ContinuousModeShowsPagesOneUnderAnother) {
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(pictureShowsAPage());
    viewer->setZoom(0.5);
    click(ids::continuousButton);
    ASSERT_TRUE(viewer->continuous());
    EXPECT_TRUE(application->userState().settings().continuousPages);
    EXPECT_EQ(viewer->currentPage(), 1);
    const auto inView = viewer->pagesInView();
    ASSERT_GE(inView.size(), 2u); // half size: the second page shows below the first
    EXPECT_EQ(inView.front(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->pageSharp(); }, 10000));
    const std::uint64_t generation = viewer->pdf().generation();
    const int after = inView.back() + 1;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return viewer->tiles().recordedSize(generation, after).has_value(); }, 10000))
        << "page " << after << " is read ahead";

    // Scrolled to the third page: it is the current one.
    const viewer::PageStack& stack = viewer->pageStack();
    ASSERT_EQ(stack.pageCount(), 10);
    const double scale = viewer::pixelsPerPoint(viewer->view());
    auto* bar = viewer->canvas()->verticalScrollBar();
    bar->setValue(static_cast<int>(viewer::pageMargin + stack.pageCorner(3).y * scale));
    EXPECT_EQ(viewer->currentPage(), 3);
    EXPECT_EQ(box(ids::pageBox), "3");
    click(ids::nextPageButton);
    EXPECT_EQ(viewer->currentPage(), 4);
    const viewer::ViewState fourth = viewer::viewOfStackedPage(viewer->view(), stack, 4);
    EXPECT_NEAR(viewer::pageOrigin(fourth).y, viewer::pageMargin, 1.5); // its top at the top
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->pageSharp(); }, 10000));
    const int before = bar->value();
    QWheelEvent down(QPointF(100, 100), viewer->canvas()->viewport()->mapToGlobal(QPoint(100, 100)),
                     QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                     false);
    QApplication::sendEvent(viewer->canvas()->viewport(), &down);
    EXPECT_GT(bar->value(), before); // scrolled, not turned
    EXPECT_EQ(viewer->currentPage(), 4);

    const pdf::PageSize fourthSize = stack.pageSize(4);
    click(ids::continuousButton); // single pages again, on the page read
    EXPECT_FALSE(viewer->continuous());
    EXPECT_EQ(viewer->currentPage(), 4);
    EXPECT_EQ(viewer->view().page, fourthSize);
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->pageSharp(); }, 10000));
    EXPECT_FALSE(application->userState().settings().continuousPages);
}

// The page area as painted: the desk around the sheet and between the sheets of the stack, the
// sheet (paper or drawing) wherever it lies, at fit page, zoomed in and in the frame right after
// a pan (drawn from what is there), and when sharp again.
TEST_F(ViewerWindow, TheDeskShowsOnlyAroundTheSheets) {
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(pictureShowsAPage());
    QWidget* area = viewer->canvas()->viewport();
    const QColor deskColour(0xd5, 0xda, 0xe1); // the page area's background in the style sheet
    const auto sharp = [&] { return QTest::qWaitFor([&] { return viewer->pageSharp(); }, 10000); };
    // Whether `seen` shows the desk inside `sheet` (view pixels): more than a stray pixel of a
    // drawing that happens to have its colour.
    const auto deskWithin = [&](const QImage& seen, QRect sheet) {
        int count = 0;
        int samples = 0;
        sheet = sheet.intersected(seen.rect());
        for (int y = sheet.top(); y <= sheet.bottom(); y += 3)
            for (int x = sheet.left(); x <= sheet.right(); x += 3, ++samples)
                count += seen.pixelColor(x, y) == deskColour;
        return count > samples / 1000;
    };
    const auto sheetOf = [](const viewer::ViewState& view) {
        const viewer::Point origin = viewer::pageOrigin(view);
        const double scale = viewer::pixelsPerPoint(view);
        // Inside by a pixel: the edges may be partly covered.
        return QRectF(origin.x, origin.y, view.page.width * scale, view.page.height * scale)
            .toAlignedRect()
            .adjusted(1, 1, -2, -2);
    };

    ASSERT_TRUE(sharp());
    QImage seen = area->grab().toImage();
    QRect sheet = sheetOf(viewer->view());
    ASSERT_GT(sheet.left(), 10); // an A4 sheet standing in a wide area: the desk beside it
    EXPECT_EQ(seen.pixelColor(sheet.left() / 2, seen.height() / 2), deskColour);
    EXPECT_EQ(seen.pixelColor((sheet.right() + seen.width()) / 2, seen.height() / 2), deskColour);
    EXPECT_FALSE(deskWithin(seen, sheet));

    viewer->setZoom(4);
    ASSERT_TRUE(sharp());
    auto* across = viewer->canvas()->horizontalScrollBar();
    across->setValue(across->value() + area->width());
    const viewer::ViewState panned = viewer->view();
    seen = area->grab().toImage(); // the frame after the pan, before anything new is drawn
    EXPECT_FALSE(deskWithin(seen, sheetOf(panned)));
    EXPECT_FALSE(deskWithin(seen, seen.rect())); // the sheet fills the view
    ASSERT_TRUE(sharp());
    EXPECT_FALSE(deskWithin(area->grab().toImage(), seen.rect()));
    EXPECT_DOUBLE_EQ(viewer::effectiveZoom(viewer->view()), 4);
    EXPECT_EQ(viewer->currentPage(), 1);

    click(ids::continuousButton);
    ASSERT_TRUE(viewer->continuous());
    viewer->setFit(viewer::FitMode::Page);
    auto* down = viewer->canvas()->verticalScrollBar();
    down->setValue(down->value() + area->height() / 2); // the gap between the sheets in view
    ASSERT_TRUE(sharp());
    const viewer::PageStack& stack = viewer->pageStack();
    const QRect first = sheetOf(viewer::viewOfStackedPage(viewer->view(), stack, 1));
    const QRect second = sheetOf(viewer::viewOfStackedPage(viewer->view(), stack, 2));
    seen = area->grab().toImage();
    ASSERT_LT(second.top(), seen.height() - 10);
    EXPECT_EQ(seen.pixelColor(first.center().x(), second.top() - 2),
              deskColour); // between the sheets, below the first one's shadow
    EXPECT_FALSE(deskWithin(seen, first));
    EXPECT_FALSE(deskWithin(seen, second));
}

// Whether the view was sharp at each frame painted since the watch began.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget* area, viewer::AtlasViewer& viewer, QWidget* zoomText = nullptr)
        : area_(area), zoomText_(zoomText), viewer_(viewer) {
        area->installEventFilter(this);
        viewer.canvas()->verticalScrollBar()->installEventFilter(this);
        if (zoomText)
            zoomText->installEventFilter(this);
    }
    std::vector<bool> sharpAtFrames;
    // What each frame was painted over, for a failure to tell: the frame held or not, the
    // view's size and scroll.
    std::string frames;
    // What was painted, in order: "view" (sharp), "stand-ins", "scroll bar" or "zoom text".
    std::vector<std::string> painted;
    bool paintedAfterView(const std::string& what) const {
        const auto view = std::find(painted.begin(), painted.end(), "view");
        return std::find(painted.begin(), view, what) == view &&
               std::find(view, painted.end(), what) != painted.end();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted.push_back(watched == zoomText_  ? "zoom text"
                              : watched != area_    ? "scroll bar"
                              : viewer_.pageSharp() ? "view"
                                                    : "stand-ins");
        if (event->type() == QEvent::Paint && watched == area_) {
            sharpAtFrames.push_back(viewer_.pageSharp());
            const viewer::ViewState& view = viewer_.view();
            frames += (viewer_.canvas()->frameHeld() ? "held " : "shown ") +
                      std::to_string(view.viewWidth) + "x" + std::to_string(view.viewHeight) +
                      " at " + std::to_string(view.scrollX) + "," + std::to_string(view.scrollY) +
                      (viewer_.tiles().waitingForWindow() ? " (renderer waiting)" : "") + "; ";
        }
        return false;
    }

private:
    QObject* area_;
    QObject* zoomText_;
    viewer::AtlasViewer& viewer_;
};

// A zoom keeps the last frame on the screen till the sharp view is drawn, and shows that at
// once: no frame of stand-ins before it, the scroll bars and the zoom's text following in a frame
// of their own. Zoomed back, the view drawn there before is shown. Where stand-ins show first,
// the scroll bars and the zoom's text still wait for the sharp view.
TEST_F(ViewerWindow, AZoomShowsTheSharpViewWithNoFrameOfStandInsBefore) {
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(pictureShowsAPage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->pageSharp(); }, 10000));
    settle();
    viewer->setZoomFrameHold(std::chrono::hours(1)); // however slow this machine
    ui::PageCanvas* canvas = viewer->canvas();
    auto* zoomBox = ui::elementAs<QComboBox>(window, ids::zoomBox);
    ASSERT_TRUE(zoomBox && zoomBox->lineEdit());
    QWidget* zoomText = zoomBox->lineEdit();
    auto zoomTo = [&](double zoom) { // 0: the page fitted
        if (zoom > 0)
            viewer->setZoom(zoom);
        else
            viewer->setFit(viewer::FitMode::Page);
    };
    std::set<double> seenAt;
    for (const double zoom : {4.0, 2.0, 4.0, 0.0}) { // 0: back to the page fitted
        SCOPED_TRACE(zoom);
        const bool drawnBefore = !seenAt.insert(zoom).second;
        FrameWatch frames(canvas->viewport(), *viewer, zoomText);
        zoomTo(zoom);
        if (zoom > 0) { // fitted, the scroll bars go: the page is fitted again
            EXPECT_EQ(canvas->frameHeld(), !drawnBefore);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->sharpOnScreen(); }, 10000));
        EXPECT_FALSE(canvas->frameHeld());
        if (zoom > 0 && !drawnBefore) { // held: the first frame painted after the zoom is sharp
            EXPECT_EQ(frames.sharpAtFrames, std::vector<bool>(frames.sharpAtFrames.size(), true))
                << frames.frames;
            // The scroll bar at its new place and the zoom's new text once the view is on the
            // screen, not before.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return canvas->verticalScrollBar()->updatesEnabled() &&
                           frames.paintedAfterView("scroll bar") &&
                           frames.paintedAfterView("zoom text");
                },
                10000))
                << frames.frames;
            EXPECT_EQ(frames.painted.front(), "view");
            EXPECT_TRUE(zoomText->updatesEnabled());
            EXPECT_EQ(zoomBox->currentText(), QString::number(zoom * 100) + "%");
        }
        EXPECT_EQ(viewer->currentPage(), 1);
        EXPECT_EQ(viewer->view().fit, zoom > 0 ? viewer::FitMode::None : viewer::FitMode::Page);
        if (zoom > 0) {
            EXPECT_DOUBLE_EQ(viewer::effectiveZoom(viewer->view()), zoom);
        }
        settle();
    }
    // Where zooms are not sharp within that time, the stand-ins show at once. Views of the whole
    // sheet and of a part are learnt apart: a dense sheet fitted may be slow where a zoom into it
    // is quick.
    viewer->setZoomFrameHold(std::chrono::milliseconds(0));
    struct Step {
        double zoom; // 0: the page fitted
        bool held;   // for no time at all
    };
    for (const Step step :
         {Step{3, true}, Step{5, false}, Step{0, true}, Step{3, false}, Step{0, false}}) {
        SCOPED_TRACE(step.zoom);
        viewer->tiles().dropPictures(); // not drawn before
        FrameWatch frames(canvas->viewport(), *viewer, zoomText);
        zoomTo(step.zoom);
        EXPECT_EQ(canvas->frameHeld(), step.held);
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->sharpOnScreen(); }, 10000));
        // A hold that ran out lets the scroll bars follow too, once the view is sharp (fitted,
        // they go).
        const auto& painted = frames.painted;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return canvas->verticalScrollBar()->updatesEnabled() &&
                       canvas->horizontalScrollBar()->updatesEnabled() &&
                       (step.zoom == 0 || std::count(painted.begin(), painted.end(), "scroll bar"));
            },
            10000));
        const auto bar = std::find(painted.begin(), painted.end(), "scroll bar");
        EXPECT_GT(bar, std::find(painted.begin(), painted.end(), "view")) << frames.frames;
        EXPECT_TRUE(QTest::qWaitFor([&] { return frames.paintedAfterView("zoom text"); }, 10000));
        settle();
    }
}

// Ctrl+F, typing, Enter / Shift+Enter / F3 across pages and round, the count, Esc.
TEST_F(ViewerWindow, FindBarGoesFromHitToHitAcrossPages) {
    // A page area of 500 pixels, as on a small screen, whatever the toolbar's width: the sheets'
    // notes are too small to read at fit page.
    window->resize(1200, 800);
    window->show();
    QApplication::processEvents();
    viewer->canvas()->setMaximumWidth(500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->canvas()->width() <= 500; }, 5000));
    QApplication::setActiveWindow(window);
    auto* bar = ui::elementById(window, ids::findBar);
    auto* findBox = ui::elementAs<QLineEdit>(window, ids::findBox);
    auto* count = ui::elementAs<QLabel>(window, ids::findCount);
    ASSERT_TRUE(bar && findBox && count);
    EXPECT_TRUE(bar->isHidden());
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), findBox);
    findBox->insert(QString::fromUtf8("锚固长度")); // the notes of every sheet, pages 3 to 10
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->findBar().finder().finished(); }, 10000));
    // The last progress report reaches the window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui::shapeText(count) == "第 1 / 8 处"; }, 10000));
    EXPECT_EQ(viewer->currentPage(), 3); // the first hit is shown
    EXPECT_EQ(box(ids::pageBox), "3");
    EXPECT_EQ(ui::shapeText(count), "第 1 / 8 处");
    ASSERT_TRUE(viewer->findBar().currentHit());
    // The sheet's note is too small at fit page: the view zooms in until it can be read, and
    // scrolls so it is seen.
    // That waits for the page's size, known once the page is read (or glimpsed).
    (void)QTest::qWaitFor(
        [&] { return viewer::effectiveZoom(viewer->view()) > viewer::fitPageZoom(viewer->view()); },
        10000);
    const viewer::Rect hit = viewer->findBar().finder().hitsOn(3)[0].front();
    const double scale = viewer::pixelsPerPoint(viewer->view());
    EXPECT_GT(viewer::effectiveZoom(viewer->view()), viewer::fitPageZoom(viewer->view()));
    EXPECT_NEAR(hit.height * scale, 12, 1);
    const viewer::Point origin = viewer::pageOrigin(viewer->view());
    const double left = origin.x + hit.x * scale, top = origin.y + hit.y * scale;
    EXPECT_GE(left, 0);
    EXPECT_LE(left + hit.width * scale, viewer->view().viewWidth);
    EXPECT_GE(top, 0);
    EXPECT_LE(top + hit.height * scale, viewer->view().viewHeight);

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QWidget* target;
        int page;
        const char* shown;
    };
    for (const Step& step : {Step{Qt::Key_Return, Qt::NoModifier, findBox, 4, "第 2 / 8 处"},
                             Step{Qt::Key_Return, Qt::ShiftModifier, findBox, 3, "第 1 / 8 处"},
                             Step{Qt::Key_Return, Qt::ShiftModifier, findBox, 10, "第 8 / 8 处"},
                             Step{Qt::Key_F3, Qt::NoModifier, window, 3, "第 1 / 8 处"},
                             Step{Qt::Key_F3, Qt::ShiftModifier, window, 10, "第 8 / 8 处"}}) {
        QTest::keyClick(step.target, step.key, step.modifiers);
        EXPECT_EQ(viewer->currentPage(), step.page) << step.shown;
        EXPECT_EQ(ui::shapeText(count), step.shown);
    }
    QTest::keyClick(findBox, Qt::Key_Escape);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(viewer->findBar().currentHit());
    EXPECT_EQ(viewer->currentPage(), 10); // the page stays
}

// The thumbnails tab: pages drawn as they come into view, a click shows that page, the page
// shown is marked.
TEST_F(ViewerWindow, ThumbnailsGoToTheirPage) {
    window->resize(1200, 800);
    window->show();
    auto* tabs = ui::elementAs<QTabWidget>(window, ids::outlineTabs);
    auto* list = ui::elementAs<QListWidget>(window, ids::thumbnailList);
    ASSERT_TRUE(tabs && list);
    EXPECT_EQ(tabs->tabText(0), "书签");
    EXPECT_EQ(tabs->tabText(1), "缩略图");
    ASSERT_EQ(list->count(), 10);
    // Everything the window asked for is done and taken up: still no thumbnail while the tab is
    // not seen.
    ASSERT_TRUE(pictureShowsAPage());
    settle();
    EXPECT_FALSE(viewer->thumbnails().drawn(1));
    tabs->setCurrentIndex(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->thumbnails().drawn(1); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->thumbnails().drawn(2); }, 10000));
    settle();
    EXPECT_FALSE(viewer->thumbnails().drawn(10)); // far below: not drawn until scrolled to
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(2)).center());
    EXPECT_EQ(viewer->currentPage(), 3);
    EXPECT_EQ(box(ids::pageBox), "3");
    click(ids::nextPageButton);
    EXPECT_EQ(list->currentRow(), 3); // page 4 marked
    list->scrollToBottom();
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->thumbnails().drawn(10); }, 10000));
}

// The library's index builds itself after start; 全文搜索 lists the pages by atlas, and a page
// opens with the words marked.
TEST_F(ViewerWindow, FullTextSearchOpensTheAtlasAtThePage) {
    app::LibrarySearch* library = application->librarySearch();
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(library->waitIndexed(60000));
    QApplication::processEvents();
    auto status = [&] { return ui::shapeText(ui::elementAs<QLabel>(window, ids::statusLine)); };
    EXPECT_EQ(status().rfind("全文索引已建立", 0), 0u) << status();
    auto* box = ui::elementAs<QLineEdit>(window, ids::fullTextBox);
    auto* results = ui::elementAs<QTreeWidget>(window, ids::fullTextResults);
    auto* tree = ui::elementAs<ui::TreeView>(window, ids::catalogueTree);
    window->show();
    box->setFocus();
    box->insert(QString::fromUtf8("锚固长度"));
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results->isHidden(); }, 10000)); // read off the
                                                                               // window's thread
    EXPECT_TRUE(tree->isHidden());
    ASSERT_EQ(results->topLevelItemCount(), 2); // the default atlas and 05R502
    QTreeWidgetItem* other = results->topLevelItem(0);
    EXPECT_EQ(other->text(0).toStdString(), "05R502 燃气工程（3 页）");
    EXPECT_EQ(status(), "全文搜索“锚固长度”：在 2 个图集中找到 11 页。");
    QTreeWidgetItem* page = other->child(1);
    EXPECT_NE(page->text(0).toStdString().find("【锚固长度】"), std::string::npos);
    emit results->itemActivated(page, 0);
    ASSERT_TRUE(testing_app::openingDone(*application));
    EXPECT_EQ(viewer->pdf().documentPath(), folder->path().toStdString() + "/other.pdf");
    EXPECT_EQ(viewer->currentPage(), 4);
    EXPECT_FALSE(ui::elementById(window, ids::findBar)->isHidden());
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->findBar().currentHit().has_value(); }, 10000));
    EXPECT_EQ(viewer->findBar().currentHit()->page, 4); // the words marked on that page
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(results->isHidden());
    EXPECT_FALSE(tree->isHidden());
}
