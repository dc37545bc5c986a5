// What the disk service (UDisks2) answers and signals, read without trusting
// it: every message and every property is checked for the type the service
// documents before it is read, and whatever has another type is skipped with
// a line saying so. Nothing here talks to the bus, so that the reading can be
// tried on its own (tests, the fuzz target).
#pragma once

#include <map>
#include <optional>

#include <QDBusMessage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace lumen::platform {

// The service's objects, as far as finding the remote goes: blocks, their
// file systems and their drives, with the properties the service sent.
class DiskObjects {
public:
    // interface name -> its properties
    using Interfaces = QMap<QString, QVariantMap>;

    // Interfaces that an object gained (or that a snapshot lists); only those
    // that matter here are kept, and of their properties only those of the
    // expected type. What was skipped is added to `skipped`, when given.
    void add_interfaces(const QString& path, const Interfaces& interfaces, QStringList* skipped = nullptr);
    void remove_interfaces(const QString& path, const QStringList& interfaces);
    void change_properties(const QString& path, const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated, QStringList* skipped = nullptr);
    void clear() { objects_.clear(); }

    struct Remote {
        QString block;             // the block's object path
        QString device;            // "/dev/sdb1"
        QStringList mount_points;  // where it is mounted now, without the NUL bytes
        QStringList others;        // further blocks that qualify, by object path
        bool operator==(const Remote&) const = default;
    };
    // The block that is the remote: a file system labelled exactly
    // "LUMENSTAVE" whose drive is on USB. Of several, `held` while it still
    // qualifies (the one already in use stays in use), else the one whose
    // object path sorts first, so the choice does not depend on the
    // service's order.
    std::optional<Remote> remote(const QString& held = {}) const;
    // File systems labelled "LUMENSTAVE" that are not on a USB drive (an
    // internal disk, a card reader, a loop device), by device.
    QStringList labelled_elsewhere() const;
    // The drive's object path of a block (empty when it has none), which the
    // service derives from the drive's vendor, model and serial number: a
    // device name reused by another remote after a replug has another drive.
    QString drive_of(const QString& block) const;
    // A block as a person can tell it apart: "/dev/sdc1", or
    // "/dev/sdc1 at /media/ada/LUMENSTAVE1" while it is mounted.
    QString describe(const QString& block) const;

private:
    static bool labelled_file_system(const Interfaces& interfaces);
    bool on_usb(const Interfaces& interfaces) const;
    bool qualifies(const Interfaces& interfaces) const {
        return labelled_file_system(interfaces) && on_usb(interfaces);
    }

    std::map<QString, Interfaces> objects_;
};

// The readers of the service's messages. Each checks the message's signature
// first; a message of another shape gives nothing and a line in `skipped`.
namespace disk_answers {

// GetManagedObjects: object path -> interfaces ("a{oa{sa{sv}}}").
std::optional<std::map<QString, DiskObjects::Interfaces>> managed_objects(const QDBusMessage& reply,
                                                                          QStringList& skipped);

struct Added {
    QString path;
    DiskObjects::Interfaces interfaces;
};
// InterfacesAdded ("oa{sa{sv}}").
std::optional<Added> interfaces_added(const QDBusMessage& signal, QStringList& skipped);

struct Removed {
    QString path;
    QStringList interfaces;
};
// InterfacesRemoved ("oas").
std::optional<Removed> interfaces_removed(const QDBusMessage& signal, QStringList& skipped);

struct Changed {
    QString interface;
    QVariantMap changed;
    QStringList invalidated;
};
// PropertiesChanged ("sa{sv}as"); the object is the message's path.
std::optional<Changed> properties_changed(const QDBusMessage& signal, QStringList& skipped);

// The folder that Mount answered ("s"), when it is an absolute path; the
// caller checks that it is a folder.
std::optional<QString> mount_answer(const QDBusMessage& reply, QStringList& skipped);

// Whether `path` may be taken as a mount point: absolute, without NUL bytes
// and without "." or ".." parts.
bool plausible_mount_point(const QString& path);

}  // namespace disk_answers

}  // namespace lumen::platform
