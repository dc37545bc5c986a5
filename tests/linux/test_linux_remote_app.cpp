// The real executable finding the remote on Linux through a fake disk service
// on a private system bus: what it reads, mounts, refuses and says, one run
// per situation; and a remote unplugged and plugged in again while it runs.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "private_system_bus.h"
#include "sample_files.h"
#include "test_support.h"
#include "util/config.h"

namespace {

namespace fs = std::filesystem;
using lumen::test::PrivateSystemBus;

// Filled while the program's globals are set up, before a test runs; remote_folder() writes the
// same text into each folder that plays a remote.
const std::string CONFIG = lumen::test::sample_config("defaults.json");

// The program running in a home folder of its own, its log lines read as they come.
class Program {
public:
    Program(const QString& home, const QString& bus_address) {
        // Merged output puts stdout and stderr into one stream, so a line is found whichever way
        // it was written. The simulated-volume variable is dropped in case the test's own
        // environment sets it; the program is then left with the bus address given here.
        QProcessEnvironment environment = lumen::test::app_environment(home);
        environment.remove(QString::fromLatin1(lumen::SIMULATED_VOLUME_VARIABLE.data()));
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus_address);
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // start() does not wait for the program. If it cannot be run, wait_for() gives up on the
        // NotRunning state instead of sitting out its timeout.
        process_.start(QString::fromUtf8(LUMEN_APP_PATH), {});
        clock_.start();
    }
    ~Program() {
        // A polite stop first, with 5 s to obey, then a kill. The last wait collects the killed
        // process, so that process_ is not destroyed while it still runs.
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }

    // Waits for a line containing `text`; gives the time it was read, in ms
    // since the start, or nothing.
    std::optional<qint64> wait_for(const std::string& text, int timeout_ms = 8000) {
        const QDeadlineTimer deadline(timeout_ms);
        while (true) {
            for (; seen_ < lines_.size(); ++seen_) {
                // The step past the match keeps one line from answering two waits for the same
                // text.
                if (lines_[seen_].text.find(text) != std::string::npos) return lines_[seen_++].at;
            }
            // Checked only after the lines in hand were scanned, so what a program wrote just
            // before it ended can still match.
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) return std::nullopt;
            // No event loop runs in these tests; this call is what moves the output and the state
            // of the process along. The short slice lets the deadline be looked at about every 50
            // ms when nothing comes.
            process_.waitForReadyRead(50);
            read();
        }
    }
    // Reads for `ms` more and counts the lines (from the start) containing `text`.
    int count_after(int ms, const std::string& text) {
        QElapsedTimer timer;
        timer.start();
        // With `ms` 0 the loop does not run and nothing new is read, so several counts in a row
        // judge the same lines. Reading here leaves seen_ alone: wait_for() can still find the
        // lines that came in meanwhile.
        while (timer.elapsed() < ms) {
            process_.waitForReadyRead(50);
            read();
        }
        int n = 0;
        // Each line adds 0 or 1, even when it holds the text twice.
        for (const auto& line : lines_) n += line.text.find(text) != std::string::npos;
        return n;
    }
    // The same clock stamps the lines, so this value can be subtracted from what wait_for() gives.
    qint64 now() const { return clock_.elapsed(); }
    bool running() const { return process_.state() == QProcess::Running; }
    QString exit_text() const {
        return process_.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed") : QStringLiteral("ended");
    }
    // The processor time the program has used, in seconds (user and system).
    double cpu_seconds() const {
        // A process that is gone has no such file; the text is then empty and the result 0. A
        // caller comparing two readings must therefore also check that the program still runs.
        std::ifstream stat("/proc/" + std::to_string(process_.processId()) + "/stat");
        std::string all((std::istreambuf_iterator<char>(stat)), {});
        // The name stands in parentheses as field 2 and may itself hold spaces or parentheses, so
        // only the last one surely ends it.
        const auto end = all.rfind(')');
        if (end == std::string::npos) return 0;
        // Skips the parenthesis and the space after it, which makes the state the first word read.
        std::istringstream fields(all.substr(end + 2));
        std::string field;
        double ticks = 0;
        // After the name: state is field 3; utime and stime are fields 14 and 15.
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i >= 14) ticks += std::stod(field);
        }
        // The kernel counts in clock ticks. At 100 ticks a second, a utime of 30 and a stime of 10
        // give 0.4 s.
        return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    std::string all() const {
        std::string text;
        for (const auto& l : lines_) text += l.text + "\n";
        return text;
    }

