#pragma once
// Modal dialogs, OK-only message boxes and popup menus. Tests answer them through responders
// instead of a person, so nothing blocks.
#include <QDialog>
#include <QMenu>
#include <QPoint>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

// Gets the dialog (already shown) instead of its own event loop; returns the dialog's result.
using ModalResponder = std::function<int(QDialog&)>;
// Gets the menu; returns the item chosen, null for none.
using MenuResponder = std::function<QAction*(QMenu&)>;

void setModalResponder(ModalResponder responder);
void setMenuResponder(MenuResponder responder);

// Runs the dialog modally until it closes; returns its result.
int doModal(QDialog& dialog);

// A message box with an OK button only.
void messageBox(std::string_view text, std::string_view title, QWidget* owner = nullptr);
// The same, shown without waiting for it (a problem told at start, before the window is used).
QWidget* showNotice(std::string_view text, std::string_view title, QWidget* owner);
// The same for what the reader asked to see (properties, the keys): no warning sign; its
// object name is "information".
QWidget* showInformation(std::string_view text, std::string_view title, QWidget* owner);

// A menu item: its text and what choosing it does.
struct MenuItem {
    std::string text;
    std::function<void()> chosen; // none: shown, but disabled
};
// Pops up a menu at a screen point; the chosen item's action runs.
void popupMenu(QWidget* owner, const std::vector<MenuItem>& items, QPoint screenPoint);

} // namespace ui
