#include "app/application.h"
#include "app/build_settings.h"
#include "app/opening.h"
#include "app/program_paths.h"
#include "catalogue/catalogue_tree.h"
#include "ui/element_ids.h"
#include "ui/modal.h"
#include "ui/resources.h"
#include "ui/ui_text.h"
#include "ui/widgets.h"
#include "util/trace.h"

#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

const fs::path demo = FOLIVANE_BINARY_DIR "/bin";
const std::string database = "dongli.dll";
const std::string workbook = "动力.xls";

// Copies the demo library (catalogue, workbook, default atlas, atlases) into `folder`.
void copyDemo(const fs::path& folder) {
    fs::create_directories(folder);
    for (const std::string& name : {database, workbook, std::string("16G101-1.pdf")})
        fs::copy_file(demo / name, folder / name);
    fs::copy(demo / "atlases", folder / "atlases", fs::copy_options::recursive);
}

// An atlas of the tree whose file the workbook names and which is there.
std::string firstLocatedAtlas(const ui::TreeAdapter& tree) {
    for (int item = 1; item <= tree.itemCount(); ++item) {
        const std::string file = ui::fromUiText(tree.itemText(item, "bookfile"));
        if (!file.empty() && fs::exists(file))
            return file;
    }
    return {};
}

// An installed layout in a folder of the test's own: the program in usr/bin, the shipped files in
// usr/share/folivane, the user's data folder in home/data/folivane.
struct InstalledTree {
    QTemporaryDir dir;
    fs::path root{dir.path().toStdString()};
    fs::path bin = root / "usr" / "bin", shared = root / "usr" / "share" / "folivane";
    fs::path user = root / "home" / "data" / "folivane";
    app::ProgramPaths paths;
    InstalledTree() {
        fs::create_directories(bin);
        copyDemo(shared);
        paths = app::locateProgramFiles(bin.string(), database, workbook, user.string());
    }
    app::AppSettings settings() const {
        app::AppSettings settings = app::buildSettings(bin.string());
        settings.catalogueDir = paths.catalogueDir;
        settings.sharedCatalogueDir = paths.sharedDir;
        settings.workbookDir = paths.workbookDir;
        settings.atlasDir = paths.atlasDir;
        return settings;
    }
};

// The Filepath rows of a catalogue, "id=path" each.
std::vector<std::string> savedRows(const fs::path& file) {
    data::SqliteDatabase db;
    std::string path = file.string();
    EXPECT_TRUE(db.openKeyed(path, false, build::builtInPassword));
    data::SqliteQuery query;
    query.attach(db);
    data::TextGrid grid;
    int rows = 0, columns = 0;
    query.queryToGrid("select id, path from Filepath", grid, rows, columns);
    std::vector<std::string> found;
    for (int r = 2; r <= rows; ++r)
        found.push_back(grid.cell(r, 1) + "=" + grid.cell(r, 2));
    return found;
}

} // namespace

// The demo's workbook names folders relative to itself: a moved program folder still opens.
TEST(Relocation, AMovedProgramFolderOpensItsAtlases) {
    QTemporaryDir dir;
    const fs::path moved = fs::path(dir.path().toStdString()) / "elsewhere" / "Folivane";
    copyDemo(moved);
    app::Application application(app::buildSettings(moved.string()));
    ASSERT_TRUE(application.start(false));
    const std::string atlas = firstLocatedAtlas(*application.catalogueAdapter());
    ASSERT_FALSE(atlas.empty());
    EXPECT_EQ(atlas.rfind((moved / "atlases").string(), 0), 0u) << atlas;
    EXPECT_TRUE(application.openAtlasFile(atlas));
    ASSERT_TRUE(testing_app::openingDone(application));
    EXPECT_GT(application.atlasViewer().pageCount(), 0);
}

