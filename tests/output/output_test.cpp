/*
 * Tests the output layer against a print server fixture and generated atlas PDFs: printing one
 * page to the first printer, telling every print failure, and saving a page as a 300 DPI JPEG. No
 * dialog ever waits for a user. Printing answers every modal with 0 and records the text of
 * message boxes, and SavePageImage answers the file dialog with answer, an empty string meaning
 * cancel. Results are checked from outside: printed output is read back as text, saved pictures
 * are reloaded, and file listings before and after a save show what was written.
 */
#include "fixtures/cups_server.h"
#include "fixtures/fixtures.h"
#include "output/output.h"
#include "pdf/pdf_library.h"
#include "ui/common_dialog.h"
#include "ui/modal.h"
#include "util/trace.h"

#include <QImage>
#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QDir>

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The text on every page of a PDF, as the PDF layer reads it.
std::string pdfText(const std::string& path) {
    pdf::PdfLibrary reader;
    std::u32string text;
    if (reader.loadFromFile(path, ""))
        for (int page = 1; page <= reader.pageCount(); ++page)
            if (const auto found = reader.pageText(page))
                for (const pdf::TextChar& character : found->chars) {
                    text += character.code;
                    // A line end adds a newline, so text split across lines is not joined into one
                    // string.
                    if (character.lineEnd)
                        text += U'\n';
                }
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

struct Printing : ::testing::Test {
    // The 10-page atlas is written once for the whole suite, and each test loads it anew in SetUp.
    static void SetUpTestSuite() {
        atlasDir = new QTemporaryDir;
        ASSERT_TRUE(
            fixtures::writeAtlasPdf(atlasDir->path().toStdString() + "/atlas.pdf", "16G101-1", 10));
    }
    static void TearDownTestSuite() {
        delete atlasDir;
        atlasDir = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(cups.running());
        ASSERT_TRUE(pdf.loadFromFile(atlasDir->path().toStdString() + "/atlas.pdf", ""));
        util::setTraceSink([this](std::string_view text) { traces.emplace_back(text); });
        // Every modal is answered with 0 at once, and message box texts are kept so the tests can
        // check the warning.
        ui::setModalResponder([this](QDialog& dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(&dialog))
                warnings.push_back(box->text().toStdString());
            return 0;
        });
    }
    void TearDown() override {
        util::setTraceSink(nullptr);
        ui::setModalResponder(nullptr);
    }
    static QTemporaryDir* atlasDir;
    fixtures::CupsServer cups;
    pdf::PdfLibrary pdf;
    std::vector<std::string> traces, warnings;
};
QTemporaryDir* Printing::atlasDir = nullptr;

} // namespace

TEST_F(Printing, PrintsExactlyThePageOfThePageBoxOnTheFirstPrinter) {
    ASSERT_TRUE(cups.addPrinter("First"));
    ASSERT_TRUE(cups.addPrinter("Second"));
    EXPECT_EQ(output::printerNames(), (std::vector<std::string>{"First", "Second"}));
    // A null parent means no dialog parent. The page is the number as typed in the page box.
    const std::string status = output::printPage(pdf, 4, nullptr); // "4" in the page box
    EXPECT_EQ(status, "第4页已发送到打印机：First");
    ASSERT_TRUE(cups.waitForJobs());
    // One warning appears before the print, and it starts with the test-feature notice.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("这是一个测试功能", 0), 0u);
    EXPECT_EQ(traces, std::vector<std::string>{"The pages were printed successfully"});
    EXPECT_FALSE(std::filesystem::exists(cups.outputPath("Second")));
    const std::string printed = pdfText(cups.outputPath("First"));
    // The sheet title of page 4 is present, while page 3 and the cover are absent. The output
    // holds a single page.
    EXPECT_NE(printed.find("钢筋锚固与搭接"), std::string::npos);       // the sheet on page 4
    EXPECT_EQ(printed.find("一般构造要求"), std::string::npos);         // not page 3
    EXPECT_EQ(printed.find("国家建筑标准设计图集"), std::string::npos); // not the cover
    pdf::PdfLibrary result;
    ASSERT_TRUE(result.loadFromFile(cups.outputPath("First"), ""));
    EXPECT_EQ(result.pageCount(), 1);
}

