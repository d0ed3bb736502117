/*
 * Tests of the program's window and start-up, driving a real application object. The
 * StartedApplication fixture builds settings on a fresh temporary folder, starts the program,
 * waits for its opening to finish and keeps the main window, where elements are found by their
 * ids. Dialogs never run their own loop: a modal responder installed per test is handed each
 * dialog and returns its result. LinkRecorder takes over the https and xmpp schemes so links are
 * recorded instead of opened. The Startup tests build their own application to check what is
 * reported when the layout or the workbook cannot be read.
 */
#include "app/application.h"
#include "app/build_settings.h"
#include "app/opening.h"
#include "data/workbook_file.h"
#include "fixtures/fixtures.h"
#include "ui/element_ids.h"
#include "ui/modal.h"
#include "ui/tree_view.h"
#include "ui/ui_text.h"
#include "ui/widgets.h"

#include <QAccessible>
#include <QDate>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Receives the links the program asks the desktop to open.
class LinkRecorder : public QObject {
    Q_OBJECT
public:
    // The slot is registered by its name "open", so renaming the slot silently stops every link
    // from being recorded.
    LinkRecorder() {
        for (const char* scheme : {"https", "xmpp"})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Unregistering keeps the desktop services from calling a recorder that has been destroyed in
    // a later test.
    ~LinkRecorder() override {
        for (const char* scheme : {"https", "xmpp"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    std::vector<QString> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url.toString()); }
};

struct StartedApplication : ::testing::Test {
    StartedApplication() : application(app::buildSettings(programDir.path().toStdString())) {
        // EXPECT rather than ASSERT: a fatal assertion must sit in a function returning void,
        // which a constructor is not.
        EXPECT_TRUE(application.start(false));
        EXPECT_TRUE(testing_app::openingDone(application));
        window = application.mainWindow();
    }
    // Clears the responder so a lambda capturing a finished test's locals is never called again.
    ~StartedApplication() override { ui::setModalResponder(nullptr); }
    template <typename T> T* element(int id) { return ui::elementAs<T>(window, id); }
    void click(int id) { element<ui::Button>(id)->click(); }

    // Declared before application, so the folder exists before application is built from its path;
    // members are built in declaration order.
    QTemporaryDir programDir;
    app::Application application;
    QWidget* window = nullptr;
};

} // namespace

TEST(UiText, EmptyAndChineseTextSurviveTheRoundTrip) {
    EXPECT_TRUE(ui::toUiText("").isEmpty());
    EXPECT_EQ(ui::fromUiText(QString()), "");
    EXPECT_EQ(ui::fromUiText(ui::toUiText("图集ID：16G101-1")), "图集ID：16G101-1");
    // Three characters, not the nine bytes of their UTF-8 text: the conversion decodes rather than
    // copying bytes.
    EXPECT_EQ(ui::toUiText("动力版").size(), 3);
    // A three-unit string with a null in its middle comes back cut at the null.
    EXPECT_EQ(ui::fromUiText(QString::fromUtf16(u"前\0后", 3)), "前");
}

TEST_F(StartedApplication, StartState) {
    EXPECT_TRUE(element<QWidget>(ids::helpPanel)->isHidden());
    // At start the help button is checked while its panel is hidden; the button's check state is
    // the opposite of the panel's visibility.
    EXPECT_TRUE(element<ui::Button>(ids::helpPanelButton)->isChecked());
    EXPECT_FALSE(element<ui::Button>(ids::keepOnTopButton)->isChecked());
    EXPECT_EQ(ui::shapeText(element<QLabel>(ids::editionText)), "动力版 3.0");
    // Today's date, pictured here without the program's formatter; a run across midnight may
    // have started yesterday.
    const auto picture = [](QDate day) {
        // The trailing space is part of the label's expected text.
        return QString::asprintf("%04d年%02d月%02d日 ", day.year(), day.month(), day.day())
            .toStdString();
    };
    const QDate today = QDate::currentDate();
    const std::string date = ui::shapeText(element<QLabel>(ids::dateText));
    EXPECT_TRUE(date == picture(today) || date == picture(today.addDays(-1))) << date;
    EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(StartedApplication, PanelButtonsFlipTheirPanelsAndTwoClicksRestore) {
    struct Toggle {
        int button, panel;
    };
    // Each panel is compared with its own starting state, so the test holds whether a panel starts
    // hidden or shown.
    for (const Toggle t : {Toggle{ids::cataloguePanelButton, ids::cataloguePanel},
                           Toggle{ids::outlinePanelButton, ids::outlinePanel},
                           Toggle{ids::helpPanelButton, ids::helpPanel}}) {
        SCOPED_TRACE(t.button);
        const bool hiddenAtFirst = element<QWidget>(t.panel)->isHidden();
        click(t.button);
        EXPECT_NE(element<QWidget>(t.panel)->isHidden(), hiddenAtFirst);
        click(t.button);
        EXPECT_EQ(element<QWidget>(t.panel)->isHidden(), hiddenAtFirst);
    }
}

TEST_F(StartedApplication, OutlineEdgeWidensWhileTheOutlineIsHidden) {
    click(ids::outlinePanelButton);
    // The edge is 30 wide while the outline is hidden and returns to 10 once it shows again.
    EXPECT_EQ(element<QWidget>(ids::outlineEdge)->maximumWidth(), 30);
    click(ids::outlinePanelButton);
    EXPECT_EQ(element<QWidget>(ids::outlineEdge)->maximumWidth(), 10);
}

TEST_F(StartedApplication, HelpPanelShowsOnFirstClickAndTheButtonUnchecks) {
    click(ids::helpPanelButton);
    EXPECT_FALSE(element<QWidget>(ids::helpPanel)->isHidden());
    EXPECT_FALSE(element<ui::Button>(ids::helpPanelButton)->isChecked());
}

TEST_F(StartedApplication, KeepOnTopFollowsTheCheckState) {
    // Qt hides a shown window whenever its window flags change, so showing it first lets the test
    // check that the program shows it again.
    window->show();
    auto* button = element<ui::Button>(ids::keepOnTopButton);
    click(ids::keepOnTopButton);
    EXPECT_TRUE(button->isChecked());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->isVisible());
    click(ids::keepOnTopButton);
    EXPECT_FALSE(button->isChecked());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(StartedApplication, AboutDialogShowsTheVersionEveryTimeAndItsLinksOpen) {
    LinkRecorder links;
    std::vector<std::string> versions;
    // Called with each dialog in place of its loop: it reads the version, clicks both link buttons
    // and returns 0 as the dialog's result.
    ui::setModalResponder([&](QDialog& dialog) {
        versions.push_back(ui::shapeText(ui::elementAs<QLabel>(&dialog, ids::aboutVersionText)));
        ui::elementAs<ui::Button>(&dialog, ids::productPageButton)->click();
        ui::elementAs<ui::Button>(&dialog, ids::aboutForumButton)->click();
        return 0;
    });
    click(ids::aboutButton);
    click(ids::aboutButton);
    EXPECT_EQ(versions, (std::vector<std::string>{"3.0", "3.0"}));
    // Two dialogs with two links each make four recorded links, the first from the product page
    // button.
    ASSERT_EQ(links.opened.size(), 4u);
    EXPECT_TRUE(links.opened[0].contains("folivane.example"));
}

TEST_F(StartedApplication, SettingsDialogOpensAndChangesNothing) {
    int shown = 0;
    ui::setModalResponder([&](QDialog& dialog) {
        ++shown;
        EXPECT_EQ(dialog.windowTitle(), "设置");
        return 0;
    });
    const QString statusBefore = element<QLabel>(ids::statusLine)->text();
    click(ids::settingsButton);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(element<QLabel>(ids::statusLine)->text(), statusBefore);
}

// Forum twice, then contact and group: four links, the first two identical and the third an xmpp
// link.
TEST_F(StartedApplication, MainWindowLinksOpenTheirTargetsEachTime) {
    LinkRecorder links;
    click(ids::forumButton);
    click(ids::forumButton);
    click(ids::contactButton);
    click(ids::groupButton);
    ASSERT_EQ(links.opened.size(), 4u);
    EXPECT_EQ(links.opened[0], links.opened[1]);
    EXPECT_TRUE(links.opened[2].startsWith("xmpp:"));
}

TEST_F(StartedApplication, StatusLineIsReadAloudAsItsText) {
    application.setStatusText("双击打开，图集文件位于：/tmp/16G101-1.pdf");
    auto* status = element<QLabel>(ids::statusLine);
    EXPECT_EQ(status->accessibleName(), "双击打开，图集文件位于：/tmp/16G101-1.pdf");
    EXPECT_FALSE(status->accessibleDescription().isEmpty());
}

TEST_F(StartedApplication, EveryElementAPersonSeesHasAnAccessibleName) {
    window->show();
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Qt's internal widgets, scroll bars and the viewports inside scroll areas are skipped;
        // they carry no names of their own.
        if (!widget->isVisible() || widget->objectName().startsWith("qt_") ||
            widget->inherits("QScrollBar") ||
            widget->parentWidget()->inherits("QAbstractScrollArea"))
            continue;
        // Only buttons, labels, line edits, item views and widgets tagged with an elementId must
        // be named.
        const bool seen = widget->inherits("QAbstractButton") || widget->inherits("QLabel") ||
                          widget->inherits("QLineEdit") || widget->inherits("QAbstractItemView") ||
                          widget->property("elementId").isValid();
        if (seen) {
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
        }
    }
}

TEST(MainWindow, ExposedAsAFrameNamedAfterTheProgram) {
    QTemporaryDir programDir;
    app::Application application(app::buildSettings(programDir.path().toStdString()));
    // Started with start's default argument, unlike the fixture's start(false).
    ASSERT_TRUE(application.start());
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(application.mainWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window); // a frame to the desktop's readers
    EXPECT_EQ(window->text(QAccessible::Name), "Folivane");
}

// Without its main layout the program cannot show a window: it says why and exits non-zero.
TEST(Startup, WithoutTheMainLayoutExitsWithAReason) {
    // The empty folder serves as both program folder and loose resource folder, so main.xml cannot
    // be found there.
    QTemporaryDir empty;
    app::AppSettings settings = app::buildSettings(empty.path().toStdString());
    settings.resourceMode = ui::ResourceMode::LooseFiles;
    settings.looseResourceDir = empty.path().toStdString();
    std::ostringstream errors;
    EXPECT_NE(app::runProgram(settings, errors), 0);
    // The error has to name both the missing file and the folder it was looked for in.
    EXPECT_NE(errors.str().find("main.xml"), std::string::npos) << errors.str();
    EXPECT_NE(errors.str().find(empty.path().toStdString()), std::string::npos) << errors.str();
}

// A workbook that cannot be read is told once on the status line at start.
TEST(Startup, AWorkbookThatCannotBeReadIsTold) {
    struct Case {
        const char* name;
        bool writeGarbage;
        bool readerMissing;
        std::string status; // its start
    };
    // No workbook at all, a file that is not a workbook, and a bad file with the reader pointed at
    // a program that does not exist.
    for (const Case& c : {Case{"missing", false, false, "未找到Excel配置文件，图集位置无法读取："},
                          Case{"not a workbook", true, false, "Excel配置文件无法读取，请检查："},
                          Case{"no reader", true, true, "Excel配置文件读取程序无法启动"}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        // The catalogue alone builds the tree, so the same two items are expected in every
        // workbook case.
        ASSERT_TRUE(fixtures::writeCatalogue(folder + "/dongli.dll", build::builtInPassword, R"(
            create table dongli_cate (sublibid integer, sublibname text, upsublibid text);
            insert into dongli_cate values (1, '燃气', '');
            create table dongli (id integer, title text, code text, ClassID integer, code2 text);
            insert into dongli values (11, '燃气工程', '05R502', 1, 'a');)"));
        if (c.writeGarbage)
            std::ofstream(folder + "/动力.xls") << "this is no workbook";
        // The reader path is global: it is saved here and put back once start has run, so later
        // cases use the real reader.
        const std::string reader = data::workbookReaderPath();
        if (c.readerMissing)
            data::setWorkbookReaderPath(folder + "/no-such-reader");
        app::Application application(app::buildSettings(folder));
        ASSERT_TRUE(application.start(false));
        data::setWorkbookReaderPath(reader);
        auto status = [&] {
            return ui::shapeText(ui::elementAs<QLabel>(application.mainWindow(), ids::statusLine));
        };
        // rfind with position 0 is a starts-with test against the expected opening of the status
        // text.
        EXPECT_EQ(status().rfind(c.status, 0), 0u) << status();
        EXPECT_EQ(application.catalogueAdapter()->itemCount(), 2); // the tree is built as before
        // Still there once the full-text index is built and the atlas shown: not yet seen.
        ASSERT_TRUE(testing_app::openingDone(application));
        ASSERT_NE(application.librarySearch(), nullptr);
        // Waits up to 60000 ms for the index; processing events afterwards lets queued status
        // updates arrive before the text is checked again.
        ASSERT_TRUE(application.librarySearch()->waitIndexed(60000));
        QCoreApplication::processEvents();
        EXPECT_EQ(status().rfind(c.status, 0), 0u) << status();
    }
}

#include "application_test.moc"
