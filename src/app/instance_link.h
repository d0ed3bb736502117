#pragma once
// One running program per user: a later start hands the atlas it was asked to open to the
// program already running, through a local socket, and ends without a window of its own.
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace app {

struct OpenRequest {
    std::string file; // empty: only bring the window forward
    int page = 0;
};

// The socket's name for this user.
QString instanceName();

// Sends the request to the running program; true when one took it.
bool handOver(const QString& name, const OpenRequest& request, int timeoutMs = 2000);

class InstanceLink : public QObject {
public:
    explicit InstanceLink(QObject* parent = nullptr);
    // Listens for later starts; each request is passed to `onRequest` on this thread. False when
    // the name cannot be taken.
    bool listen(const QString& name, std::function<void(const OpenRequest&)> onRequest);

private:
    QLocalServer server_;
    std::function<void(const OpenRequest&)> onRequest_;
};

std::string encodeRequest(const OpenRequest& request);
std::optional<OpenRequest> decodeRequest(const std::string& bytes);

} // namespace app
