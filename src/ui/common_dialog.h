#pragma once
// Asking the user for a file to open or a name to save under. Tests answer through a responder.
#include <functional>
#include <string>

namespace ui {

struct FileDialogRequest {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    std::string title;
    std::string initialName;
    std::string filter; // description|pattern pairs: "PDF文件(*.pdf)|*.pdf"
    std::string initialFolder;
    std::string defaultExtension; // ".pdf": added to a typed name without one
    bool fileMustExist = false;   // open: only existing files
    bool pathMustExist = false;   // only existing folders
    bool overwritePrompt = false; // save: ask before replacing a file
};

// Gets the request instead of a person; returns the chosen path or empty text.
using FileDialogResponder = std::function<std::string(const FileDialogRequest&)>;
void setFileDialogResponder(FileDialogResponder responder);

class CommonDialog {
public:
    // The chosen file's full path, or empty text when the user cancels.
    std::string chooseOpenFile(FileDialogRequest request);
    std::string chooseSaveFile(FileDialogRequest request);
};

// The user's pictures folder, ending with the path separator; the home folder where there is
// none.
std::string picturesFolder();
// The user's desktop folder, ending with the path separator.
std::string desktopFolder();

// "A|*.a|B|*.b" as the dialog's filter list: "A (*.a);;B (*.b)".
std::string dialogFilter(const std::string& filter);

} // namespace ui
