/*
 * Drives the "my bookmarks" panel and back/forward navigation through a running Application. The
 * fixture writes the default atlas, a second atlas in other.pdf, an encrypted catalogue and a
 * workbook that maps atlas id 11 to other.pdf. It then installs a modal responder, so marking a
 * page needs no user. start() builds a fresh Application on the same folder, which is how a
 * restart is simulated. TearDown destroys the application before removing the responder.
 */
#include "app/application.h"
#include "app/build_settings.h"
#include "app/opening.h"
#include "fixtures/fixtures.h"
#include "ui/element_ids.h"
#include "ui/modal.h"
#include "ui/resources.h"
#include "ui/ui_text.h"

#include <QApplication>
#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A program folder with the default atlas and a catalogue whose atlas 05R502 lies in other.pdf.
struct MyBookmarksWindow : ::testing::Test {
    void SetUp() override {
        const std::string dir = folder.path().toStdString();
        ASSERT_TRUE(fixtures::writeAtlasPdf(dir + "/16G101-1.pdf", "16G101-1", 6));
        ASSERT_TRUE(fixtures::writeAtlasPdf(dir + "/other.pdf", "05R502", 3));
        ASSERT_TRUE(writeCatalogue("燃气工程"));
        ASSERT_TRUE(fixtures::writeSheet1(dir + "/动力.xls",
                                          "[[\"id\", \"图集所在文件夹\", \"文件名\"], [11, \"" +
                                              dir + "\", \"other.pdf\"]]"));
        // Input dialogs receive the current `note` and are accepted. Message boxes are answered
        // with 0, and any other dialog keeps its own result.
        ui::setModalResponder([this](QDialog& dialog) {
            if (auto* ask = qobject_cast<QInputDialog*>(&dialog)) {
                ask->setTextValue(QString::fromStdString(note));
                return static_cast<int>(QDialog::Accepted);
            }
            return qobject_cast<QMessageBox*>(&dialog) ? 0 : dialog.result();
        });
        start();
    }
    void TearDown() override {
        // The application goes first, so dialogs raised while it shuts down still find the
        // responder.
        application.reset();
        ui::setModalResponder(nullptr);
    }
    // One category holding atlas 11, code 05R502. Only the title varies, so rewriting the
    // catalogue with another title stands for a new edition of it.
    bool writeCatalogue(const std::string& title) {
        return fixtures::writeCatalogue(folder.path().toStdString() + "/dongli.dll",
                                        build::builtInPassword, R"(
            create table dongli_cate (sublibid integer, sublibname text, upsublibid text);
            insert into dongli_cate values (1, '燃气', '');
            create table dongli (id integer, title text, code text, ClassID integer, code2 text);
            insert into dongli values (11, ')" + title + R"(', '05R502', 1, 'a');)");
    }
    void start() {
        // The previous application is destroyed before the new one opens the same files.
        application.reset();
        application =
            std::make_unique<app::Application>(app::buildSettings(folder.path().toStdString()));
        ASSERT_TRUE(application->start(false));
        ASSERT_TRUE(testing_app::openingDone(*application));
    }
    std::vector<std::string> listed() {
        std::vector<std::string> texts;
        auto* list = ui::elementAs<QListWidget>(application->mainWindow(), ids::myBookmarkList);
        // The list is looked up fresh on every call, so it reflects the window of the current
        // application after a restart. A missing list yields an empty vector.
        for (int row = 0; list && row < list->count(); ++row)
            texts.push_back(ui::fromUiText(list->item(row)->text()));
        return texts;
    }

    QTemporaryDir folder;
    std::unique_ptr<app::Application> application;
    std::string note = "梁配筋见第5页";
};

} // namespace

