// Folivane: catalogue and viewer of national-standard construction drawing atlases.
#include "app/application.h"

#include <QApplication>

#include <iostream>

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Folivane"));
    return app::runProgram(app::buildSettings(QCoreApplication::applicationDirPath().toStdString()),
                           std::cerr);
}
