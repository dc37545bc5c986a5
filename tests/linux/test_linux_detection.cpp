// Finding the remote on Linux: which of the disk service's objects is the
// remote, and the service followed on a private bus (a fake one, and the real
// udisksd where it can run): plugs, unplugs, mounts, refusals, no service and
// no bus; and a save and a firmware update on the volume it finds.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "main_controller.h"
#include "platform/device_events.h"
#include "platform/linux/disk_service.h"
#include "private_system_bus.h"
#include "sample_files.h"
#include "settings.h"
#include "test_support.h"
#include "util/config.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumen::DetectionResult;
using lumen::platform::DiskObjects;
using lumen::platform::DiskService;
using lumen::platform::ServiceVolume;
using lumen::test::PrivateSystemBus;
using State = ServiceVolume::State;

// These interface names are the keys of the maps that the tests hand to DiskObjects. An object
// takes its part from the interfaces it carries: a file system shows both BLOCK and FILESYSTEM, a
// drive shows DRIVE.
const QString BLOCK = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString FILESYSTEM = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString DRIVE = QStringLiteral("org.freedesktop.UDisks2.Drive");
// Prefixes of the object paths. DRIVES + "remote" is what a block's Drive property must equal for
// the two to be joined, and BLOCKS + "sdb1" is the path that the two-remotes case orders by.
const QString DRIVES = QStringLiteral("/org/freedesktop/UDisks2/drives/");
const QString BLOCKS = QStringLiteral("/org/freedesktop/UDisks2/block_devices/");

// ---- which object is the remote ----

struct Object {
    QString path;
    DiskObjects::Interfaces interfaces;
};

// A drive reduced to the one property these tests vary. Only "usb" leads to a remote in the table
// below; "sdio" and the empty string, used for an internal disk, do not.
Object drive(const QString& name, const QString& bus) {
    return {DRIVES + name, {{DRIVE, {{QStringLiteral("ConnectionBus"), bus}}}}};
}

// A block as the service sends it: NUL-terminated byte strings, an object path.
Object file_system(const QString& name, const QString& drive_name, const QString& label, const QStringList& mounts = {},
                   const QString& usage = QStringLiteral("filesystem")) {
    // Each mount point becomes the path's bytes plus one NUL, so "/mnt/a" is sent as seven bytes.
    // The tests expect the path back without that byte.
    QByteArrayList points;
    for (const QString& m : mounts) points << m.toUtf8() + '\0';
    // Both interfaces go into one object, since a file system needs them together. An empty
    // drive_name gives the Drive path "/", which is how the service says that a block, such as a
    // loop device, belongs to no drive.
    return {
        BLOCKS + name,
        {{BLOCK,
          {{QStringLiteral("IdUsage"), usage},
           {QStringLiteral("IdLabel"), label},
           {QStringLiteral("Device"), QByteArray("/dev/" + name.toUtf8() + '\0')},
           {QStringLiteral("Drive"),
            QVariant::fromValue(QDBusObjectPath(drive_name.isEmpty() ? QStringLiteral("/") : DRIVES + drive_name))}}},
         {FILESYSTEM, {{QStringLiteral("MountPoints"), QVariant::fromValue(points)}}}}};
}

