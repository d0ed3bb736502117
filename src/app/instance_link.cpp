/*
 * Finds a per-user, per-display socket and lock file, and takes an exclusive flock on the lock
 * file to become the running program. A start that cannot take the lock sends an open request to
 * the program that holds it, framed by encodeRequest and parsed by decodeRequest. handOver retries
 * connecting until its deadline, checks the peer's uid, writes the request and waits for an "ok"
 * line. InstanceLink listens with a QLocalServer and drops peers of other users. It keeps a
 * bounded list of open connections, answers each whole request before passing it on, and has a
 * watchdog timer that listens again when the server has stopped.
 */
#include "app/instance_link.h"

#include "util/trace.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QThread>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace app {
namespace {

// The four magic bytes and the four-byte length make the eight-byte header. The page then opens
// the payload.
constexpr char requestMagic[] = "FVO1";
constexpr size_t headerBytes = 8;

// Writes the most significant byte first: 258 becomes the bytes 0, 0, 1, 2.
void putUint32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// The caller makes sure four bytes exist at `at`.
std::uint32_t getUint32(const std::string& bytes, size_t at) {
    std::uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Whether `path` is a directory (not a link) of this user's that no one else may enter.
std::string privateFolderProblem(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link to a private folder is refused rather than
    // followed. An empty result means the folder passes every check.
    if (lstat(path.c_str(), &info) != 0)
        return "无法读取文件夹" + path + "：" + std::strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return path + "不是文件夹";
    if (info.st_uid != getuid())
        return "文件夹" + path + "属于另一个用户";
    // Any group or other permission bit fails: mode 0700 passes, 0750 does not.
    if ((info.st_mode & 077) != 0)
        return "文件夹" + path + "允许其他用户访问";
    return {};
}

// Makes the display name safe for a file name. Characters other than letters, digits, '.' and '-'
// become '_', so ":0" gives "_0" and "wayland-0" stays as it is. The result is cut to 40
// characters, and an empty display gives "console".
std::string displayKey(const std::string& display) {
    if (display.empty())
        return "console";
    std::string key;
    for (char c : display)
        key += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ? c : '_';
    return key.substr(0, 40);
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

std::optional<std::string> privateFolder(const std::string& runtimeDir, const std::string& tempDir,
                                         std::string& problem) {
    // The reason a runtime folder fails is not kept; the temp-folder fallback is tried instead.
    if (!runtimeDir.empty() && privateFolderProblem(runtimeDir).empty())
        return runtimeDir;
    // Not "folivane-<uid>": earlier versions left a socket of that name there.
    const std::string folder = tempDir + "/folivane-runtime-" + std::to_string(getuid());
    // EEXIST is accepted because the folder may already exist; its owner and mode are then checked
    // below.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = "无法建立文件夹" + folder + "：" + std::strerror(errno);
        return std::nullopt;
    }
    problem = privateFolderProblem(folder);
    if (!problem.empty())
        return std::nullopt;
    return folder;
}

InstanceAddress instanceAddress(const std::string& runtimeDir, const std::string& tempDir,
                                const std::string& display) {
    InstanceAddress address;
    const auto folder = privateFolder(runtimeDir, tempDir, address.problem);
    if (!folder)
        return address;
    address.socketPath = *folder + "/folivane-" + displayKey(display) + ".socket";
    address.lockPath = address.socketPath + ".lock";
    // sun_path must also hold the terminating NUL, so a path of its size or longer cannot be
    // bound. Clearing socketPath makes handOver return false at once.
    if (address.socketPath.size() >= sizeof(sockaddr_un::sun_path)) {
        address.problem = "套接字路径太长：" + address.socketPath;
        address.socketPath.clear();
    }
    return address;
}

InstanceAddress instanceAddress() {
    // A Wayland display wins over $DISPLAY. The "wayland-" prefix keeps the two kinds of name
    // apart.
    const std::string wayland = environment("WAYLAND_DISPLAY");
    return instanceAddress(environment("XDG_RUNTIME_DIR"), QDir::tempPath().toStdString(),
                           wayland.empty() ? environment("DISPLAY") : "wayland-" + wayland);
}

InstanceClaim InstanceClaim::take(const std::string& lockPath) {
    InstanceClaim claim;
    // O_NOFOLLOW refuses a link at the lock path, and O_CLOEXEC keeps the descriptor, and with it
    // the lock, out of programs this process executes.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return claim;
    // LOCK_NB fails at once while another process holds the lock. The claim is then left unheld,
    // and the caller hands over instead.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return claim;
    }
    claim.fd_ = fd;
    return claim;
}

// The moved-from object is left with -1, so only one object ever closes the descriptor.
InstanceClaim::InstanceClaim(InstanceClaim&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceClaim& InstanceClaim::operator=(InstanceClaim&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

InstanceClaim::~InstanceClaim() {
    if (fd_ >= 0)
        ::close(fd_); // lets the lock go
}

std::string encodeRequest(const OpenRequest& request) {
    std::string bytes(requestMagic, 4);
    // The length counts the four page bytes plus the file. For "a.pdf" it is 9, and the whole
    // request is 17 bytes.
    putUint32(bytes, static_cast<std::uint32_t>(4 + request.file.size()));
    // A negative page is sent as 0.
    putUint32(bytes, static_cast<std::uint32_t>(std::max(request.page, 0)));
    return bytes + request.file;
}

Framing decodeRequest(const std::string& bytes, OpenRequest& request) {
    // Only as many magic bytes as have arrived are compared. A partial start such as "FV" is
    // therefore Incomplete, while a wrong first byte is Malformed at once.
    const size_t known = std::min<size_t>(bytes.size(), 4);
    if (bytes.compare(0, known, requestMagic, known) != 0)
        return Framing::Malformed;
    if (bytes.size() < headerBytes)
        return Framing::Incomplete;
    const std::uint32_t length = getUint32(bytes, 4);
    // A length under 4 cannot hold the page. A length over the cap is refused before its bytes are
    // waited for.
    if (length < 4 || length > maxRequestPayload)
        return Framing::Malformed;
    if (bytes.size() < headerBytes + length)
        return Framing::Incomplete;
    const std::uint32_t page = getUint32(bytes, headerBytes);
    // A page above a billion becomes 0, which keeps the value inside int.
    request.page = page > 1'000'000'000 ? 0 : static_cast<int>(page);
    request.file = bytes.substr(headerBytes + 4, length - 4);
    // This keeps the rule that a request's file holds no NUL byte.
    if (request.file.find('\0') != std::string::npos)
        return Framing::Malformed;
    return Framing::Complete;
}

// SO_PEERCRED gives the credentials of the connected peer. A negative descriptor or a failing call
// gives nothing.
std::optional<unsigned> peerUid(long long socketDescriptor) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (socketDescriptor < 0 || getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET,
                                           SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    return credentials.uid;
}

bool handOver(const std::string& socketPath, const OpenRequest& request, int timeoutMs) {
    if (socketPath.empty())
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The running program may still be starting: it holds the claim before it listens.
    while (true) {
        // Each attempt waits for the time left. A failed attempt is aborted to reset the socket
        // and retried every 50 ms until the deadline.
        socket.connectToServer(QString::fromStdString(socketPath));
        if (socket.waitForConnected(
                static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0))))
            break;
        socket.abort();
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    // An unknown uid (nullopt) never equals getuid(), so a peer that cannot be checked is refused
    // as well.
    if (peerUid(socket.socketDescriptor()) != getuid()) {
        util::traceMessage("另一个用户的程序在" + socketPath + "监听，不交给它打开");
        return false;
    }
    const std::string bytes = encodeRequest(request);
    socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
    // The wait gets at least 1 ms, even once the deadline has passed.
    if (!socket.waitForBytesWritten(
            static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1))))
        return false;
    // The running program answers once it has the request: then this start may end.
    QByteArray answer;
    // At most 16 bytes are read in all, until a newline comes or a wait fails. Only "ok\n" counts
    // as taken, so "no\n", a closed connection or a timeout all give false.
    while (!answer.contains('\n') &&
           socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1))))
        answer += socket.read(16 - answer.size());
    return answer.startsWith("ok\n");
}

