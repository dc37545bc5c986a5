#include "single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QWindow>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "util/logging.h"
#include "util/paths.h"

namespace lumen {

namespace {

std::shared_ptr<spdlog::logger> log() {
    static const auto channel = logging::channel("single_instance");
    return channel;
}

constexpr int kConnectMs = 1000;
// The first window answers from its event loop, which a save to a slow
// stick may hold for a few seconds.
constexpr int kAnswerMs = 8000;
const QByteArray kAsk = "raise\n";
const QByteArray kAnswer = "ok\n";

// Where the socket and its lock file go: the user's runtime folder (owner
// only, cleared at log-out), else the system's temporary folder.
QString folder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists()) return runtime;
    return QDir::tempPath();
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
}

QString SingleInstance::server_name() {
    const std::u8string data = paths::data_dir().u8string();
    QByteArray who(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
#ifndef _WIN32
    who += "\n" + QByteArray::number(static_cast<qulonglong>(::getuid()));
#endif
    const QString tag = QString::fromLatin1(QCryptographicHash::hash(who, QCryptographicHash::Sha256).toHex().left(16));
    const QString name = QStringLiteral("lumenstave-configuration-") + tag;
#ifdef _WIN32
    return name;
#else
    // A full path in our own folder; a plain name (in the temporary folder)
    // where that path would be too long for a socket's address.
    const QString path = QDir(folder()).filePath(name + QStringLiteral(".socket"));
    return path.toUtf8().size() < 100 ? path : name;
#endif
}

SingleInstance::Start SingleInstance::claim() {
    const QString name = server_name();
    // Held for a moment only; Qt takes one left by a killed start as stale.
    const QString lock_path = QDir(folder()).filePath(QFileInfo(name).fileName() + QStringLiteral(".lock"));
    QLockFile starting(lock_path);
    starting.setStaleLockTime(10000);
    if (!starting.tryLock(5000))
        LOG_WARNING(log(), "Could not take the start-up lock {}; going on without it", lock_path.toStdString());

    QLocalSocket other;
    other.connectToServer(name);
    if (other.waitForConnected(kConnectMs)) {
        other.write(kAsk);
        QByteArray answer;
        while (!answer.contains('\n') && other.waitForReadyRead(kAnswerMs)) answer += other.readAll();
        if (answer == kAnswer) {
            LOG_INFO(log(), "A window is open already; it was asked to come forward, and this start ends");
            return Start::handed_over;
        }
        message_ = QStringLiteral(
            "Another window of Lumenstave Configuration is open but does not answer; close it (or end it) and "
            "start again.");
        LOG_ERROR(log(), "{}", message_.toStdString());
        return Start::failed;
    }

    // No window answers: a socket still there was left by one that ended
    // without closing it.
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        // Not fatal: this window works, it just cannot be found by the next start.
        LOG_WARNING(log(), "Cannot listen for later starts on {}: {}", name.toStdString(),
                    server_->errorString().toStdString());
        return Start::first;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* asking = server_->nextPendingConnection()) {
            connect(asking, &QLocalSocket::disconnected, asking, &QObject::deleteLater);
            connect(asking, &QLocalSocket::readyRead, this, [this, asking] {
                if (!asking->canReadLine()) {
                    if (asking->bytesAvailable() > 64) asking->abort();
                    return;
                }
                if (asking->readLine(64) != kAsk) {
                    asking->abort();
                    return;
                }
                LOG_INFO(log(), "Another start asked for this window");
                asking->write(kAnswer);
                asking->flush();
                asking->disconnectFromServer();
                if (window_) {
                    bring_forward();
                } else {
                    pending_ = true;
                }
            });
        }
    });
    LOG_DEBUG(log(), "Listening for later starts on {}", name.toStdString());
    return Start::first;
}

void SingleInstance::set_window(QWindow* window) {
    window_ = window;
    if (window_ && std::exchange(pending_, false)) bring_forward();
}

void SingleInstance::bring_forward() {
    window_->show();
    if (window_->windowStates() & Qt::WindowMinimized)
        window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
    window_->raise();
    window_->requestActivate();
    LOG_INFO(log(), "Brought the window forward (raised, activation requested)");
    emit asked();
}

}  // namespace lumen
