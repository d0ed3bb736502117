#pragma once
// Atlases are opened off the window's thread: tests wait until every open asked for is done.
#include "app/application.h"

#include <QTest>

namespace testing_app {

inline bool openingDone(app::Application& application, int timeoutMs = 10000) {
    return QTest::qWaitFor([&] { return !application.atlasViewer().opening(); }, timeoutMs);
}

} // namespace testing_app
