/*
 * Tests how atlas file paths are saved and used, plus the print button. The CatalogueFolder
 * fixture writes an encrypted catalogue with an empty Filepath table, a stub PDF, and folders
 * whose names hold quotes and SQL text. rows() reads Filepath back in insertion order as
 * "id=path". The UI tests answer menus, file choosers and dialogs through responders from the ui
 * module and clear them at the end. The last test checks that a path saved with the editor fills
 * in where the workbook names no file or a missing one, while an existing workbook file still
 * wins.
 */
#include "app/application.h"
#include "app/build_settings.h"
#include "app/opening.h"
#include "catalogue/atlas_paths.h"
#include "fixtures/cups_server.h"
#include "fixtures/fixtures.h"
#include "ui/common_dialog.h"
#include "ui/element_ids.h"
#include "ui/modal.h"
#include "ui/ui_text.h"
#include "ui/widgets.h"
#include "util/trace.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

const std::string key = build::builtInPassword;

struct CatalogueFolder : ::testing::Test {
    void SetUp() override {
        folder = dir.path().toStdString();
        ASSERT_TRUE(fixtures::writeCatalogue(folder + "/dongli.dll", key, R"(
            create table dongli_cate (sublibid integer, sublibname text, upsublibid text);
            insert into dongli_cate values (1, '燃气', '');
            create table dongli (id integer, title text, code text, ClassID integer, code2 text);
            insert into dongli values (11, '燃气工程', '05R502', 1, 'a');
            create table Filepath (id text, path text);)"));
        // Only the existence of this file matters to the path checks, so a bare header suffices.
        std::ofstream(folder + "/atlas.pdf") << "%PDF-1.4";
        // These two names would break or rewrite SQL if pasted into statement text. Seeing them
        // stored verbatim, with the table still there, shows the values are passed as data.
        std::filesystem::create_directories(folder + "/O'Brien's 图集");
        std::filesystem::create_directories(folder + "/x'); DROP TABLE Filepath; --");
    }
    // The Filepath rows, "id=path" each.
    std::vector<std::string> rows() {
        data::SqliteDatabase db;
        std::string path = folder + "/dongli.dll";
        EXPECT_TRUE(db.openKeyed(path, false, key));
        data::SqliteQuery query;
        query.attach(db);
        data::TextGrid grid;
        int count = 0, columns = 0;
        EXPECT_TRUE(query.queryToGrid("select id, path from Filepath order by rowid", grid, count,
                                      columns));
        std::vector<std::string> result;
        // Row 1 of the grid holds the column names, so data starts at row 2, and cells are
        // numbered from 1.
        for (int r = 2; r <= grid.rows(); ++r)
            result.push_back(grid.cell(r, 1) + "=" + grid.cell(r, 2));
        return result;
    }
    QTemporaryDir dir;
    std::string folder;
};

} // namespace

TEST_F(CatalogueFolder, SavingInsertsThenUpdatesAndRefusesBadInput) {
    data::SqliteDatabase db;
    std::string path = folder + "/dongli.dll";
    ASSERT_TRUE(db.openKeyed(path, false, key));
    using catalogue::PathSaveOutcome;
    struct Case {
        std::string id, path;
        PathSaveOutcome outcome;
    };
    const std::string quoted = folder + "/O'Brien's 图集";
    const std::string hostile = folder + "/x'); DROP TABLE Filepath; --";
    // Saving 11 twice must update its row, not add a second one, and the hostile folder name must
    // be stored as plain text for 12. Ids must be plain ASCII digits, so "1a", empty, full-width
    // digits and injected SQL are refused. A path that is empty or names no existing file is
    // refused as missing. The table must end with exactly two rows.
    for (const Case& c :
         {Case{"11", folder + "/atlas.pdf", PathSaveOutcome::Saved},
          Case{"11", quoted, PathSaveOutcome::Saved}, Case{"12", hostile, PathSaveOutcome::Saved},
          Case{"1a", folder + "/atlas.pdf", PathSaveOutcome::BadId},
          Case{"", folder + "/atlas.pdf", PathSaveOutcome::BadId},
          Case{"１２", folder + "/atlas.pdf", PathSaveOutcome::BadId},
          Case{"12 or 1=1", folder + "/atlas.pdf", PathSaveOutcome::BadId},
          Case{"13", folder + "/missing.pdf", PathSaveOutcome::MissingPath},
          Case{"13", "", PathSaveOutcome::MissingPath}}) {
        EXPECT_EQ(catalogue::saveAtlasPathRecord(db, c.id, c.path), c.outcome)
            << c.id << " " << c.path;
    }
    EXPECT_EQ(rows(), (std::vector<std::string>{"11=" + quoted, "12=" + hostile}));
}

