#include "app/application.h"
#include "app/build_settings.h"
#include "app/opening.h"
#include "app/view_tools.h"
#include "fixtures/fixtures.h"
#include "ui/element_ids.h"
#include "ui/modal.h"
#include "ui/page_canvas.h"
#include "ui/ui_text.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using viewer::Point;
using viewer::Rect;

namespace {

// The program on an atlas of A3 drawing sheets (pages 3 to 8), on its first sheet.
struct ViewToolsWindow : ::testing::Test {
    void SetUp() override {
        application = testing_app::startedOnAtlas(folder.path().toStdString(), 6);
        ASSERT_TRUE(application);
        viewer = &application->atlasViewer();
        tools = &application->viewTools();
        for (int turn = 0; turn < 2; ++turn)
            viewer->nextPage();
        ASSERT_TRUE(sizeKnown());
    }
    void TearDown() override {
        application.reset();
        ui::setModalResponder(nullptr);
    }
    bool sizeKnown() {
        return QTest::qWaitFor([&] { return viewer->shownPageSize().has_value(); }, 10000);
    }
    // The rectangle of the view that shows `area` of the page (points).
    QRectF viewRectOf(Rect area) const {
        const viewer::ViewState& view = viewer->view();
        const Point origin = viewer::pageOrigin(view);
        const double scale = viewer::pixelsPerPoint(view);
        return {origin.x + area.x * scale, origin.y + area.y * scale, area.width * scale,
                area.height * scale};
    }
    QImage snapshotOf(Rect area) {
        const qint64 before = QGuiApplication::clipboard()->image().cacheKey();
        tools->choose(app::ViewTool::Snapshot);
        tools->regionDragged(viewRectOf(area));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QImage now = QGuiApplication::clipboard()->image();
                return !now.isNull() && now.cacheKey() != before;
            },
            10000));
        tools->leave();
        return QGuiApplication::clipboard()->image();
    }

    QTemporaryDir folder;
    std::unique_ptr<app::Application> application;
    viewer::AtlasViewer* viewer = nullptr;
    app::ViewTools* tools = nullptr;
};

int countPixels(const QImage& image, const std::function<bool(QColor)>& wanted) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += wanted(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

} // namespace

// A region goes to the clipboard at the resolution chosen, with what the page has there: the
// red reinforcement of the first section, and nothing where the sheet is blank. The page shown
// and its zoom stay.
TEST_F(ViewToolsWindow, ASnapshotOfARegionGoesToTheClipboard) {
    app::UserSettings settings = application->userState().settings();
    settings.snapshotDpi = 144; // two pixels a point
    application->userState().setSettings(settings);
    const viewer::ViewState before = viewer->view();
    const QImage bars = snapshotOf({110, 340, 40, 45});
    EXPECT_NEAR(bars.width(), 80, 1);
    EXPECT_NEAR(bars.height(), 90, 1);
    const auto red = [](QColor c) { return c.red() > 150 && c.green() < 80 && c.blue() < 80; };
    EXPECT_GT(countPixels(bars, red), 40); // a filled bar of 5 pt radius, at least partly
    const QImage blank = snapshotOf({65, 130, 30, 30});
    EXPECT_EQ(countPixels(blank, [](QColor c) { return c.lightness() < 200; }), 0);
    EXPECT_EQ(viewer->currentPage(), 3);
    EXPECT_EQ(viewer->view(), before);
    EXPECT_TRUE(tools->hasSnapshot());
    // Saved as PNG, the same picture.
    const std::string saved = folder.path().toStdString() + "/snapshot.png";
    tools->saveSnapshotTo(saved);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QImage(QString::fromStdString(saved)).size() == blank.size(); }, 10000));
}

// Dragged with 框选放大, the rectangle fills the window: it is all in view and nearly fills it
// one way. Esc leaves the tool; the tool's button says whether it is on.
TEST_F(ViewToolsWindow, ZoomToARectangleAndEscLeavesTheTool) {
    QWidget* window = application->mainWindow();
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->view().viewWidth > 400; }, 5000));
    tools->choose(app::ViewTool::ZoomToArea);
    auto* button = ui::elementAs<ui::Button>(application->mainWindow(), ids::toolsButton);
    EXPECT_TRUE(ui::isChecked(button));
    EXPECT_TRUE(viewer->canvas()->rectangleTool());
    const Rect asked{300, 200, 240, 120};
    tools->regionDragged(viewRectOf(asked));
    const auto shown = viewer->shownPart();
    ASSERT_TRUE(shown);
    EXPECT_LE(shown->x, asked.x + 1);
    EXPECT_LE(shown->y, asked.y + 1);
    EXPECT_GE(shown->x + shown->width, asked.x + asked.width - 1);
    EXPECT_GE(shown->y + shown->height, asked.y + asked.height - 1);
    EXPECT_GT(std::max(asked.width / shown->width, asked.height / shown->height), 0.95);
    EXPECT_EQ(viewer->currentPage(), 3);

    QApplication::setActiveWindow(window);
    viewer->canvas()->setFocus();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window,
                    Qt::Key_Escape);
    EXPECT_EQ(tools->tool(), app::ViewTool::None);
    EXPECT_FALSE(ui::isChecked(button));
    EXPECT_FALSE(viewer->canvas()->rectangleTool());
}

