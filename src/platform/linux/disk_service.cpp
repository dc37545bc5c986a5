#include "platform/linux/disk_service.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>

#include <QFileInfo>

#include "platform/device_events.h"
#include "platform/remote_disk.h"
#include "util/logging.h"

namespace lumen::platform {

namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.UDisks2");
const QString ROOT = QStringLiteral("/org/freedesktop/UDisks2");
const QString OBJECT_MANAGER = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString PROPERTIES = QStringLiteral("org.freedesktop.DBus.Properties");
// A mountable block object carries both Block and Filesystem; its drive is a separate object,
// which Block's Drive property points to.
const QString BLOCK = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString FILESYSTEM = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString DRIVE = QStringLiteral("org.freedesktop.UDisks2.Drive");

// The first fetch may start the service (the bus starts it on demand, in
// about a second); it is the one wait the window makes for the service.
constexpr int FETCH_TIMEOUT_MS = 5000;
// A service that did not answer, or answered nonsense, is asked again this
// often, without waiting for it.
constexpr int RETRY_MS = 5000;
constexpr int RETRY_TIMEOUT_MS = 10000;
// What was skipped of the service's answers is said once per kind; a service
// that makes up new paths without end does not fill the memory.
constexpr std::size_t WARNED_LIMIT = 256;
// Mounting a FAT volume takes well under a second; the service gives up on a
// stuck device long before this.
constexpr int MOUNT_TIMEOUT_MS = 60000;

std::shared_ptr<spdlog::logger> log() { return logging::channel("config"); }

std::string text(const QString& value) { return value.toStdString(); }

}  // namespace

DiskService::DiskService(QString bus_name, QObject* parent) : QObject(parent), bus_name_(std::move(bus_name)) {}

DiskService::~DiskService() {
    // Qt keeps a named connection open until it is disconnected by name; without start() no such
    // name was registered.
    if (started_) QDBusConnection::disconnectFromBus(bus_name_);
}

ServiceVolume DiskService::remote_volume() {
    if (!started_) start();
    if (!answer_) answer_ = look();
    // The caller knows this answer now, so refresh() stays silent until a different one comes.
    told_ = answer_;
    return *answer_;
}

void DiskService::start() {
    started_ = true;
    // The bus library reads DBUS_SYSTEM_BUS_ADDRESS once per process; read
    // here, it holds for each connection (each service of the tests has a bus
    // of its own).
    const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    QDBusConnection bus = address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, bus_name_)
                                            : QDBusConnection::connectToBus(address, bus_name_);
    if (!bus.isConnected()) {
        set_state(ServiceVolume::State::no_bus, text(bus.lastError().message()));
        return;
    }
    // Signals first, then the snapshot: nothing that happens in between is missed.
    bus.connect(SERVICE, ROOT, OBJECT_MANAGER, QStringLiteral("InterfacesAdded"), this,
                SLOT(on_interfaces_added(QDBusMessage)));
    bus.connect(SERVICE, ROOT, OBJECT_MANAGER, QStringLiteral("InterfacesRemoved"), this,
                SLOT(on_interfaces_removed(QDBusMessage)));
    // Any object of the service: mount points change on the blocks.
    bus.connect(SERVICE, QString(), PROPERTIES, QStringLiteral("PropertiesChanged"), this,
                SLOT(on_properties_changed(QDBusMessage)));
    watcher_ = new QDBusServiceWatcher(SERVICE, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &DiskService::on_owner_changed);
    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    retry_->setInterval(RETRY_MS);
    connect(retry_, &QTimer::timeout, this, &DiskService::fetch_objects_later);
    fetch_objects();
}

namespace {

QDBusMessage get_managed_objects() {
    return QDBusMessage::createMethodCall(SERVICE, ROOT, OBJECT_MANAGER, QStringLiteral("GetManagedObjects"));
}

}  // namespace

void DiskService::fetch_objects() {
    take_objects(QDBusConnection(bus_name_).call(get_managed_objects(), QDBus::Block, FETCH_TIMEOUT_MS));
}

void DiskService::fetch_objects_later() {
    if (fetch_running_) return;
    fetch_running_ = true;
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection(bus_name_).asyncCall(get_managed_objects(), RETRY_TIMEOUT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        fetch_running_ = false;
        take_objects(QDBusPendingReply<>(*done).reply());
        refresh();
    });
}

