/*
 * Finds the remote's volume on Linux through UDisks2 on the system bus, and asks for it to be
 * mounted when it is not. The first remote_volume() connects, subscribes to signals and fetches a
 * snapshot into the object store; from then on the signals keep that store current. Signal
 * handlers change the store and then call refresh(), which works out the answer anew with look()
 * and announces it only when it differs from the last one told. Mount requests, failures and
 * returned paths are kept by block object path and last for one plug.
 */
#include "platform/linux/disk_service.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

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

// The first fetch may start the service (the bus starts it on demand).
constexpr int FETCH_TIMEOUT_MS = 10000;
// Mounting a FAT volume takes well under a second; the service gives up on a
// stuck device long before this.
constexpr int MOUNT_TIMEOUT_MS = 60000;

std::shared_ptr<spdlog::logger> log() { return logging::channel("config"); }

// Decides what enters the store: an object that has only other interfaces gets no entry, and later
// changes to those interfaces are ignored.
bool kept(const QString& interface) { return interface == BLOCK || interface == FILESYSTEM || interface == DRIVE; }

// A byte string as the service sends paths: NUL-terminated, in the file
// system's encoding (UTF-8 on every desktop).
QString from_bytes(QByteArray bytes) {
    // Without the cut the NUL would stay in the text as a character: "/dev/sdb1\0" has to become
    // "/dev/sdb1". Bytes without a NUL are taken whole.
    const qsizetype end = bytes.indexOf('\0');
    if (end >= 0) bytes.truncate(end);
    return QString::fromUtf8(bytes);
}

// MountPoints ("aay") arrives as a marshalled argument inside the variant.
QStringList mount_points_of(const QVariant& value) {
    QStringList points;
    if (value.canConvert<QDBusArgument>()) {
        const auto argument = value.value<QDBusArgument>();
        // A value of another type cannot be read as an array and counts as not mounted.
        if (argument.currentType() != QDBusArgument::ArrayType) return points;
        argument.beginArray();
        while (!argument.atEnd()) {
            QByteArray bytes;
            argument >> bytes;
            // Empty paths are dropped here, so look() can use the first entry of a non-empty list
            // without checking it.
            if (const QString point = from_bytes(bytes); !point.isEmpty()) points << point;
        }
        argument.endArray();
    } else if (value.metaType() == QMetaType::fromType<QByteArrayList>()) {
        // A list that is already a plain Qt type needs no demarshalling.
        for (const QByteArray& bytes : value.value<QByteArrayList>()) {
            if (const QString point = from_bytes(bytes); !point.isEmpty()) points << point;
        }
    }
    return points;
}

// The properties this unit reads, in plain Qt types; the others are dropped.
QVariantMap normalised(const QString& interface, const QVariantMap& properties) {
    // Snapshot, added interfaces and property changes all pass through here, so the readers of the
    // store meet one shape for each property. A name counts only under its own interface.
    QVariantMap kept_properties;
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        const QString& name = it.key();
        const QVariant& value = it.value();
        if (interface == BLOCK && (name == QLatin1String("IdUsage") || name == QLatin1String("IdLabel"))) {
            kept_properties.insert(name, value.toString());
        } else if (interface == BLOCK && name == QLatin1String("Device")) {
            kept_properties.insert(name, from_bytes(value.toByteArray()));
        } else if (interface == BLOCK && name == QLatin1String("Drive")) {
            // Stored as plain text because on_usb() uses it as a key into the object store.
            kept_properties.insert(name, value.value<QDBusObjectPath>().path());
        } else if (interface == FILESYSTEM && name == QLatin1String("MountPoints")) {
            kept_properties.insert(name, mount_points_of(value));
        } else if (interface == DRIVE && name == QLatin1String("ConnectionBus")) {
            kept_properties.insert(name, value.toString());
        }
    }
    return kept_properties;
}

// "a{sa{sv}}": interface -> properties.
DiskObjects::Interfaces read_interfaces(const QDBusArgument& argument) {
    // Consumes exactly one map and leaves the argument just behind it, which fetch_objects() needs
    // to close its own map entry. The begin and end calls have to mirror the nesting of the data.
    DiskObjects::Interfaces interfaces;
    argument.beginMap();
    while (!argument.atEnd()) {
        QString name;
        QVariantMap properties;
        argument.beginMapEntry();
        argument >> name >> properties;
        argument.endMapEntry();
        interfaces.insert(name, properties);
    }
    argument.endMap();
    return interfaces;
}

std::string text(const QString& value) { return value.toStdString(); }

}  // namespace

// ---------------------------------------------------------------------------

