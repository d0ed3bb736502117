#include "data/regex_object.h"
#include "fixtures/cups_server.h"
#include "fixtures/fixtures.h"
#include "output/output.h"
#include "ui/common_dialog.h"
#include "ui/modal.h"
#include "util/trace.h"

#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>

namespace {

// The text MuPDF's own tool finds on every page of a PDF.
std::string pdfText(const std::string& path) {
    std::string text;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen(("mutool draw -q -F txt -o - '" + path + "' 2>/dev/null").c_str(), "r"), pclose);
    std::array<char, 4096> buffer{};
    while (pipe && fgets(buffer.data(), buffer.size(), pipe.get()))
        text += buffer.data();
    return text;
}

struct Printing : ::testing::Test {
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
    viewer::PdfLibrary pdf;
    std::vector<std::string> traces, warnings;
};
QTemporaryDir* Printing::atlasDir = nullptr;

} // namespace

TEST_F(Printing, PrintsExactlyThePageOfThePageBoxOnTheFirstPrinter) {
    ASSERT_TRUE(cups.addPrinter("First"));
    ASSERT_TRUE(cups.addPrinter("Second"));
    EXPECT_EQ(pdf.printerNames(), "\"First\",\"Second\"");
    output::printPage(pdf, 4, nullptr); // "4" in the page box
    ASSERT_TRUE(cups.waitForJobs());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("这是一个测试功能", 0), 0u);
    EXPECT_EQ(traces, std::vector<std::string>{"The pages were printed successfully"});
    EXPECT_FALSE(std::filesystem::exists(cups.outputPath("Second")));
    const std::string printed = pdfText(cups.outputPath("First"));
    EXPECT_NE(printed.find("钢筋锚固与搭接"), std::string::npos);       // the sheet on page 4
    EXPECT_EQ(printed.find("一般构造要求"), std::string::npos);         // not page 3
    EXPECT_EQ(printed.find("国家建筑标准设计图集"), std::string::npos); // not the cover
    viewer::PdfLibrary result;
    ASSERT_TRUE(result.loadFromFile(cups.outputPath("First"), ""));
    EXPECT_EQ(result.pageCount(), 1);
}

TEST_F(Printing, PagesTheDocumentDoesNotHaveFailQuietly) {
    ASSERT_TRUE(cups.addPrinter("First"));
    for (int page : {0, 13, -1}) {
        output::printPage(pdf, page, nullptr);
    }
    EXPECT_EQ(warnings.size(), 3u); // the warning comes before every print
    EXPECT_EQ(traces, std::vector<std::string>(3, "An error occurred"));
}

TEST_F(Printing, WithoutPrintersTheNameIsOneAndNothingPrints) {
    EXPECT_EQ(pdf.printerNames(), "");
    EXPECT_EQ(output::firstPrinterName(pdf.printerNames()), "1");
    EXPECT_FALSE(output::printPages(pdf, "1", "1"));
    EXPECT_EQ(traces.back(), "An error occurred");
}

TEST(FirstPrinterName, TakesTheTextBetweenTheFirstQuotes) {
    EXPECT_EQ(output::firstPrinterName("\"A\",\"B\""), "A");
    EXPECT_EQ(output::firstPrinterName("\"\",\"B\""), "");
    EXPECT_EQ(output::firstPrinterName("no quotes here"), "1");
    EXPECT_EQ(output::firstPrinterName("\"打印机 一\""), "打印机 一");
}

TEST(RegexObject, MatchesGroupsAndBadPatterns) {
    data::RegexObject regex;
    EXPECT_TRUE(regex.run("#引号(.*?)#引号", "no quote", false, false, true, true));
    EXPECT_EQ(regex.matchCount(), 0);
    EXPECT_TRUE(regex.run("#引号(.*?)#引号", "\"A\",\"B\"", false, false, true, true));
    EXPECT_EQ(regex.matchCount(), 2);
    EXPECT_EQ(regex.groupText(1, 1), "A");
    EXPECT_EQ(regex.groupText(2, 1), "B");
    EXPECT_EQ(regex.groupText(3, 1), "");
    EXPECT_EQ(regex.groupText(1, 2), "");
    EXPECT_TRUE(regex.run("\"(.*?)\"", "\"\"", false, false, true, false));
    EXPECT_EQ(regex.matchCount(), 1);
    EXPECT_EQ(regex.groupText(1, 1), "");
    EXPECT_TRUE(regex.run("a", "AaA", false, true, false));
    EXPECT_EQ(regex.matchCount(), 1); // not global: the first match only
    EXPECT_TRUE(regex.run("a", "AaA", true));
    EXPECT_EQ(regex.matchCount(), 1); // case-sensitive
    EXPECT_FALSE(regex.run("(unclosed", "text"));
    EXPECT_EQ(regex.matchCount(), 0);
}

TEST(SavePageImage, WritesA300DpiJpegOrNothing) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    ASSERT_TRUE(fixtures::writeAtlasPdf(folder + "/atlas.pdf", "16G101-1", 1));
    viewer::PdfLibrary pdf;
    ASSERT_TRUE(pdf.loadFromFile(folder + "/atlas.pdf", ""));
    std::vector<ui::FileDialogRequest> asked;
    std::string answer;
    ui::setFileDialogResponder([&](const ui::FileDialogRequest& request) {
        asked.push_back(request);
        return answer;
    });

    answer = "";
    output::savePageImage(pdf, 3);
    EXPECT_TRUE(std::filesystem::is_empty(folder + "/") ||
                !std::filesystem::exists(folder + "/Folivane图片.jpg"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "请选择图片的保存位置");
    EXPECT_EQ(asked[0].initialName, "Folivane图片");
    EXPECT_EQ(asked[0].filter, "图片文件(*.jpg)|*.jpg");
    EXPECT_EQ(asked[0].defaultExtension, ".jpg");
    EXPECT_TRUE(asked[0].overwritePrompt);
    EXPECT_EQ(asked[0].initialFolder.back(), '/');

    struct Case {
        int page;
        int width, height; // page size in points x 300 / 72, rounded out
    };
    for (const Case& c : {Case{1, 2481, 3508}, Case{3, 4961, 3508}}) {
        answer = folder + "/第" + std::to_string(c.page) + "页.jpg";
        output::savePageImage(pdf, c.page);
        QImage image;
        ASSERT_TRUE(image.load(QString::fromStdString(answer), "JPG")) << c.page;
        EXPECT_EQ(image.width(), c.width);
        EXPECT_EQ(image.height(), c.height);
        EXPECT_EQ(image.dotsPerMeterX(), 11811); // 300 DPI
        EXPECT_EQ(image.dotsPerMeterY(), 11811);
    }
    answer = folder + "/missing.jpg";
    output::savePageImage(pdf, 99); // a page the document does not have: no file, no message
    EXPECT_FALSE(std::filesystem::exists(answer));
    ui::setFileDialogResponder(nullptr);
}
