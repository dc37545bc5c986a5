// A private message bus that plays the system bus for one test, and a fake
// disk service on it (udisks2_template.py under python3-dbusmock) that the
// test plugs remotes into, mounts, refuses and unplugs.
#pragma once

#include <memory>

#include <QByteArray>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

namespace lumen::test {

class PrivateSystemBus {
public:
    // Starts a bus daemon and points DBUS_SYSTEM_BUS_ADDRESS at it until the
    // object ends. ready() tells whether it runs; why_not() says why not.
    PrivateSystemBus();
    ~PrivateSystemBus();
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    bool ready() const { return why_not_.isEmpty(); }
    QString why_not() const { return why_not_; }
    QString address() const { return address_; }

    // Starts the fake disk service on the bus; false (and why_not) when
    // python3-dbusmock cannot start it.
    bool start_disk_service();
    void stop_disk_service();
    // Runs a program on the bus (the real service, say) until the bus ends.
    bool start_program(const QString& program, const QStringList& arguments, const QString& bus_name);

    // The fake service's controls; each gives the object path it made.
    QString add_drive(const QString& name, const QString& connection_bus);
    QString add_filesystem(const QString& name, const QString& drive, const QString& label,
                           const QString& mounted_at = {}, const QString& mount_target = {});
    void refuse_mount(const QString& name, const QString& message,
                      const QString& error = QStringLiteral("org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain"));
    void set_mount_point(const QString& name, const QString& mounted_at);
    int mount_calls(const QString& name);
    void unplug(const QString& path);

    // The broken or hostile service. `expression` is a Python expression of
    // dbus-python values (a list of the message's values where a whole
    // message is given), typed `signature`.
    void slow_mount(const QString& name, int delay_ms);
    void set_mount_answer(const QString& name, const QString& signature, const QString& expression);
    void set_managed_answer(const QString& signature, const QString& expression);
    void set_silent(bool silent);
    void emit_raw(const QString& path, const QString& interface, const QString& name, const QString& signature,
                  const QString& expression);
    void set_raw_property(const QString& path, const QString& interface, const QString& name,
                          const QString& expression);

    static QString block_path(const QString& name) {
        return QStringLiteral("/org/freedesktop/UDisks2/block_devices/") + name;
    }

private:
    QDBusMessage control(const QString& method, const QVariantList& arguments);
    bool wait_for_name(const QString& name, int timeout_ms);

    QTemporaryDir dir_;
    QString why_not_;
    QString address_;
    QByteArray old_address_;
    bool had_address_ = false;
    QString connection_name_;
    std::unique_ptr<QProcess> daemon_;
    std::unique_ptr<QProcess> service_;
    std::unique_ptr<QProcess> program_;
};

}  // namespace lumen::test