void DiskService::take_objects(const QDBusMessage& reply) {
    objects_.clear();
    held_block_.clear();
    held_drive_.clear();
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QString why = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
        // Not there at all: the watcher tells when it comes. Anything else
        // (no answer in time, a refusal) is asked again later.
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
            set_state(ServiceVolume::State::no_service, text(why));
        } else {
            set_state(ServiceVolume::State::not_answering, text(why));
            retry_->start();
        }
        return;
    }
    QStringList skipped;
    const auto objects = disk_answers::managed_objects(reply, skipped);
    if (!objects) {
        set_state(ServiceVolume::State::not_answering, text(skipped.join(QStringLiteral("; "))));
        retry_->start();
        return;
    }
    for (const auto& [path, interfaces] : *objects) objects_.add_interfaces(path, interfaces, &skipped);
    warn_skipped(skipped);
    retry_->stop();
    set_state(ServiceVolume::State::ready, {});
}

void DiskService::warn_skipped(const QStringList& skipped) {
    for (const QString& line : skipped) {
        if (warned_.size() >= WARNED_LIMIT || !warned_.insert(line).second) continue;
        LOG_WARNING(log(), "The disk service UDisks2 sent something unexpected, skipped: {}", text(line));
    }
}

void DiskService::set_state(ServiceVolume::State state, std::string reason) {
    if (state != state_ || reason != reason_) {
        // The technical cause, once; the person's message is the detection's.
        if (state == ServiceVolume::State::no_bus) {
            LOG_WARNING(log(), "Cannot connect to the system bus: {}", reason);
        } else if (state == ServiceVolume::State::no_service) {
            LOG_WARNING(log(), "The disk service UDisks2 does not answer: {}", reason);
        } else if (state == ServiceVolume::State::not_answering) {
            LOG_WARNING(log(), "The disk service UDisks2 does not answer: {}; asking again every {} s", reason,
                        RETRY_MS / 1000);
        } else if (state_ != ServiceVolume::State::ready) {
            LOG_INFO(log(), "The disk service UDisks2 answers");
        }
    }
    state_ = state;
    reason_ = std::move(reason);
}

ServiceVolume DiskService::look() {
    if (state_ != ServiceVolume::State::ready) return {state_, std::nullopt, reason_, {}};
    if (const QStringList elsewhere = objects_.labelled_elsewhere(); elsewhere != logged_elsewhere_) {
        if (!elsewhere.isEmpty()) {
            LOG_INFO(log(), "Labelled LUMENSTAVE but not on USB, so not the remote: {}",
                     text(elsewhere.join(QStringLiteral(", "))));
        }
        logged_elsewhere_ = elsewhere;
    }
    // The remote in use stays in use while it is plugged in, on the same
    // drive: a second one never takes its place, whatever its name sorts.
    const bool still_held = !held_block_.isEmpty() && objects_.drive_of(held_block_) == held_drive_;
    const auto remote = objects_.remote(still_held ? held_block_ : QString());
    if (!remote) {
        logged_choice_.clear();
        held_block_.clear();
        held_drive_.clear();
        return {};
    }
    held_block_ = remote->block;
    held_drive_ = objects_.drive_of(remote->block);
    std::vector<std::string> others;
    for (const QString& other : remote->others) others.push_back(text(objects_.describe(other)));
    const QString choice = remote->block + QLatin1Char('\n') + remote->others.join(QLatin1Char('\n'));
    if (!remote->others.isEmpty() && logged_choice_ != choice) {
        LOG_WARNING(log(), "Several remotes are plugged in ({}, {}); using {}", text(remote->block),
                    text(remote->others.join(QStringLiteral(", "))), text(remote->device));
    }
    logged_choice_ = choice;
    QString location;
    for (const QString& point : remote->mount_points) {
        // A mount point that is no folder (a service that makes one up) is
        // not taken; the next one, or none.
        if (QFileInfo(point).isDir()) {
            location = point;
            break;
        }
        warn_skipped({QStringLiteral("the mount point %1 of %2 is not a folder").arg(point, remote->device)});
    }
    if (location.isEmpty() && !remote->mount_points.isEmpty()) return {ServiceVolume::State::ready, {}, {}, others};
    if (location.isEmpty()) {
        if (const auto mounted = mounted_at_.find(remote->block); mounted != mounted_at_.end()) {
            location = mounted->second;
        } else if (const auto failure = mount_failures_.find(remote->block); failure != mount_failures_.end()) {
            return {ServiceVolume::State::mount_failed, std::nullopt, failure->second, others};
        } else {
            if (!mount_requested_.contains(remote->block)) mount(*remote);
            if (mount_running_.contains(remote->block)) return {ServiceVolume::State::opening, {}, {}, others};
            return {ServiceVolume::State::ready, {}, {}, others};
        }
    }
    while (location.size() > 1 && location.endsWith(QLatin1Char('/'))) location.chop(1);
    return {ServiceVolume::State::ready, text(location), {}, others};
}