// Installed, the shared files are read where they are; the catalogue is the user's own copy,
// and a path saved with the editor lands there; a workbook of the user's own comes first.
TEST(InstalledLayout, TheUserWritesToTheirOwnCopy) {
    const InstalledTree tree;
    const fs::path &root = tree.root, &bin = tree.bin, &shared = tree.shared, &user = tree.user;
    const app::ProgramPaths& paths = tree.paths;
    EXPECT_TRUE(paths.installed);
    EXPECT_EQ(paths.sharedDir, shared.string());
    EXPECT_EQ(paths.catalogueDir, user.string());
    EXPECT_EQ(paths.workbookDir, shared.string());
    EXPECT_EQ(paths.atlasDir, shared.string());
    EXPECT_TRUE(fs::exists(user / database));

    app::Application application(tree.settings());
    ASSERT_TRUE(application.start(false));
    ASSERT_TRUE(testing_app::openingDone(application));
    EXPECT_EQ(application.atlasViewer().pdf().documentPath(), (shared / "16G101-1.pdf").string());
    const std::string atlas = firstLocatedAtlas(*application.catalogueAdapter());
    EXPECT_EQ(atlas.rfind((shared / "atlases").string(), 0), 0u) << atlas;

    ui::setModalResponder([&](QDialog& dialog) {
        if (qobject_cast<QMessageBox*>(&dialog))
            return 0;
        ui::setEditText(ui::elementAs<QLineEdit>(&dialog, ids::atlasIdBox), "42");
        ui::setEditText(ui::elementAs<QLineEdit>(&dialog, ids::atlasPathBox), atlas);
        ui::elementAs<ui::Button>(&dialog, ids::saveButton)->click();
        return 0;
    });
    application.pathEditor().openPathEditor();
    ui::setModalResponder(nullptr);
    EXPECT_EQ(savedRows(user / database), std::vector<std::string>{"42=" + atlas});
    EXPECT_TRUE(savedRows(shared / database).empty()); // the shared catalogue is never written

    fs::copy_file(shared / workbook, user / workbook);
    EXPECT_EQ(app::locateProgramFiles(bin.string(), database, workbook, user.string()).workbookDir,
              user.string());
    // The helper programs: beside the program, else where the installed layout keeps them.
    fs::create_directories(root / "usr" / "libexec" / "folivane");
    std::ofstream(root / "usr" / "libexec" / "folivane" / "folivane-indexer") << "";
    EXPECT_EQ(app::helperProgram(bin.string(), "folivane-indexer"),
              (root / "usr" / "libexec" / "folivane" / "folivane-indexer").string());
}

TEST(TraceLog, KeepsTheTextsWithinItsBound) {
    QTemporaryDir dir;
    const std::string log = dir.path().toStdString() + "/state/folivane/folivane.log";
    ASSERT_TRUE(util::openTraceLog(log, 4096));
    util::setTraceSink([](std::string_view) {}); // not on standard error
    for (int i = 0; i < 500; ++i)
        util::traceMessage("An error occurred " + std::to_string(i));
    util::setTraceSink(nullptr);
    util::closeTraceLog();
    EXPECT_LE(fs::file_size(log), 4096u + 64);
    EXPECT_TRUE(fs::exists(log + ".1"));
    std::ifstream in(log);
    std::string last, line;
    while (std::getline(in, line))
        last = line;
    EXPECT_NE(last.find("An error occurred 499"), std::string::npos);
}

// A damaged catalogue: the user's own copy is set aside and the shipped one taken again, saying
// so; a catalogue with nothing to fall back on is told in a notice over the window.
TEST(DamagedCatalogue, TheUsersCopyIsSetAsideAndTheShippedOneTakenAgain) {
    struct Case {
        const char* damage;
        bool wrongKey;
        std::function<void(const fs::path&)> apply;
    };
    const std::vector<Case> cases = {
        {"truncated", false,
         [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 3); }},
        {"garbage", false,
         [](const fs::path& file) {
             std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
         }},
        {"another key", true, [](const fs::path&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        const InstalledTree tree;
        const fs::path& user = tree.user;
        c.apply(user / database);
        if (c.wrongKey) { // a file that is a catalogue, but not one this build can read
            fs::remove(user / database);
            data::SqliteDatabase other;
            std::string path = (user / database).string();
            ASSERT_TRUE(other.openKeyed(path, true, "0123456789abcdef"));
            ASSERT_TRUE(other.execute("create table Filepath (id text, path text)"));
        }
        app::Application application(tree.settings());
        ASSERT_TRUE(application.start(false));
        EXPECT_GT(application.catalogueAdapter()->itemCount(), 10); // the shipped tree
        const std::string status =
            ui::shapeText(ui::elementAs<QLabel>(application.mainWindow(), ids::statusLine));
        EXPECT_EQ(status.rfind("个人的图集目录已损坏，已另存为" + (user / database).string() +
                                   ".damaged-",
                               0),
                  0u)
            << status;
        int setAside = 0;
        for (const auto& entry : fs::directory_iterator(user))
            setAside += entry.path().filename().string().rfind(database + ".damaged-", 0) == 0;
        EXPECT_EQ(setAside, 1);
        EXPECT_EQ(application.mainWindow()->findChild<QMessageBox*>("notice"), nullptr);
    }

    // The portable layout has nothing to fall back on: a notice names the file and what to do.
    QTemporaryDir dir;
    const fs::path folder(dir.path().toStdString());
    copyDemo(folder);
    std::ofstream(folder / database, std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
    app::Application application(app::buildSettings(folder.string()));
    ASSERT_TRUE(application.start(false));
    auto* notice = application.mainWindow()->findChild<QMessageBox*>("notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_NE(notice->text().toStdString().find((folder / database).string()), std::string::npos);
    EXPECT_NE(notice->text().toStdString().find("重新安装"), std::string::npos);
    EXPECT_EQ(application.catalogueAdapter()->itemCount(), 0);
}
