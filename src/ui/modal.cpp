/*
 * Shows dialogs, message boxes and popup menus, each of which a responder set by a test can answer
 * in place of a person. doModal runs a dialog either through exec or, with a modal responder set,
 * by showing it, returning the responder's result and then hiding it. Notices and information
 * boxes are non-modal and delete themselves when closed. popupMenu runs a menu's chosen callback
 * only for an enabled item picked by exec or by the menu responder.
 */
#include "ui/modal.h"

#include "ui/ui_text.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace ui {
namespace {
ModalResponder& modalResponder() {
    static ModalResponder responder;
    return responder;
}
MenuResponder& menuResponder() {
    static MenuResponder responder;
    return responder;
}
} // namespace

void setModalResponder(ModalResponder responder) {
    modalResponder() = std::move(responder);
}
void setMenuResponder(MenuResponder responder) {
    menuResponder() = std::move(responder);
}

int doModal(QDialog& dialog) {
    // Set even when a responder answers, so the dialog stays application-modal in both cases.
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!modalResponder())
        return dialog.exec();
    // Shown first, so the responder works on a visible dialog, as a person would.
    dialog.show();
    const int result = modalResponder()(dialog);
    dialog.hide();
    return result;
}

void messageBox(std::string_view text, std::string_view title, QWidget* owner) {
    QMessageBox box(QMessageBox::NoIcon, toUiText(title), toUiText(text), QMessageBox::Ok, owner);
    box.setAccessibleName(toUiText(title));
    box.setAccessibleDescription(toUiText(text));
    doModal(box);
}

namespace {

QWidget* showBox(QMessageBox::Icon icon, const QString& name, std::string_view text,
                 std::string_view title, QWidget* owner) {
    // Owned by `owner`, as Qt parents go; gone when it is closed.
    auto* box = new QMessageBox(icon, toUiText(title), toUiText(text), QMessageBox::Ok, owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(name);
    box->setAccessibleName(toUiText(title));
    box->setAccessibleDescription(toUiText(text));
    box->setWindowModality(Qt::NonModal);
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->setAccessibleName(ok->text().remove(QLatin1Char('&')));
    box->show();
    return box;
}

} // namespace

QWidget* showNotice(std::string_view text, std::string_view title, QWidget* owner) {
    return showBox(QMessageBox::Warning, QStringLiteral("notice"), text, title, owner);
}

QWidget* showInformation(std::string_view text, std::string_view title, QWidget* owner) {
    return showBox(QMessageBox::Information, QStringLiteral("information"), text, title, owner);
}

void popupMenu(QWidget* owner, const std::vector<MenuItem>& items, QPoint screenPoint) {
    QMenu menu(owner);
    std::vector<std::pair<QAction*, const MenuItem*>> actions;
    for (const MenuItem& item : items) {
        QAction* action = menu.addAction(toUiText(item.text));
        // An item without a chosen callback appears greyed out.
        action->setEnabled(static_cast<bool>(item.chosen));
        actions.emplace_back(action, &item);
    }
    QAction* chosen = menuResponder() ? menuResponder()(menu) : menu.exec(screenPoint);
    // A dismissed menu returns null and matches no action; the enabled test keeps a disabled item
    // from calling its empty callback.
    for (const auto& [action, item] : actions)
        if (action == chosen && action->isEnabled())
            item->chosen();
}

} // namespace ui
