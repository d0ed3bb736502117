#include "app/user_activity.h"

#include <QCoreApplication>
#include <QEvent>

namespace app {

UserActivity::UserActivity(QObject* owner, std::function<void()> onActivity)
    : QObject(owner), onActivity_(std::move(onActivity)) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool UserActivity::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)
        onActivity_();
    return false;
}

} // namespace app
