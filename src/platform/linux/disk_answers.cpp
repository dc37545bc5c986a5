/*
 * Turns the disk service's D-Bus messages into plain Qt values and picks the remote from them. The
 * readers in disk_answers check a message's signature, unpack it and hold no state. DiskObjects
 * takes values of the shapes they return, drops what it has no use for, checks each remaining
 * property's type and stores the result by object path. Its queries work on that map afresh at
 * each call, so the answer follows whatever was added, changed or removed before. A property that
 * was dropped reads as empty there.
 */
#include "platform/linux/disk_answers.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QMetaType>

#include "platform/remote_disk.h"

namespace lumen::platform {

namespace {

// Block and Filesystem have to be on the same object for a match, while Drive is on an object of
// its own, reached through the block's Drive property.
const QString BLOCK = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString FILESYSTEM = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString DRIVE = QStringLiteral("org.freedesktop.UDisks2.Drive");

bool kept(const QString& interface) { return interface == BLOCK || interface == FILESYSTEM || interface == DRIVE; }

// A byte string as the service sends paths: NUL-terminated, in the file
// system's encoding (UTF-8 on every desktop).
QString from_bytes(QByteArray bytes) {
    // Everything from the first NUL on is cut, so "/dev/sdb1\0" gives "/dev/sdb1"; bytes without a
    // NUL are taken whole.
    const qsizetype end = bytes.indexOf('\0');
    if (end >= 0) bytes.truncate(end);
    return QString::fromUtf8(bytes);
}

// The D-Bus type of a property's value, for the line that says it was skipped.
QString type_of(const QVariant& value) {
    // A value still marshalled would only show up as QDBusArgument, so its D-Bus signature is
    // asked for instead. Values that Qt has already unpacked give the Qt type's name, such as
    // "QString".
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return value.value<QDBusArgument>().currentSignature();
    return QString::fromLatin1(value.metaType().name());
}

QString wrong_type(const QString& what, const QString& type, const char* expected) {
    // One arg() call with all three texts fills the places in a single pass, so a "%2" inside a
    // path or type from the service is not replaced in turn.
    return QStringLiteral("%1 has the type %2, not %3").arg(what, type, QLatin1String(expected));
}

// MountPoints ("aay"): marshalled inside the variant when it comes from the
// bus, a list of byte strings when a test gives it.
std::optional<QStringList> mount_points_of(const QVariant& value, const QString& where, QStringList& skipped) {
    QByteArrayList byte_strings;
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const auto argument = value.value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("aay")) {
            skipped << wrong_type(where, argument.currentSignature(), "aay");
            // No value means the property could not be read; an empty list means that the file
            // system is mounted nowhere. The caller stores only the latter.
            return std::nullopt;
        }
        // The signature is checked: each element is a byte string, so each
        // read moves on and the loop ends.
        argument >> byte_strings;
    } else if (value.metaType() == QMetaType::fromType<QByteArrayList>()) {
        byte_strings = value.value<QByteArrayList>();
    } else {
        skipped << wrong_type(where, type_of(value), "aay");
        return std::nullopt;
    }
    QStringList points;
    for (const QByteArray& bytes : byte_strings) {
        const QString point = from_bytes(bytes);
        if (point.isEmpty()) continue;
        // One refused entry does not cost the others: of "/media/ada/LUMENSTAVE" and "media/x",
        // the first is kept and the second gets a line.
        if (!disk_answers::plausible_mount_point(point)) {
            skipped << QStringLiteral("%1 lists \"%2\", which is not an absolute folder").arg(where, point);
            continue;
        }
        points << point;
    }
    return points;
}

