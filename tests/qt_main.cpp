// Test entry for tests that need a QApplication (run with QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every test starts as a new user would: the user's settings, remembered places and full-text
// index live in folders of the test run's own, emptied before each test.
class FreshUserFolder : public ::testing::EmptyTestEventListener {
public:
    explicit FreshUserFolder(QString folder) : folder_(std::move(folder)) {}
    void OnTestStart(const ::testing::TestInfo&) override {
        QDir(folder_ + "/config/folivane").removeRecursively();
        QDir(folder_ + "/cache/folivane").removeRecursively();
        QDir(folder_ + "/data/folivane").removeRecursively();
    }

private:
    QString folder_;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir user;
    qputenv("XDG_CONFIG_HOME", (user.path() + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (user.path() + "/cache").toUtf8());
    qputenv("XDG_DATA_HOME", (user.path() + "/data").toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshUserFolder(user.path()));
    return RUN_ALL_TESTS();
}
