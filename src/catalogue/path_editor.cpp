/*
 * Drives the dialog that records an atlas's PDF path. A right-click on an atlas remembers its id
 * and offers two menu entries that both open the same dialog. The dialog is prefilled with that id
 * and lets the user browse for a PDF. On save, the id and path go to saveAtlasPathRecord, and each
 * outcome is reported in a message box.
 */
#include "catalogue/path_editor.h"

#include "catalogue/atlas_paths.h"
#include "ui/common_dialog.h"
#include "ui/element_ids.h"
#include "ui/modal.h"
#include "ui/ui_text.h"
#include "ui/widgets.h"
#include "util/trace.h"

#include <QDialog>
#include <QLineEdit>

#include <memory>

namespace catalogue {

PathEditor::PathEditor(const ui::ResourceSource& resources, data::SqliteDatabase& database)
    : resources_(resources), database_(database) {}

void PathEditor::onRightClick(const std::string& atlasId, QPoint screenPoint, QWidget* owner) {
    // Stored even when empty, so clicking a category clears the id that a later openPathEditor
    // would prefill.
    lastClickedAtlasId_ = atlasId;
    if (atlasId.empty())
        return; // a category
    ui::popupMenu(owner,
                  {{"添加图集PDF文件路径", [this] { openPathEditor(); }},
                   {"编辑图集PDF文件路径", [this] { openPathEditor(); }}},
                  screenPoint);
}

void PathEditor::openPathEditor() {
    const std::unique_ptr<QDialog> owned = ui::loadDialog(resources_, "bookedit.xml");
    QDialog* dialog = owned.get();
    // When the dialog resource cannot be loaded, nothing is shown.
    if (!dialog)
        return;
    if (!lastClickedAtlasId_.empty())
        ui::setEditText(ui::elementAs<QLineEdit>(dialog, ids::atlasIdBox), lastClickedAtlasId_);
    // The handlers hold the raw dialog pointer. It stays valid because `owned` outlives doModal.
    ui::onClick(dialog, ids::saveButton, [this, dialog] { saveAtlasPath(dialog); });
    ui::onClick(dialog, ids::browseButton, [this, dialog] { choosePdf(dialog); });
    ui::doModal(*dialog);
}

void PathEditor::choosePdf(QWidget* dialog) {
    ui::FileDialogRequest request;
    request.title = "请选择该图集对应的PDF文件...";
    request.filter = "PDF文件(*.pdf)|*.pdf";
    request.initialFolder = ui::desktopFolder();
    request.defaultExtension = ".pdf";
    request.fileMustExist = true;
    request.pathMustExist = true;
    // A cancelled chooser answers empty text, which empties the path box.
    ui::setEditText(ui::elementAs<QLineEdit>(dialog, ids::atlasPathBox),
                    ui::CommonDialog().chooseOpenFile(request));
}

void PathEditor::saveAtlasPath(QWidget* dialog) {
    const std::string id = ui::editText(ui::elementAs<QLineEdit>(dialog, ids::atlasIdBox));
    const std::string path = ui::editText(ui::elementAs<QLineEdit>(dialog, ids::atlasPathBox));
    switch (saveAtlasPathRecord(database_, id, path)) {
    case PathSaveOutcome::BadId:
        ui::messageBox("图集ID必须是数字，请检查您的图集ID。", "出错了", dialog);
        break;
    case PathSaveOutcome::MissingPath:
        ui::messageBox("该路径指向的文件不存在，请检查。", "出错了", dialog);
        break;
    case PathSaveOutcome::Saved:
        // The callback runs before the confirmation box and before the dialog closes.
        if (onSaved_)
            onSaved_(id, path);
        ui::messageBox("添加成功！", "提示：", dialog);
        // Only a successful save closes the dialog; after any error it stays open for correction.
        dialog->close();
        break;
    case PathSaveOutcome::Failed: {
        // The database's own words say why (a catalogue that is read-only, locked or damaged).
        const std::string reason = database_.lastErrorText();
        util::traceMessage("图集路径没有保存：" + reason);
        // With no reason from the database, only the short failure text is shown.
        ui::messageBox("添加失败！" + (reason.empty() ? std::string() : "（" + reason + "）"),
                       "出错：", dialog);
        break;
    }
    }
}

} // namespace catalogue