// The properties this unit reads, in plain Qt types; the others are dropped,
// and so is each of ours whose value has another type than the documented one.
QVariantMap normalised(const QString& path, const QString& interface, const QVariantMap& properties,
                       QStringList& skipped) {
    QVariantMap kept_properties;
    const auto string_property = [&](const QString& name, const QVariant& value) {
        if (value.metaType() == QMetaType::fromType<QString>()) {
            kept_properties.insert(name, value.toString());
        } else {
            skipped << wrong_type(path + QLatin1Char(' ') + name, type_of(value), "s");
        }
    };
    // A property is matched by interface and name together. Names not listed here are dropped
    // silently; a listed one with the wrong type leaves a line in `skipped` and no entry in the
    // result.
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        const QString& name = it.key();
        const QVariant& value = it.value();
        if (interface == BLOCK && (name == QLatin1String("IdUsage") || name == QLatin1String("IdLabel"))) {
            string_property(name, value);
        } else if (interface == BLOCK && name == QLatin1String("Device")) {
            // QtDBus unpacks "ay" to QByteArray and "o" to QDBusObjectPath by itself, so unlike
            // MountPoints these need no reading from a QDBusArgument.
            if (value.metaType() == QMetaType::fromType<QByteArray>()) {
                kept_properties.insert(name, from_bytes(value.toByteArray()));
            } else {
                skipped << wrong_type(path + QStringLiteral(" Device"), type_of(value), "ay");
            }
        } else if (interface == BLOCK && name == QLatin1String("Drive")) {
            if (value.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
                // Stored as plain text, because on_usb looks it up as a key among the object
                // paths.
                kept_properties.insert(name, value.value<QDBusObjectPath>().path());
            } else {
                skipped << wrong_type(path + QStringLiteral(" Drive"), type_of(value), "o");
            }
        } else if (interface == FILESYSTEM && name == QLatin1String("MountPoints")) {
            if (auto points = mount_points_of(value, path + QStringLiteral(" MountPoints"), skipped)) {
                kept_properties.insert(name, *points);
            }
        } else if (interface == DRIVE && name == QLatin1String("ConnectionBus")) {
            string_property(name, value);
        }
    }
    return kept_properties;
}

// "a{sa{sv}}": interface -> properties; the caller has checked the signature.
DiskObjects::Interfaces read_interfaces(const QDBusArgument& argument) {
    DiskObjects::Interfaces interfaces;
    // Reads exactly one map from the current position and leaves the argument just behind it, so
    // it also works in the middle of managed_objects' outer entry. The argument must stay const:
    // the non-const endMap and the entry calls are the ones for writing.
    argument.beginMap();
    while (!argument.atEnd()) {
        QString name;
        QVariantMap properties;
        argument.beginMapEntry();
        argument >> name >> properties;
        argument.endMapEntry();
        // If a name comes twice, the later entry replaces the earlier.
        interfaces.insert(name, properties);
    }
    argument.endMap();
    return interfaces;
}

// The message has the signature `expected`; otherwise a line for `skipped`.
bool shaped(const QDBusMessage& message, const char* what, const char* expected, QStringList& skipped) {
    // The signature covers all the arguments at once, so after a match the readers can use at(0),
    // at(1) and at(2) as far as it reaches without checking the count.
    if (message.signature() == QLatin1String(expected)) return true;
    skipped << QStringLiteral("%1 has the type %2, not %3")
                   .arg(QLatin1String(what),
                        message.signature().isEmpty() ? QStringLiteral("(nothing)") : message.signature(),
                        QLatin1String(expected));
    return false;
}

// For arguments that QtDBus leaves marshalled, such as "a{sv}"; call it only after shaped() has
// accepted the message. Simple ones such as "s", "o" and "as" arrive unpacked and are read
// directly.
QDBusArgument argument_at(const QDBusMessage& message, int index) {
    return message.arguments().at(index).value<QDBusArgument>();
}

}  // namespace

// ---------------------------------------------------------------------------

void DiskObjects::add_interfaces(const QString& path, const Interfaces& interfaces, QStringList* skipped) {
    QStringList ignored;
    for (auto it = interfaces.begin(); it != interfaces.end(); ++it) {
        // Checked before objects_[path] is touched, since that creates the entry: an object with
        // none of the three interfaces never gets one.
        if (!kept(it.key())) continue;
        // The interface's earlier properties are replaced as a whole, not merged; the object's
        // other interfaces stay as they were.
        objects_[path][it.key()] = normalised(path, it.key(), it.value(), skipped ? *skipped : ignored);
    }
}

