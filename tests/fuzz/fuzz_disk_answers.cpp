// libFuzzer target over the reading of the disk service's (UDisks2's) answers
// and signals: messages of any D-Bus type and value, chosen by the input, go
// through a real connection into Qt, and what Qt hands over is read by the
// same code the program runs on the system bus (platform/linux/disk_answers)
// and fed into the objects that detection looks at. Built and run by
// scripts/fuzz.sh; not part of the CMake build.
//
// The input is a program: each message starts with the reader it goes to and
// the types of its values (a D-Bus signature made of the input's choices,
// biased towards the shapes the service really sends and their near misses),
// followed by the values themselves. The messages are marshalled with libdbus
// (which takes any well-formed type, unlike Qt's marshaller) and sent from a
// peer connection to a QDBusServer in this process, so that they arrive as
// QDBusMessage and QDBusArgument exactly as they do from the bus.
//
// Invariants checked on every input:
// - nothing crashes, aborts, hangs or fires a sanitizer, whatever the types;
// - a message is read only when its signature is the documented one, and one
//   of another signature says so in the lines of what was skipped;
// - the remote that the objects give qualifies: its block is never among the
//   others, and holding it keeps it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <mutex>
#include <utility>
#include <string>
#include <vector>

#include <dbus/dbus.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServer>
#include <QDBusVirtualObject>
#include <QDir>

#include "fuzz_check.h"
#include "platform/linux/disk_answers.h"

namespace {

using lumen::platform::DiskObjects;
namespace answers = lumen::platform::disk_answers;

// Strings and paths the service uses, so that the input reaches the cases
// where a name matches and only the type is wrong.
const char* const WORDS[] = {"org.freedesktop.UDisks2.Block",
                             "org.freedesktop.UDisks2.Filesystem",
                             "org.freedesktop.UDisks2.Drive",
                             "IdUsage",
                             "IdLabel",
                             "Device",
                             "Drive",
                             "MountPoints",
                             "ConnectionBus",
                             "filesystem",
                             "LUMENSTAVE",
                             "usb",
                             "/media/x/LUMENSTAVE",
                             "/dev/sdb1",
                             "relative/path",
                             "/a/../b"};
const char* const PATHS[] = {"/org/freedesktop/UDisks2/block_devices/sdb1",
                             "/org/freedesktop/UDisks2/block_devices/sdc1", "/org/freedesktop/UDisks2/drives/stick",
                             "/org/freedesktop/UDisks2/drives/other", "/"};
// Whole types as the service sends them, and their neighbours.
const char* const SHAPES[] = {"a{oa{sa{sv}}}", "a{sa{sv}}", "a{sv}",    "aay", "ay", "as", "o",      "s",
                              "a{oa{sa{ss}}}", "a{sa{ss}}", "a{ss}",    "aas", "v",  "av", "a{sas}", "a(sv)",
                              "a{oa{sv}}",     "a{sas}",    "a{sa{sv}}"};
const char BASIC[] = "ybnqiuxtdsog";

std::string complete_type(FuzzedDataProvider& in, int depth);
std::string any_type(FuzzedDataProvider& in, int depth);

std::string basic_type(FuzzedDataProvider& in) {
    return std::string(1, BASIC[in.ConsumeIntegralInRange<std::size_t>(0, sizeof BASIC - 2)]);
}

// A signature may not pass 255 characters; each type stays well below, so
// that a message's few of them do too.
constexpr std::size_t LONGEST_TYPE = 60;

std::string complete_type(FuzzedDataProvider& in, int depth) {
    std::string type = any_type(in, depth);
    return type.size() <= LONGEST_TYPE ? type : basic_type(in);
}

std::string any_type(FuzzedDataProvider& in, int depth) {
    const int choice = in.ConsumeIntegralInRange(0, depth > 0 ? 7 : 1);
    switch (choice) {
        case 0:
            return basic_type(in);
        case 1:
        case 2:
            return SHAPES[in.ConsumeIntegralInRange<std::size_t>(0, std::size(SHAPES) - 1)];
        case 3:
            return "a" + complete_type(in, depth - 1);
        case 4:
            return "a{" + basic_type(in) + complete_type(in, depth - 1) + "}";
        case 5: {
            std::string members;
            const int count = in.ConsumeIntegralInRange(1, 3);
            for (int i = 0; i < count; ++i) members += complete_type(in, depth - 1);
            return "(" + members + ")";
        }
        default:
            return "v";
    }
}

// Valid UTF-8 without NUL, as the protocol demands: each byte becomes a
// printable ASCII character, or the string is one the service uses.
std::string text(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) return WORDS[in.ConsumeIntegralInRange<std::size_t>(0, std::size(WORDS) - 1)];
    std::string value = in.ConsumeRandomLengthString(40);
    for (char& c : value) c = static_cast<char>(0x20 + static_cast<unsigned char>(c) % 0x5f);
    return value;
}

