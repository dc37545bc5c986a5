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
#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/linux/disk_answers.h"
#include "platform/platform.h"

class QDBusServiceWatcher;
class QTimer;

namespace lumen::platform {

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
    // The first fetch waits for the answer (a bounded wait); later ones, after
    // a service that did not answer or answered nonsense, do not.
    void fetch_objects();
    void fetch_objects_later();
    void take_objects(const QDBusMessage& reply);
    void set_state(ServiceVolume::State state, std::string reason);
    // Logs what was skipped of an answer, each line once.
    void warn_skipped(const QStringList& skipped);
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
    QTimer* retry_ = nullptr;                        // asks a service that did not answer again
    bool fetch_running_ = false;                     // an asynchronous fetch is under way
    std::set<QString> warned_;                       // what was skipped and said so
    QString held_block_;                             // the remote in use, while it is plugged in
    QString held_drive_;                             // and its drive
    std::set<QString> mount_running_;                // blocks whose Mount has not answered yet
    std::set<QString> mount_requested_;              // blocks mounted by us since they were plugged
    std::map<QString, std::string> mount_failures_;  // block -> the service's reason
    std::map<QString, QString> mounted_at_;          // block -> the path its Mount returned
    std::optional<ServiceVolume> answer_;            // what the last look found, while nothing changed
    std::optional<ServiceVolume> told_;              // what was last answered or told by `changed`
    QString logged_choice_;
    QStringList logged_elsewhere_;
};

}  // namespace lumen::platform