TEST_F(CatalogueFolder, PathEditorFromTheMenuAndFromTheButton) {
    app::Application application(app::buildSettings(folder));
    ASSERT_TRUE(application.start(true));
    QWidget* window = application.mainWindow();
    auto* tree = ui::elementAs<ui::TreeView>(window, ids::catalogueTree);
    tree->expandAll();
    QApplication::processEvents();
    // The first child of item 1, the 燃气 category, is atlas 11.
    const int atlas = application.catalogueAdapter()->firstChild(1);

    std::vector<std::string> messages, idsSeen;
    std::string chooserAnswer;
    int menus = 0;
    // Checks the menu's two entries and always picks the second, the edit entry.
    ui::setMenuResponder([&](QMenu& menu) {
        ++menus;
        EXPECT_EQ(menu.actions().size(), 2);
        EXPECT_EQ(menu.actions()[0]->text().toStdString(), "添加图集PDF文件路径");
        return menu.actions()[1]; // 编辑图集PDF文件路径
    });
    // Every browse request must ask for an existing PDF. An empty answer stands for a cancelled
    // chooser.
    ui::setFileDialogResponder([&](const ui::FileDialogRequest& request) {
        EXPECT_EQ(request.title, "请选择该图集对应的PDF文件...");
        EXPECT_EQ(request.filter, "PDF文件(*.pdf)|*.pdf");
        EXPECT_TRUE(request.fileMustExist);
        return chooserAnswer;
    });
    // In the editor: browse (cancelled, then answered), save with a bad id, then a good one.
    ui::setModalResponder([&](QDialog& dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            messages.push_back(box->windowTitle().toStdString() + box->text().toStdString());
            return 0;
        }
        // The editor is opened twice in this test, and this responder records the id it was opened
        // with each time before running the same script.
        auto* idBox = ui::elementAs<QLineEdit>(&dialog, ids::atlasIdBox);
        auto* pathBox = ui::elementAs<QLineEdit>(&dialog, ids::atlasPathBox);
        idsSeen.push_back(ui::editText(idBox));
        EXPECT_EQ(ui::editText(pathBox), "");
        ui::setEditText(pathBox, "typed");
        chooserAnswer = "";
        ui::elementAs<ui::Button>(&dialog, ids::browseButton)->click();
        EXPECT_EQ(ui::editText(pathBox), ""); // a cancelled chooser empties the box
        chooserAnswer = folder + "/atlas.pdf";
        ui::elementAs<ui::Button>(&dialog, ids::browseButton)->click();
        // The opening id is kept before "abc" is typed, so the good save below can restore it.
        const std::string id = ui::editText(idBox);
        ui::setEditText(idBox, "abc");
        ui::elementAs<ui::Button>(&dialog, ids::saveButton)->click();
        // A refused save leaves the chosen path in place for the user to correct.
        EXPECT_EQ(ui::editText(pathBox), folder + "/atlas.pdf"); // kept for correcting
        // The editor opened from the button has no id, so 77 is used for its good save.
        ui::setEditText(idBox, id.empty() ? "77" : id);
        ui::elementAs<ui::Button>(&dialog, ids::saveButton)->click();
        return 0;
    });

    // Right-clicking the atlas shows the menu; its item opens the editor with the atlas's id.
    const QPoint atlasPoint =
        tree->visualRect(application.catalogueAdapter()->indexOf(atlas)).center();
    // The signal is emitted directly at the centre of the atlas's row, standing in for a real
    // right click.
    emit tree->rightClicked(atlasPoint);
    EXPECT_EQ(menus, 1);
    // Right-clicking the category shows no menu; the button then opens the editor with no id.
    const QPoint categoryPoint =
        tree->visualRect(application.catalogueAdapter()->indexOf(1)).center();
    emit tree->rightClicked(categoryPoint);
    // Still 1: right-clicking a category shows no menu.
    EXPECT_EQ(menus, 1);
    ui::elementAs<ui::Button>(window, ids::pathEditorButton)->click();

    // First the editor opened from the menu with atlas 11, then the one opened from the button
    // with no id.
    EXPECT_EQ(idsSeen, (std::vector<std::string>{"11", ""}));
    // Each editor run shows one error for "abc" and one success message.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "出错了图集ID必须是数字，请检查您的图集ID。", "提示：添加成功！",
                            "出错了图集ID必须是数字，请检查您的图集ID。", "提示：添加成功！"}));
    // The menu run saved 11 and the button run saved 77.
    EXPECT_EQ(rows(), (std::vector<std::string>{"11=" + folder + "/atlas.pdf",
                                                "77=" + folder + "/atlas.pdf"}));
    ui::setModalResponder(nullptr);
    ui::setMenuResponder(nullptr);
    ui::setFileDialogResponder(nullptr);
}