std::string object_path(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) return PATHS[in.ConsumeIntegralInRange<std::size_t>(0, std::size(PATHS) - 1)];
    std::string path;
    const int parts = in.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < parts; ++i) {
        path += '/';
        const int length = in.ConsumeIntegralInRange(1, 4);
        for (int j = 0; j < length; ++j) path += "abcsdb1_"[in.ConsumeIntegralInRange(0, 7)];
    }
    return path.empty() ? "/" : path;
}

bool append(DBusMessageIter* out, DBusSignatureIter* type, FuzzedDataProvider& in, int depth);

bool append_basic(DBusMessageIter* out, int code, FuzzedDataProvider& in) {
    switch (code) {
        case DBUS_TYPE_BYTE: {
            const unsigned char v = in.ConsumeIntegral<unsigned char>();
            return dbus_message_iter_append_basic(out, code, &v);
        }
        case DBUS_TYPE_BOOLEAN: {
            const dbus_bool_t v = in.ConsumeBool();
            return dbus_message_iter_append_basic(out, code, &v);
        }
        case DBUS_TYPE_INT16:
        case DBUS_TYPE_UINT16: {
            const std::uint16_t v = in.ConsumeIntegral<std::uint16_t>();
            return dbus_message_iter_append_basic(out, code, &v);
        }
        case DBUS_TYPE_INT32:
        case DBUS_TYPE_UINT32: {
            const std::uint32_t v = in.ConsumeIntegral<std::uint32_t>();
            return dbus_message_iter_append_basic(out, code, &v);
        }
        case DBUS_TYPE_INT64:
        case DBUS_TYPE_UINT64:
        case DBUS_TYPE_DOUBLE: {
            const std::uint64_t v = in.ConsumeIntegral<std::uint64_t>();
            return dbus_message_iter_append_basic(out, code, &v);
        }
        case DBUS_TYPE_STRING: {
            const std::string v = text(in);
            const char* p = v.c_str();
            return dbus_message_iter_append_basic(out, code, &p);
        }
        case DBUS_TYPE_OBJECT_PATH: {
            const std::string v = object_path(in);
            const char* p = v.c_str();
            return dbus_message_iter_append_basic(out, code, &p);
        }
        case DBUS_TYPE_SIGNATURE: {
            const std::string v = complete_type(in, 2);
            const char* p = v.c_str();
            return dbus_message_iter_append_basic(out, code, &p);
        }
        default:
            return false;
    }
}