private:
    // Takes whole lines only: half a line stays in the process's buffer until its end arrives, so
    // a text searched for is not cut in two. The time stored is that of the reading, not of the
    // writing.
    void read() {
        while (process_.canReadLine()) {
            lines_.push_back({clock_.elapsed(), process_.readLine().trimmed().toStdString()});
        }
    }
    struct Line {
        qint64 at;
        std::string text;
    };
    QProcess process_;
    QElapsedTimer clock_;
    std::vector<Line> lines_;
    // Index of the first line wait_for() has not looked at yet. Lines are only appended, so it
    // stays valid.
    std::size_t seen_ = 0;
};

// A folder that plays the remote's mounted volume, with its settings file.
QString remote_folder(const QTemporaryDir& media, const QString& name = QStringLiteral("LUMENSTAVE")) {
    // Each name gives a folder of its own under `media`, with the same settings in it. Tests tell
    // from the path alone which one the program read.
    const QString path = media.filePath(name);
    fs::create_directories(path.toStdString());
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the caller can announce the folder on the bus.
    std::ofstream(path.toStdString() + "/config.json", std::ios::binary) << CONFIG;
    return path;
}

std::string read_from(const QString& folder) {
    // The file name at the end matters: the line for .../LUMENSTAVE/config.json is not found in
    // one for .../LUMENSTAVE1/config.json.
    return "setting the cached file path to " + folder.toStdString() + "/config.json";
}

// The message comes from the program's own constant and follows its wording; the prefix is spelled
// out here and has to match the log format.
const std::string NOT_DETECTED = "ERROR config.get_config_file_path() " + std::string(lumen::NOT_DETECTED_MESSAGE);

// One run of the program. `plug` prepares the bus before the start, its lines are awaited in
// order, then `then` acts on the running program and its lines are awaited, and last the counts
// are compared over everything logged since the start. The entries are filled by position, so one
// that gives `then` must also spell out `no_bus`.
struct Situation {
    const char* name;
    // Sets the bus up; gives the lines to see, in order.
    std::function<std::vector<std::string>(PrivateSystemBus&, const QTemporaryDir&)> plug;
    // Lines counted 2.5 s after the last expected one, with their counts.
    std::vector<std::pair<std::string, int>> counts;
    // Starts the program with a bus address at which there is no socket. The private bus is set up
    // all the same, but the program is not told of it.
    bool no_bus = false;
    // Run once the lines above were seen (a signal while the program runs);
    // gives the lines to see after it.
    std::function<std::vector<std::string>(PrivateSystemBus&, const QTemporaryDir&)> then = {};
};