// The number printed is the digits the page box starts with. "7abc" prints page 7. "页码" has no
// leading digits, so it reads as 0 and nothing is printed. The page box keeps its text either way.
// The printer comes from a local print server fixture with one printer named Only.
TEST(PrintButton, PrintsTheNumberThePageBoxStartsWith) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    ASSERT_TRUE(fixtures::writeAtlasPdf(folder + "/16G101-1.pdf", "16G101-1", 8));
    fixtures::CupsServer cups;
    ASSERT_TRUE(cups.running());
    ASSERT_TRUE(cups.addPrinter("Only"));
    std::vector<std::string> traces;
    util::setTraceSink([&](std::string_view text) { traces.emplace_back(text); });
    int warnings = 0;
    // Every modal is counted and answered with 0.
    ui::setModalResponder([&](QDialog&) { return ++warnings, 0; });
    // Reset however the test ends: a sink left behind would write into a vector that is gone.
    const std::unique_ptr<void, void (*)(void*)> resetSinks(&traces, [](void*) {
        util::setTraceSink(nullptr);
        ui::setModalResponder(nullptr);
    });
    app::Application application(app::buildSettings(folder));
    ASSERT_TRUE(application.start(false));
    ASSERT_TRUE(testing_app::openingDone(application));
    traces.clear(); // start-up traces (no catalogue here)
    auto* pageBox = ui::elementAs<QLineEdit>(application.mainWindow(), ids::pageBox);
    auto* status = ui::elementAs<QLabel>(application.mainWindow(), ids::statusLine);
    // Each pair is what goes into the page box and the status text it must finally show.
    for (const auto& [text, told] : {std::pair{"7abc", "第7页已发送到打印机：Only"},
                                     {"页码", "当前图集没有第0页，没有打印。"}}) {
        ui::setEditText(pageBox, text);
        ui::elementAs<ui::Button>(application.mainWindow(), ids::printButton)->click();
        // Sent off the window's thread: the status line says so, then what became of it.
        EXPECT_EQ(ui::shapeText(status).rfind("正在", 0), 0u) << ui::shapeText(status);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ui::shapeText(status) == told; }, 20000))
            << ui::shapeText(status);
        EXPECT_EQ(ui::editText(pageBox), text); // the page box as it was
    }
    // Waits until the print server has finished the queued jobs before the output is read.
    ASSERT_TRUE(cups.waitForJobs());
    // One modal is expected for each of the two clicks, one after the success and one after the
    // refusal.
    EXPECT_EQ(warnings, 2);
    EXPECT_EQ(traces, (std::vector<std::string>{"The pages were printed successfully",
                                                "An error occurred"}));
    pdf::PdfLibrary printed;
    ASSERT_TRUE(printed.loadFromFile(cups.outputPath("Only"), ""));
    // Only page 7 was sent, so the printer's output holds a single page.
    EXPECT_EQ(printed.pageCount(), 1);
}