void DiskService::mount(const DiskObjects::Remote& remote) {
    mount_requested_.insert(remote.block);
    mount_running_.insert(remote.block);
    LOG_INFO(log(), "Mounting the remote's volume {}", text(remote.device));
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, remote.block, FILESYSTEM, QStringLiteral("Mount"));
    // Never a password prompt: a desktop session may mount removable disks
    // without one, and a prompt at every plug would be worse than the message.
    call << QVariantMap{{QStringLiteral("auth.no_user_interaction"), true}};
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection(bus_name_).asyncCall(call, MOUNT_TIMEOUT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, block = remote.block, device = remote.device](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                on_mount_finished(block, device, *done);
            });
}

void DiskService::on_mount_finished(const QString& block, const QString& device, const QDBusPendingCall& call) {
    mount_running_.erase(block);
    // Unplugged while the mount ran: that plug is over.
    if (!mount_requested_.contains(block)) return;
    // Any answer is taken and then checked: a reply typed otherwise is
    // looked at, not trusted.
    const QDBusPendingReply<> reply = call;
    if (reply.isError()) {
        const QString why = reply.error().message().isEmpty() ? reply.error().name() : reply.error().message();
        LOG_ERROR(log(), "Cannot mount the remote's volume {}: {} ({})", text(device), text(why),
                  text(reply.error().name()));
        mount_failures_[block] = text(why);
    } else {
        QStringList skipped;
        const auto folder = disk_answers::mount_answer(reply.reply(), skipped);
        if (folder && !QFileInfo(*folder).isDir()) {
            skipped << QStringLiteral("The answer to Mount, \"%1\", is not a folder").arg(*folder);
        }
        warn_skipped(skipped);
        if (folder && skipped.isEmpty()) {
            LOG_INFO(log(), "Mounted the remote's volume {} at {}", text(device), text(*folder));
            // The mount point also comes as a change of MountPoints; the path
            // the call gave serves where that change is late.
            mounted_at_[block] = *folder;
        } else {
            LOG_INFO(log(), "Mounted the remote's volume {}; waiting for its mount point", text(device));
        }
    }
    refresh();
}

void DiskService::forget_plug(const QString& block) {
    mount_requested_.erase(block);
    mount_running_.erase(block);
    mount_failures_.erase(block);
    mounted_at_.erase(block);
}

void DiskService::refresh() {
    answer_ = look();
    if (told_ == answer_) return;
    // Set before the signals go out: slots on the same thread run at once and may call
    // remote_volume(), which has to give the new answer already.
    told_ = answer_;
    emit changed();
    emit DeviceEvents::instance().volumes_changed();
}

void DiskService::on_interfaces_added(const QDBusMessage& message) {
    QStringList skipped;
    if (const auto added = disk_answers::interfaces_added(message, skipped)) {
        objects_.add_interfaces(added->path, added->interfaces, &skipped);
    }
    warn_skipped(skipped);
    refresh();
}

void DiskService::on_interfaces_removed(const QDBusMessage& message) {
    QStringList skipped;
    const auto removed = disk_answers::interfaces_removed(message, skipped);
    warn_skipped(skipped);
    if (!removed) return;
    // A block that loses its file system (or goes) ends its plug: the next
    // time it appears it is mounted again.
    if (removed->interfaces.contains(BLOCK) || removed->interfaces.contains(FILESYSTEM)) {
        forget_plug(removed->path);
        if (removed->path == held_block_) held_block_.clear();
    }
    objects_.remove_interfaces(removed->path, removed->interfaces);
    refresh();
}

void DiskService::on_properties_changed(const QDBusMessage& message) {
    QStringList skipped;
    const auto changed = disk_answers::properties_changed(message, skipped);
    if (changed) {
        // From here on the mount points say where the remote is: the path
        // that Mount gave only bridged the time until they came (and after an
        // unmount by the desktop it names a folder that is gone).
        if (changed->interface == FILESYSTEM && changed->changed.contains(QStringLiteral("MountPoints"))) {
            mounted_at_.erase(message.path());
        }
        objects_.change_properties(message.path(), changed->interface, changed->changed, changed->invalidated,
                                   &skipped);
    }
    warn_skipped(skipped);
    if (changed) refresh();
}

void DiskService::on_owner_changed(const QString&, const QString&, const QString& new_owner) {
    // The service stopped or started again: what it knew is gone or new.
    mount_requested_.clear();
    mount_running_.clear();
    mount_failures_.clear();
    mounted_at_.clear();
    retry_->stop();
    if (new_owner.isEmpty()) {
        objects_.clear();
        held_block_.clear();
        set_state(ServiceVolume::State::no_service, "the service left the bus");
        refresh();
    } else {
        // Without waiting: the window goes on while the new service starts.
        fetch_objects_later();
    }
}

}  // namespace lumen::platform
