#pragma once
// Tells when the reader does something in the program (a key, a click): a message on the status
// line has then been seen, and progress may take its place.
#include <QObject>

#include <functional>

namespace app {

class UserActivity : public QObject {
public:
    // Watches every window of the program; lives as long as `owner`.
    UserActivity(QObject* owner, std::function<void()> onActivity);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> onActivity_;
};

} // namespace app