// Appends one value of the type `type` points at.
bool append(DBusMessageIter* out, DBusSignatureIter* type, FuzzedDataProvider& in, int depth) {
    const int code = dbus_signature_iter_get_current_type(type);
    if (dbus_type_is_basic(code)) return append_basic(out, code, in);
    DBusMessageIter inner;
    bool ok = true;
    if (code == DBUS_TYPE_VARIANT) {
        const std::string contained = depth > 0 ? complete_type(in, 2) : basic_type(in);
        DBusSignatureIter contained_type;
        dbus_signature_iter_init(&contained_type, contained.c_str());
        if (!dbus_message_iter_open_container(out, code, contained.c_str(), &inner)) return false;
        ok = append(&inner, &contained_type, in, depth - 1);
    } else if (code == DBUS_TYPE_ARRAY) {
        DBusSignatureIter element;
        dbus_signature_iter_recurse(type, &element);
        char* element_signature = dbus_signature_iter_get_signature(&element);
        if (!dbus_message_iter_open_container(out, code, element_signature, &inner)) {
            dbus_free(element_signature);
            return false;
        }
        dbus_free(element_signature);
        const int count = in.ConsumeIntegralInRange(0, 4);
        for (int i = 0; ok && i < count; ++i) {
            DBusSignatureIter each = element;
            ok = append(&inner, &each, in, depth);
        }
    } else if (code == DBUS_TYPE_STRUCT || code == DBUS_TYPE_DICT_ENTRY) {
        DBusSignatureIter member;
        dbus_signature_iter_recurse(type, &member);
        if (!dbus_message_iter_open_container(out, code, nullptr, &inner)) return false;
        do {
            ok = append(&inner, &member, in, depth);
        } while (ok && dbus_signature_iter_next(&member));
    } else {
        return false;
    }
    if (!ok) {
        dbus_message_iter_abandon_container(out, &inner);
        return false;
    }
    return dbus_message_iter_close_container(out, &inner);
}

// Receives every call on the server's side, whatever its path.
class Receiver : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        const std::lock_guard lock(mutex_);
        received_.push_back(message);
        return true;
    }
    std::vector<QDBusMessage> take() {
        const std::lock_guard lock(mutex_);
        return std::exchange(received_, {});
    }
    std::size_t count() {
        const std::lock_guard lock(mutex_);
        return received_.size();
    }

private:
    std::mutex mutex_;
    std::vector<QDBusMessage> received_;
};

struct Link {
    QCoreApplication* app = nullptr;
    QDBusServer* server = nullptr;
    Receiver receiver;
    DBusConnection* client = nullptr;
    std::atomic<bool> served = false;
};

Link& link() {
    static Link* made = [] {
        static int argc = 1;
        static char name[] = "fuzz_disk_answers";
        static char* argv[] = {name, nullptr};
        auto* l = new Link;
        l->app = new QCoreApplication(argc, argv);
        l->server = new QDBusServer(QStringLiteral("unix:tmpdir=") + QDir::tempPath());
        FUZZ_CHECK(l->server->isConnected());
        l->server->setAnonymousAuthenticationAllowed(true);
        QObject::connect(l->server, &QDBusServer::newConnection, [l](const QDBusConnection& connection) {
            QDBusConnection(connection)
                .registerVirtualObject(QStringLiteral("/"), &l->receiver, QDBusConnection::SubPath);
            l->served = true;
        });
        DBusError error;
        dbus_error_init(&error);
        l->client = dbus_connection_open_private(l->server->address().toUtf8().constData(), &error);
        FUZZ_CHECK(l->client != nullptr);
        for (int i = 0; i < 100000 && !(l->served && dbus_connection_get_is_authenticated(l->client)); ++i) {
            dbus_connection_read_write(l->client, 1);
            QCoreApplication::processEvents();
        }
        FUZZ_CHECK(l->served && dbus_connection_get_is_authenticated(l->client));
        return l;
    }();
    return *made;
}