// A count of 0 states what the program must not do or say. The functions run inside the test, not
// when this list is built, so each works on that test's own bus and folders.
const std::vector<Situation> SITUATIONS = {
    {"a mounted remote",
     [](PrivateSystemBus& bus, const QTemporaryDir& media) {
         const QString folder = remote_folder(media);
         bus.add_drive("stick", "usb");
         bus.add_filesystem("sdb1", "stick", "LUMENSTAVE", folder);
         return std::vector<std::string>{read_from(folder)};
     },
     {{"Mounting", 0}, {"ERROR", 0}}},
    {"an internal disk with the label beside the remote",
     [](PrivateSystemBus& bus, const QTemporaryDir& media) {
         // Both folders hold the same good settings, so the internal one would be read without
         // trouble if it were chosen; only the drive's connection tells the two apart.
         const QString inside = remote_folder(media, QStringLiteral("inside"));
         const QString folder = remote_folder(media);
         bus.add_drive("ssd", "");
         bus.add_filesystem("nvme0n1p1", "ssd", "LUMENSTAVE", inside);
         bus.add_drive("stick", "usb");
         bus.add_filesystem("sdb1", "stick", "LUMENSTAVE", folder);
         return std::vector<std::string>{"Labelled LUMENSTAVE but not on USB, so not the remote: /dev/nvme0n1p1",
                                         read_from(folder)};
     },
     {{"inside/config.json", 0}}},
    {"the internal disk alone",
     [](PrivateSystemBus& bus, const QTemporaryDir& media) {
         bus.add_drive("ssd", "");
         // The folder has a valid config.json, so the message can only come from refusing the
         // drive, not from a file that is missing.
         bus.add_filesystem("nvme0n1p1", "ssd", "LUMENSTAVE", remote_folder(media, QStringLiteral("inside")));
         return std::vector<std::string>{NOT_DETECTED};
     },
     {{"setting the cached file path", 0}, {"Mounting", 0}}},
    {"an unmounted remote, mounted by the program",
     [](PrivateSystemBus& bus, const QTemporaryDir& media) {
         const QString folder = remote_folder(media);
         bus.add_drive("stick", "usb");
         // The empty fourth argument means not mounted yet; the fifth is the folder that becomes
         // the mount point once Mount is called.
         bus.add_filesystem("sdb", "stick", "LUMENSTAVE", {}, folder);
         // The service's signal of the new mount point and its answer to
         // Mount come in either order; the read follows the first.
         return std::vector<std::string>{"INFO disk_service.mount() Mounting the remote's volume /dev/sdb",
                                         read_from(folder)};
     },
     // The start-up read comes while the mount runs: the remote is on its
     // way, not missing.
     {{"Mounting", 1},
      {"Mounted the remote's volume /dev/sdb at", 1},
      {"Cannot mount", 0},
      {"setting the cached file path", 1},
      {"not detected", 0}}},
    {"an unmounted remote whose mount takes its time",
     [](PrivateSystemBus& bus, const QTemporaryDir& media) {
         const QString folder = remote_folder(media);
         bus.add_drive("stick", "usb");
         bus.add_filesystem("sdb", "stick", "LUMENSTAVE", {}, folder);
         // Holding the mount back makes the start-up read fall well inside it. The zero counts for
         // "not detected" and "ERROR" then show that a mount under way is not reported as a
         // missing remote.
         bus.slow_mount("sdb", 900);
         // The service's signal of the new mount point and its answer to
         // Mount come in either order; the read follows the first.
         return std::vector<std::string>{"Mounting the remote's volume /dev/sdb", read_from(folder)};
     },
     {{"Mounted the remote's volume /dev/sdb at", 1},
      {"not detected", 0},
      {"ERROR", 0},
      {"setting the cached file path", 1}}},
    {"a refused mount",
     [](PrivateSystemBus& bus, const QTemporaryDir& media) {
         bus.add_drive("stick", "usb");
         bus.add_filesystem("sdb", "stick", "LUMENSTAVE", {}, remote_folder(media));
         // Set before the program starts, since it tries to mount as soon as it finds the volume.
         // The expected line carries both this text and the name of the D-Bus error.
         bus.refuse_mount("sdb", QStringLiteral("Not authorized to perform operation"));
         return std::vector<std::string>{
             "ERROR disk_service.on_mount_finished() Cannot mount the remote's volume /dev/sdb: Not authorized to "
             "perform operation (org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain)"};
     },
     // Once, not at every tick; the window shows the message (not logged again).
     {{"Cannot mount", 1}, {"Mounting", 1}, {"The remote is plugged in, but", 0}, {"setting the cached file path", 0}}},
    {"two remotes",
     [](PrivateSystemBus& bus, const QTemporaryDir& media) {
         const QString first = remote_folder(media);
         const QString second = remote_folder(media, QStringLiteral("LUMENSTAVE1"));
         // sdc1 is added before sdb1, yet sdb1 is expected: the choice follows the sorted block
         // paths, not the order of arrival.
         bus.add_drive("b", "usb");
         bus.add_filesystem("sdc1", "b", "LUMENSTAVE", second);
         bus.add_drive("a", "usb");
         bus.add_filesystem("sdb1", "a", "LUMENSTAVE", first);
         return std::vector<std::string>{
             "Several remotes are plugged in (/org/freedesktop/UDisks2/block_devices/"
             "sdb1, /org/freedesktop/UDisks2/block_devices/sdc1); using /dev/sdb1",
             read_from(first)};
     },
     {{"LUMENSTAVE1/config.json", 0}, {"Several remotes", 1}}},
    {"a second remote plugged in beside the one read, its block sorting first",
     [](PrivateSystemBus& bus, const QTemporaryDir& media) {
         const QString first = remote_folder(media);
         bus.add_drive("a", "usb");
         bus.add_filesystem("sdc1", "a", "LUMENSTAVE", first);
         return std::vector<std::string>{read_from(first)};
     },
     {{"LUMENSTAVE1/config.json", 0}, {"Several remotes", 1}, {"setting the cached file path", 1}},
     false,
     [](PrivateSystemBus& bus, const QTemporaryDir& media) {
         // sdb1 sorts before sdc1, which is already in use. The program must stay with sdc1 and
         // name it first; choosing by path alone would switch remotes in the middle of a session
         // and fail the counts.
         bus.add_drive("b", "usb");
         bus.add_filesystem("sdb1", "b", "LUMENSTAVE", remote_folder(media, QStringLiteral("LUMENSTAVE1")));
         return std::vector<std::string>{
             "Several remotes are plugged in (/org/freedesktop/UDisks2/block_devices/sdc1, "
             "/org/freedesktop/UDisks2/block_devices/sdb1); using /dev/sdc1"};
     }},
    {"no disk service on the bus",
     [](PrivateSystemBus& bus, const QTemporaryDir&) {
         // SetUp() has already started the service. Stopping it leaves a bus that accepts the
         // connection but has nobody behind the service's name, unlike the next situation, where
         // the connection itself fails.
         bus.stop_disk_service();
         return std::vector<std::string>{
             "WARNING disk_service.set_state() The disk service UDisks2 does not answer",
             "ERROR config.get_drive_caption() " + std::string(lumen::NO_DISK_SERVICE_MESSAGE),
             "ERROR config.get_config_file_path() " + std::string(lumen::NO_DISK_SERVICE_MESSAGE)};
     },
     {{"setting the cached file path", 0}, {"does not answer", 1}}},
    {"no system bus at all",
     [](PrivateSystemBus&, const QTemporaryDir&) {
         return std::vector<std::string>{
             "WARNING disk_service.set_state() Cannot connect to the system bus",
             "ERROR config.get_drive_caption() " + std::string(lumen::NO_SYSTEM_BUS_MESSAGE),
             "ERROR config.get_config_file_path() " + std::string(lumen::NO_SYSTEM_BUS_MESSAGE)};
     },
     {{"Cannot connect to the system bus", 1}},
     true},
};