void DiskObjects::add_interfaces(const QString& path, const Interfaces& interfaces) {
    for (auto it = interfaces.begin(); it != interfaces.end(); ++it) {
        if (!kept(it.key())) continue;
        // Replaces the interface's whole property map instead of merging. The object's entry is
        // created only here, behind the filter, so no empty objects are stored.
        objects_[path][it.key()] = normalised(it.key(), it.value());
    }
}

// Removal signals also come for objects and interfaces that were never stored, so an unknown one
// is simply ignored. An object goes with its last stored interface.
void DiskObjects::remove_interfaces(const QString& path, const QStringList& interfaces) {
    const auto object = objects_.find(path);
    if (object == objects_.end()) return;
    for (const QString& interface : interfaces) object->second.remove(interface);
    if (object->second.isEmpty()) objects_.erase(object);
}

void DiskObjects::change_properties(const QString& path, const QString& interface, const QVariantMap& changed,
                                    const QStringList& invalidated) {
    const auto object = objects_.find(path);
    // A change for something not stored must not create an entry: it would hold only the changed
    // properties and look like a complete object.
    if (object == objects_.end() || !object->second.contains(interface)) return;
    QVariantMap& properties = object->second[interface];
    const QVariantMap values = normalised(interface, changed);
    for (auto it = values.begin(); it != values.end(); ++it) properties.insert(it.key(), it.value());
    // An invalidated property comes without its new value, so the old one is removed and later
    // reads give an empty text or list.
    for (const QString& name : invalidated) properties.remove(name);
}

// True only when both interfaces are present; remote() relies on this when it dereferences their
// iterators unchecked. The label has to match exactly, including case.
bool DiskObjects::labelled_file_system(const Interfaces& interfaces) {
    const auto block = interfaces.find(BLOCK);
    if (block == interfaces.end() || !interfaces.contains(FILESYSTEM)) return false;
    return block->value(QStringLiteral("IdUsage")).toString() == QLatin1String("filesystem") &&
           block->value(QStringLiteral("IdLabel")).toString() == QLatin1String(REMOTE_VOLUME_LABEL);
}

// Looks up the drive object that the block names. While that drive is not in the store the block
// counts as not on USB; when the drive is added later, the refresh that follows finds the remote.
bool DiskObjects::on_usb(const Interfaces& interfaces) const {
    const auto drive = objects_.find(interfaces[BLOCK].value(QStringLiteral("Drive")).toString());
    if (drive == objects_.end() || !drive->second.contains(DRIVE)) return false;
    return drive->second[DRIVE].value(QStringLiteral("ConnectionBus")).toString() == QLatin1String("usb");
}

// Lists devices that have the right label but fail the USB test. It serves only the log; the fixed
// order lets look() compare the list with the last one.
QStringList DiskObjects::labelled_elsewhere() const {
    QStringList devices;
    for (const auto& [path, interfaces] : objects_) {
        if (labelled_file_system(interfaces) && !on_usb(interfaces)) {
            devices << interfaces[BLOCK].value(QStringLiteral("Device")).toString();
        }
    }
    return devices;
}

std::optional<DiskObjects::Remote> DiskObjects::remote() const {
    std::optional<Remote> found;
    // std::map keeps the object paths in order, so the first match is the choice.
    for (const auto& [path, interfaces] : objects_) {
        if (!labelled_file_system(interfaces) || !on_usb(interfaces)) continue;
        const auto block = interfaces.find(BLOCK);
        const auto filesystem = interfaces.find(FILESYSTEM);
        if (found) {
            // With fitting blocks at paths ending in sdb1 and sdc1, sdb1 is used and sdc1 lands
            // here. A remote plugged in later takes over if its path sorts first.
            found->others << path;
            continue;
        }
        found = Remote{path,
                       block->value(QStringLiteral("Device")).toString(),
                       filesystem->value(QStringLiteral("MountPoints")).toStringList(),
                       {}};
    }
    return found;
}

// ---------------------------------------------------------------------------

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
    // Set before connecting, so this runs once however it ends. Without a bus the state stays
    // no_bus, since no signal can arrive to change it.
    started_ = true;
    // The bus library reads DBUS_SYSTEM_BUS_ADDRESS once per process; read
    // here, it holds for each connection (each service of the tests has a bus
    // of its own).
    const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    // Qt registers the connection under bus_name_; fetch_objects() and mount() get the same one
    // back by that name.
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
    // A service that crashes sends no InterfacesRemoved; only the bus tells that its name has lost
    // its owner.
    watcher_ = new QDBusServiceWatcher(SERVICE, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &DiskService::on_owner_changed);
    fetch_objects();
}

