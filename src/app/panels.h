#pragma once
// The three panel buttons and the keep-on-top button of the main window.
#include <QWidget>

namespace app {

// Attaches the click handlers of buttons 22, 25, 26 and 32.
void attachPanelToggles(QWidget* mainWindow);
// Start state: panel 24 hidden, button 26 checked.
void setInitialPanelState(QWidget* mainWindow);

} // namespace app