InstanceLink::InstanceLink(QObject* parent) : QObject(parent) {
    QObject::connect(&server_, &QLocalServer::newConnection, this, [this] { accept(); });
    watchdog_.setInterval(1000);
    QObject::connect(&watchdog_, &QTimer::timeout, this, [this] {
        if (!server_.isListening() && startListening())
            util::traceMessage("重新开始监听" + socketPath_);
    });
}

bool InstanceLink::listen(const std::string& socketPath,
                          std::function<void(const OpenRequest&)> onRequest) {
    socketPath_ = socketPath;
    onRequest_ = std::move(onRequest);
    if (!startListening())
        return false;
    watchdog_.start();
    return true;
}

bool InstanceLink::startListening() {
    server_.close();
    // UserAccessOption limits who may connect to the socket to this user.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.setMaxPendingConnections(maxConnections);
    // The caller holds the claim: a socket left here is one of a program that has ended.
    QLocalServer::removeServer(QString::fromStdString(socketPath_));
    if (server_.listen(QString::fromStdString(socketPath_))) {
        lastError_.clear();
        return true;
    }
    lastError_ = server_.errorString().toStdString();
    return false;
}

void InstanceLink::accept() {
    // Takes every pending connection on each newConnection signal.
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (peerUid(socket->socketDescriptor()) != getuid()) {
            socket->abort(); // another user's
            socket->deleteLater();
            continue;
        }
        // At most so many at once: the oldest goes. A request comes whole within milliseconds,
        // so the oldest is an idle one (or one whose end has gone): idle connections cannot keep
        // a new start out.
        std::erase_if(open_, [](const QPointer<QLocalSocket>& open) {
            return !open || open->state() != QLocalSocket::ConnectedState;
        });
        // With 16 connections still open, a 17th aborts the oldest.
        while (open_.size() >= static_cast<size_t>(maxConnections)) {
            if (QLocalSocket* oldest = open_.front())
                oldest->abort();
            open_.pop_front();
        }
        open_.emplace_back(socket);
        // A request that does not arrive whole in time is dropped.
        QTimer::singleShot(requestTimeoutMs, socket, [socket] { socket->abort(); });
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // peek leaves the bytes in the buffer, so each readyRead decodes from the start. The
            // read is capped at one byte past the largest whole request.
            const QByteArray bytes = socket->peek(headerBytes + maxRequestPayload + 1);
            OpenRequest request;
            const Framing framing = decodeRequest(bytes.toStdString(), request);
            if (framing == Framing::Incomplete)
                return; // not all there yet
            // Discards what was read, including any bytes after the request.
            socket->readAll();
            socket->write(framing == Framing::Complete ? "ok\n" : "no\n");
            socket->flush();
            // The answer goes out before onRequest runs, so the sending start can end while the
            // request is still being handled.
            socket->disconnectFromServer();
            if (framing == Framing::Complete && onRequest_)
                onRequest_(request);
        });
    }
}

} // namespace app
