/*
 * Asks the user for a file to open or a name to save under, through a QFileDialog built from a
 * FileDialogRequest, unless a responder set by setFileDialogResponder answers the request instead.
 * chooseOpenFile and chooseSaveFile only fix the request's kind before handing it to ask. The
 * folder helpers return native paths that end with a separator, and dialogFilter turns
 * "description|pattern" pairs into Qt's filter list.
 */
#include "ui/common_dialog.h"

#include "ui/ui_text.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include <sstream>
#include <vector>

namespace ui {
namespace {

// One responder serves every dialog; it stays empty, so real dialogs are shown, until
// setFileDialogResponder gives it a function.
FileDialogResponder& responder() {
    static FileDialogResponder current;
    return current;
}

std::string ask(const FileDialogRequest& request) {
    if (responder())
        return responder()(request);
    QFileDialog dialog(QApplication::activeWindow(), toUiText(request.title),
                       toUiText(request.initialFolder), toUiText(dialogFilter(request.filter)));
    const bool open = request.kind == FileDialogRequest::Kind::Open;
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(open && request.fileMustExist ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
    if (!open && !request.overwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Qt's default suffix is taken without its dot, so ".pdf" becomes "pdf".
    std::string suffix = request.defaultExtension;
    if (!suffix.empty() && suffix.front() == '.')
        suffix.erase(0, 1);
    dialog.setDefaultSuffix(toUiText(suffix));
    if (!request.initialName.empty())
        dialog.selectFile(toUiText(request.initialName));
    // A cancelled dialog or an empty selection gives empty text, the same answer a responder gives
    // for no choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return fromUiText(QDir::toNativeSeparators(dialog.selectedFiles().front()));
}

} // namespace

void setFileDialogResponder(FileDialogResponder newResponder) {
    responder() = std::move(newResponder);
}

std::string CommonDialog::chooseOpenFile(FileDialogRequest request) {
    request.kind = FileDialogRequest::Kind::Open;
    return ask(request);
}

std::string CommonDialog::chooseSaveFile(FileDialogRequest request) {
    request.kind = FileDialogRequest::Kind::Save;
    return ask(request);
}

namespace {

std::string withSeparator(const QString& location) {
    std::string folder = fromUiText(QDir::toNativeSeparators(location));
    const char separator = QDir::separator().toLatin1();
    // An empty location becomes the separator alone.
    if (folder.empty() || folder.back() != separator)
        folder += separator;
    return folder;
}

} // namespace

std::string picturesFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Falls back to the home folder when the pictures location does not exist on the disk.
    return withSeparator(QDir(pictures).exists() ? pictures : QDir::homePath());
}

std::string desktopFolder() {
    return withSeparator(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

std::string dialogFilter(const std::string& filter) {
    std::vector<std::string> parts;
    std::stringstream stream(filter);
    for (std::string part; std::getline(stream, part, '|');)
        parts.push_back(part);
    std::string result;
    // Parts are taken two at a time; a last description without a pattern is dropped, so "A|*.a|B"
    // gives "A (*.a)".
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (!result.empty())
            result += ";;";
        // A description that shows its patterns already ("PDF文件(*.pdf)") is taken as it is.
        const bool showsPatterns = parts[i].find('(') != std::string::npos;
        result += showsPatterns ? parts[i] : parts[i] + " (" + parts[i + 1] + ")";
    }
    return result;
}

} // namespace ui
