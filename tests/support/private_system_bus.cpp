/*
 * Runs a throwaway D-Bus daemon as a child process, points DBUS_SYSTEM_BUS_ADDRESS at it, and
 * drives a fake disk service through method calls on that bus. The constructor brings up the
 * daemon and a named connection, which the later calls look up again by name. Children started
 * afterwards find the bus through the inherited variable, so the daemon has to come first. A
 * failed start is recorded in why_not_, which nothing here clears, so ready() stays false from
 * then on. Test controls go through control(), which throws instead of touching why_not_.
 */
#include "private_system_bus.h"

#include <atomic>
#include <stdexcept>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace lumen::test {

namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.UDisks2");
const QString ROOT = QStringLiteral("/org/freedesktop/UDisks2");
// Control calls use this interface on the ROOT object, apart from the interfaces of the disk
// service being played.
const QString MOCK = QStringLiteral("org.freedesktop.DBus.Mock");
const QString PYTHON = QStringLiteral("/usr/bin/python3");

// Anyone on the bus may own any name and call anything: it is the test's alone.
const char* const BUS_CONFIG = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Asks politely first, then kills, so it can block for about 6 s (3 s for each wait). Resetting
// the pointer makes a second call do nothing, so the destructor can run after a failed start that
// has already cleaned up.
void stop(std::unique_ptr<QProcess>& process) {
    if (!process) return;
    process->terminate();
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(3000);
    }
    process.reset();
}

}  // namespace

PrivateSystemBus::PrivateSystemBus() {
    static std::atomic<int> count{0};
    // Qt keeps connections by name for the whole process, so each object needs its own: the first
    // gets lumen-test-bus-1, the second lumen-test-bus-2.
    connection_name_ = QStringLiteral("lumen-test-bus-%1").arg(++count);
    // Saved before the first early return, because the destructor restores the variable even when
    // no bus came up. The flag is needed since qgetenv gives an empty array both for an unset and
    // for an empty variable.
    had_address_ = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
    old_address_ = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (!dir_.isValid()) {
        why_not_ = QStringLiteral("no temporary folder");
        return;
    }
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QString::fromLatin1(BUS_CONFIG).arg(dir_.filePath(QStringLiteral("bus"))).toUtf8()) < 0) {
        why_not_ = QStringLiteral("cannot write the bus configuration");
        return;
    }
    // Closing flushes the buffered text, so the daemon finds the whole configuration when it opens
    // the file.
    file.close();
    daemon_ = std::make_unique<QProcess>();
    daemon_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With --nofork the daemon stays the process that QProcess started, so stop() reaches it. The
    // address comes on standard output, while errors are forwarded and cannot mix with it.
    daemon_->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                   QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon_->waitForStarted(5000)) {
        why_not_ = QStringLiteral("dbus-daemon cannot start (Debian package dbus-daemon): ") + daemon_->errorString();
        daemon_.reset();
        return;
    }
    // Started does not mean listening: the address line shows that the socket is there. The wait
    // runs in slices of 100 ms, up to 5 s in all.
    const QDeadlineTimer deadline(5000);
    while (!daemon_->canReadLine() && !deadline.hasExpired()) daemon_->waitForReadyRead(100);
    address_ = QString::fromUtf8(daemon_->readLine()).trimmed();
    if (address_.isEmpty()) {
        why_not_ = QStringLiteral("dbus-daemon printed no address");
        stop(daemon_);
        return;
    }
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
    if (!QDBusConnection::connectToBus(address_, connection_name_).isConnected()) {
        why_not_ = QStringLiteral("cannot connect to the private bus");
    }
}

// Clients go before the bus: stop_disk_service() still asks over the connection whether the name
// is gone, so the connection and the daemon must outlast it.
PrivateSystemBus::~PrivateSystemBus() {
    stop(program_);
    stop_disk_service();
    QDBusConnection::disconnectFromBus(connection_name_);
    stop(daemon_);
    if (had_address_) {
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", old_address_);
    } else {
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
}

// Asks the bus every 20 ms until some process owns the name. It needs a live connection, since
// interface() is null without one; the callers check ready() first.
bool PrivateSystemBus::wait_for_name(const QString& name, int timeout_ms) {
    QDBusConnection bus(connection_name_);
    const QDeadlineTimer deadline(timeout_ms);
    while (!deadline.hasExpired()) {
        if (bus.interface()->isServiceRegistered(name)) return true;
        QThread::msleep(20);
    }
    return false;
}

bool PrivateSystemBus::start_disk_service() {
    if (!ready()) return false;
    if (!QFileInfo::exists(PYTHON)) {
        why_not_ = PYTHON + QStringLiteral(" is missing (Debian package python3-dbusmock)");
        return false;
    }
    service_ = std::make_unique<QProcess>();
    service_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service_->setStandardOutputFile(QProcess::nullDevice());
    service_->start(PYTHON, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                             QStringLiteral(LUMEN_UDISKS_TEMPLATE)});
    // A running Python process may not have claimed the name yet, and calls sent before that would
    // find no service. A failed start skips the second wait; otherwise the two can take 20 s
    // together.
    if (!service_->waitForStarted(5000) || !wait_for_name(SERVICE, 15000)) {
        why_not_ = QStringLiteral("the fake disk service did not start (Debian package python3-dbusmock)");
        stop(service_);
        return false;
    }
    return true;
}