// Sends one message of the input's making; false when the input ran out
// before it was whole.
bool send(FuzzedDataProvider& in, int reader) {
    const std::string path = object_path(in);
    DBusMessage* message = dbus_message_new_method_call(nullptr, path.c_str(), "org.example.Fuzz", "Answer");
    FUZZ_CHECK(message != nullptr);
    dbus_message_set_no_reply(message, TRUE);
    dbus_message_set_auto_start(message, FALSE);
    // The reader's own shape half of the time, anything else otherwise.
    static const char* const DOCUMENTED[] = {"a{oa{sa{sv}}}", "oa{sa{sv}}", "oas", "sa{sv}as", "s"};
    std::string signature;
    if (in.ConsumeBool()) {
        signature = DOCUMENTED[reader];
    } else {
        const int count = in.ConsumeIntegralInRange(0, 3);
        for (int i = 0; i < count; ++i) signature += complete_type(in, 3);
    }
    DBusMessageIter body;
    dbus_message_iter_init_append(message, &body);
    bool ok = true;
    if (!signature.empty()) {
        DBusSignatureIter type;
        dbus_signature_iter_init(&type, signature.c_str());
        do {
            ok = append(&body, &type, in, 3);
        } while (ok && dbus_signature_iter_next(&type));
    }
    if (ok) ok = dbus_connection_send(link().client, message, nullptr);
    dbus_message_unref(message);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Link& l = link();
    FuzzedDataProvider in(data, size);
    std::vector<int> readers;
    const int count = in.ConsumeIntegralInRange(1, 4);
    for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        const int reader = in.ConsumeIntegralInRange(0, 4);
        if (!send(in, reader)) break;
        readers.push_back(reader);
    }
    dbus_connection_flush(l.client);
    // Every message sent arrives: the connection is never dropped for one.
    for (int i = 0; i < 100000 && l.receiver.count() < readers.size(); ++i) {
        QCoreApplication::processEvents();
        dbus_connection_read_write(l.client, 0);
    }
    const std::vector<QDBusMessage> received = l.receiver.take();
    FUZZ_CHECK(received.size() == readers.size());
    FUZZ_CHECK(dbus_connection_get_is_connected(l.client));

    DiskObjects objects;
    for (std::size_t i = 0; i < readers.size(); ++i) {
        const QDBusMessage& message = received[i];
        QStringList skipped;
        bool read = false;
        switch (readers[i]) {
            case 0:
                if (const auto all = answers::managed_objects(message, skipped)) {
                    read = true;
                    for (const auto& [path, interfaces] : *all) objects.add_interfaces(path, interfaces, &skipped);
                }
                FUZZ_CHECK(read == (message.signature() == QLatin1String("a{oa{sa{sv}}}")));
                break;
            case 1:
                if (const auto added = answers::interfaces_added(message, skipped)) {
                    read = true;
                    objects.add_interfaces(added->path, added->interfaces, &skipped);
                }
                FUZZ_CHECK(read == (message.signature() == QLatin1String("oa{sa{sv}}")));
                break;
            case 2:
                if (const auto removed = answers::interfaces_removed(message, skipped)) {
                    read = true;
                    objects.remove_interfaces(removed->path, removed->interfaces);
                }
                FUZZ_CHECK(read == (message.signature() == QLatin1String("oas")));
                break;
            case 3:
                if (const auto changed = answers::properties_changed(message, skipped)) {
                    read = true;
                    objects.change_properties(message.path(), changed->interface, changed->changed,
                                              changed->invalidated, &skipped);
                }
                FUZZ_CHECK(read == (message.signature() == QLatin1String("sa{sv}as")));
                break;
            default:
                if (const auto folder = answers::mount_answer(message, skipped)) {
                    read = true;
                    FUZZ_CHECK(answers::plausible_mount_point(*folder));
                }
                FUZZ_CHECK(!read || message.signature() == QLatin1String("s"));
                break;
        }
        if (!read) FUZZ_CHECK(!skipped.isEmpty());
    }

    const auto remote = objects.remote();
    if (remote) {
        FUZZ_CHECK(!remote->others.contains(remote->block));
        for (const QString& point : remote->mount_points) FUZZ_CHECK(answers::plausible_mount_point(point));
        objects.describe(remote->block);
        for (const QString& other : remote->others) {
            const auto held = objects.remote(other);
            FUZZ_CHECK(held && held->block == other);
            objects.describe(other);
        }
    }
    objects.labelled_elsewhere();
    return 0;
}
