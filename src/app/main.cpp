// Folivane: catalogue and viewer of national-standard construction drawing atlases.
#include "app/application.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Folivane"));
    int result = 0;
    {
        app::Application application(
            app::buildSettings(QCoreApplication::applicationDirPath().toStdString()));
        application.start();
        result = application.exec();
    } // the application's state is released here, before Qt goes away
    return result;
}