void DiskObjects::remove_interfaces(const QString& path, const QStringList& interfaces) {
    const auto object = objects_.find(path);
    if (object == objects_.end()) return;
    for (const QString& interface : interfaces) object->second.remove(interface);
    // An object leaves the map with its last interface, so no entry is left empty. Paths and
    // interfaces that are not stored are ignored.
    if (object->second.isEmpty()) objects_.erase(object);
}

void DiskObjects::change_properties(const QString& path, const QString& interface, const QVariantMap& changed,
                                    const QStringList& invalidated, QStringList* skipped) {
    const auto object = objects_.find(path);
    // A change never creates anything: it counts only for an interface that add_interfaces has
    // stored, which also keeps out the interfaces this class does not follow.
    if (object == objects_.end() || !object->second.contains(interface)) return;
    QStringList ignored;
    QVariantMap& properties = object->second[interface];
    const QVariantMap values = normalised(path, interface, changed, skipped ? *skipped : ignored);
    // Merged into what is stored. A changed value of the wrong type is missing from `values`, so
    // the earlier value stays.
    for (auto it = values.begin(); it != values.end(); ++it) properties.insert(it.key(), it.value());
    // Done after the merge, so a name that is both changed and invalidated ends up removed.
    // Without IdLabel, for example, the block no longer qualifies until a new value comes.
    for (const QString& name : invalidated) properties.remove(name);
}

bool DiskObjects::labelled_file_system(const Interfaces& interfaces) {
    const auto block = interfaces.find(BLOCK);
    if (block == interfaces.end() || !interfaces.contains(FILESYSTEM)) return false;
    // A missing property reads as an empty text and fails the comparison. The label must match in
    // full and in case: "LUMENSTAVE1" does not.
    return block->value(QStringLiteral("IdUsage")).toString() == QLatin1String("filesystem") &&
           block->value(QStringLiteral("IdLabel")).toString() == QLatin1String(REMOTE_VOLUME_LABEL);
}

bool DiskObjects::on_usb(const Interfaces& interfaces) const {
    // Follows the block to its drive's object. While that object is not stored the answer is
    // false, so a block that is added before its drive begins to qualify once the drive is there.
    // The lookups are on const maps and add no entries.
    const auto drive = objects_.find(interfaces[BLOCK].value(QStringLiteral("Drive")).toString());
    if (drive == objects_.end() || !drive->second.contains(DRIVE)) return false;
    return drive->second[DRIVE].value(QStringLiteral("ConnectionBus")).toString() == QLatin1String("usb");
}

QStringList DiskObjects::labelled_elsewhere() const {
    QStringList devices;
    for (const auto& [path, interfaces] : objects_) {
        // This also takes in a labelled block whose drive is not stored or has no known bus. The
        // device is an empty text where that property was skipped.
        if (labelled_file_system(interfaces) && !on_usb(interfaces)) {
            devices << interfaces[BLOCK].value(QStringLiteral("Device")).toString();
        }
    }
    return devices;
}

QString DiskObjects::drive_of(const QString& block) const {
    const auto object = objects_.find(block);
    if (object == objects_.end()) return {};
    // A block without the property and an unknown path both give an empty text.
    return object->second.value(BLOCK).value(QStringLiteral("Drive")).toString();
}

QString DiskObjects::describe(const QString& block) const {
    const auto object = objects_.find(block);
    if (object == objects_.end()) return block;
    // Falls back to the object path when the block is unknown or its device is; of several mount
    // points only the first is named.
    QString device = object->second.value(BLOCK).value(QStringLiteral("Device")).toString();
    if (device.isEmpty()) device = block;
    const QStringList points = object->second.value(FILESYSTEM).value(QStringLiteral("MountPoints")).toStringList();
    return points.isEmpty() ? device : device + QStringLiteral(" at ") + points.front();
}

