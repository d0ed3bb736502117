/*
 * Wires the main window's panel buttons and keep-on-top button. Each panel button flips its
 * panel's visibility and forces an immediate layout pass and repaint. The keep-on-top button
 * toggles the stay-on-top flag while keeping the window where it was on screen.
 */
#include "app/panels.h"

#include "ui/element_ids.h"
#include "ui/resources.h"
#include "ui/widgets.h"

#include <QLayout>

namespace app {
namespace {

// Widths of the outline edge: narrow beside the open outline panel, wider while it is hidden.
constexpr int edgeWidthWithoutOutline = 30;
constexpr int edgeWidthWithOutline = 10;

void relayout(QWidget* mainWindow, QWidget* redrawn) {
    // Activating the layout applies the new sizes before the repaints below, not at a later pass
    // of the event loop.
    if (QLayout* layout = mainWindow->layout())
        layout->activate();
    if (redrawn)
        redrawn->repaint();
    mainWindow->repaint();
}

// Flips the panel's own visibility; returns whether it is shown now.
bool flipPanel(QWidget* panel) {
    if (!panel)
        return false;
    // isHidden reads the widget's own flag, so a panel flips even while an ancestor is hidden.
    panel->setVisible(panel->isHidden());
    return !panel->isHidden();
}

} // namespace

void attachPanelToggles(QWidget* mainWindow) {
    ui::onClick(mainWindow, ids::cataloguePanelButton, [mainWindow] {
        flipPanel(ui::elementById(mainWindow, ids::cataloguePanel));
        relayout(mainWindow, ui::elementById(mainWindow, ids::cataloguePanelButton));
    });
    ui::onClick(mainWindow, ids::outlinePanelButton, [mainWindow] {
        QWidget* panel = ui::elementById(mainWindow, ids::outlinePanel);
        const bool shown = flipPanel(panel);
        if (QWidget* edge = ui::elementById(mainWindow, ids::outlineEdge))
            edge->setFixedWidth(shown ? edgeWidthWithOutline : edgeWidthWithoutOutline);
        relayout(mainWindow, panel);
    });
    ui::onClick(mainWindow, ids::helpPanelButton, [mainWindow] {
        QWidget* panel = ui::elementById(mainWindow, ids::helpPanel);
        flipPanel(panel);
        relayout(mainWindow, panel);
    });
    ui::onClick(mainWindow, ids::keepOnTopButton, [mainWindow] {
        // Runs before the button flips, so this is the state from before the click.
        const bool wasOnTop =
            ui::isChecked(ui::elementAs<ui::Button>(mainWindow, ids::keepOnTopButton));
        const bool visible = mainWindow->isVisible();
        const QRect geometry = mainWindow->geometry();
        mainWindow->setWindowFlag(Qt::WindowStaysOnTopHint, !wasOnTop);
        if (visible) { // changing a window flag hides the window
            // The geometry read before the flag change is put back so the window returns to the
            // same place and size.
            mainWindow->setGeometry(geometry);
            mainWindow->show();
        }
    });
}

void setInitialPanelState(QWidget* mainWindow) {
    if (QWidget* panel = ui::elementById(mainWindow, ids::helpPanel))
        panel->hide();
    ui::setChecked(ui::elementAs<ui::Button>(mainWindow, ids::helpPanelButton), true);
}

} // namespace app
