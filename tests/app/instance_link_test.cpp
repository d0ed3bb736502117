/*
 * Tests the single-instance link end to end: how an open request is framed and checked, how a live
 * listening link treats whole, broken, slow, oversized and foreign requests, how per-user folders
 * and per-display socket paths are chosen, and how a lock file lets only one start hold the claim.
 * The link answers on the thread that listens. Tests that hand a request over therefore run
 * handOver on a helper thread while the test thread keeps the Qt event loop turning. The
 * cross-user tests fork children that drop to another uid, so they only run as root, and the
 * parent keeps serving events while it waits for them.
 */
#include "app/instance_link.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr uid_t otherUser = 65534; // nobody

// Hands the request over on another thread while this one serves the link.
bool handOverServed(const std::string& path, const app::OpenRequest& request,
                    int timeoutMs = 3000) {
    // -1 means the helper thread has not finished yet, while 1 or 0 carry handOver's result. This
    // lets the wait below tell "done and failed" apart from "still running".
    std::atomic<int> handed{-1};
    std::thread start([&] { handed = app::handOver(path, request, timeoutMs) ? 1 : 0; });
    // qWaitFor processes events on this thread, which is what lets the link accept and read the
    // request. The 5000 ms of slack gives handOver its whole timeout first. The join afterwards
    // still blocks until the helper ends, even if the wait ran out.
    QTest::qWaitFor([&] { return handed != -1; }, timeoutMs + 5000);
    start.join();
    return handed == 1;
}

// A listening link in a folder of the test's own, with every request it took.
struct Link : ::testing::Test {
    void SetUp() override {
        path = folder.path().toStdString() + "/folivane.socket";
        // Each test listens in a fresh temporary folder, so sockets never collide between tests.
        // The callback records every request the link accepts, and the tests compare `taken`
        // against what they sent.
        ASSERT_TRUE(link.listen(path, [this](const app::OpenRequest& r) { taken.push_back(r); }));
    }
    QTemporaryDir folder;
    std::string path;
    app::InstanceLink link;
    std::vector<app::OpenRequest> taken;
};

// Runs `body` in a child process as another user; its exit status.
int asOtherUser(const std::function<int()>& body) {
    // The group is dropped before the user, because once setuid has taken effect an unprivileged
    // process can no longer change its group. Exit code 90 marks a failed drop. _exit keeps the
    // child from running the parent's exit handlers and destructors.
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(otherUser) != 0 || setuid(otherUser) != 0)
            _exit(90);
        _exit(body());
    }
    int status = 0;
    // The parent serves its event loop meanwhile: the link answers on this thread.
    QTest::qWaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 10000);
    // A normal exit yields the child's own code, and a death by signal yields -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Uses a raw Unix socket rather than QLocalSocket, so a forked child and the idle-connection test
