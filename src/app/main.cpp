// Folivane: catalogue and viewer of national-standard construction drawing atlases.
#include "app/application.h"
#include "app/instance_link.h"
#include "app/print_command.h"
#include "app/program_paths.h"
#include "data/workbook_file.h"
#include "util/memory_policy.h"
#include "util/thread_scheduling.h"
#include "util/trace.h"

#include <QApplication>

#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    util::mapLargeBuffersApart();
    util::scheduleAsWindowThread();
    // Asked for help or the version, the program answers without a window system.
    const app::CommandLine line =
        app::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (line.help) {
        std::cout << app::helpText();
        return 0;
    }
    if (line.version) {
        std::cout << app::versionText();
        return 0;
    }
    if (!line.error.empty()) {
        std::cerr << "Folivane：" << line.error << "\n" << app::helpText();
        return 2;
    }
    if (line.print.asked) // printed without a window, for scripts
        return app::runPrintCommand(line, std::cout, std::cerr);

    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Folivane"));
    const std::string programDir = QCoreApplication::applicationDirPath().toStdString();
    app::AppSettings settings = app::buildSettings(programDir);
    data::setWorkbookReaderPath(app::helperProgram(programDir, "folivane-workbook-reader"));
    util::openTraceLog(util::defaultLogFolder() + "/folivane.log");
    settings.openFile =
        line.file.empty() ? std::string() : std::filesystem::absolute(line.file).string();
    settings.openPage = line.page;
    // A program already running on this display opens the atlas instead; this start then ends.
    // When that cannot be, this start runs a window of its own.
    const app::InstanceAddress address = app::instanceAddress();
    app::InstanceClaim claim;
    if (!address.problem.empty()) {
        util::traceMessage("单实例不可用：" + address.problem);
    } else {
        claim = app::InstanceClaim::take(address.lockPath);
        if (!claim.held()) {
            if (app::handOver(address.socketPath, {settings.openFile, settings.openPage}))
                return 0;
            util::traceMessage("无法交给正在运行的程序打开，本次启动打开自己的窗口：" +
                               address.socketPath);
        }
    }
    return app::runProgram(std::move(settings), std::cerr,
                           claim.held() ? address.socketPath : std::string());
}
