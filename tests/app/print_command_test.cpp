#include "fixtures/cups_server.h"
#include "fixtures/fixtures.h"
#include "pdf/pdf_library.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
};

// The program as a script starts it: no window system at all.
ProgramRun runFolivane(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    process.setProcessEnvironment(environment);
    process.start(FOLIVANE_BINARY_DIR "/bin/folivane", arguments);
    if (!process.waitForFinished(120000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

int pagesOf(const std::string& path) {
    pdf::PdfLibrary reader;
    return reader.loadFromFile(path, "") ? reader.pageCount() : 0;
}

} // namespace

// folivane --print: 0 and the outcome when every job was accepted; a message and a non-zero exit
// otherwise, with nothing printed or written.
TEST(PrintCommand, PrintsWithoutAWindowAndTellsWhatWentWrong) {
    QTemporaryDir folder;
    const QString atlas = folder.path() + "/16G101-1.pdf";
    const QString sheets = folder.path() + "/sheets.pdf";
    ASSERT_TRUE(fixtures::writeAtlasPdf(atlas.toStdString(), "16G101-1", 6));
    fixtures::CupsServer cups;
    ASSERT_TRUE(cups.running());
    ASSERT_TRUE(cups.addPrinter("Office"));
    ASSERT_TRUE(cups.addPrinter("Closed"));
    ASSERT_TRUE(cups.rejectJobs("Closed"));

    struct Case {
        QStringList arguments;
        int exitCode;
        const char* said;    // the start of what it says, on stdout when 0, on stderr otherwise
        const char* printer; // where the sheets come out; nullptr: nowhere
        int sheets;
    };
    const std::vector<Case> cases = {
        {{"--print", atlas, "--pages", "3,5-6", "--printer", "Office"},
         0,
         "第3,5-6页已发送到打印机：Office（共3张A4）",
         "Office",
         3},
        {{"--print", atlas, "--pages", "3", "--printer", "Closed"},
         1,
         "打印机Closed拒绝了打印任务，第3页没有打印（",
         nullptr,
         0},
        {{"--print", atlas, "--pages", "3-9"},
         2,
         "Folivane：页码“3-9”超出了图集的页数（共8页）",
         nullptr,
         0},
        {{"--print", atlas, "--scale", "1:0"}, 2, "Folivane：比例无法识别：1:0", nullptr, 0},
        {{"--print", atlas, "--paper", "B9"}, 2, "Folivane：纸张无法识别：B9", nullptr, 0},
        {{"--print", folder.path() + "/none.pdf"}, 1, "Folivane：图集文件无法打开：", nullptr, 0},
        {{"--print", atlas, "--pages", "3", "--scale", "1:1", "--tile", "--paper", "A4",
          "--print-to", sheets},
         0,
         "已把4张A4打印图纸写入",
         nullptr,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ProgramRun run = runFolivane(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        const std::string& said = c.exitCode == 0 ? run.out : run.err;
        EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
        ASSERT_TRUE(cups.waitForJobs());
        if (c.printer) {
            EXPECT_EQ(pagesOf(cups.outputPath(c.printer)), c.sheets);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(cups.outputPath("Closed")));
    // --print-to: the A3 drawing at 1:1 on A4, as the same job would have printed it.
    EXPECT_EQ(pagesOf(sheets.toStdString()), 4);
    std::filesystem::remove(cups.outputPath("Office"));
    const ProgramRun printed = runFolivane(
        {"--print", atlas, "--pages", "3", "--scale", "100%", "--tile", "--printer", "Office"});
    EXPECT_EQ(printed.exitCode, 0) << printed.err;
    ASSERT_TRUE(cups.waitForJobs());
    EXPECT_EQ(pagesOf(cups.outputPath("Office")), 4);
}