// can hold connections without an event loop. It returns -1 whenever connect fails. With wait
// false the socket is non-blocking, so a full backlog makes connect fail at once instead of
// stalling the test.
int connectRaw(const std::string& path, bool wait = true) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | (wait ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zero-initialised and at most size-1 bytes are copied, so sun_path always
    // ends in a zero byte.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// Three requests must decode back to exactly what was encoded: a path with non-ASCII text and a
// newline, a path holding every byte value from 1 to 255, and an empty path. Every truncated
// prefix of an encoding must read as Incomplete, never as Malformed, so a reader keeps waiting for
// more bytes.
TEST(InstanceRequest, AnyPathCrossesWholeAndBrokenFramesAreRefused) {
    std::string everyByte;
    for (int c = 1; c < 256; ++c)
        everyByte += static_cast<char>(c);
    for (const app::OpenRequest& request :
         {app::OpenRequest{"/图集/a\nb.pdf", 7}, app::OpenRequest{everyByte, 0},
          app::OpenRequest{"", 0}}) {
        app::OpenRequest decoded;
        const std::string bytes = app::encodeRequest(request);
        EXPECT_EQ(app::decodeRequest(bytes, decoded), app::Framing::Complete);
        EXPECT_EQ(decoded, request);
        // The cut-below-size check drops any cut that is not shorter than the encoding. No cut can
        // then equal a complete frame.
        for (size_t cut : {size_t{0}, size_t{3}, size_t{8}, bytes.size() - 1})
            if (cut < bytes.size())
                EXPECT_EQ(app::decodeRequest(bytes.substr(0, cut), decoded),
                          app::Framing::Incomplete);
    }
    app::OpenRequest decoded;
    std::string huge = app::encodeRequest({std::string(app::maxRequestPayload, 'x'), 1});
    // Three frames are refused outright: the bare text framing, a name exactly maxRequestPayload
    // bytes long, and a name with an embedded zero byte. The second shows that a name that long no
    // longer fits under the cap.
    for (const std::string& bad : {std::string("folivane-open 1\n0\n/a.pdf\n"), huge,
                                   app::encodeRequest({std::string("a\0b", 3), 1})})
        EXPECT_EQ(app::decodeRequest(bad, decoded), app::Framing::Malformed);
}

TEST_F(Link, RequestsArriveWholeAndBadOrSlowOnesAreDropped) {
    EXPECT_TRUE(handOverServed(path, {"/图集/a\nb.pdf", 3}));
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0], (app::OpenRequest{"/图集/a\nb.pdf", 3}));

    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::string whole = app::encodeRequest({"/x.pdf", 1});
    // Three bad inputs are sent. A frame missing its last two bytes never completes, so only the
    // request timeout can drop it. A 70000-byte name is over the cap. The old text framing is
    // refused as soon as it is read.
    for (const Case& c : {Case{"without its end", whole.substr(0, whole.size() - 2)},
                          Case{"over the cap", app::encodeRequest({std::string(70000, 'x'), 1})},
                          Case{"the old framing", "folivane-open 1\n0\n/a.pdf\n"}}) {
        SCOPED_TRACE(c.what);
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(path));
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(c.bytes.data(), static_cast<qint64>(c.bytes.size()));
        socket.flush();
        // Dropped within the time limit, never taken.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; },
                            app::InstanceLink::requestTimeoutMs + 3000));
    }
    // None of the dropped connections added a request; the only one taken is still the first
    // handover.
    EXPECT_EQ(taken.size(), 1u);
    EXPECT_TRUE(handOverServed(path, {"/y.pdf", 0})); // and the link still listens
}

// Up to 200 non-blocking connects are opened, with events processed between them so the link can
// accept. More than maxConnections must succeed, which shows the link keeps accepting past its
// limit. After they all close, a normal handover must still get through within 5 s.
TEST_F(Link, ManyIdleConnectionsNeitherStopItNorHoldItForever) {
    std::vector<int> idle;
    for (int i = 0; i < 200; ++i) {
        if (const int fd = connectRaw(path, false); fd >= 0)
            idle.push_back(fd);
        QCoreApplication::processEvents(); // the link takes them as they come
    }
    EXPECT_GT(idle.size(), static_cast<size_t>(app::InstanceLink::maxConnections));
    for (int fd : idle)
        close(fd);
    EXPECT_TRUE(handOverServed(path, {"/after.pdf", 2}, 5000));
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken.back().file, "/after.pdf");
}

