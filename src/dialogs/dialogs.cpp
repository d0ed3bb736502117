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
namespace {

// A loaded dialog lives for one showing; Qt's parent does not own it past that.
std::unique_ptr<QDialog> loadDialog(const ui::ResourceSource& resources, const std::string& name,
                                    QWidget* parent) {
    std::unique_ptr<QWidget> window(ui::loadLayout(resources, name, parent));
    if (!qobject_cast<QDialog*>(window.get()))
        return nullptr; // a layout that is no dialog cannot run modally
    return std::unique_ptr<QDialog>(static_cast<QDialog*>(window.release()));
}

} // namespace

void openLink(std::string_view target) {
    QDesktopServices::openUrl(QUrl(ui::toUiText(target)));
}

void attachLink(QWidget* window, int elementId, std::string_view target) {
    ui::attachHandler(ui::elementById(window, elementId), ui::EventCode::ButtonClick,
                      [link = std::string(target)](ui::Event&) { openLink(link); });
}

void showSettingsDialog(const ui::ResourceSource& resources, QWidget* mainWindow) {
    if (auto dialog = loadDialog(resources, "config.xml", mainWindow))
        ui::doModal(*dialog);
}

void showAboutDialog(const ui::ResourceSource& resources, QWidget* mainWindow,
                     std::string_view versionText) {
    auto dialog = loadDialog(resources, "about.xml", mainWindow);
    if (!dialog)
        return;
    ui::setShapeText(ui::elementAs<QLabel>(dialog.get(), ids::aboutVersionText), versionText);
    attachLink(dialog.get(), ids::productPageButton, productPageLink);
    attachLink(dialog.get(), ids::aboutForumButton, forumPageLink);
    ui::doModal(*dialog);
}

} // namespace dialogs