// Zoomed in on a corner of a sheet, the next sheet of the same size shows the same corner; a
// page of another size starts from its top-left.
TEST_F(ViewToolsWindow, TheNextSheetOfTheSameSizeKeepsTheOffset) {
    viewer->goToPlace({3, viewer::FitMode::None, 4, {500, 300}});
    ASSERT_TRUE(sizeKnown());
    const Point corner = viewer::viewCorner(viewer->view());
    ASSERT_NEAR(corner.x, 500, 1);
    viewer->nextPage();
    ASSERT_TRUE(sizeKnown());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return viewer->place().page == 4 && viewer->pageDrawn(); }, 10000));
    EXPECT_NEAR(viewer::viewCorner(viewer->view()).x, corner.x, 1);
    EXPECT_NEAR(viewer::viewCorner(viewer->view()).y, corner.y, 1);
    EXPECT_DOUBLE_EQ(viewer::effectiveZoom(viewer->view()), 4);
    for (int turn = 0; turn < 2; ++turn)
        viewer->previousPage(); // the contents page: A4, upright
    ASSERT_TRUE(sizeKnown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->pageDrawn(); }, 10000));
    EXPECT_EQ(viewer->currentPage(), 2);
    EXPECT_EQ(viewer::viewCorner(viewer->view()).x, 0);
    EXPECT_EQ(viewer::viewCorner(viewer->view()).y, 0);
}

// Dark paper from the page's menu: the sheet is drawn dark, the choice is remembered; normal
// colours again give white paper.
TEST_F(ViewToolsWindow, DarkPaperIsDrawnAndRemembered) {
    QWidget* page = viewer->canvas()->viewport();
    application->mainWindow()->resize(1200, 800);
    application->mainWindow()->show();
    const auto paperLightness = [&] {
        const QImage seen = page->grab().toImage();
        // The middle of the page: mostly paper.
        std::vector<int> values;
        for (int y = seen.height() / 3; y < seen.height() * 2 / 3; y += 7)
            for (int x = seen.width() / 3; x < seen.width() * 2 / 3; x += 7)
                values.push_back(seen.pixelColor(x, y).lightness());
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    const auto settle = [&] { return QTest::qWaitFor([&] { return viewer->pageSharp(); }, 10000); };
    ASSERT_TRUE(settle());
    EXPECT_GT(paperLightness(), 200);
    tools->setColourMode(viewer::ColourMode::DarkPaper);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return viewer->pageSharp() && paperLightness() < 60; }, 10000))
        << paperLightness();
    EXPECT_EQ(application->userState().settings().colourMode, "dark");
    tools->setColourMode(viewer::ColourMode::Normal);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return viewer->pageSharp() && paperLightness() > 200; }, 10000));
    EXPECT_EQ(application->userState().settings().colourMode, "normal");
}

