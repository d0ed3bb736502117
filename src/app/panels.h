#pragma once
// The three panel buttons and the keep-on-top button of the main window.
#include <QWidget>

namespace app {

// Attaches the click handlers of ids::cataloguePanelButton, ids::outlinePanelButton,
// ids::helpPanelButton and ids::keepOnTopButton.
void attachPanelToggles(QWidget* mainWindow);
// Start state: ids::helpPanel hidden, ids::helpPanelButton checked.
void setInitialPanelState(QWidget* mainWindow);

} // namespace app
