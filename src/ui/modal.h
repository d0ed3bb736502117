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
// Gets the menu; returns the id of the item chosen, 0 for none.
using MenuResponder = std::function<int(QMenu&)>;

void setModalResponder(ModalResponder responder);
void setMenuResponder(MenuResponder responder);

// Runs the dialog modally until it closes; returns its result.
int doModal(QDialog& dialog);

// A message box with an OK button only.
void messageBox(std::string_view text, std::string_view title, QWidget* owner = nullptr);

// Pops up a menu at a screen point; a chosen item raises MenuSelect on `owner` with its id.
void popupMenu(QWidget* owner, const std::vector<std::pair<int, std::string>>& items,
               QPoint screenPoint);

} // namespace ui
