#pragma once
// One running program per user and display: a later start hands the atlas it was asked to open
// to the program already running, through a local socket in a folder of the user's own, and ends
// without a window of its own. Both ends check that the other runs as the same user; requests are
// length-prefixed, capped in size and given a time limit. When the hand-over cannot be made, the
// later start runs a window of its own.
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace app {

struct OpenRequest {
    std::string file; // empty: only bring the window forward; any bytes but NUL
    int page = 0;
    bool operator==(const OpenRequest&) const = default;
};

// Where this user's program listens on this display, or why there is no such place.
struct InstanceAddress {
    std::string socketPath;
    std::string lockPath; // held by the running program
    std::string problem;  // empty when the address can be used
};

// A folder only this user can reach: `runtimeDir` ($XDG_RUNTIME_DIR) when it is such a folder,
// else "folivane-runtime-<uid>" in `tempDir`, made with mode 0700 when it is missing. Nothing, with
// the reason in `problem`, when a folder of that name is not a directory of this user's, closed to
// others.
std::optional<std::string> privateFolder(const std::string& runtimeDir, const std::string& tempDir,
                                         std::string& problem);
// The address for `display` ($WAYLAND_DISPLAY or $DISPLAY; empty: no display).
InstanceAddress instanceAddress(const std::string& runtimeDir, const std::string& tempDir,
                                const std::string& display);
// The address from this process's environment.
InstanceAddress instanceAddress();

// The claim to be the program running at an address: an exclusive lock on its lock file, held
// while this object lives and let go when the process ends however it ends. Two starts at the
// same moment: one holds it, the other hands over.
class InstanceClaim {
public:
    InstanceClaim() = default;
    static InstanceClaim take(const std::string& lockPath);
    InstanceClaim(InstanceClaim&& other) noexcept;
    InstanceClaim& operator=(InstanceClaim&& other) noexcept;
    InstanceClaim(const InstanceClaim&) = delete;
    InstanceClaim& operator=(const InstanceClaim&) = delete;
    ~InstanceClaim();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Sends the request to the program listening at `socketPath`, waiting up to `timeoutMs` for it
// to listen (it may be starting); true when a program of this user took it.
bool handOver(const std::string& socketPath, const OpenRequest& request, int timeoutMs = 5000);

class InstanceLink : public QObject {
public:
    explicit InstanceLink(QObject* parent = nullptr);
    // Listens for later starts at `socketPath` (the stale socket of a program that ended is
    // replaced: call it holding the claim); each request is passed to `onRequest` on this thread.
    // False when the socket cannot be made.
    bool listen(const std::string& socketPath, std::function<void(const OpenRequest&)> onRequest);
    std::string lastError() const { return lastError_; }

    static constexpr int maxConnections = 16; // served at once; a newer one sends the oldest off
    static constexpr int requestTimeoutMs = 2000;

private:
    bool startListening();
    void accept();

    QLocalServer server_;
    QTimer watchdog_; // listens again when the server stopped
    std::string socketPath_;
    std::string lastError_;
    // The connections being served, oldest first.
    std::deque<QPointer<QLocalSocket>> open_;
    std::function<void(const OpenRequest&)> onRequest_;
};

// A request on the wire: "FVO1", the payload's length (4 bytes, big-endian), then the payload:
// the page (4 bytes, big-endian) and the file's bytes.
inline constexpr size_t maxRequestPayload = 64 * 1024;
std::string encodeRequest(const OpenRequest& request);
enum class Framing { Incomplete, Malformed, Complete };
// Reads a request from the start of `bytes`.
Framing decodeRequest(const std::string& bytes, OpenRequest& request);

// The user id of the process at the other end of a connected local socket; nothing when it
// cannot be told.
std::optional<unsigned> peerUid(long long socketDescriptor);

} // namespace app
