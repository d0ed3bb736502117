#include "dialogs/dialogs.h"

#include "ui/element_ids.h"
#include "ui/events.h"
#include "ui/modal.h"
#include "ui/ui_text.h"
#include "ui/widgets.h"

#include <QDesktopServices>
#include <QDialog>
#include <QUrl>

#include <memory>

namespace dialogs {
void openLink(std::string_view target) {
    QDesktopServices::openUrl(QUrl(ui::toUiText(target)));
}

void attachLink(QWidget* window, int elementId, std::string_view target) {
    ui::onClick(window, elementId, [link = std::string(target)] { openLink(link); });
}

void showSettingsDialog(const ui::ResourceSource& resources, QWidget* mainWindow) {
    if (auto dialog = ui::loadDialog(resources, "config.xml", mainWindow))
        ui::doModal(*dialog);
}

void showAboutDialog(const ui::ResourceSource& resources, QWidget* mainWindow,
                     std::string_view versionText) {
    auto dialog = ui::loadDialog(resources, "about.xml", mainWindow);
    if (!dialog)
        return;
    ui::setShapeText(ui::elementAs<QLabel>(dialog.get(), ids::aboutVersionText), versionText);
    attachLink(dialog.get(), ids::productPageButton, productPageLink);
    attachLink(dialog.get(), ids::aboutForumButton, forumPageLink);
    ui::doModal(*dialog);
}

} // namespace dialogs