// GoogleTest finds this by the type's namespace and uses it to show the parameter; without it a
// failure would print the bytes of the struct.
void PrintTo(const Situation& s, std::ostream* os) { *os << s.name; }

// GoogleTest makes a new object for each situation, so no mount, setting or log carries over from
// one to the next.
class LinuxRemote : public testing::TestWithParam<Situation> {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid() && media_.isValid());
        // A machine that cannot run the private bus or the fake service skips the test with the
        // reason, rather than failing it. ready() comes first, so the service is not started on a
        // bus that is not there.
        if (!bus_.ready() || !bus_.start_disk_service()) GTEST_SKIP() << bus_.why_not().toStdString();
    }
    QTemporaryDir home_;
    QTemporaryDir media_;
    PrivateSystemBus bus_;
};

TEST_P(LinuxRemote, FindsMountsAndSays) {
    const Situation& s = GetParam();
    // Must come before the program starts: its first look at the service has to find the situation
    // already in place.
    const auto expected = s.plug(bus_, media_);
    // Being local, the program is stopped before the fixture takes down the bus and the folders it
    // uses.
    Program program(home_.path(), s.no_bus ? QStringLiteral("unix:path=/nonexistent/bus") : bus_.address());
    for (const auto& line : expected) {
        // What is tested is whether there is a time at all, so a line read at 0 ms passes too.
        ASSERT_TRUE(program.wait_for(line)) << "missing: " << line << "\n" << program.all();
    }
    if (s.then) {
        // `then` is called once, before the first wait, and gives all its lines together. The
        // search continues after the last line matched above.
        for (const auto& line : s.then(bus_, media_)) {
            ASSERT_TRUE(program.wait_for(line)) << "missing: " << line << "\n" << program.all();
        }
    }
    // Called for the time it takes and the output it reads; the count is not used. It lets the
    // start-up work settle, so that this is not taken for spinning.
    program.count_after(1500, {});
    // Alive, and idle between its ticks: no answer may crash it or make it spin.
    const double cpu_before = program.cpu_seconds();
    program.count_after(1000, {});
    // Has to stand before the processor check: for an ended program cpu_seconds() gives 0, the
    // difference would not be positive, and the limit would pass.
    ASSERT_TRUE(program.running()) << "the program " << program.exit_text().toStdString() << "\n" << program.all();
    // Half of one processor over about a second. A program using 0.1 s passes; one caught in a
    // busy loop uses close to 1 s and fails.
    EXPECT_LT(program.cpu_seconds() - cpu_before, 0.5) << "the program spins\n" << program.all();
    for (const auto& [text, count] : s.counts) {
        // A wrong count does not stop the loop, so one run reports all the counts that are off.
        EXPECT_EQ(program.count_after(0, text), count) << text << "\n" << program.all();
    }
}

