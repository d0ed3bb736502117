#include "app/application.h"
#include "app/build_settings.h"
#include "app/opening.h"
#include "fixtures/fixtures.h"
#include "ui/common_dialog.h"
#include "ui/element_ids.h"
#include "ui/modal.h"
#include "ui/resources.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// A program folder with the default atlas and two more atlases beside it.
struct RememberingFolder : ::testing::Test {
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        const std::string folder = dir->path().toStdString();
        ASSERT_TRUE(fixtures::writeAtlasPdf(folder + "/16G101-1.pdf", "16G101-1", 3));
        ASSERT_TRUE(fixtures::writeAtlasPdf(folder + "/a.pdf", "05R502", 6));
        ASSERT_TRUE(fixtures::writeAtlasPdf(folder + "/b.pdf", "05R503", 2));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static std::string file(const std::string& name) {
        return dir->path().toStdString() + "/" + name;
    }
    std::unique_ptr<app::Application> start(std::string openFile = {}, int openPage = 0) {
        auto settings = app::buildSettings(dir->path().toStdString());
        settings.openFile = std::move(openFile);
        settings.openPage = openPage;
        auto application = std::make_unique<app::Application>(std::move(settings));
        EXPECT_TRUE(application->start(false));
        EXPECT_TRUE(testing_app::openingDone(*application));
        return application;
    }
    static QTemporaryDir* dir;
};
QTemporaryDir* RememberingFolder::dir = nullptr;

} // namespace

TEST_F(RememberingFolder, TheLastAtlasOpensAtItsPlaceOnThePageAtTheNextStart) {
    viewer::Point left;
    {
        auto application = start();
        EXPECT_EQ(application->atlasViewer().pdf().documentPath(), file("16G101-1.pdf"));
        ASSERT_TRUE(application->openAtlasFile(file("a.pdf")));
        ASSERT_TRUE(testing_app::openingDone(*application));
        application->atlasViewer().goToPlace({4, viewer::FitMode::None, 2.0, {}});
        ASSERT_TRUE(application->openAtlasFile(file("b.pdf")));
        ASSERT_TRUE(testing_app::openingDone(*application));
        application->atlasViewer().nextPage();
        ASSERT_TRUE(application->openAtlasFile(file("a.pdf"))); // back where it was left
        ASSERT_TRUE(testing_app::openingDone(*application));
        EXPECT_EQ(application->atlasViewer().currentPage(), 4);
        EXPECT_DOUBLE_EQ(application->atlasViewer().view().zoom, 2.0);
        EXPECT_EQ(application->atlasViewer().view().fit, viewer::FitMode::None);
        application->atlasViewer().nextPage();
        EXPECT_EQ(application->userState().recentAtlases(),
                  (std::vector<std::string>{file("a.pdf"), file("b.pdf"), file("16G101-1.pdf")}));
        // The reader scrolls down and across the page before closing.
        viewer::AtlasViewer& viewer = application->atlasViewer();
        viewer.canvas()->resize(500, 400);
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.pageDrawn(); }, 10000));
        viewer.canvas()->verticalScrollBar()->setValue(700);
        viewer.canvas()->horizontalScrollBar()->setValue(150);
        left = viewer::viewCorner(viewer.view());
        ASSERT_GT(left.y, 100);
        ASSERT_GT(left.x, 30);
    }
    auto application = start(); // a second start
    viewer::AtlasViewer& viewer = application->atlasViewer();
    EXPECT_EQ(viewer.pdf().documentPath(), file("a.pdf"));
    EXPECT_EQ(viewer.currentPage(), 5);
    EXPECT_EQ(ui::editText(viewer.pageBox()), "5");
    EXPECT_EQ(ui::editText(viewer.pageCountBox()), "8");
    EXPECT_DOUBLE_EQ(viewer.view().zoom, 2.0);
    // The same place on the page, once the page's size is known.
    viewer.canvas()->resize(500, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.pageDrawn(); }, 10000));
    const viewer::Point corner = viewer::viewCorner(viewer.view());
    EXPECT_NEAR(corner.x, left.x, 1);
    EXPECT_NEAR(corner.y, left.y, 1);
}

TEST_F(RememberingFolder, TheCommandLineNamesTheAtlasAndItsPage) {
    auto application = start(file("b.pdf"), 3);
    EXPECT_EQ(application->atlasViewer().pdf().documentPath(), file("b.pdf"));
    EXPECT_EQ(application->atlasViewer().currentPage(), 3);
    // A name that is no readable atlas: the default one opens, and a notice says why.
    std::ofstream(file("empty.pdf")).close();
    std::filesystem::create_directories(file("folder.pdf"));
    for (const char* name : {"nothing.pdf", "empty.pdf", "folder.pdf"}) {
        SCOPED_TRACE(name);
        auto missing = start(file(name));
        EXPECT_EQ(missing->atlasViewer().pdf().documentPath(), file("16G101-1.pdf"));
        bool told = false; // among the notices (this folder has no catalogue either)
        for (auto* notice : missing->mainWindow()->findChildren<QMessageBox*>("notice"))
            told = told || notice->text().toStdString().find(file(name)) != std::string::npos;
        EXPECT_TRUE(told);
        EXPECT_NE(ui::shapeText(ui::elementAs<QLabel>(missing->mainWindow(), ids::statusLine))
                      .find(file(name)),
                  std::string::npos);
    }
}

