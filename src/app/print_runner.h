#pragma once
// 打印…: the print dialog for the atlas shown, fed off the window's thread (the printers, the
// printer's papers, the pages' sizes, the preview), its choices remembered, and the job run on
// the output worker with its progress and its cancel in the dialog.
#include "app/user_state.h"
#include "dialogs/print_dialog.h"
#include "pdf/pdf_library.h"
#include "util/serial_worker.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace app {

// The choices as remembered words, and back.
std::map<std::string, std::string> rememberedWords(const dialogs::PrintRequest& request);
dialogs::PrintDialogSetup rememberedSetup(const std::map<std::string, std::string>& words);

class PrintRunner {
public:
    struct Document {
        int currentPage = 1, pageCount = 0;
        std::string atlasCode;
        std::optional<output::AreaPoints> viewArea;
    };
    // `jobs` runs the print jobs and must stop before the runner goes; `status` tells an outcome
    // on the status line.
    PrintRunner(const ui::ResourceSource& resources, UserState& userState,
                pdf::PdfLibrary& document, util::SerialWorker& jobs,
                std::function<void(const std::string&)> status);
    ~PrintRunner();
    PrintRunner(const PrintRunner&) = delete;
    PrintRunner& operator=(const PrintRunner&) = delete;

    // Shows the dialog modally over `owner`.
    void showDialog(QWidget* owner, const Document& shown);
    // The dialog while it is shown (tests drive it).
    dialogs::PrintDialog* openDialog() const { return open_; }

private:
    // Runs `work` on the window's thread with the dialog `dialogSerial`, if it is still open.
    void onWindowThread(std::uint64_t dialogSerial,
                        std::function<void(dialogs::PrintDialog&)> work);

    const ui::ResourceSource& resources_;
    UserState& userState_;
    pdf::PdfLibrary& document_;
    util::SerialWorker& jobs_;
    std::function<void(const std::string&)> status_;
    dialogs::PrintDialog* open_ = nullptr; // on the window's thread only
    std::uint64_t serial_ = 0;             // of the dialog shown last
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
    util::SerialWorker lookups_; // printers, sizes and previews; last: it stops first
};

} // namespace app
