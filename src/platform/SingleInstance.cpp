// A local socket per user is the lock and the message channel at once: connecting to it
// tells whether the first instance still lives, and a crash leaves only a socket file that
// refuses connections.
#include "platform/SingleInstance.h"

#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {
// Waits of a second start are bounded: it runs before any window exists, and a first
// instance that does not answer within them counts as running.
constexpr int kConnectMs = 1500;
constexpr int kWriteMs = 1500;
// A message is one short line ended by a line feed; anything longer is not from a start of
// this program.
constexpr qsizetype kMaxMessage = 4096;

// Two starts at the same moment could both find no server and then remove each other's
// fresh socket. The check and the take-over therefore run under a lock file; a lock that
// stays taken (a start stopped half-way) is waited for at most a few seconds.
class TClaimLock {
public:
    explicit TClaimLock(const std::string& path)
    {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        for (int tries = 0; fd_ >= 0 && tries < 150; ++tries) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~TClaimLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TClaimLock(const TClaimLock&) = delete;
    TClaimLock& operator=(const TClaimLock&) = delete;

private:
    int fd_ = -1;
};

enum class TPeer { Running, Gone };

// A socket file that refuses connections, or none at all, means no first instance.
TPeer Connect(QLocalSocket& socket, const QString& path)
{
    socket.connectToServer(path);
    if (socket.waitForConnected(kConnectMs))
        return TPeer::Running;
    switch (socket.error()) {
    case QLocalSocket::SocketTimeoutError:
    case QLocalSocket::SocketResourceError:
        // No answer in time, or a full queue: something listens there.
        return TPeer::Running;
    default:
        return TPeer::Gone;
    }
}
}  // namespace

TSingleInstance::TSingleInstance(std::string name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

TSingleInstance::~TSingleInstance() = default;

std::string TSingleInstance::SocketPath() const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    std::string file;
    for (char c : name_) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
        file += plain ? c : '-';
    }
    return folder.toStdString() + "/" + file + "-" + std::to_string(::getuid());
}

bool TSingleInstance::Claim(const std::string& message)
{
    const std::string path = SocketPath();
    const QString socketPath = QString::fromStdString(path);
    TClaimLock lock(path + ".lock");
    {
        QLocalSocket socket;
        if (Connect(socket, socketPath) == TPeer::Running) {
            if (socket.state() == QLocalSocket::ConnectedState) {
                socket.write(QByteArray::fromStdString(message + "\n"));
                socket.waitForBytesWritten(kWriteMs);
                socket.disconnectFromServer();
                if (socket.state() != QLocalSocket::UnconnectedState)
                    socket.waitForDisconnected(kWriteMs);
            }
            return false;
        }
    }
    // Nobody answered: whatever socket file is left belongs to a crashed instance.
    QLocalServer::removeServer(socketPath);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_.get(), &QLocalServer::newConnection, this, &TSingleInstance::Accept);
    if (!server_->listen(socketPath)) {
        listenError_ = server_->errorString().toStdString();
        server_.reset();
    }
    return true;
}

void TSingleInstance::Accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Receive(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        Receive(socket);
    }
}

void TSingleInstance::Receive(QLocalSocket* socket)
{
    while (socket->canReadLine()) {
        QByteArray line = socket->readLine(kMaxMessage);
        if (line.endsWith('\n'))
            line.chop(1);
        if (OnMessage)
            OnMessage(line.toStdString());
    }
    if (socket->bytesAvailable() > kMaxMessage)
        socket->abort();
}
