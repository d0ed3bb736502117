#include "app/application.h"
#include "app/build_settings.h"
#include "app/opening.h"
#include "app/print_runner.h"
#include "fixtures/cups_server.h"
#include "fixtures/fixtures.h"
#include "pdf/pdf_library.h"
#include "ui/element_ids.h"
#include "ui/modal.h"
#include "ui/sheet_preview.h"
#include "ui/ui_text.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The program on an atlas of A3 drawing sheets, with a private print system of two printers.
struct PrintDialogWindow : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(cups.running());
        ASSERT_TRUE(cups.addPrinter("Office"));
        ASSERT_TRUE(cups.addPrinter("Plotter"));
        application = testing_app::startedOnAtlas(folder.path().toStdString(), 6);
        ASSERT_TRUE(application);
        window = application->mainWindow();
        for (int turn = 0; turn < 2; ++turn) // to the first drawing sheet, page 3
            ui::elementAs<ui::Button>(window, ids::nextPageButton)->click();
        ASSERT_EQ(application->atlasViewer().currentPage(), 3);
    }
    void TearDown() override {
        application.reset();
        ui::setModalResponder(nullptr);
    }
    // Opens 打印… and lets `drive` work the dialog once its printers and page sizes are there.
    int runDialog(const std::function<int(QDialog&)>& drive) {
        int result = -1;
        ui::setModalResponder([&](QDialog& dialog) {
            if (qobject_cast<QMessageBox*>(&dialog))
                return 0;
            const bool ready = QTest::qWaitFor(
                [&] {
                    return element<QComboBox>(dialog, ids::printerBox)->isEnabled() &&
                           count(dialog).rfind("共", 0) == 0;
                },
                10000);
            EXPECT_TRUE(ready) << count(dialog);
            result = drive(dialog);
            return result;
        });
        ui::elementAs<ui::Button>(window, ids::printDialogButton)->click();
        return result;
    }
    template <typename T> static T* element(QDialog& dialog, int id) {
        return ui::elementAs<T>(&dialog, id);
    }
    static std::string count(QDialog& dialog) {
        return ui::fromUiText(element<QLabel>(dialog, ids::sheetCount)->text());
    }
    static QPushButton* printButton(QDialog& dialog) {
        return element<QDialogButtonBox>(dialog, ids::printButtons)->button(QDialogButtonBox::Ok);
    }
    std::string status() { return ui::shapeText(ui::elementAs<QLabel>(window, ids::statusLine)); }

    QTemporaryDir folder;
    fixtures::CupsServer cups;
    std::unique_ptr<app::Application> application;
    QWidget* window = nullptr;
};

int pagesOf(const std::string& path, std::vector<pdf::PageSize>* sizes = nullptr) {
    pdf::PdfLibrary reader;
    if (!reader.loadFromFile(path, ""))
        return 0;
    for (int page = 1; sizes && page <= reader.pageCount(); ++page)
        sizes->push_back(reader.pageSize(page).value_or(pdf::PageSize{}));
    return reader.pageCount();
}

} // namespace

// A range of A3 sheets at 1:1 on A4 from the dialog: the count and the preview say how many
// sheets, the chosen printer gets them all, A4 each; the page shown stays; the choices come back
// the next time, and a cancelled dialog prints nothing.
TEST_F(PrintDialogWindow, PrintsARangeAtFullSizeAndRemembersTheChoices) {
    const int shownPage = application->atlasViewer().currentPage();
    runDialog([&](QDialog& dialog) {
        EXPECT_EQ(ui::fromUiText(element<QComboBox>(dialog, ids::printerBox)->currentText()),
                  "Office"); // the print system's first, as none was chosen before
        EXPECT_EQ(count(dialog), "共1页，打印在1张A4纸上");
        element<QComboBox>(dialog, ids::printerBox)->setCurrentText("Plotter");
        element<QComboBox>(dialog, ids::scaleBox)->setCurrentIndex(1); // 1:1
        element<QLineEdit>(dialog, ids::pagesRangeBox)->setText("3,5");
        EXPECT_EQ(count(dialog), "共2页，打印在8张A4纸上");
        auto* preview = element<ui::SheetPreview>(dialog, ids::sheetPreview);
        EXPECT_NE(preview, nullptr);
        element<QLineEdit>(dialog, ids::pagesRangeBox)->setText("3,9");
        EXPECT_EQ(count(dialog), "页码“9”超出了图集的页数（共8页）");
        EXPECT_FALSE(printButton(dialog)->isEnabled());
        element<QLineEdit>(dialog, ids::pagesRangeBox)->setText("3,5");
        printButton(dialog)->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 30000));
        return dialog.result();
    });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return status() == "第3,5页已发送到打印机：Plotter（共8张A4）"; }, 30000))
        << status();
    ASSERT_TRUE(cups.waitForJobs());
    std::vector<pdf::PageSize> sizes;
    EXPECT_EQ(pagesOf(cups.outputPath("Plotter"), &sizes), 8);
    for (const pdf::PageSize& size : sizes)
        EXPECT_NEAR(std::min(size.width, size.height), 595, 1);
    EXPECT_FALSE(std::filesystem::exists(cups.outputPath("Office")));
    EXPECT_EQ(application->atlasViewer().currentPage(), shownPage);

    // The next time: the same choices; cancelled, nothing more is printed.
    runDialog([&](QDialog& dialog) {
        EXPECT_EQ(ui::fromUiText(element<QComboBox>(dialog, ids::printerBox)->currentText()),
                  "Plotter");
        EXPECT_EQ(element<QComboBox>(dialog, ids::scaleBox)->currentIndex(), 1);
        EXPECT_EQ(ui::fromUiText(element<QLineEdit>(dialog, ids::pagesRangeBox)->text()), "3,5");
        EXPECT_EQ(count(dialog), "共2页，打印在8张A4纸上");
        return static_cast<int>(QDialog::Rejected);
    });
    ASSERT_TRUE(cups.waitForJobs());
    EXPECT_EQ(pagesOf(cups.outputPath("Plotter")), 8);
}

// A region: printing waits for one to be dragged on the preview, then prints it on one sheet.
TEST_F(PrintDialogWindow, ARegionIsDraggedOnThePreview) {
    runDialog([&](QDialog& dialog) {
        element<QComboBox>(dialog, ids::printAreaBox)->setCurrentIndex(2);
        EXPECT_EQ(count(dialog), "请在预览中拖出要打印的区域");
        EXPECT_FALSE(printButton(dialog)->isEnabled());
        auto* preview = element<ui::SheetPreview>(dialog, ids::sheetPreview);
        const QPoint middle = preview->rect().center();
        QTest::mousePress(preview, Qt::LeftButton, {}, middle - QPoint(40, 30));
        QTest::mouseMove(preview, middle);
        QTest::mouseRelease(preview, Qt::LeftButton, {}, middle + QPoint(40, 30));
        EXPECT_EQ(count(dialog), "共1页，打印在1张A4纸上");
        EXPECT_TRUE(printButton(dialog)->isEnabled());
        printButton(dialog)->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 30000));
        return dialog.result();
    });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return status() == "第3页已发送到打印机：Office（共1张A4）"; }, 30000))
        << status();
    ASSERT_TRUE(cups.waitForJobs());
    EXPECT_EQ(pagesOf(cups.outputPath("Office")), 1);
}