void PrivateSystemBus::stop_disk_service() {
    if (!service_) return;
    stop(service_);
    // The name is gone once the bus says so, not when the process ends.
    QDBusConnection bus(connection_name_);
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired() && bus.interface()->isServiceRegistered(SERVICE)) QThread::msleep(20);
}

bool PrivateSystemBus::start_program(const QString& program, const QStringList& arguments, const QString& bus_name) {
    if (!ready()) return false;
    program_ = std::make_unique<QProcess>();
    program_->setProcessChannelMode(QProcess::MergedChannels);
    // With merged channels this file receives standard error too. It lies in the temporary folder
    // and disappears with it.
    program_->setStandardOutputFile(dir_.filePath(QStringLiteral("program.log")));
    program_->start(program, arguments);
    if (!program_->waitForStarted(5000) || !wait_for_name(bus_name, 20000)) {
        why_not_ = program + QStringLiteral(" did not take its name on the bus");
        stop(program_);
        return false;
    }
    return true;
}

// Blocks for up to 10 s. An error reply or a timeout becomes an exception reading "method:
// message", so a failed control cannot pass unnoticed. The C++ type in each QVariant decides the
// D-Bus type: QString goes as a string, int as a 32-bit integer, bool as a boolean.
QDBusMessage PrivateSystemBus::control(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, ROOT, MOCK, method);
    call.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection(connection_name_).call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw std::runtime_error((method + QStringLiteral(": ") + reply.errorMessage()).toStdString());
    }
    return reply;
}

// The first value of the reply is unpacked as an object path; a reply without one gives an empty
// string.
QString PrivateSystemBus::add_drive(const QString& name, const QString& connection_bus) {
    return control(QStringLiteral("AddDrive"), {name, connection_bus})
        .arguments()
        .value(0)
        .value<QDBusObjectPath>()
        .path();
}

// `drive` is the path as add_drive() returns it, and it travels as a plain string, not as a D-Bus
// object path.
QString PrivateSystemBus::add_filesystem(const QString& name, const QString& drive, const QString& label,
                                         const QString& mounted_at, const QString& mount_target) {
    return control(QStringLiteral("AddFilesystem"), {name, drive, label, mounted_at, mount_target})
        .arguments()
        .value(0)
        .value<QDBusObjectPath>()
        .path();
}

// The service takes the error name before the message, the reverse of the parameters here; both
// are strings, so a mix-up would not be caught by the compiler.
void PrivateSystemBus::refuse_mount(const QString& name, const QString& message, const QString& error) {
    control(QStringLiteral("RefuseMount"), {name, error, message});
}

void PrivateSystemBus::set_mount_point(const QString& name, const QString& mounted_at) {
    control(QStringLiteral("SetMountPoint"), {name, mounted_at});
}

// A reply whose first value is missing or not a number counts as 0.
int PrivateSystemBus::mount_calls(const QString& name) {
    return control(QStringLiteral("MountCalls"), {name}).arguments().value(0).toInt();
}

void PrivateSystemBus::unplug(const QString& path) { control(QStringLiteral("Unplug"), {path}); }

void PrivateSystemBus::slow_mount(const QString& name, int delay_ms) {
    control(QStringLiteral("SlowMount"), {name, delay_ms});
}

// The expression is sent as text and nothing on this side checks it against the signature.
void PrivateSystemBus::set_mount_answer(const QString& name, const QString& signature, const QString& expression) {
    control(QStringLiteral("SetMountAnswer"), {name, signature, expression});
}

void PrivateSystemBus::set_managed_answer(const QString& signature, const QString& expression) {
    control(QStringLiteral("SetManagedAnswer"), {signature, expression});
}

void PrivateSystemBus::set_silent(bool silent) { control(QStringLiteral("SetSilent"), {silent}); }

void PrivateSystemBus::emit_raw(const QString& path, const QString& interface, const QString& name,
                                const QString& signature, const QString& expression) {
    control(QStringLiteral("EmitRaw"), {path, interface, name, signature, expression});
}

void PrivateSystemBus::set_raw_property(const QString& path, const QString& interface, const QString& name,
                                        const QString& expression) {
    control(QStringLiteral("SetRawProperty"), {path, interface, name, expression});
}

}  // namespace lumen::test