void DiskService::fetch_objects() {
    // Cleared before the call, so that a failed fetch leaves no objects of an earlier run behind.
    objects_.clear();
    const QDBusMessage call =
        QDBusMessage::createMethodCall(SERVICE, ROOT, OBJECT_MANAGER, QStringLiteral("GetManagedObjects"));
    // Blocks the calling thread, for up to 10 seconds. No event loop runs meanwhile, so the signal
    // handlers cannot touch the store until the snapshot is complete.
    const QDBusMessage reply = QDBusConnection(bus_name_).call(call, QDBus::Block, FETCH_TIMEOUT_MS);
    // The shape is checked before demarshalling starts; a timeout arrives as an error message and
    // leaves by the same way.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        !reply.arguments().front().canConvert<QDBusArgument>()) {
        const QString why = reply.type() == QDBusMessage::ErrorMessage
                                ? reply.errorName() + QStringLiteral(": ") + reply.errorMessage()
                                : QStringLiteral("an answer of the wrong shape to GetManagedObjects");
        set_state(ServiceVolume::State::no_service, text(why));
        return;
    }
    const auto argument = reply.arguments().front().value<QDBusArgument>();
    argument.beginMap();
    while (!argument.atEnd()) {
        QDBusObjectPath path;
        argument.beginMapEntry();
        argument >> path;
        const DiskObjects::Interfaces interfaces = read_interfaces(argument);
        argument.endMapEntry();
        objects_.add_interfaces(path.path(), interfaces);
    }
    argument.endMap();
    set_state(ServiceVolume::State::ready, {});
}

void DiskService::set_state(ServiceVolume::State state, std::string reason) {
    // Compares with the old state, so the assignments have to stay below. The same failure with
    // the same reason is logged once; with a new reason it is logged again.
    if (state != state_ || reason != reason_) {
        // The technical cause, once; the person's message is the detection's.
        if (state == ServiceVolume::State::no_bus) {
            LOG_WARNING(log(), "Cannot connect to the system bus: {}", reason);
        } else if (state == ServiceVolume::State::no_service) {
            LOG_WARNING(log(), "The disk service UDisks2 does not answer: {}", reason);
        } else if (state_ != ServiceVolume::State::ready) {
            LOG_INFO(log(), "The disk service UDisks2 answers");
        }
    }
    state_ = state;
    reason_ = std::move(reason);
}

// Works out the answer from the state and the store, and may start a mount as a side effect. It
// runs at every refresh, so its log lines are guarded by what was logged last.
ServiceVolume DiskService::look() {
    if (state_ != ServiceVolume::State::ready) return {state_, std::nullopt, reason_};
    if (const QStringList elsewhere = objects_.labelled_elsewhere(); elsewhere != logged_elsewhere_) {
        if (!elsewhere.isEmpty()) {
            LOG_INFO(log(), "Labelled LUMENSTAVE but not on USB, so not the remote: {}",
                     text(elsewhere.join(QStringLiteral(", "))));
        }
        // Updated for an empty list too, so a device that goes and comes back is logged again.
        logged_elsewhere_ = elsewhere;
    }
    const auto remote = objects_.remote();
    if (!remote) {
        // Forgotten once no remote is left, so plugging several in again brings a new warning.
        logged_choice_.clear();
        return {};
    }
    if (!remote->others.isEmpty() && logged_choice_ != remote->block) {
        LOG_WARNING(log(), "Several remotes are plugged in ({}, {}); using {}", text(remote->block),
                    text(remote->others.join(QStringLiteral(", "))), text(remote->device));
        logged_choice_ = remote->block;
    }
    QString location;
    // Reported mount points win over a recorded failure: when the desktop mounts the volume first,
    // this program's own request can fail although the volume is usable.
    if (!remote->mount_points.isEmpty()) {
        location = remote->mount_points.front();
    } else if (const auto mounted = mounted_at_.find(remote->block); mounted != mounted_at_.end()) {
        location = mounted->second;
    } else if (const auto failure = mount_failures_.find(remote->block); failure != mount_failures_.end()) {
        // A failed mount is not tried again during the same plug; the failure stays the answer
        // until the plug ends, the service changes or a mount point appears.
        return {ServiceVolume::State::mount_failed, std::nullopt, failure->second};
    } else {
        // The request stays recorded after the mount has ended, so a volume mounted here and then
        // unmounted by the desktop is left alone until the next plug.
        if (!mount_requested_.contains(remote->block)) mount(*remote);
        // The same answer as for no remote, since there is no path to give yet. The end of the
        // mount or a change of MountPoints brings the next look.
        return {};
    }
    while (location.size() > 1 && location.endsWith(QLatin1Char('/'))) location.chop(1);
    // Slashes at the end are gone by now, while the size test above keeps a bare "/" intact.
    return {ServiceVolume::State::ready, text(location), {}};
}