// Test names may hold only letters, digits and underscores, so "a mounted remote" becomes
// a_mounted_remote. Names in one list must still differ after this: two that differ only in
// punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Situations, LinuxRemote, testing::ValuesIn(SITUATIONS), [](const auto& info) {
    std::string name;
    // The cast is needed because isalnum() is undefined for negative values, which a plain char
    // can have.
    for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

// ---- a broken or hostile disk service ----

const QString FILESYSTEM_INTERFACE = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString PROPERTIES_INTERFACE = QStringLiteral("org.freedesktop.DBus.Properties");
const QString OBJECT_MANAGER_INTERFACE = QStringLiteral("org.freedesktop.DBus.ObjectManager");
// The object whose ObjectManager signals announce blocks that come and go; property changes are
// sent from the block's own path instead.
const QString ROOT_PATH = QStringLiteral("/org/freedesktop/UDisks2");
// A list of text lists where a list of byte strings belongs.
const QString TEXT_LISTS = QStringLiteral("dbus.Array([dbus.Array(['/media/x'], signature='s')], signature='as')");
// Common start of every complaint about odd data. A count of 1 on it therefore also fails when a
// second complaint of another kind turns up.
const std::string SKIPPED = "The disk service UDisks2 sent something unexpected, skipped: ";
const std::string SILENT = "The disk service UDisks2 does not answer: ";

// The remote, unmounted, that the program mounts; gives the line of its read.
std::string plug_remote(PrivateSystemBus& bus, const QTemporaryDir& media) {
    // Uses the default folder name, so the line returned fits one remote per test. The service's
    // own mount signal leads to the read.
    const QString folder = remote_folder(media);
    bus.add_drive("stick", "usb");
    bus.add_filesystem("sdb", "stick", "LUMENSTAVE", {}, folder);
    return read_from(folder);
}

// GetManagedObjects answers `expression` typed `signature`; the program says
// so once, and takes the service's right answer at its next try.
Situation bad_snapshot(const char* name, const char* signature, const char* expression) {
    // The functions keep the bare pointers `signature` and `expression`, which must outlive the
    // list; string literals do.
    return {name,
            [signature, expression](PrivateSystemBus& bus, const QTemporaryDir&) {
                // In place before the start, so the very first snapshot is the bad one. For "aas"
                // the awaited line says the answer has the type aas, not a{oa{sa{sv}}}.
                bus.set_managed_answer(QString::fromLatin1(signature), QString::fromLatin1(expression));
                return std::vector<std::string>{SILENT + "The answer to GetManagedObjects has the type " + signature +
                                                ", not a{oa{sa{sv}}}; asking again every 5 s"};
            },
            {{SILENT, 1}, {"not detected", 0}},
            false,
            [](PrivateSystemBus& bus, const QTemporaryDir& media) {
                // The remote goes in while the answer is still bad, so the first good snapshot
                // already holds it. That comes at the next try, 5 s apart by the message, which
                // fits in the 8 s wait_for() allows.
                const std::string read = plug_remote(bus, media);
                bus.set_managed_answer({}, {});
                return std::vector<std::string>{"The disk service UDisks2 answers", read};
            }};
}

// With the program running and no remote plugged in, the service sends
// `signal` typed `signature`, twice; a remote plugged in afterwards is read.
Situation bad_signal(const char* name, QString path, QString interface, QString signal, const char* signature,
                     QString expression, std::string skipped) {
    // The missing-remote line is awaited first because it shows the program is up; a signal sent
    // to a program not yet listening would be lost. The second function copies its arguments, as
    // it runs long after this call has returned.
    return {name,
            [](PrivateSystemBus&, const QTemporaryDir&) { return std::vector<std::string>{NOT_DETECTED}; },
            {{SKIPPED, 1}},
            false,
            [=](PrivateSystemBus& bus, const QTemporaryDir& media) {
                for (int i = 0; i < 2; ++i) {
                    // The second signal is the same as the first, and the count of 1 requires that
                    // it is not logged again.
                    bus.emit_raw(path, interface, signal, QString::fromLatin1(signature), expression);
                }
                // The list is built from left to right before any waiting, so the remote is
                // plugged in after both bad signals. Its read shows that later good signals are
                // still heard.
                return std::vector<std::string>{SKIPPED + skipped, plug_remote(bus, media)};
            }};
}