TEST_F(Link, AnotherUsersEndIsRefusedBothWays) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // Our socket opened to everyone by mistake: another user's request is still not taken.
    chmod(folder.path().toStdString().c_str(), 0777);
    chmod(path.c_str(), 0777);
    // The child returns 1 if it cannot connect, 2 on a short write, and 3 if the link wrote
    // anything back. Only 0 means it was refused silently, by end of stream or an error on read.
    const int sent = asOtherUser([&] {
        const int fd = connectRaw(path);
        if (fd < 0)
            return 1;
        const std::string bytes = app::encodeRequest({"/theirs.pdf", 1});
        if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            return 2;
        char answer[4] = {};
        return read(fd, answer, sizeof answer) > 0 ? 3 : 0; // refused: no answer
    });
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(taken.empty());

    // Another user listening where we look: nothing is sent to it.
    QTemporaryDir theirs;
    // The folder is opened so the other user can bind inside it, standing in for a socket planted
    // where handOver looks.
    chmod(theirs.path().toStdString().c_str(), 0777);
    const std::string squatted = theirs.path().toStdString() + "/folivane.socket";
    int received[2];
    ASSERT_EQ(pipe(received), 0);
    const pid_t listener = fork();
    if (listener == 0) {
        if (setgid(otherUser) != 0 || setuid(otherUser) != 0)
            _exit(90);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, squatted.c_str(), sizeof address.sun_path - 1);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd, 4) != 0)
            _exit(91);
        // The socket is opened to everyone so that our side can connect at all; the refusal must
        // then come from handOver itself.
        chmod(squatted.c_str(), 0777);
        const int peer = accept(fd, nullptr, nullptr);
        char bytes[256];
        const ssize_t got = read(peer, bytes, sizeof bytes);
        (void)!send(peer, "ok\n", 3, MSG_NOSIGNAL); // the other end may be gone
        const char count = static_cast<char>(got > 0 ? got : 0);
        (void)!write(received[1], &count, 1);
        _exit(0);
    }
    // The parent closes its own write end, so the read below ends at end of file if the child
    // exits without writing.
    close(received[1]);
    EXPECT_FALSE(app::handOver(squatted, {"/mine.pdf", 1}, 3000));
    char count = -1;
    EXPECT_EQ(read(received[0], &count, 1), 1);
    EXPECT_EQ(count, 0); // not a byte of our request reached it
    close(received[0]);
    waitpid(listener, nullptr, 0);
}

// With no runtime folder, privateFolder creates a 0700 folder under the base. When a runtime
// folder is given, it is returned unchanged. instanceAddress gives different sockets for ":0" and
// ":1" and the same socket for repeated calls on one display.
TEST(InstanceAddress, APrivateFolderPerUserAndASocketPerDisplay) {
    QTemporaryDir temp;
    const std::string base = temp.path().toStdString();
    std::string problem;
    const auto folder = app::privateFolder("", base, problem);
    ASSERT_TRUE(folder) << problem;
    struct stat info {};
    ASSERT_EQ(stat(folder->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(app::privateFolder(*folder, "/nonexistent", problem), folder); // a runtime folder

    const auto first = app::instanceAddress("", base, ":0");
    const auto second = app::instanceAddress("", base, ":1");
    EXPECT_TRUE(first.problem.empty());
    EXPECT_NE(first.socketPath, second.socketPath);
    EXPECT_EQ(app::instanceAddress("", base, ":0").socketPath, first.socketPath);

    // A folder of that name that others may enter, that is a link, or that is another user's.
    const std::string mine = *folder;
    // Each of these must be refused: a world-enterable folder, a symlink in the folder's place,
    // and (as root only) a folder owned by another user. The last must name the other user in the
    // problem text.
    chmod(mine.c_str(), 0777);
    EXPECT_FALSE(app::privateFolder("", base, problem));
    EXPECT_FALSE(problem.empty());
    EXPECT_FALSE(app::privateFolder(mine, "/nonexistent", problem)); // nor as the runtime folder
    std::filesystem::remove(mine);
    std::filesystem::create_directory_symlink(base, mine);
    EXPECT_FALSE(app::privateFolder("", base, problem));
    std::filesystem::remove(mine);
    if (getuid() == 0) {
        std::filesystem::create_directory(mine);
        chmod(mine.c_str(), 0700);
        ASSERT_EQ(chown(mine.c_str(), otherUser, otherUser), 0);
        EXPECT_FALSE(app::privateFolder("", base, problem));
        EXPECT_NE(problem.find("另一个用户"), std::string::npos);
        EXPECT_FALSE(app::instanceAddress("", base, ":0").problem.empty());
    }
}

// A second take on the same lock fails while the first is held. After the block ends both claims
// are destroyed, and a fresh take succeeds.
TEST(InstanceClaim, OneOfTwoStartsHoldsIt) {
    QTemporaryDir temp;
    const std::string lock = temp.path().toStdString() + "/folivane.socket.lock";
    {
        app::InstanceClaim first = app::InstanceClaim::take(lock);
        app::InstanceClaim second = app::InstanceClaim::take(lock);
        EXPECT_TRUE(first.held());
        EXPECT_FALSE(second.held());
    }
    EXPECT_TRUE(app::InstanceClaim::take(lock).held()); // let go when its holder ended
}
