/*
 * Builds the settings and about dialogs from their layout files and opens outside links through
 * the desktop. Each dialog is loaded, filled from the values passed in and shown modally. The
 * settings dialog is read back into a copy of the current settings only when the user accepts it.
 * A widget the layout lacks is skipped on its own; the rest of the dialog still works.
 */
#include "dialogs/dialogs.h"

#include "ui/element_ids.h"
#include "ui/modal.h"
#include "ui/ui_text.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QUrl>

#include <memory>

namespace dialogs {
void openLink(std::string_view target) {
    QDesktopServices::openUrl(QUrl(ui::toUiText(target)));
}

void attachLink(QWidget* window, int elementId, std::string_view target) {
    // The lambda keeps its own std::string copy of the target, so the view passed in does not have
    // to outlive the window and its clicks.
    ui::onClick(window, elementId, [link = std::string(target)] { openLink(link); });
}

std::optional<UserSettings> showSettingsDialog(const ui::ResourceSource& resources,
                                               QWidget* mainWindow, const UserSettings& current,
                                               const std::string& workbookFile) {
    auto dialog = ui::loadDialog(resources, "config.xml", mainWindow);
    // A layout that cannot be loaded is treated like a cancel, so the caller keeps its settings
    // unchanged.
    if (!dialog)
        return std::nullopt;
    // The folder the workbook is really read from: the shared data folder when installed.
    if (auto* note = ui::elementAs<QLabel>(dialog.get(), ids::settingsNote);
        note && !workbookFile.empty()) {
        // The note is replaced only when the label exists and a file name was given; otherwise the
        // layout's own text stays.
        const std::string text =
            "图集文件位置请在 Excel 配置文件中维护（" + workbookFile + "），或右键图集添加路径。";
        note->setText(ui::toUiText(text));
        note->setAccessibleName(ui::toUiText(text));
    }
    auto* smooth = ui::elementAs<QCheckBox>(dialog.get(), ids::thinLinesCheck);
    auto* outline = ui::elementAs<QCheckBox>(dialog.get(), ids::outlineAtStartCheck);
    auto* reopen = ui::elementAs<QCheckBox>(dialog.get(), ids::reopenLastAtlasCheck);
    // Each box that was found gets its current value; a missing box is skipped here and again when
    // the choices are read back.
    for (auto [box, checked] : {std::pair{smooth, current.thinLineEnhancement},
                                {outline, current.showOutlineAtStart},
                                {reopen, current.reopenLastAtlas}})
        if (box)
            box->setChecked(checked);
    // The colour modes and snapshot resolutions, in the boxes' order.
    static constexpr const char* colourWords[] = {"normal", "inverted", "dark", "contrast"};
    static constexpr int snapshotDpis[] = {0, 150, 300, 600};
    auto* colours = ui::elementAs<QComboBox>(dialog.get(), ids::colourModeBox);
    auto* snapshot = ui::elementAs<QComboBox>(dialog.get(), ids::snapshotDpiBox);
    // A value that matches no entry leaves the box at the layout's own index; for example,
    // snapshotDpi 300 selects index 2.
    for (int i = 0; colours && i < 4; ++i)
        if (current.colourMode == colourWords[i])
            colours->setCurrentIndex(i);
    for (int i = 0; snapshot && i < 4; ++i)
        if (current.snapshotDpi == snapshotDpis[i])
            snapshot->setCurrentIndex(i);
    if (auto* buttons = ui::elementAs<QDialogButtonBox>(dialog.get(), ids::settingsButtons)) {
        // These connections let doModal return Accepted only on confirm; without them the buttons
        // would not close the dialog.
        QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    }
    if (ui::doModal(*dialog) != QDialog::Accepted)
        return std::nullopt;
    // Starts from `current`, so fields this dialog has no control for, such as continuousPages and
    // inForceAtlasesOnly, keep their values.
    UserSettings chosen = current;
    if (smooth)
        chosen.thinLineEnhancement = smooth->isChecked();
    if (outline)
        chosen.showOutlineAtStart = outline->isChecked();
    if (reopen)
        chosen.reopenLastAtlas = reopen->isChecked();
    // The range check skips an empty box (index -1) and any entry past the four known ones; for
    // example, index 3 yields 600 DPI.
    if (colours && colours->currentIndex() >= 0 && colours->currentIndex() < 4)
        chosen.colourMode = colourWords[colours->currentIndex()];
    if (snapshot && snapshot->currentIndex() >= 0 && snapshot->currentIndex() < 4)
        chosen.snapshotDpi = snapshotDpis[snapshot->currentIndex()];
    return chosen;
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
