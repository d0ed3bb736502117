#include "ui/modal.h"

#include "ui/events.h"
#include "ui/ui_text.h"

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
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!modalResponder())
        return dialog.exec();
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

void popupMenu(QWidget* owner, const std::vector<std::pair<int, std::string>>& items,
               QPoint screenPoint) {
    QMenu menu(owner);
    for (const auto& [id, text] : items)
        menu.addAction(toUiText(text))->setData(id);
    int chosen = 0;
    if (menuResponder()) {
        chosen = menuResponder()(menu);
    } else if (QAction* action = menu.exec(screenPoint)) {
        chosen = action->data().toInt();
    }
    if (chosen == 0)
        return;
    Event event{EventCode::MenuSelect};
    event.menuItemId = chosen;
    raiseEvent(owner, event);
}

} // namespace ui