void DiskService::mount(const DiskObjects::Remote& remote) {
    // Recorded before the call goes out, so that looks made before the reply do not send a second
    // one.
    mount_requested_.insert(remote.block);
    LOG_INFO(log(), "Mounting the remote's volume {}", text(remote.device));
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, remote.block, FILESYSTEM, QStringLiteral("Mount"));
    // Never a password prompt: a desktop session may mount removable disks
    // without one, and a prompt at every plug would be worse than the message.
    call << QVariantMap{{QStringLiteral("auth.no_user_interaction"), true}};
    // Asynchronous, so the window stays responsive. As a child of this object the watcher dies
    // with it, and its handler cannot run on a destroyed service.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection(bus_name_).asyncCall(call, MOUNT_TIMEOUT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, block = remote.block, device = remote.device](QDBusPendingCallWatcher* done) {
                // Deleted later, not at once: the watcher is still sending this signal, and the
                // next line reads the reply from it.
                done->deleteLater();
                on_mount_finished(block, device, *done);
            });
}

void DiskService::on_mount_finished(const QString& block, const QString& device, const QDBusPendingCall& call) {
    // Unplugged while the mount ran: that plug is over.
    if (!mount_requested_.contains(block)) return;
    // Mount returns the path as one string; a reply with another signature also counts as an
    // error.
    const QDBusPendingReply<QString> reply = call;
    if (reply.isError()) {
        // An error may come without a message; its name then gives the reason, so the answer does
        // not carry an empty one.
        const QString why = reply.error().message().isEmpty() ? reply.error().name() : reply.error().message();
        LOG_ERROR(log(), "Cannot mount the remote's volume {}: {} ({})", text(device), text(why),
                  text(reply.error().name()));
        mount_failures_[block] = text(why);
    } else {
        LOG_INFO(log(), "Mounted the remote's volume {} at {}", text(device), text(reply.value()));
        // The mount point also comes as a change of MountPoints; the path
        // the call gave serves where that change is late.
        if (!reply.value().isEmpty()) mounted_at_[block] = reply.value();
    }
    // Needed after a failure above all, because a failed mount changes no property and no signal
    // would bring another look.
    refresh();
}

// The three records must go together: a request left behind would stop the next mount, a failure
// would be reported for the new plug, and a path would name the old folder.
void DiskService::forget_plug(const QString& block) {
    mount_requested_.erase(block);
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
    const QList<QVariant> arguments = message.arguments();
    // An unexpected message is dropped before it can change the store.
    if (arguments.size() != 2 || !arguments[1].canConvert<QDBusArgument>()) return;
    const QString path = arguments[0].value<QDBusObjectPath>().path();
    // The signal names only the new interfaces. A block that gains Filesystem later keeps its
    // stored Block, and becomes the remote once both are there.
    objects_.add_interfaces(path, read_interfaces(arguments[1].value<QDBusArgument>()));
    refresh();
}

void DiskService::on_interfaces_removed(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 2) return;
    const QString path = arguments[0].value<QDBusObjectPath>().path();
    const QStringList interfaces = arguments[1].toStringList();
    // A block that loses its file system (or goes) ends its plug: the next
    // time it appears it is mounted again.
    if (interfaces.contains(BLOCK) || interfaces.contains(FILESYSTEM)) forget_plug(path);
    // Losing a Drive interface ends no plug, but the blocks that point to it then fail the USB
    // test.
    objects_.remove_interfaces(path, interfaces);
    refresh();
}

void DiskService::on_properties_changed(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // The three arguments are the interface name, the changed values and the names of invalidated
    // properties.
    if (arguments.size() != 3 || !arguments[1].canConvert<QDBusArgument>()) return;
    QVariantMap changed;
    arguments[1].value<QDBusArgument>() >> changed;
    // From here on the mount points say where the remote is: the path that
    // Mount gave only bridged the time until they came (and after an unmount
    // by the desktop it names a folder that is gone).
    if (arguments[0].toString() == FILESYSTEM && changed.contains(QStringLiteral("MountPoints"))) {
        mounted_at_.erase(message.path());
    }
    // The arguments name only the interface; which object changed is told by the path the signal
    // was sent from.
    objects_.change_properties(message.path(), arguments[0].toString(), changed, arguments[2].toStringList());
    refresh();
}

void DiskService::on_owner_changed(const QString&, const QString&, const QString& new_owner) {
    // The service stopped or started again: what it knew is gone or new.
    mount_requested_.clear();
    // Cleared before the refresh below: a request left from the old service would keep look() from
    // asking the new one to mount.
    mount_failures_.clear();
    mounted_at_.clear();
    if (new_owner.isEmpty()) {
        objects_.clear();
        set_state(ServiceVolume::State::no_service, "the service left the bus");
    } else {
        // Also reached when one owner replaces another directly, without an empty owner in
        // between.
        fetch_objects();
    }
    // Runs after a failed fetch as well, so that listeners hear that the service is not answering.
    refresh();
}

}  // namespace lumen::platform