std::optional<DiskObjects::Remote> DiskObjects::remote(const QString& held) const {
    std::optional<Remote> found;
    const auto held_object = held.isEmpty() ? objects_.end() : objects_.find(held);
    // With sdb1 and sdc1 both qualifying and sdc1 held, the loop passes over sdb1, takes sdc1 and
    // lists sdb1 in `others`. Once sdc1 loses its label or is removed, this is false and sdb1 is
    // taken.
    const bool keep_held = held_object != objects_.end() && qualifies(held_object->second);
    // std::map keeps the object paths in order, so the first match is the
    // choice where none is held.
    for (const auto& [path, interfaces] : objects_) {
        if (!qualifies(interfaces)) continue;
        if (keep_held && path != held) continue;
        // Being mounted is no condition: an unmounted remote is returned with an empty list of
        // mount points.
        found = Remote{path,
                       interfaces[BLOCK].value(QStringLiteral("Device")).toString(),
                       interfaces[FILESYSTEM].value(QStringLiteral("MountPoints")).toStringList(),
                       {}};
        break;
    }
    if (!found) return found;
    // A second pass over the whole map, because a held block can have other qualifying ones before
    // it as well as after it.
    for (const auto& [path, interfaces] : objects_) {
        if (path != found->block && qualifies(interfaces)) found->others << path;
    }
    return found;
}

// ---------------------------------------------------------------------------

namespace disk_answers {

bool plausible_mount_point(const QString& path) {
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(u'\0'))) return false;
    // Judges the text alone and does not look at the disk. Whole parts are compared, so
    // "/media/../etc" is refused but "/media/..data" passes. Empty parts are allowed, which lets
    // "/" and a trailing slash through.
    for (const QStringView part : QStringView(path).split(QLatin1Char('/'))) {
        if (part == QLatin1String(".") || part == QLatin1String("..")) return false;
    }
    return true;
}

std::optional<std::map<QString, DiskObjects::Interfaces>> managed_objects(const QDBusMessage& reply,
                                                                          QStringList& skipped) {
    // Nothing is returned only for a wrong signature; a reply that lists no objects gives an empty
    // map.
    if (!shaped(reply, "The answer to GetManagedObjects", "a{oa{sa{sv}}}", skipped)) return std::nullopt;
    std::map<QString, DiskObjects::Interfaces> objects;
    const QDBusArgument argument = argument_at(reply, 0);
    argument.beginMap();
    while (!argument.atEnd()) {
        QDBusObjectPath path;
        argument.beginMapEntry();
        argument >> path;
        // The path has to be read first, as the entry's key; read_interfaces then takes the value
        // from the same position. Interfaces and properties are all passed on here, and
        // add_interfaces does the filtering.
        objects[path.path()] = read_interfaces(argument);
        argument.endMapEntry();
    }
    argument.endMap();
    return objects;
}

std::optional<Added> interfaces_added(const QDBusMessage& signal, QStringList& skipped) {
    if (!shaped(signal, "InterfacesAdded", "oa{sa{sv}}", skipped)) return std::nullopt;
    return Added{signal.arguments().at(0).value<QDBusObjectPath>().path(), read_interfaces(argument_at(signal, 1))};
}

std::optional<Removed> interfaces_removed(const QDBusMessage& signal, QStringList& skipped) {
    if (!shaped(signal, "InterfacesRemoved", "oas", skipped)) return std::nullopt;
    return Removed{signal.arguments().at(0).value<QDBusObjectPath>().path(), signal.arguments().at(1).toStringList()};
}

std::optional<Changed> properties_changed(const QDBusMessage& signal, QStringList& skipped) {
    if (!shaped(signal, "PropertiesChanged", "sa{sv}as", skipped)) return std::nullopt;
    Changed changed{signal.arguments().at(0).toString(), {}, signal.arguments().at(2).toStringList()};
    // Unpacks only the outer map: a MountPoints value inside it stays a QDBusArgument, which
    // mount_points_of expects.
    argument_at(signal, 1) >> changed.changed;
    return changed;
}

std::optional<QString> mount_answer(const QDBusMessage& reply, QStringList& skipped) {
    if (!shaped(reply, "The answer to Mount", "s", skipped)) return std::nullopt;
    const QString folder = reply.arguments().at(0).toString();
    // An empty answer is refused too, with a line, whereas mount_points_of passes over empty
    // entries silently.
    if (!plausible_mount_point(folder)) {
        skipped << QStringLiteral("The answer to Mount, \"%1\", is not an absolute folder").arg(folder);
        return std::nullopt;
    }
    return folder;
}

}  // namespace disk_answers

}  // namespace lumen::platform
