#pragma once
// Atlases are opened off the window's thread: tests wait until every open asked for is done.
#include "app/application.h"

#include "app/build_settings.h"
#include "fixtures/fixtures.h"
#include "ui/modal.h"

#include <QMessageBox>
#include <QTest>

#include <memory>
#include <string>

namespace testing_app {

inline bool openingDone(app::Application& application, int timeoutMs = 10000) {
    return QTest::qWaitFor([&] { return !application.atlasViewer().opening(); }, timeoutMs);
}

// The program started on a folder holding only its default atlas, 16G101-1 with `sheets` A3
// drawing sheets after its cover and contents; the notices about the missing catalogue are
// answered. Nothing when it could not start.
inline std::unique_ptr<app::Application> startedOnAtlas(const std::string& folder, int sheets) {
    if (!fixtures::writeAtlasPdf(folder + "/16G101-1.pdf", "16G101-1", sheets))
        return nullptr;
    ui::setModalResponder(
        [](QDialog& dialog) { return qobject_cast<QMessageBox*>(&dialog) ? 0 : dialog.result(); });
    auto application = std::make_unique<app::Application>(app::buildSettings(folder));
    if (!application->start(false) || !openingDone(*application))
        return nullptr;
    return application;
}

} // namespace testing_app