// Has to stay above HOSTILE, whose entries use its value while the list is being built; globals of
// one source file are set up from top to bottom.
const QString SDB = QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb");

// Run through the same test as SITUATIONS, so each entry also has to leave the program alive and
// idle.
const std::vector<Situation> HOSTILE = {
    {"MountPoints typed aas in the snapshot",
     [](PrivateSystemBus& bus, const QTemporaryDir& media) {
         const std::string read = plug_remote(bus, media);
         // The block must exist before one of its properties can be replaced, hence plug_remote()
         // first.
         bus.set_raw_property(SDB, FILESYSTEM_INTERFACE, QStringLiteral("MountPoints"), TEXT_LISTS);
         // Taken for not mounted: the program mounts it, and the service's
         // own signal then gives the mount point.
         return std::vector<std::string>{SKIPPED + SDB.toStdString() + " MountPoints has the type aas, not aay",
                                         "Mounting the remote's volume /dev/sdb", read};
     },
     {{SKIPPED, 1}}},
    {"MountPoints typed aas in PropertiesChanged",
     [](PrivateSystemBus& bus, const QTemporaryDir& media) {
         return std::vector<std::string>{plug_remote(bus, media)};
     },
     {{SKIPPED, 1}},
     false,
     [](PrivateSystemBus& bus, const QTemporaryDir&) {
         for (int i = 0; i < 3; ++i) {
             // The signal's own type is right; the fault sits inside the variant for MountPoints.
             // That is why the complaint names the property here, and the whole signal in the
             // entries with a wrong signature.
             bus.emit_raw(SDB, PROPERTIES_INTERFACE, QStringLiteral("PropertiesChanged"), QStringLiteral("sa{sv}as"),
                          QStringLiteral("['%1', {'MountPoints': %2}, []]").arg(FILESYSTEM_INTERFACE, TEXT_LISTS));
         }
         return std::vector<std::string>{SKIPPED + SDB.toStdString() + " MountPoints has the type aas, not aay"};
     }},
    {"properties of the wrong types in the snapshot",
     [](PrivateSystemBus& bus, const QTemporaryDir& media) {
         // The returned line is dropped on purpose, as no read is expected.
         plug_remote(bus, media);
         const QString block = QStringLiteral("org.freedesktop.UDisks2.Block");
         bus.set_raw_property(SDB, block, QStringLiteral("Device"), QStringLiteral("'/dev/sdb'"));
         // The text is the right path but typed as a string, not an object path; the program must
         // judge by type, not by content.
         bus.set_raw_property(SDB, block, QStringLiteral("Drive"),
                              QStringLiteral("'/org/freedesktop/UDisks2/drives/stick'"));
         bus.set_raw_property(SDB, block, QStringLiteral("IdLabel"), QStringLiteral("dbus.Int32(7)"));
         // Qt hands over simple values as its own types, so the complaints say QString and int
         // where a list is named by its D-Bus signature. One complaint for each property makes the
         // count 3.
         return std::vector<std::string>{SKIPPED + SDB.toStdString() + " Device has the type QString, not ay",
                                         SKIPPED + SDB.toStdString() + " Drive has the type QString, not o",
                                         SKIPPED + SDB.toStdString() + " IdLabel has the type int, not s",
                                         NOT_DETECTED};
     },
     {{SKIPPED, 3}, {"Mounting", 0}}},
    bad_snapshot("properties typed a{ss}", "a{oa{sa{ss}}}",
                 "[{dbus.ObjectPath('/org/freedesktop/UDisks2/block_devices/sdb'): "
                 "{'org.freedesktop.UDisks2.Block': {'IdLabel': 'LUMENSTAVE'}}}]"),
    bad_snapshot("an interface mapped to as", "a{oa{sas}}",
                 "[{dbus.ObjectPath('/org/freedesktop/UDisks2/block_devices/sdb'): "
                 "{'org.freedesktop.UDisks2.Block': ['LUMENSTAVE']}}]"),
    bad_snapshot("the whole answer typed aas", "aas", "[[['LUMENSTAVE']]]"),
    bad_signal("InterfacesAdded with properties typed a{ss}", ROOT_PATH, OBJECT_MANAGER_INTERFACE,
               QStringLiteral("InterfacesAdded"), "oa{sa{ss}}",
               QStringLiteral("[dbus.ObjectPath('%1'), {'org.freedesktop.UDisks2.Block': {'IdLabel': 'LUMENSTAVE'}}]")
                   .arg(SDB),
               "InterfacesAdded has the type oa{sa{ss}}, not oa{sa{sv}}"),
    bad_signal("InterfacesAdded with an interface mapped to as", ROOT_PATH, OBJECT_MANAGER_INTERFACE,
               QStringLiteral("InterfacesAdded"), "oa{sas}",
               QStringLiteral("[dbus.ObjectPath('%1'), {'org.freedesktop.UDisks2.Block': ['x']}]").arg(SDB),
               "InterfacesAdded has the type oa{sas}, not oa{sa{sv}}"),
    bad_signal("InterfacesAdded typed oaas", ROOT_PATH, OBJECT_MANAGER_INTERFACE, QStringLiteral("InterfacesAdded"),
               "oaas", QStringLiteral("[dbus.ObjectPath('%1'), [['x']]]").arg(SDB),
               "InterfacesAdded has the type oaas, not oa{sa{sv}}"),
    bad_signal("InterfacesRemoved typed oaas", ROOT_PATH, OBJECT_MANAGER_INTERFACE, QStringLiteral("InterfacesRemoved"),
               "oaas", QStringLiteral("[dbus.ObjectPath('%1'), [['x']]]").arg(SDB),
               "InterfacesRemoved has the type oaas, not oas"),
    bad_signal("PropertiesChanged typed sa{ss}as", SDB, PROPERTIES_INTERFACE, QStringLiteral("PropertiesChanged"),
               "sa{ss}as", QStringLiteral("['%1', {'MountPoints': '/media/x'}, []]").arg(FILESYSTEM_INTERFACE),
               "PropertiesChanged has the type sa{ss}as, not sa{sv}as"),
    bad_signal("PropertiesChanged typed sasas", SDB, PROPERTIES_INTERFACE, QStringLiteral("PropertiesChanged"), "sasas",
               QStringLiteral("['%1', ['x'], []]").arg(FILESYSTEM_INTERFACE),
               "PropertiesChanged has the type sasas, not sa{sv}as"),
    {"a Mount answer that is not an absolute folder",
     [](PrivateSystemBus& bus, const QTemporaryDir& media) {
         plug_remote(bus, media);
         // A path without a leading slash would be resolved against the program's working folder,
         // so it must not be used. The program then waits for a mount point from the service, and
         // none comes.
         bus.set_mount_answer(QStringLiteral("sdb"), QStringLiteral("s"), QStringLiteral("['media/LUMENSTAVE']"));
         return std::vector<std::string>{
             SKIPPED + "The answer to Mount, \"media/LUMENSTAVE\", is not an absolute folder",
             "Mounted the remote's volume /dev/sdb; waiting for its mount point"};
     },
     {{SKIPPED, 1}, {"setting the cached file path", 0}}},
    {"a Mount answer typed as",
     [](PrivateSystemBus& bus, const QTemporaryDir& media) {
         plug_remote(bus, media);
         // The text inside is an absolute path; only its wrapping in a list is wrong, and it must
         // not be unpacked.
         bus.set_mount_answer(QStringLiteral("sdb"), QStringLiteral("as"), QStringLiteral("[['/media/x']]"));
         return std::vector<std::string>{SKIPPED + "The answer to Mount has the type as, not s"};
     },
     {{SKIPPED, 1}, {"setting the cached file path", 0}}},
    {"a mount point that is no folder",
     [](PrivateSystemBus& bus, const QTemporaryDir&) {
         bus.add_drive("stick", "usb");
         // Well typed and absolute, but there is no such folder. The service calls the volume
         // mounted, so the program must not try to mount it either.
         bus.add_filesystem("sdb", "stick", "LUMENSTAVE", QStringLiteral("/nonexistent/LUMENSTAVE"));
         return std::vector<std::string>{
             SKIPPED + "the mount point /nonexistent/LUMENSTAVE of /dev/sdb is not a folder", NOT_DETECTED};
     },
     {{SKIPPED, 1}, {"Mounting", 0}}},
    {"a mount point that is not absolute",
     [](PrivateSystemBus& bus, const QTemporaryDir& media) {
         const QString folder = remote_folder(media);
         bus.add_drive("stick", "usb");
         // The relative entry is dropped, which leaves the volume without a mount point. Reading
         // `folder` then depends on a mount, since only the fifth argument names it.
         bus.add_filesystem("sdb", "stick", "LUMENSTAVE", QStringLiteral("media/LUMENSTAVE"), folder);
         return std::vector<std::string>{
             SKIPPED + SDB.toStdString() + " MountPoints lists \"media/LUMENSTAVE\", which is not an absolute folder",
             read_from(folder)};
     },
     {{SKIPPED, 1}}},
    {"a service that holds its name but does not answer",
     [](PrivateSystemBus& bus, const QTemporaryDir&) {
         // The name still has an owner, so calls go out and end in NoReply, a different path from
         // a stopped service. The line must come within wait_for()'s 8 s.
         bus.set_silent(true);
         return std::vector<std::string>{SILENT + "org.freedesktop.DBus.Error.NoReply"};
     },
     {{SILENT, 1}, {"not detected", 0}},
     false,
     // It answers later: asked again, it is heard, without a restart.
     [](PrivateSystemBus& bus, const QTemporaryDir& media) {
         // Plugged in while the service is still silent, so its first answer already contains the
         // remote.
         const std::string read = plug_remote(bus, media);
         bus.set_silent(false);
         return std::vector<std::string>{"The disk service UDisks2 answers", read};
     }},
};