// A block is the remote when its usage is "filesystem", its label is exactly LUMENSTAVE and its
// drive is listed with the bus "usb". A block that passes the first two tests and fails the third
// is reported as labelled elsewhere; one that fails on label or usage appears in neither result.
TEST(DiskObjects, TheRemoteIsALabelledFileSystemOnAUsbDrive) {
    const QString media = QStringLiteral("/media/ada/LUMENSTAVE");
    struct Case {
        const char* name;
        std::vector<Object> objects;
        // The expected Remote holds, in order, the block's object path, its device file, its mount
        // points and the object paths of further remotes. With sdb1 and sdc1 both fitting, sdb1 is
        // chosen and sdc1 goes into the last list.
        std::optional<DiskObjects::Remote> remote;
        QStringList elsewhere;
    } cases[] = {
        {"a mounted remote",
         {drive("remote", "usb"), file_system("sdb1", "remote", "LUMENSTAVE", {media})},
         DiskObjects::Remote{BLOCKS + "sdb1", "/dev/sdb1", {media}, {}},
         {}},
        {"an internal disk with the label beside it",
         {drive("ssd", ""), file_system("nvme0n1p3", "ssd", "LUMENSTAVE", {"/data"}), drive("remote", "usb"),
          file_system("sdb", "remote", "LUMENSTAVE")},
         DiskObjects::Remote{BLOCKS + "sdb", "/dev/sdb", {}, {}},
         {"/dev/nvme0n1p3"}},
        {"the internal disk alone",
         {drive("ssd", ""), file_system("nvme0n1p3", "ssd", "LUMENSTAVE")},
         std::nullopt,
         {"/dev/nvme0n1p3"}},
        {"a card reader on another bus",
         {drive("reader", "sdio"), file_system("mmcblk0p1", "reader", "LUMENSTAVE")},
         std::nullopt,
         {"/dev/mmcblk0p1"}},
        {"a loop device (no drive)", {file_system("loop0", "", "LUMENSTAVE")}, std::nullopt, {"/dev/loop0"}},
        {"a drive the service has not listed yet",
         {file_system("sdb", "remote", "LUMENSTAVE")},
         std::nullopt,
         {"/dev/sdb"}},
        {"near misses of the label",
         {drive("remote", "usb"), file_system("sdb", "remote", "lumenstave"),
          file_system("sdc", "remote", "LUMENSTAVE1"), file_system("sdd", "remote", "")},
         std::nullopt,
         {}},
        {"the label on something other than a file system",
         {drive("remote", "usb"), file_system("sdb", "remote", "LUMENSTAVE", {}, QStringLiteral("other"))},
         std::nullopt,
         {}},
        {"two remotes: the first object path, whatever the order given",
         {drive("second", "usb"), file_system("sdc1", "second", "LUMENSTAVE", {"/media/b"}), drive("first", "usb"),
          file_system("sdb1", "first", "LUMENSTAVE", {"/media/a", "/mnt/a"})},
         DiskObjects::Remote{BLOCKS + "sdb1", "/dev/sdb1", {"/media/a", "/mnt/a"}, {BLOCKS + "sdc1"}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh DiskObjects for each case, because several cases reuse names such as "remote"
        // and "sdb" and would otherwise see the objects of the case before.
        DiskObjects objects;
        for (const auto& o : c.objects) objects.add_interfaces(o.path, o.interfaces);
        EXPECT_EQ(objects.remote(), c.remote);
        EXPECT_EQ(objects.labelled_elsewhere(), c.elsewhere);
    }
}

// Takes one block through the order of events that the service can produce. After each step the
// remote must be worked out again from what is known at that moment, so a missing piece ends it
// and the piece's return restores it.
TEST(DiskObjects, FollowsAddedRemovedAndChangedInterfaces) {
    DiskObjects objects;
    const auto block = file_system("sdb", "remote", "LUMENSTAVE");
    // The service sends the block before it probes the file system, and the
    // drive may come after the block.
    objects.add_interfaces(block.path, {{BLOCK, block.interfaces[BLOCK]}});
    EXPECT_EQ(objects.remote(), std::nullopt);
    objects.add_interfaces(block.path, {{FILESYSTEM, block.interfaces[FILESYSTEM]}});
    // The block is complete now, but the drive it points to is still unknown, so nothing says that
    // it is on USB. The drive's arrival below settles that without the block being sent again.
    EXPECT_EQ(objects.remote(), std::nullopt);
    const auto usb = drive("remote", "usb");
    objects.add_interfaces(usb.path, usb.interfaces);
    ASSERT_TRUE(objects.remote());
    EXPECT_TRUE(objects.remote()->mount_points.isEmpty());

    // A change carries just the properties that changed and has to be merged into those already
    // kept. If it replaced the whole interface, setting IdLabel to OTHER and back would lose
    // IdUsage and Drive, and the remote would not return.
    objects.change_properties(
        block.path, FILESYSTEM,
        {{QStringLiteral("MountPoints"), QVariant::fromValue(QByteArrayList{"/media/x/LUMENSTAVE\0"})}}, {});
    EXPECT_EQ(objects.remote()->mount_points, QStringList{"/media/x/LUMENSTAVE"});
    objects.change_properties(block.path, BLOCK, {{QStringLiteral("IdLabel"), QStringLiteral("OTHER")}}, {});
    EXPECT_EQ(objects.remote(), std::nullopt);
    objects.change_properties(block.path, BLOCK, {{QStringLiteral("IdLabel"), QStringLiteral("LUMENSTAVE")}}, {});
    ASSERT_TRUE(objects.remote());

    // Taking away FILESYSTEM alone must leave BLOCK in place: adding FILESYSTEM back is enough to
    // have the remote again, with no second copy of the label or the drive.
    objects.remove_interfaces(block.path, {FILESYSTEM});
    EXPECT_EQ(objects.remote(), std::nullopt);
    objects.add_interfaces(block.path, {{FILESYSTEM, block.interfaces[FILESYSTEM]}});
    ASSERT_TRUE(objects.remote());
    // The block stays complete, but without its drive it no longer counts as being on USB.
    objects.remove_interfaces(usb.path, {DRIVE});
    EXPECT_EQ(objects.remote(), std::nullopt);
    // Interfaces of no interest are not kept, and unknown objects change nothing.
    objects.add_interfaces(QStringLiteral("/x"), {{QStringLiteral("org.example.Other"), {{"a", 1}}}});
    objects.change_properties(QStringLiteral("/y"), BLOCK, {{QStringLiteral("IdLabel"), QStringLiteral("LUMENSTAVE")}},
                              {});
    objects.remove_interfaces(QStringLiteral("/z"), {BLOCK});
    EXPECT_EQ(objects.remote(), std::nullopt);
}

// ---- the service on a private bus ----

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    // Runs the event loop between checks, because D-Bus signals and timers are delivered through
    // it; a plain sleep would never let them in. The condition is tested before the deadline, so
    // it is tried at least once and once more after the last round of events.
    const QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Each test has its own bus, its own fake disk service and its own client.
class ServiceOnBus : public testing::Test {
protected:
    void SetUp() override {
        // Cleared so that the result does not depend on the environment the tests are started
        // from.
        qunsetenv(lumen::SIMULATED_VOLUME_VARIABLE.data());
        ASSERT_TRUE(folder_.isValid());
        // Where a private bus or the fake service cannot be started, the test is skipped with the
        // reason, not failed. GTEST_SKIP leaves only this function, so a derived SetUp has to
        // check IsSkipped before it goes on.
        if (!bus_.ready() || !bus_.start_disk_service()) GTEST_SKIP() << bus_.why_not().toStdString();
        fake_.os = "Linux";
        // The client is made at the first look and not here. What a test puts on the bus before
        // that look is found as already present; what it adds afterwards has to reach the client
        // through signals.
        fake_.disk_service = [this] { return service().remote_volume(); };
    }

    DiskService& service() {
        // The counter is shared by all tests in the process, so the clients are called
        // lumen-test-client-1, lumen-test-client-2 and so on, and no later test asks for a name
        // that an earlier one used.
        static int count = 0;
        if (!service_) service_ = std::make_unique<DiskService>(QStringLiteral("lumen-test-client-%1").arg(++count));
        return *service_;
    }
    // An ordinary folder plays the mounted volume: the fake service only reports its path, and the
    // program reads and writes real files in it. Unplugging on the bus therefore does not remove
    // the folder.
    std::string volume(const QString& name) {
        const QString path = folder_.filePath(name);
        fs::create_directories(path.toStdString());
        return path.toStdString();
    }
    // Lets the signals that the service sent arrive.
    void settle() {
        // The condition is never true, so this runs events for the full 300 ms. Use it before
        // checking that something did not happen, where there is no event to wait for.
        wait_until([] { return false; }, 300ms);
    }

    // The order of these members matters, as they are destroyed from last to first: the client
    // goes before the bus it talks to, the ScopedPlatform before the platform it refers to, and
    // the folder last, when nothing uses its files any more.
    QTemporaryDir folder_;
    PrivateSystemBus bus_;
    lumen::test::FakePlatform fake_;
    lumen::platform::ScopedPlatform scoped_{fake_};
    lumen::test::LogCapture log_;
    std::unique_ptr<DiskService> service_;
};

TEST_F(ServiceOnBus, FindsTheMountedRemoteOnUsbOnly) {
    const std::string remote = volume("LUMENSTAVE");
    bus_.add_drive("ssd", "");
    bus_.add_filesystem("nvme0n1p2", "ssd", "LUMENSTAVE", folder_.path());
    // The label alone is not enough. The result is the plain empty one, with no error text, and
    // the log tells the person which labelled device was passed over.
    EXPECT_EQ(lumen::get_drive_caption(), DetectionResult{});
    EXPECT_EQ(log_.count(spdlog::level::info, "Labelled LUMENSTAVE but not on USB, so not the remote: /dev/nvme0n1p2"),
              1);

    bus_.add_drive("stick", "usb");
    // The service reports this mount point with a slash at its end, and the location must come
    // back without it. Kept as sent, it would differ from the expected folder and put a double
    // slash into the path of config.json.
    bus_.add_filesystem("sdb1", "stick", "LUMENSTAVE", QString::fromStdString(remote) + "/");
    ASSERT_TRUE(wait_until([&] { return lumen::get_drive_caption().location.has_value(); }));
    EXPECT_EQ(lumen::get_drive_caption(), (DetectionResult{remote, ""}));
    EXPECT_EQ(bus_.mount_calls("sdb1"), 0);  // mounted already: nothing to do
    EXPECT_EQ(lumen::get_config_file_path().path, remote + "/config.json");
    EXPECT_EQ(log_.count(spdlog::level::err, std::string(lumen::NOT_DETECTED_MESSAGE)), 0);
}

TEST_F(ServiceOnBus, MountsAnUnmountedRemoteOncePerPlug) {
    const std::string remote = volume("LUMENSTAVE");
    bus_.add_drive("stick", "usb");
    // Not mounted yet: the mount point is empty, and the last argument is the folder where the
    // volume appears once Mount is called.
    bus_.add_filesystem("sdb", "stick", "LUMENSTAVE", {}, QString::fromStdString(remote));
    // The spy has to exist before the first look, since that look starts the mount and the signal
    // announcing its end could otherwise be missed.
    QSignalSpy events(&lumen::platform::DeviceEvents::instance(), &lumen::platform::DeviceEvents::volumes_changed);
    // The mount runs: the remote is there and on its way, nothing is wrong.
    EXPECT_EQ(lumen::get_drive_caption(),
              (DetectionResult{std::nullopt, std::string(lumen::OPENING_VOLUME_MESSAGE), true}));
    ASSERT_TRUE(wait_until([&] { return events.count() > 0; }));
    for (int look = 0; look < 5; ++look) EXPECT_EQ(lumen::get_drive_caption(), (DetectionResult{remote, ""}));
    EXPECT_EQ(bus_.mount_calls("sdb"), 1);

    // The desktop unmounts it: gone from where it was, and not mounted again
    // behind the person's back.
    bus_.set_mount_point("sdb", {});
    ASSERT_TRUE(wait_until([&] { return !lumen::get_drive_caption().location; }));
    // Gives a second Mount call time to arrive, if one were made. Without the pause, the count
    // below could be read too early to show it.
    settle();
    EXPECT_EQ(lumen::get_drive_caption(), DetectionResult{});
    EXPECT_EQ(bus_.mount_calls("sdb"), 1);

    // Unplugged and plugged in again: a new plug, mounted again.
    bus_.unplug(PrivateSystemBus::block_path("sdb"));
    ASSERT_TRUE(wait_until([&] { return !lumen::get_drive_caption().location; }));
    bus_.add_filesystem("sdb", "stick", "LUMENSTAVE", {}, QString::fromStdString(remote));
    ASSERT_TRUE(wait_until([&] { return lumen::get_drive_caption().location == remote; }));
    EXPECT_EQ(bus_.mount_calls("sdb"), 1);  // counted since this plug
}

TEST_F(ServiceOnBus, ARefusedMountIsShownAndLoggedOnceAndNotRetried) {
    bus_.add_drive("stick", "usb");
    bus_.add_filesystem("sdb", "stick", "LUMENSTAVE", {}, QString::fromStdString(volume("x")));
    bus_.refuse_mount("sdb", QStringLiteral("Not authorized to perform operation"));
    const std::string message =
        "The remote is plugged in, but its volume could not be opened: Not authorized to perform operation. Open it "
        "in your file manager, or unplug it and plug it in again to try once more.";
    // The first look only starts the mount; the refusal arrives later as a reply, so the look is
    // repeated until the service's own words appear inside the message.
    ASSERT_TRUE(wait_until([&] { return lumen::get_drive_caption().error == message; }));
    // Drops the lines written when the refusal came in, so that whatever is in the log after the
    // five rounds was written by the repeated looks.
    log_.clear();
    for (int tick = 0; tick < 5; ++tick) {
        // The last field is true here as it is while a mount runs: the remote is plugged in
        // although it has no location. Without the disk service the expected result leaves that
        // field out.
        EXPECT_EQ(lumen::get_drive_caption(), (DetectionResult{std::nullopt, message, true}));
        EXPECT_EQ(lumen::get_config_file_path().error, message);
        EXPECT_EQ(lumen::read_config_json().error, message);
    }
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log_.lines().empty()) << log_.messages().front();  // logged once, when it came
    EXPECT_EQ(bus_.mount_calls("sdb"), 1);
}

TEST_F(ServiceOnBus, WithoutTheServiceSaysSoOnEveryLook) {
    // The bus itself keeps running. This is the case of a bus with no disk service on it, unlike
    // NoSystemBus, where there is nothing to connect to.
    bus_.stop_disk_service();
    const std::string message = std::string(lumen::NO_DISK_SERVICE_MESSAGE);
    EXPECT_EQ(lumen::get_drive_caption(), (DetectionResult{std::nullopt, message}));
    EXPECT_EQ(log_.count(spdlog::level::warn,
                         "The disk service UDisks2 does not answer: "
                         "org.freedesktop.DBus.Error.ServiceUnknown: The name "
                         "org.freedesktop.UDisks2 was not provided by any .service files"),
              1);
    log_.clear();
    // Logged where the unsupported-system message was: by each layer, at each call.
    EXPECT_EQ(lumen::read_config_json().error, message);
    // One call gives three lines, because read_config_json goes through get_config_file_path to
    // get_drive_caption and each of them logs the message.
    EXPECT_EQ(log_.count(spdlog::level::err, message), 3);

    // The service starts later: the remote is found without a restart.
    ASSERT_TRUE(bus_.start_disk_service());
    const std::string remote = volume("LUMENSTAVE");
    bus_.add_drive("stick", "usb");
    bus_.add_filesystem("sdb", "stick", "LUMENSTAVE", QString::fromStdString(remote));
    ASSERT_TRUE(wait_until([&] { return lumen::get_drive_caption().location == remote; }));
}

TEST(NoSystemBus, SaysSoOnEveryLook) {
    qunsetenv(lumen::SIMULATED_VOLUME_VARIABLE.data());
    const QByteArray old = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // Set before the DiskService is made, so that its connection is tried at a socket that does
    // not exist. The checks below are EXPECTs, which carry on after a failure, so the line that
    // puts the old value back is still reached.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    lumen::test::FakePlatform fake;
    fake.os = "Linux";
    DiskService service(QStringLiteral("lumen-test-no-bus"));
    // The lambda refers to the local service. ScopedPlatform is declared after it and so ends
    // first, which takes the fake out of use before the service is destroyed.
    fake.disk_service = [&service] { return service.remote_volume(); };
    lumen::platform::ScopedPlatform scoped(fake);
    lumen::test::LogCapture log;
    const std::string message = std::string(lumen::NO_SYSTEM_BUS_MESSAGE);
    EXPECT_EQ(lumen::get_drive_caption(), (DetectionResult{std::nullopt, message}));
    EXPECT_EQ(lumen::get_config_file_path().error, message);
    // Two calls make three lines: one from get_drive_caption itself, and two from
    // get_config_file_path, which logs the message on top of the look it makes.
    EXPECT_EQ(log.count(spdlog::level::err, message), 3);
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", old);
}

TEST_F(ServiceOnBus, FollowsPlugsUnplugsAndMovesThroughSignals) {
    const std::string first = volume("LUMENSTAVE");
    const std::string second = volume("LUMENSTAVE1");
    // This look creates the client and settles its starting state. The spy is attached afterwards,
    // so its count starts at zero and stands for news alone.
    EXPECT_EQ(service().remote_volume(), ServiceVolume{});
    QSignalSpy changed(&service(), &DiskService::changed);

    bus_.add_drive("stick", "usb");
    bus_.add_filesystem("sdb", "stick", "LUMENSTAVE", QString::fromStdString(first));
    // The drive and its file system together make one change, as a drive without a labelled file
    // system alters nothing. The later counts follow the same rule: 2 for the move, 3 for the
    // second remote, 4 and 5 for the two unplugs.
    ASSERT_TRUE(wait_until([&] { return changed.count() == 1; }));
    EXPECT_EQ(service().remote_volume().location, first);

    bus_.set_mount_point("sdb", QString::fromStdString(second));  // PropertiesChanged on MountPoints
    ASSERT_TRUE(wait_until([&] { return changed.count() == 2; }));
    EXPECT_EQ(service().remote_volume().location, second);

    // Another remote is named beside the one in use, which stays in use.
    bus_.add_drive("other", "usb");
    bus_.add_filesystem("sdc", "other", "LUMENSTAVE", QString::fromStdString(first));
    ASSERT_TRUE(wait_until([&] { return changed.count() == 3; }));
    EXPECT_EQ(service().remote_volume().location, second);
    // The other remote is named by its device file and its mount point, as a person would look for
    // it, while the log line below uses object paths.
    EXPECT_EQ(service().remote_volume().others, std::vector<std::string>{"/dev/sdc at " + first});
    EXPECT_EQ(log_.count(spdlog::level::warn,
                         "Several remotes are plugged in (/org/freedesktop/UDisks2/block_devices/sdb, "
                         "/org/freedesktop/UDisks2/block_devices/sdc); using /dev/sdb"),
              1);

    bus_.unplug(PrivateSystemBus::block_path("sdb"));  // InterfacesRemoved: the other one now
    ASSERT_TRUE(wait_until([&] { return changed.count() == 4; }));
    EXPECT_EQ(service().remote_volume().location, first);
    EXPECT_TRUE(service().remote_volume().others.empty());
    bus_.unplug(PrivateSystemBus::block_path("sdc"));
    ASSERT_TRUE(wait_until([&] { return changed.count() == 5; }));
    EXPECT_EQ(service().remote_volume(), ServiceVolume{});
    // Unrelated objects coming and going are not news.
    bus_.add_drive("keyboard", "usb");
    settle();
    EXPECT_EQ(changed.count(), 5);
}

// ---- the program on the volume the service gives ----

class ControllerOnBus : public ServiceOnBus {
protected:
    void SetUp() override {
        ServiceOnBus::SetUp();
        // A skip in the base SetUp does not stop this one, and without the check the lines below
        // would use a bus that never started.
        if (IsSkipped()) return;
        remote_ = volume("LUMENSTAVE");
        // The temporary stream is closed at the end of the statement, so config.json is complete
        // before the volume is announced on the bus.
        std::ofstream(remote_ + "/config.json", std::ios::binary) << CONFIG;
        bus_.add_drive("stick", "usb");
        // Added unmounted, with remote_ as the folder it will be mounted at, so each test starts
        // with the program having to ask for the mount unless it replaces this block.
        bus_.add_filesystem("sdb", "stick", "LUMENSTAVE", {}, QString::fromStdString(remote_));
    }
    const std::string CONFIG = lumen::test::sample_config("defaults.json");

    std::string remote_;
    // settings_ comes before controller_, which holds a pointer to it: it is built first and
    // destroyed last.
    lumen::SettingsInterface settings_{nullptr};
    lumen::MainController controller_{&settings_};
};

TEST_F(ControllerOnBus, ReadsTheMountedRemoteAtOnceAndSavesToIt) {
    controller_.startup();  // the first look starts the mount
    // The limit is part of the test. A read that came only with the next periodic check would
    // arrive too late, so passing shows that the mount's signal caused it.
    ASSERT_TRUE(wait_until([&] { return controller_.settings_loaded(); }, 800ms))
        << "the mount's signal should bring a read before the next tick";
    EXPECT_EQ(controller_.error_text(), QString());

    settings_.set_forward_a(QStringLiteral("PAGEDOWN"));
    controller_.save_settings_to_file();
    // Read without waiting: the file must be written by the time the save returns. PAGEDOWN is
    // stored as the number 147.
    std::ifstream in(remote_ + "/config.json", std::ios::binary);
    const std::string saved(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(saved.find(R"("forwardAKey":147)"), std::string::npos) << saved;
    EXPECT_EQ(controller_.error_text(), QString());
    controller_.shutdown();
}

// A second remote plugged in beside the one read, whose block sorts first
// (Linux gives the next free device name): the window goes on with the one it
// read, names the other, and saves to the one it read until that one leaves.
TEST_F(ControllerOnBus, ASecondRemoteIsNamedAndTheOneReadKeepsBeingEdited) {
    // The one read: "sdc1" on its own drive (the fixture's "sdb" is unplugged).
    bus_.unplug(PrivateSystemBus::block_path("sdb"));
    bus_.add_drive("a", "usb");
    bus_.add_filesystem("sdc1", "a", "LUMENSTAVE", QString::fromStdString(remote_));
    controller_.startup();
    ASSERT_TRUE(wait_until([&] { return controller_.settings_loaded(); }));
    EXPECT_EQ(controller_.other_remote(), QString());

    const std::string other = volume("LUMENSTAVE1");
    std::ofstream(other + "/config.json", std::ios::binary) << CONFIG;
    bus_.add_drive("b", "usb");
    // By object path alone sdb1 would win over sdc1, as in the two-remotes case of the table.
    // Staying with sdc1 shows that a remote in use is kept for as long as it is present.
    bus_.add_filesystem("sdb1", "b", "LUMENSTAVE", QString::fromStdString(other));
    ASSERT_TRUE(wait_until([&] { return !controller_.other_remote().isEmpty(); }));
    EXPECT_EQ(controller_.other_remote(), QStringLiteral("/dev/sdb1 at ") + QString::fromStdString(other));
    EXPECT_EQ(lumen::get_drive_caption().location, remote_);

    // Two saves, so the second one meets a file that the program itself has already changed. The
    // last key, PAGEUP, is the one that must be left in the file, as 146.
    for (const char* key : {"PAGEDOWN", "PAGEUP"}) {
        settings_.set_forward_a(QString::fromLatin1(key));
        controller_.save_settings_to_file();
        EXPECT_EQ(controller_.error_text(), QString()) << controller_.save_detail().toStdString();
    }
    std::ifstream in(remote_ + "/config.json", std::ios::binary);
    const std::string saved(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(saved.find(R"("forwardAKey":146)"), std::string::npos) << saved;
    std::ifstream untouched(other + "/config.json", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(untouched), {}), CONFIG);

    // The one read leaves: the other is the remote now, and nothing is named beside it.
    fs::rename(remote_, remote_ + ".gone");
    bus_.unplug(PrivateSystemBus::block_path("sdc1"));
    // Both conditions are needed. The settings were loaded before the unplug too, so that flag
    // alone could be true before the change has been taken in.
    ASSERT_TRUE(wait_until([&] { return controller_.settings_loaded() && controller_.other_remote().isEmpty(); }));
    EXPECT_EQ(lumen::get_config_file_path().path, other + "/config.json");
    controller_.shutdown();
}

// While the mount that the program asked for runs, the window says the
// remote's volume is being opened, and nothing is logged as missing.
TEST_F(ControllerOnBus, AMountThatRunsIsShownAsOpeningNotAsMissing) {
    // Must come before startup, which starts the mount. The 700 ms leave time to look at the
    // window's state while the mount is still running.
    bus_.slow_mount("sdb", 700);
    controller_.startup();
    EXPECT_EQ(controller_.volume_note(), QStringLiteral("opening"));
    EXPECT_EQ(controller_.error_text().toStdString(), lumen::OPENING_VOLUME_MESSAGE);
    ASSERT_TRUE(wait_until([&] { return controller_.settings_loaded(); }));
    EXPECT_EQ(controller_.volume_note(), QString());
    EXPECT_EQ(controller_.error_text(), QString());
    EXPECT_EQ(log_.count(spdlog::level::err, std::string(lumen::NOT_DETECTED_MESSAGE)), 0);
    controller_.shutdown();
}

// A service that holds its name but does not answer costs one bounded wait;
// the window says so, and it is asked again without waiting until it answers.
TEST_F(ControllerOnBus, ASilentServiceIsSaidAndAskedAgain) {
    bus_.set_silent(true);
    QElapsedTimer waited;
    waited.start();
    controller_.startup();
    // Startup may wait for the silent service once. The bound is loose enough for a slow machine,
    // but several waits in a row would go past it.
    EXPECT_LT(waited.elapsed(), 7000);
    EXPECT_EQ(controller_.volume_note(), QStringLiteral("service_silent"));
    EXPECT_EQ(controller_.error_text().toStdString(), lumen::DISK_SERVICE_SILENT_MESSAGE);
    // Later looks do not wait again.
    waited.restart();
    // Calls the periodic check directly in place of waiting for its timer. Three checks within 500
    // ms show that none of them blocks on the service.
    for (int tick = 0; tick < 3; ++tick) controller_.check_device_connection();
    EXPECT_LT(waited.elapsed(), 500);
    bus_.set_silent(false);
    // The longer limit covers the next attempt to ask the service and then the mount, which can
    // begin only after the service has answered.
    ASSERT_TRUE(wait_until([&] { return controller_.settings_loaded(); }, 20s));
    EXPECT_EQ(controller_.volume_note(), QString());
    int said = 0;
    // Each comparison adds 0 or 1. Only the start of the line is compared, because the error text
    // that follows it can differ.
    for (const auto& line : log_.lines()) said += line.message.starts_with("The disk service UDisks2 does not answer");
    EXPECT_EQ(said, 1);  // once, not at every look
    controller_.shutdown();
}

TEST_F(ControllerOnBus, FirmwareUpdateFollowsTheRemoteToWhereItComesBack) {
    controller_.startup();
    ASSERT_TRUE(wait_until([&] { return controller_.settings_loaded(); }));
    const std::string firmware = folder_.filePath(QStringLiteral("fw-2.0.0.bin")).toStdString();
    std::ofstream(firmware, std::ios::binary) << "firmware bytes";
    // The version source is on this machine's loopback address, so the test does not depend on a
    // server elsewhere.
    controller_.set_version_source("https://127.0.0.1:9/lumenstave/w/", {"", 2000, 1000});
    controller_.set_boot_wait(20s, 50ms);

    // The remote: REBOOT.TXT makes it leave, and it comes back in its update
    // mode as a new block, mounted by the program at another folder.
    const std::string update_mode = volume("LUMENSTAVE1");
    // The timer plays the remote on the same thread as the update. It can fire only because
    // update_firmware runs events while it waits; if that wait blocked, the remote would never
    // leave.
    QTimer remote;
    remote.setInterval(20);
    bool restarted = false;
    QObject::connect(&remote, &QTimer::timeout, [&] {
        if (restarted || !fs::exists(remote_ + "/REBOOT.TXT")) return;
        // Set before the bus is touched, so a tick that fires while those calls run returns at
        // once and the block is not added twice.
        restarted = true;
        fs::rename(remote_, remote_ + ".gone");
        bus_.unplug(PrivateSystemBus::block_path("sdb"));
        // BOOT.TXT is written before the new block is announced, so the marker is already there
        // when the program mounts the volume and looks at it.
        std::ofstream(update_mode + "/BOOT.TXT") << "";
        bus_.add_filesystem("sdc", "stick", "LUMENSTAVE", {}, QString::fromStdString(update_mode));
    });
    remote.start();
    controller_.update_firmware(QStringLiteral("file://") + QString::fromStdString(firmware));
    EXPECT_TRUE(restarted);
    // Nothing is waited for here: when update_firmware returns, the copy must be complete in the
    // new folder and not in the one the update started from.
    std::ifstream copied(update_mode + "/fw-2.0.0.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), "firmware bytes");
    EXPECT_EQ(log_.count(spdlog::level::info, "The remote is now at " + update_mode), 1);
    EXPECT_EQ(log_.count(spdlog::level::info, "Reboot Succeed? True"), 1);
    EXPECT_EQ(bus_.mount_calls("sdc"), 1);
    controller_.shutdown();
}

// ---- the real disk service ----

// The real udisksd on a private bus sees a loop device of a FAT image
// labelled LUMENSTAVE, and the program does not take it for the remote.
TEST(RealDiskService, ALoopDeviceWithTheLabelIsNotTheRemote) {
    qunsetenv(lumen::SIMULATED_VOLUME_VARIABLE.data());
    const QString udisksd = QStringLiteral("/usr/libexec/udisks2/udisksd");
    const QString udevd = QStringLiteral("/lib/systemd/systemd-udevd");
    if (::geteuid() != 0) GTEST_SKIP() << "loop devices need root";
    if (!QFileInfo::exists(udisksd)) GTEST_SKIP() << "udisksd is missing (Debian package udisks2)";
    // Runs a tool to its end, for at most 20 seconds, and gives back whether it ended normally
    // with code 0, and its output. The trimming matters for losetup, whose device name ends in a
    // newline and is later compared with the service's list.
    auto run = [](const QString& program, const QStringList& arguments) {
        QProcess p;
        p.start(program, arguments);
        p.waitForFinished(20000);
        return std::make_pair(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                              QString::fromUtf8(p.readAllStandardOutput()).trimmed());
    };
    // The service learns of devices and their labels from udev; where no udev
    // daemon runs (a container), the test runs one for its own time.
    QProcess own_udevd;
    // Runs on every way out, including the skips below. It is declared before the other guard and
    // the bus, so it runs after them: the bus ends first, then the loop device is detached, then
    // the udev daemon stops.
    const auto stop_udevd = qScopeGuard([&] {
        own_udevd.terminate();
        own_udevd.waitForFinished(5000);
    });
    const auto udev_answers = [&run] {
        return run(QStringLiteral("udevadm"), {QStringLiteral("control"), QStringLiteral("--ping")}).first;
    };
    if (!udev_answers()) {
        own_udevd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        own_udevd.start(udevd, {});
        if (!wait_until(udev_answers, 5s)) {
            GTEST_SKIP() << "no udev daemon runs, and " << udevd.toStdString() << " cannot start here";
        }
    }
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("remote.img"));
    if (!run(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("8M"), image}).first ||
        !run(QStringLiteral("mkfs.vfat"), {QStringLiteral("-n"), QStringLiteral("LUMENSTAVE"), image}).first) {
        GTEST_SKIP() << "cannot make a FAT image (Debian package dosfstools)";
    }
    // losetup picks the first free loop device and prints its name, so the test does not assume a
    // number that may be in use.
    const auto [attached, device] =
        run(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image});
    if (!attached) GTEST_SKIP() << "cannot attach a loop device here";
    // The name is copied into the guard, because not every compiler lets a lambda capture a
    // structured binding by reference.
    const auto detach = qScopeGuard([&, device = device] {
        run(QStringLiteral("losetup"), {QStringLiteral("-d"), device});
    });
    // Asks udev to look at the device again now that the image is behind it, then waits up to ten
    // seconds for its queue to empty, so the label is known before udisksd starts.
    run(QStringLiteral("udevadm"), {QStringLiteral("trigger"), QStringLiteral("--action=change"), device});
    run(QStringLiteral("udevadm"), {QStringLiteral("settle"), QStringLiteral("-t"), QStringLiteral("10")});

    PrivateSystemBus bus;
    if (!bus.ready()) GTEST_SKIP() << bus.why_not().toStdString();
    if (!bus.start_program(udisksd, {}, QStringLiteral("org.freedesktop.UDisks2"))) {
        GTEST_SKIP() << "udisksd cannot start here: " << bus.why_not().toStdString();
    }
    lumen::test::LogCapture log;
    DiskService service(QStringLiteral("lumen-test-real"));
    // The service may still be probing the new device: wait for its label.
    ASSERT_TRUE(wait_until(
        [&] {
            // Called for its effect, not its result: it makes the client look at the service, and
            // the list read on the next line comes from that.
            service.remote_volume();
            return service.objects().labelled_elsewhere().contains(device);
        },
        20s))
        << "the real service never listed " << device.toStdString() << " with its label";
    EXPECT_EQ(service.remote_volume(), ServiceVolume{});
    EXPECT_EQ(service.objects().remote(), std::nullopt);
    bool said = false;
    for (const auto& line : log.lines()) {
        // The machine may have other labelled devices of its own, so a line counts only when it
        // also names the loop device made here.
        said = said || (line.message.starts_with("Labelled LUMENSTAVE but not on USB, so not the remote: ") &&
                        line.message.find(device.toStdString()) != std::string::npos);
    }
    EXPECT_TRUE(said);
}

}  // namespace
