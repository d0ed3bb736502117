// Folivane: catalogue and viewer of national-standard construction drawing atlases.
#include "app/application.h"
#include "app/instance_link.h"

#include <QApplication>

#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Folivane"));
    app::AppSettings settings =
        app::buildSettings(QCoreApplication::applicationDirPath().toStdString());

    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments().mid(1))
        arguments.push_back(argument.toStdString());
    const app::CommandLine line = app::parseCommandLine(arguments);
    if (line.help) {
        std::cout << app::helpText();
        return 0;
    }
    if (line.version) {
        std::cout << app::versionText(settings);
        return 0;
    }
    if (!line.error.empty()) {
        std::cerr << "Folivane：" << line.error << "\n" << app::helpText();
        return 2;
    }
    settings.openFile =
        line.file.empty() ? std::string() : std::filesystem::absolute(line.file).string();
    settings.openPage = line.page;
    // A program already running opens the atlas instead; this start then ends.
    if (app::handOver(app::instanceName(), {settings.openFile, settings.openPage}))
        return 0;
    return app::runProgram(std::move(settings), std::cerr, app::instanceName());
}