// The prefix keeps these apart from the first list, so names need to differ only within this one.
INSTANTIATE_TEST_SUITE_P(Hostile, LinuxRemote, testing::ValuesIn(HOSTILE), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

// Unplugged and plugged in again while the program runs: the plug's signal
// brings the remote's settings, without waiting for the next poll.
TEST(LinuxRemotePlug, ARemotePluggedBackInIsReadAtOnce) {
    QTemporaryDir home;
    QTemporaryDir media;
    PrivateSystemBus bus;
    if (!bus.ready() || !bus.start_disk_service()) GTEST_SKIP() << bus.why_not().toStdString();
    const QString folder = remote_folder(media);
    // Beside the folder, in the same temporary directory, so the rename stays on one file system
    // and moves the settings in one step.
    const std::string away = folder.toStdString() + ".away";
    bus.add_drive("stick", "usb");
    bus.add_filesystem("sdb", "stick", "LUMENSTAVE", {}, folder);
    Program program(home.path(), bus.address());
    // Also moves the search past this first read, so each round below needs a new line and cannot
    // match an old one.
    ASSERT_TRUE(program.wait_for(read_from(folder))) << program.all();

    std::vector<qint64> delays;
    for (int round = 0; round < 3; ++round) {
        // The mount's folder goes with the unplug, as it does when the
        // service unmounts a volume that is pulled out.
        fs::rename(folder.toStdString(), away);
        // Sent after the folder is gone, so that a program reacting at once cannot still read the
        // settings there.
        bus.unplug(PrivateSystemBus::block_path("sdb"));
        // Waiting here makes sure the loss was noticed; otherwise the unplug and the plug could
        // run together and the round would measure nothing.
        ASSERT_TRUE(program.wait_for(NOT_DETECTED)) << program.all();
        // Back before the volume is announced, because the program mounts and reads as soon as it
        // hears of it.
        fs::rename(away, folder.toStdString());
        // Taken just before the announcement, so the delay covers the signal, the mount, the read
        // and the log line. Plugged at 4200 ms and read at 4350 ms gives 150 ms.
        const qint64 plugged = program.now();
        bus.add_filesystem("sdb", "stick", "LUMENSTAVE", {}, folder);
        const auto read = program.wait_for(read_from(folder));
        ASSERT_TRUE(read) << program.all();
        delays.push_back(*read - plugged);
    }
    std::string figures;
    for (qint64 d : delays) figures += std::to_string(d) + " ms ";
    std::printf("from the plug's signal to the remote's settings read: %s\n", figures.c_str());
    // Puts the delays into the test report as well, where they can be compared between runs.
    RecordProperty("plug_to_settings_ms", figures);
    // The poll would come at any point of its second; the signal brings the
    // read within the mount's own time.
    for (qint64 d : delays) EXPECT_LT(d, 600) << figures;
}

}  // namespace