// Ctrl+D marks the page with a note; the mark outlives a restart and a new edition of the
// catalogue; a bookmark whose file has moved opens the atlas where the catalogue has it now;
// exported and imported again, the list is the same.
TEST_F(MyBookmarksWindow, MarkedPagesAreKeptFoundAndShared) {
    viewer::AtlasViewer& viewer = application->atlasViewer();
    // Two page turns from the opening page show page 3, which is why the entry must start with
    // "16G101-1 第3页".
    for (int turn = 0; turn < 2; ++turn)
        viewer.nextPage();
    application->myBookmarks().markShownPage();
    ASSERT_EQ(listed().size(), 1u);
    const std::string first = listed()[0];
    // rfind(..., 0) == 0 is a starts-with test.
    EXPECT_EQ(first.rfind("16G101-1 第3页  ", 0), 0u) << first;
    EXPECT_NE(first.find("\n梁配筋见第5页"), std::string::npos) << first;
    note = "改过的备注";
    // Marking the same page again replaces its note instead of adding a second entry, so the count
    // stays 1.
    application->myBookmarks().markShownPage(); // the same page: its note changes
    ASSERT_EQ(listed().size(), 1u);
    EXPECT_NE(listed()[0].find("改过的备注"), std::string::npos);

    ASSERT_TRUE(writeCatalogue("燃气工程（新版）")); // a new edition replaces the catalogue
    // The rewritten catalogue and the restart must keep the mark together with its changed note.
    start();
    ASSERT_EQ(listed().size(), 1u);
    EXPECT_NE(listed()[0].find("改过的备注"), std::string::npos);

    // Marked when 05R502 lay elsewhere: opened from where the catalogue has it now.
    application->myBookmarks().store().put(
        {"05R502", "/somewhere/gone/05R502.pdf", 2, "", "2026-12-01"});
    // Item 0 is expected to be the bookmark just put, whose file path no longer exists. It must
    // open other.pdf at page 2, because the workbook now maps 05R502 there.
    application->myBookmarks().openItem(0);
    ASSERT_TRUE(testing_app::openingDone(*application));
    EXPECT_EQ(std::filesystem::path(application->atlasViewer().pdf().documentPath()).filename(),
              "other.pdf");
    EXPECT_EQ(application->atlasViewer().currentPage(), 2);

    const std::vector<bookmarks::Bookmark> before = application->myBookmarks().store().list();
    const std::string shared = folder.path().toStdString() + "/shared.txt";
    // Export, remove every bookmark, then import. Every earlier bookmark must be back, with none
    // added.
    application->myBookmarks().exportTo(shared);
    for (const bookmarks::Bookmark& mark : before)
        application->myBookmarks().store().remove(mark);
    application->myBookmarks().importFrom(shared);
    EXPECT_EQ(application->myBookmarks().store().list().size(), before.size());
    for (const bookmarks::Bookmark& mark : before)
        EXPECT_NE(std::find(application->myBookmarks().store().list().begin(),
                            application->myBookmarks().store().list().end(), mark),
                  application->myBookmarks().store().list().end());
    // Importing a file that is not an export, here a PDF, adds nothing.
    application->myBookmarks().importFrom(folder.path().toStdString() + "/16G101-1.pdf");
    EXPECT_EQ(application->myBookmarks().store().list().size(), before.size());
}

// Alt+Left goes back to the place jumped from, in this atlas or another; Alt+Right forward
// again; turning a page is no jump.
TEST_F(MyBookmarksWindow, BackAndForwardGoBetweenJumps) {
    QWidget* window = application->mainWindow();
    // The window is shown and made active, so the Alt+arrow key clicks reach a focus widget.
    window->show();
    QApplication::setActiveWindow(window);
    viewer::AtlasViewer& viewer = application->atlasViewer();
    const std::string first = viewer.pdf().documentPath();
    viewer.nextPage(); // page 2: no jump
    // Turning to page 2 is not recorded as a jump, but goToPlace is. Back from page 7 must
    // therefore land on 2.
    viewer.goToPlace({7, viewer::FitMode::Page, 1, {}});
    ASSERT_EQ(viewer.currentPage(), 7);
    // Sends Alt plus the key to the focused widget, or to the window if none has focus. It then
    // waits for any atlas opening the key started.
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, key,
                        Qt::AltModifier);
        return testing_app::openingDone(*application);
    };
    ASSERT_TRUE(press(Qt::Key_Left));
    EXPECT_EQ(viewer.currentPage(), 2);
    ASSERT_TRUE(press(Qt::Key_Right));
    EXPECT_EQ(viewer.currentPage(), 7);
    // Opening another file at page 3 counts as a jump across atlases. Back must reopen the first
    // file at page 7, and forward must return to page 3, both polled because reopening finishes
    // asynchronously.
    ASSERT_TRUE(application->openAtlasFile(folder.path().toStdString() + "/other.pdf", 3));
    ASSERT_TRUE(testing_app::openingDone(*application));
    ASSERT_EQ(viewer.currentPage(), 3);
    ASSERT_TRUE(press(Qt::Key_Left));
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer.pdf().documentPath() == first; }, 10000));
    EXPECT_EQ(viewer.currentPage(), 7);
    ASSERT_TRUE(press(Qt::Key_Right));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return viewer.pdf().documentPath() != first && viewer.currentPage() == 3; }, 10000));
}