// Measuring: on a page whose viewport states 1:100 the drawing's own scale is used; on a page
// without one, the ratio the reader gives, or a calibration against a typed length, which is
// remembered for that page. What is shown and the zoom stay.
TEST_F(ViewToolsWindow, MeasuringAtTheDrawingsScaleOrTheReadersOwn) {
    const std::string measured = folder.path().toStdString() + "/measured.pdf";
    ASSERT_TRUE(fixtures::writePdfObjects(
        measured,
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 595] /VP [<< /Type /Viewport "
         "/BBox [50 50 792 545] /Measure << /Type /Measure /Subtype /RL /R (1:100) "
         "/X [<< /U (m) /C 0.0352778 >>] >> >>] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 595] >>"}));
    viewer->open(measured);
    ASSERT_TRUE(testing_app::openingDone(*application));
    ASSERT_TRUE(sizeKnown());
    auto* statusLine = ui::elementAs<QLabel>(application->mainWindow(), ids::statusLine);
    const auto status = [&] { return ui::shapeText(statusLine); };
    constexpr double mm = 72 / 25.4;
    const auto measureTenCentimetres = [&] {
        tools->clicked(viewRectOf({200, 200, 1, 1}).topLeft());
        tools->doubleClicked(); // the next line starts anew
        tools->clicked(viewRectOf({200, 200, 1, 1}).topLeft());
        tools->clicked(viewRectOf({200 + 100 * mm, 200, 1, 1}).topLeft());
        return status();
    };
    tools->choose(app::ViewTool::Measure);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tools->documentScalesRead(); }, 10000));
    const viewer::ViewState before = viewer->view();
    tools->clicked(viewRectOf({-20, -20, 1, 1}).topLeft()); // the desk: no point
    EXPECT_TRUE(tools->measuredPoints().empty());
    EXPECT_EQ(measureTenCentimetres(), "线段 10000 mm（图上 100 mm），比例 图纸自带比例 1:100");
    EXPECT_EQ(viewer->view(), before);

    viewer->nextPage();
    ASSERT_TRUE(sizeKnown());
    EXPECT_EQ(measureTenCentimetres(), "线段 100 mm（图上 100 mm），比例 1:1");
    tools->setMeasureScale(viewer::ratioScale(50));
    EXPECT_EQ(measureTenCentimetres(), "线段 5000 mm（图上 100 mm），比例 1:50");

    ui::setModalResponder([](QDialog& dialog) {
        auto* ask = qobject_cast<QInputDialog*>(&dialog);
        if (!ask)
            return 0;
        ask->setDoubleValue(2500);
        return static_cast<int>(QDialog::Accepted);
    });
    tools->calibrate();
    tools->clicked(viewRectOf({300, 300, 1, 1}).topLeft());
    tools->clicked(viewRectOf({300, 300 + 100 * mm, 1, 1}).topLeft());
    EXPECT_EQ(status().rfind("本页测量比例：校准 1:25。", 0), 0u) << status();
    EXPECT_EQ(measureTenCentimetres(), "线段 2500 mm（图上 100 mm），比例 校准 1:25");
    EXPECT_EQ(viewer::scaleOfWord(application->userState().measureScale(measured, 2))->label,
              "校准 1:25");
    EXPECT_EQ(application->userState().measureScale(measured, 1), "");
    EXPECT_EQ(viewer->currentPage(), 2);
}

// The loupe: held over a reinforcement bar it shows the bar three times as large as the view
// does (a dot of 5 pt radius, drawn from the page at the loupe's scale); over blank paper,
// nothing; let go, it goes; the view stays as it was.
TEST_F(ViewToolsWindow, TheLoupeMagnifiesWhereTheButtonIsHeld) {
    application->mainWindow()->resize(1200, 800);
    application->mainWindow()->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->pageSharp(); }, 10000));
    tools->choose(app::ViewTool::Magnifier);
    EXPECT_TRUE(viewer->canvas()->pointingTool());
    const viewer::ViewState before = viewer->view();
    const auto red = [](QColor c) { return c.red() > 150 && c.green() < 80 && c.blue() < 80; };
    // The first section's first bar, 18 pt in from its corner.
    const QPointF bar = viewRectOf({128, 362, 1, 1}).topLeft();
    for (const int times : {3, 2}) {
        tools->setMagnification(times);
        tools->pointer(bar, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tools->loupe().isNull(); }, 10000));
        const QImage loupe = tools->loupe();
        EXPECT_EQ(loupe.width(), app::ViewTools::loupeSize);
        EXPECT_EQ(loupe.height(), app::ViewTools::loupeSize);
        const double radius = 5 * viewer::pixelsPerPoint(viewer->view()) * times;
        const QRect middle(loupe.width() / 2 - int(radius * 1.5),
                           loupe.height() / 2 - int(radius * 1.5), int(radius * 3),
                           int(radius * 3));
        const double dot = countPixels(loupe.copy(middle), red);
        EXPECT_NEAR(dot / (3.14159 * radius * radius), 1, 0.25) << times << "x";
        if (times == 3) {
            // Painted over the page: 20 pixels right of the bar, the loupe shows the bar 60
            // pixels left of the cursor, where the page itself shows paper.
            tools->pointer(bar + QPointF(20, 0), true);
            const QPoint shownBar = (bar - QPointF(40, 0)).toPoint();
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    QApplication::processEvents();
                    return red(viewer->canvas()->viewport()->grab().toImage().pixelColor(shownBar));
                },
                10000));
        }
        tools->pointer(bar, false);
        EXPECT_TRUE(tools->loupe().isNull());
    }
    tools->pointer(viewRectOf({40, 560, 1, 1}).topLeft(), true); // the margin: black lines only
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tools->loupe().isNull(); }, 10000));
    EXPECT_EQ(countPixels(tools->loupe(), red), 0);
    tools->pointer({}, false);
    EXPECT_EQ(viewer->view(), before);
    EXPECT_EQ(viewer->currentPage(), 3);
}
