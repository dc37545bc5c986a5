// The remote's volume on Linux, through the system's disk service (UDisks2 on
// the system bus): the service's objects are fetched once and then followed
// through its signals, so a poll that finds nothing changed asks nothing.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "platform/platform.h"

class QDBusServiceWatcher;

namespace lumen::platform {

// The service's objects, as far as finding the remote goes: blocks, their
// file systems and their drives, with the properties the service sent.
class DiskObjects {
public:
    // interface name -> its properties
    using Interfaces = QMap<QString, QVariantMap>;

    // Interfaces that an object gained (or that a snapshot lists); only those
    // that matter here are kept.
    void add_interfaces(const QString& path, const Interfaces& interfaces);
    void remove_interfaces(const QString& path, const QStringList& interfaces);
    void change_properties(const QString& path, const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);
    void clear() { objects_.clear(); }

    struct Remote {
        QString block;             // the block's object path
        QString device;            // "/dev/sdb1"
        QStringList mount_points;  // where it is mounted now, without the NUL bytes
        QStringList others;        // further blocks that qualify, by object path
        bool operator==(const Remote&) const = default;
    };
    // The block that is the remote: a file system labelled exactly
    // "LUMENSTAVE" whose drive is on USB. Of several, the one whose object
    // path sorts first, so the choice does not depend on the service's order.
    std::optional<Remote> remote() const;
    // File systems labelled "LUMENSTAVE" that are not on a USB drive (an
    // internal disk, a card reader, a loop device), by device.
    QStringList labelled_elsewhere() const;

private:
    static bool labelled_file_system(const Interfaces& interfaces);
    bool on_usb(const Interfaces& interfaces) const;

    std::map<QString, Interfaces> objects_;
};

// Follows the disk service on the system bus and mounts the remote where the
// desktop did not, once per plug. Made on the GUI thread, at the first look.
class DiskService : public QObject {
    Q_OBJECT

public:
    // `bus_name` names this connection to the system bus; each service has a
    // connection of its own, closed when it ends.
    explicit DiskService(QString bus_name = QStringLiteral("lumen-disk-service"), QObject* parent = nullptr);
    ~DiskService() override;
    DiskService(const DiskService&) = delete;
    DiskService& operator=(const DiskService&) = delete;

    // The remote's volume as the service sees it now. The first call connects
    // and fetches the service's objects; later calls answer from memory until
    // a signal changes something.
    ServiceVolume remote_volume();
    // What the service's signals have told so far.
    const DiskObjects& objects() const { return objects_; }

signals:
    // What remote_volume() answers has changed.
    void changed();

private slots:
    void on_interfaces_added(const QDBusMessage& message);
    void on_interfaces_removed(const QDBusMessage& message);
    void on_properties_changed(const QDBusMessage& message);
    void on_owner_changed(const QString& service, const QString& old_owner, const QString& new_owner);

private:
    void start();
    void fetch_objects();
    void set_state(ServiceVolume::State state, std::string reason);
    ServiceVolume look();
    void mount(const DiskObjects::Remote& remote);
    void on_mount_finished(const QString& block, const QString& device, const QDBusPendingCall& call);
    void forget_plug(const QString& block);
    // Answers afresh after a change, and tells when the answer is new.
    void refresh();

    QString bus_name_;
    bool started_ = false;
    ServiceVolume::State state_ = ServiceVolume::State::ready;
    std::string reason_;
    DiskObjects objects_;
    QDBusServiceWatcher* watcher_ = nullptr;
    std::set<QString> mount_requested_;              // blocks mounted by us since they were plugged
    std::map<QString, std::string> mount_failures_;  // block -> the service's reason
    std::map<QString, QString> mounted_at_;          // block -> the path its Mount returned
    std::optional<ServiceVolume> answer_;            // what the last look found, while nothing changed
    std::optional<ServiceVolume> told_;              // what was last answered or told by `changed`
    QString logged_choice_;
    QStringList logged_elsewhere_;
};

}  // namespace lumen::platform