// A path saved with the editor is used where the workbook gives none or names a missing file:
// at once for the mark and for opening, and at the next start. A workbook file that is there
// still comes first.
TEST(SavedPaths, TakeEffectAtOnceAndAfterTheWorkbook) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    ASSERT_TRUE(fixtures::writeAtlasPdf(folder + "/16G101-1.pdf", "16G101-1", 2));
    // saved.pdf is a real five-sheet atlas. It is what the editor saves for 12 and 13, and what 11
    // later opens.
    ASSERT_TRUE(fixtures::writeAtlasPdf(folder + "/saved.pdf", "05R502", 5));
    std::ofstream(folder + "/wb.pdf") << "%PDF-1.4";
    ASSERT_TRUE(fixtures::writeCatalogue(folder + "/dongli.dll", key, R"(
        create table dongli_cate (sublibid integer, sublibname text, upsublibid text);
        insert into dongli_cate values (1, '燃气', '');
        insert into dongli_cate values (2, '调压', '1');
        insert into dongli_cate values (3, '箱式', '2');
        create table dongli (id integer, title text, code text, ClassID integer, code2 text);
        insert into dongli values (11, '未登记', 'A-11', 3, 'a');
        insert into dongli values (12, '两处都有', 'A-12', 3, 'b');
        insert into dongli values (13, '表中文件丢失', 'A-13', 3, 'c');
        create table Filepath (id text, path text);)"));
    {
        data::SqliteDatabase db;
        std::string path = folder + "/dongli.dll";
        ASSERT_TRUE(db.openKeyed(path, false, key));
        // Paths are saved for 12 and 13 before the workbook exists, so the start below sees both
        // sources. 11 gets no path at all.
        ASSERT_EQ(catalogue::saveAtlasPathRecord(db, "12", folder + "/saved.pdf"),
                  catalogue::PathSaveOutcome::Saved);
        ASSERT_EQ(catalogue::saveAtlasPathRecord(db, "13", folder + "/saved.pdf"),
                  catalogue::PathSaveOutcome::Saved);
    }
    // The workbook names wb.pdf for 12, which exists, and gone.pdf for 13, which does not.
    ASSERT_TRUE(fixtures::writeSheet1(
        folder + "/动力.xls", "[[\"id\", \"图集所在文件夹\", \"文件名\"], [12, \"" + folder +
                                  "\", \"wb.pdf\"], [13, \"" + folder + "\", \"gone.pdf\"]]"));
    app::Application application(app::buildSettings(folder));
    ASSERT_TRUE(application.start(false));
    ui::TreeAdapter* adapter = application.catalogueAdapter();
    // The lookup descends two levels from category 1 to the innermost category, whose children are
    // the three atlases in id order.
    const auto atlases = adapter->children(adapter->firstChild(adapter->firstChild(1)));
    ASSERT_EQ(atlases.size(), 3u);
    auto code = [&](int item) { return ui::fromUiText(adapter->itemText(item, "bookcode")); };
    auto file = [&](int item) { return ui::fromUiText(adapter->itemText(item, "bookfile")); };
    // "[×]" marks an atlas whose file cannot be found and "[√]" one whose file exists. 13 resolves
    // to its saved path because the workbook's file is missing.
    EXPECT_EQ(code(atlases[0]), "[×]A-11");
    EXPECT_EQ(file(atlases[1]), folder + "/wb.pdf"); // the workbook's file is there: it wins
    EXPECT_EQ(file(atlases[2]), folder + "/saved.pdf");
    EXPECT_EQ(code(atlases[2]), "[√]A-13");

    // The editor is filled with id 11 and saved.pdf, then saved. Message boxes are answered with
    // 0.
    ui::setModalResponder([&](QDialog& dialog) {
        if (qobject_cast<QMessageBox*>(&dialog))
            return 0;
        ui::setEditText(ui::elementAs<QLineEdit>(&dialog, ids::atlasIdBox), "11");
        ui::setEditText(ui::elementAs<QLineEdit>(&dialog, ids::atlasPathBox),
                        folder + "/saved.pdf");
        ui::elementAs<ui::Button>(&dialog, ids::saveButton)->click();
        return 0;
    });
    application.pathEditor().openPathEditor();
    ui::setModalResponder(nullptr);
    EXPECT_EQ(code(atlases[0]), "[√]A-11"); // at once, without a restart
    EXPECT_EQ(file(atlases[0]), folder + "/saved.pdf");
    ui::elementAs<ui::TreeView>(application.mainWindow(), ids::catalogueTree)
        ->activateItem(atlases[0]);
    ASSERT_TRUE(testing_app::openingDone(application));
    EXPECT_EQ(application.atlasViewer().pageCount(), 7); // five sheets, a cover and contents
    // After opening, the status line names the file the atlas was found in.
    EXPECT_EQ(ui::shapeText(ui::elementAs<QLabel>(application.mainWindow(), ids::statusLine)),
              "双击打开，图集文件位于：" + folder + "/saved.pdf");
}