// 打开 and Ctrl+O open any PDF through a file dialog, which starts in the folder opened from last
// (the home folder the first time); cancelled, nothing changes.
TEST_F(RememberingFolder, AnyPdfOpensFromTheOpenButtonAndCtrlO) {
    auto application = start();
    QWidget* window = application->mainWindow();
    window->show();
    QApplication::setActiveWindow(window);
    std::vector<ui::FileDialogRequest> asked;
    std::string answer = file("b.pdf");
    ui::setFileDialogResponder([&](const ui::FileDialogRequest& request) {
        asked.push_back(request);
        return answer;
    });
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(testing_app::openingDone(*application));
    EXPECT_EQ(application->atlasViewer().pdf().documentPath(), file("b.pdf"));
    application->atlasViewer().nextPage();
    answer.clear(); // cancelled
    ui::elementAs<ui::Button>(window, ids::openButton)->click();
    ui::setFileDialogResponder(nullptr);
    ASSERT_TRUE(testing_app::openingDone(*application));
    EXPECT_EQ(application->atlasViewer().pdf().documentPath(), file("b.pdf"));
    EXPECT_EQ(application->atlasViewer().currentPage(), 2);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].initialFolder, QDir::homePath().toStdString());
    EXPECT_EQ(asked[1].initialFolder, dir->path().toStdString());
    EXPECT_TRUE(asked[0].fileMustExist);
}

TEST_F(RememberingFolder, RecentAtlasesOpenFromTheToolbar) {
    auto application = start();
    ASSERT_TRUE(application->openAtlasFile(file("a.pdf")));
    ASSERT_TRUE(testing_app::openingDone(*application));
    ASSERT_TRUE(application->openAtlasFile(file("b.pdf")));
    ASSERT_TRUE(testing_app::openingDone(*application));
    std::vector<std::string> shown;
    ui::setMenuResponder([&](QMenu& menu) {
        for (QAction* action : menu.actions())
            shown.push_back(action->text().toStdString());
        return menu.actions()[1]; // the one before the newest
    });
    ui::elementAs<ui::Button>(application->mainWindow(), ids::recentButton)->click();
    ui::setMenuResponder(nullptr);
    ASSERT_TRUE(testing_app::openingDone(*application));
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].rfind("b.pdf", 0), 0u);
    EXPECT_EQ(application->atlasViewer().pdf().documentPath(), file("a.pdf"));
}

// The settings dialog keeps its choices, applies them at once and at the next start; Cancel
// keeps what was there.
TEST_F(RememberingFolder, SettingsRoundTripAndApplyAtStart) {
    struct Answer {
        bool smooth, outline, reopen;
        bool confirm;
    };
    Answer answer{false, false, true, true};
    std::vector<bool> seen;
    ui::setModalResponder([&](QDialog& dialog) {
        auto* smooth = ui::elementAs<QCheckBox>(&dialog, ids::thinLinesCheck);
        auto* outline = ui::elementAs<QCheckBox>(&dialog, ids::outlineAtStartCheck);
        auto* reopen = ui::elementAs<QCheckBox>(&dialog, ids::reopenLastAtlasCheck);
        seen = {smooth->isChecked(), outline->isChecked(), reopen->isChecked()};
        smooth->setChecked(answer.smooth);
        outline->setChecked(answer.outline);
        reopen->setChecked(answer.reopen);
        auto* buttons = ui::elementAs<QDialogButtonBox>(&dialog, ids::settingsButtons);
        buttons->button(answer.confirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        return dialog.result();
    });
    {
        auto application = start();
        ui::elementAs<ui::Button>(application->mainWindow(), ids::settingsButton)->click();
        EXPECT_EQ(seen, (std::vector<bool>{true, true, true}));         // the defaults
        EXPECT_FALSE(application->atlasViewer().thinLineEnhancement()); // at once
        answer = {true, true, false, false};                            // changed, then cancelled
        ui::elementAs<ui::Button>(application->mainWindow(), ids::settingsButton)->click();
        EXPECT_EQ(seen, (std::vector<bool>{false, false, true}));
        EXPECT_FALSE(application->atlasViewer().thinLineEnhancement());
    }
    ui::setModalResponder(nullptr);
    auto application = start();
    EXPECT_FALSE(application->atlasViewer().thinLineEnhancement());
    EXPECT_TRUE(ui::elementById(application->mainWindow(), ids::outlinePanel)->isHidden());
    EXPECT_EQ(application->userState().settings(), (dialogs::UserSettings{false, false, true}));
}

TEST(CommandLine, FileAndPageOrHelpAndVersion) {
    struct Case {
        std::vector<std::string> arguments;
        std::string file;
        int page;
        bool help, version, error;
    };
    for (const Case& c : std::vector<Case>{
             {{}, "", 0, false, false, false},
             {{"图集.pdf"}, "图集.pdf", 0, false, false, false},
             {{"a.pdf", "--page", "12"}, "a.pdf", 12, false, false, false},
             {{"--page=3", "a.pdf"}, "a.pdf", 3, false, false, false},
             {{"--help"}, "", 0, true, false, false},
             {{"--version"}, "", 0, false, true, false},
             {{"a.pdf", "--page"}, "a.pdf", 0, false, false, true},
             {{"a.pdf", "--page", "x"}, "a.pdf", 0, false, false, true},
             {{"a.pdf", "--page", "0"}, "a.pdf", 0, false, false, true},
             {{"--zoom"}, "", 0, false, false, true},
             {{"a.pdf", "b.pdf"}, "a.pdf", 0, false, false, true},
         }) {
        const app::CommandLine line = app::parseCommandLine(c.arguments);
        const std::string name = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(line.file, c.file) << name;
        EXPECT_EQ(line.page, c.page) << name;
        EXPECT_EQ(line.help, c.help) << name;
        EXPECT_EQ(line.version, c.version) << name;
        EXPECT_EQ(!line.error.empty(), c.error) << name;
    }
}

// A second start hands its atlas to the program running, which opens it at the page asked for.
TEST_F(RememberingFolder, ASecondStartHandsItsFileToTheFirst) {
    auto application = start();
    app::InstanceLink link;
    QTemporaryDir sockets;
    const std::string name = sockets.path().toStdString() + "/folivane.socket";
    ASSERT_TRUE(link.listen(
        name, [&](const app::OpenRequest& request) { application->takeRequest(request); }));
    std::atomic<int> handed{-1};
    std::thread second([&] { handed = app::handOver(name, {file("b.pdf"), 2}) ? 1 : 0; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return handed != -1; }, 10000));
    second.join();
    EXPECT_EQ(handed, 1);
    ASSERT_TRUE(testing_app::openingDone(*application));
    EXPECT_EQ(application->atlasViewer().pdf().documentPath(), file("b.pdf"));
    EXPECT_EQ(application->atlasViewer().currentPage(), 2);
    EXPECT_FALSE(app::handOver(name + "-nobody", {file("a.pdf"), 0}, 200)); // none running
}

