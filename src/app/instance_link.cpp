#include "app/instance_link.h"

#include <QLocalSocket>

#include <memory>
#include <sstream>
#include <unistd.h>

namespace app {
namespace {
constexpr const char* requestHeader = "folivane-open 1";
constexpr qint64 maxRequestBytes = 64 * 1024;
} // namespace

QString instanceName() {
    return QStringLiteral("folivane-%1").arg(getuid());
}

std::string encodeRequest(const OpenRequest& request) {
    return std::string(requestHeader) + "\n" + std::to_string(request.page) + "\n" + request.file +
           "\n";
}

std::optional<OpenRequest> decodeRequest(const std::string& bytes) {
    std::istringstream lines(bytes);
    std::string header, page, file;
    if (!std::getline(lines, header) || header != requestHeader || !std::getline(lines, page) ||
        !std::getline(lines, file))
        return std::nullopt;
    OpenRequest request;
    request.file = file;
    try {
        request.page = std::max(0, std::stoi(page));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return request;
}

bool handOver(const QString& name, const OpenRequest& request, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    const std::string bytes = encodeRequest(request);
    socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running program answers once it has the request: then this start may end.
    return socket.waitForReadyRead(timeoutMs) && socket.readAll().startsWith("ok");
}

InstanceLink::InstanceLink(QObject* parent) : QObject(parent) {}

bool InstanceLink::listen(const QString& name, std::function<void(const OpenRequest&)> onRequest) {
    onRequest_ = std::move(onRequest);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(name)) {
        // A program that ended without closing leaves its socket file: take the name over.
        QLocalServer::removeServer(name);
        if (!server_.listen(name))
            return false;
    }
    QObject::connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                const QByteArray bytes = socket->peek(maxRequestBytes + 1);
                if (bytes.size() > maxRequestBytes) {
                    socket->abort();
                    return;
                }
                if (!bytes.endsWith('\n') || bytes.count('\n') < 3)
                    return; // not all there yet
                socket->readAll();
                const auto request = decodeRequest(bytes.toStdString());
                socket->write(request ? "ok\n" : "no\n");
                socket->flush();
                if (request && onRequest_)
                    onRequest_(*request);
            });
        }
    });
    return true;
}

} // namespace app