// Every failure is told on the status line after the warning, and traced as before.
TEST_F(Printing, FailuresAreToldNeverReportedAsSuccess) {
    struct Case {
        const char* printer; // nullptr: no printer at all
        bool refuses;
        int page;
        std::string status; // its start
    };
    const std::vector<Case> cases = {
        {nullptr, false, 4, "未找到打印机，第4页没有打印。"},
        {"First", false, 0, "当前图集没有第0页，没有打印。"},
        {"First", false, 13, "当前图集没有第13页，没有打印。"},
        {"First", false, -1, "当前图集没有第-1页，没有打印。"},
        {"Closed", true, 4, "打印机Closed拒绝了打印任务，第4页没有打印（"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Each case gets its own server, so printers from earlier cases are gone.
        fixtures::CupsServer server;
        ASSERT_TRUE(server.running());
        if (c.printer) {
            ASSERT_TRUE(server.addPrinter(c.printer));
            if (c.refuses) {
                ASSERT_TRUE(server.rejectJobs(c.printer));
            }
        }
        warnings.clear();
        traces.clear();
        const std::string status = output::printPage(pdf, c.page, nullptr);
        EXPECT_EQ(status.rfind(c.status, 0), 0u) << status;
        EXPECT_EQ(warnings.size(), 1u); // the warning comes before every print
        EXPECT_EQ(traces, std::vector<std::string>{"An error occurred"});
        if (c.printer) {
            // A failed print sends no job, so the printer has no output file.
            EXPECT_FALSE(std::filesystem::exists(server.outputPath(c.printer)));
        }
    }
}

namespace {

// Every file under the folders, with its size and time: what a cancelled save must leave as is.
std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>>
filesUnder(const std::vector<std::string>& folders) {
    std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> files;
    std::error_code error;
    for (const std::string& folder : folders) {
        // A folder that does not exist or cannot be read adds no files.
        if (!std::filesystem::is_directory(folder, error))
            continue;
        for (auto it = std::filesystem::recursive_directory_iterator(
                 folder, std::filesystem::directory_options::skip_permission_denied, error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (error)
                break;
            // Depth 0 and 1 are searched, but nothing below depth 1 is entered, so a large home
            // folder does not make the walk slow.
            if (it.depth() > 1)
                it.disable_recursion_pending();
            if (it->is_regular_file(error))
                files[it->path().string()] = {it->file_size(error), it->last_write_time(error)};
        }
    }
    return files;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct SavePageImage : ::testing::Test {
    void SetUp() override {
        folder = dir.path().toStdString();
        ASSERT_TRUE(fixtures::writeAtlasPdf(folder + "/atlas.pdf", "16G101-1", 3));
        ASSERT_TRUE(pdf.loadFromFile(folder + "/atlas.pdf", ""));
        // Each dialog request is recorded, and the chosen path is whatever answer holds at that
        // moment.
        ui::setFileDialogResponder([this](const ui::FileDialogRequest& request) {
            asked.push_back(request);
            return answer;
        });
    }
    void TearDown() override { ui::setFileDialogResponder(nullptr); }
    QTemporaryDir dir;
    std::string folder;
    pdf::PdfLibrary pdf;
    std::vector<ui::FileDialogRequest> asked;
    std::string answer;
};

} // namespace

TEST_F(SavePageImage, CancelledWritesNothingAnywhere) {
    const std::vector<std::string> places = {ui::desktopFolder(), folder,
                                             std::filesystem::current_path().string(),
                                             QDir::homePath().toStdString()};
    const auto before = filesUnder(places);
    answer = "";
    // Cancelling gives nullopt, and no file in the desktop, the test folder, the working folder or
    // the home folder changes.
    EXPECT_EQ(output::savePageImage(pdf, 3), std::nullopt);
    EXPECT_EQ(filesUnder(places), before);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "请选择图片的保存位置");
    EXPECT_EQ(asked[0].initialName, "Folivane图片");
    EXPECT_EQ(asked[0].filter, "图片文件(*.jpg)|*.jpg");
    EXPECT_EQ(asked[0].defaultExtension, ".jpg");
    EXPECT_TRUE(asked[0].overwritePrompt);
    // The initial folder is given with a trailing slash.
    EXPECT_EQ(asked[0].initialFolder.back(), '/');
}

TEST_F(SavePageImage, WritesA300DpiJpegAndNamesIt) {
    struct Case {
        int page;
        int width, height; // page size in points x 300 / 72, rounded out
    };
    // 3508 pixels means a height just above 3507 × 72 / 300 = 841.68 points. Page 3 is as tall as
    // page 1 and twice as wide.
    for (const Case& c : {Case{1, 2481, 3508}, Case{3, 4961, 3508}}) {
        answer = folder + "/第" + std::to_string(c.page) + "页.jpg";
        EXPECT_EQ(output::savePageImage(pdf, c.page), "图片已保存：" + answer);
        QImage image;
        ASSERT_TRUE(image.load(QString::fromStdString(answer), "JPG")) << c.page;
        EXPECT_EQ(image.width(), c.width);
        EXPECT_EQ(image.height(), c.height);
        // 300 dots per inch divided by 0.0254 metres per inch is 11811.02, stored as 11811.
        EXPECT_EQ(image.dotsPerMeterX(), 11811); // 300 DPI
        EXPECT_EQ(image.dotsPerMeterY(), 11811);
    }
    // Only the two pictures and the atlas: no file left over from writing.
    EXPECT_EQ(filesUnder({folder}).size(), 3u);
}

TEST_F(SavePageImage, FailuresSayTheImageWasNotSavedAndWhere) {
    answer = folder + "/missing.jpg";
    // Page 99 does not exist in the 3-page atlas. The status names the path, and no file is made.
    EXPECT_EQ(output::savePageImage(pdf, 99), "第99页无法生成图片，图片没有保存：" + answer);
    EXPECT_FALSE(std::filesystem::exists(answer));

    // A folder nobody may write to (the process may be root, for whom a folder's mode is no bar).
    const std::string locked = folder + "/locked";
    std::filesystem::create_directory(locked);
    // The owner may read and enter the folder but not create files in it.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
    // Root ignores the folder's mode, so root is given /proc instead, where making the file fails
    // anyway.
    answer = (geteuid() == 0 ? std::string("/proc") : locked) + "/Folivane图片.jpg";
    EXPECT_EQ(output::savePageImage(pdf, 1),
              "图片没有保存，请检查文件夹是否可写、磁盘空间是否足够：" + answer);
    EXPECT_FALSE(std::filesystem::exists(answer));
}

// A disk that fills up mid-write: the picture saved there before stays whole.
TEST_F(SavePageImage, AFullDiskKeepsTheEarlierFile) {
    answer = folder + "/page.jpg";
    ASSERT_EQ(output::savePageImage(pdf, 1), "图片已保存：" + answer);
    const std::string earlier = fileBytes(answer);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, going past the size limit makes the write fail with an error instead
    // of killing the test process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // 64 KiB is less than the page 3 picture needs, so the disk fills up partway through the
    // write.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto status = output::savePageImage(pdf, 3);
    // The limit and the handler are restored before any check, so a failed check cannot leave them
    // in force.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(status, "图片没有保存，请检查文件夹是否可写、磁盘空间是否足够：" + answer);
    // The earlier picture is unchanged byte for byte, and no partly written file remains.
    EXPECT_EQ(fileBytes(answer), earlier);
    EXPECT_EQ(filesUnder({folder}).size(), 2u); // the atlas and the earlier picture
}