TEST_F(RememberingFolder, APdfDroppedOnTheWindowOpens) {
    auto application = start();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file("a.pdf")))});
    QWidget* window = application->mainWindow();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    ASSERT_TRUE(testing_app::openingDone(*application));
    EXPECT_EQ(application->atlasViewer().pdf().documentPath(), file("a.pdf"));
    QMimeData text;
    text.setText("not a file");
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

// A settings file grown with the places of many atlases keeps the most recent ones; the rest
// leave the file, and what is set is in the file once written.
TEST(UserStateFile, OnlyTheMostRecentPlacesAreKeptAndWrittenInTheBackground) {
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/folivane.ini";
    const int stored = app::UserState::placeLimit * 3;
    {
        app::UserState writer(file);
        for (int i = stored; i >= 1; --i) // atlas 1 is the newest
            writer.setPlace("/图集/" + std::to_string(i) + ".pdf",
                            {i % 50 + 1, viewer::FitMode::None, 1.5, {}});
    }
    QSettings raw(QString::fromStdString(file), QSettings::IniFormat);
    EXPECT_EQ(raw.childGroups().contains("places"), true);
    raw.beginGroup("places");
    EXPECT_EQ(raw.childGroups().size(), app::UserState::placeLimit);
    raw.endGroup();

    app::UserState state(file);
    const auto newest = state.place("/图集/1.pdf");
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->page, 2);
    EXPECT_EQ(newest->fit, viewer::FitMode::None);
    EXPECT_TRUE(state.place("/图集/" + std::to_string(app::UserState::placeLimit) + ".pdf"));
    EXPECT_FALSE(state.place("/图集/" + std::to_string(app::UserState::placeLimit + 1) + ".pdf"));
    state.setPlace("/图集/new.pdf", {7, viewer::FitMode::Width, 1, {}});
    state.sync();
    EXPECT_EQ(app::UserState(file).place("/图集/new.pdf")->page, 7);
    EXPECT_TRUE(state.healthy());
}

// Places are written a moment after a burst of changes, the last of them, with nobody asking.
TEST(UserStateFile, APlaceIsWrittenAMomentLaterWithoutBeingAskedFor) {
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/folivane.ini";
    app::UserState state(file);
    for (int zoom = 1; zoom <= 20; ++zoom) // a reader zooming with the wheel
        state.setPlace("/图集/a.pdf", {3, viewer::FitMode::None, zoom * 0.5, {}});
    auto written = [&] {
        const auto place = app::UserState(file).place("/图集/a.pdf");
        return place && place->zoom == 10.0;
    };
    EXPECT_TRUE(QTest::qWaitFor(written, 10000));
    EXPECT_EQ(app::UserState(file).place("/图集/a.pdf")->page, 3);
}
