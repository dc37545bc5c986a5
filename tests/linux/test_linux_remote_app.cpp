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
#include <string>
#include <vector>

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

const std::string CONFIG = lumen::test::sample_config("defaults.json");

// The program running in a home folder of its own, its log lines read as they come.
class Program {
public:
    Program(const QString& home, const QString& bus_address) {
        QProcessEnvironment environment = lumen::test::app_environment(home);
        environment.remove(QString::fromLatin1(lumen::SIMULATED_VOLUME_VARIABLE.data()));
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus_address);
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QString::fromUtf8(LUMEN_APP_PATH), {});
        clock_.start();
    }
    ~Program() {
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
                if (lines_[seen_].text.find(text) != std::string::npos) return lines_[seen_++].at;
            }
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) return std::nullopt;
            process_.waitForReadyRead(50);
            read();
        }
    }
    // Reads for `ms` more and counts the lines (from the start) containing `text`.
    int count_after(int ms, const std::string& text) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            process_.waitForReadyRead(50);
            read();
        }
        int n = 0;
        for (const auto& line : lines_) n += line.text.find(text) != std::string::npos;
        return n;
    }
    qint64 now() const { return clock_.elapsed(); }
    std::string all() const {
        std::string text;
        for (const auto& l : lines_) text += l.text + "\n";
        return text;
    }

private:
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
    std::size_t seen_ = 0;
};

// A folder that plays the remote's mounted volume, with its settings file.
QString remote_folder(const QTemporaryDir& media, const QString& name = QStringLiteral("LUMENSTAVE")) {
    const QString path = media.filePath(name);
    fs::create_directories(path.toStdString());
    std::ofstream(path.toStdString() + "/config.json", std::ios::binary) << CONFIG;
    return path;
}

std::string read_from(const QString& folder) {
    return "setting the cached file path to " + folder.toStdString() + "/config.json";
}

const std::string NOT_DETECTED = "ERROR config.get_config_file_path() " + std::string(lumen::NOT_DETECTED_MESSAGE);

struct Situation {
    const char* name;
    // Sets the bus up; gives the lines to see, in order.
    std::function<std::vector<std::string>(PrivateSystemBus&, const QTemporaryDir&)> plug;
    // Lines counted 2.5 s after the last expected one, with their counts.
    std::vector<std::pair<std::string, int>> counts;
    bool no_bus = false;
};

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
         bus.add_filesystem("nvme0n1p1", "ssd", "LUMENSTAVE", remote_folder(media, QStringLiteral("inside")));
         return std::vector<std::string>{NOT_DETECTED};
     },
     {{"setting the cached file path", 0}, {"Mounting", 0}}},
    {"an unmounted remote, mounted by the program",
     [](PrivateSystemBus& bus, const QTemporaryDir& media) {
         const QString folder = remote_folder(media);
         bus.add_drive("stick", "usb");
         bus.add_filesystem("sdb", "stick", "LUMENSTAVE", {}, folder);
         return std::vector<std::string>{"INFO disk_service.mount() Mounting the remote's volume /dev/sdb",
                                         "Mounted the remote's volume /dev/sdb at " + folder.toStdString(),
                                         read_from(folder)};
     },
     // The start-up read comes while the mount runs, and finds nothing yet.
     {{"Mounting", 1}, {"Cannot mount", 0}, {"setting the cached file path", 1}}},
    {"a refused mount",
     [](PrivateSystemBus& bus, const QTemporaryDir& media) {
         bus.add_drive("stick", "usb");
         bus.add_filesystem("sdb", "stick", "LUMENSTAVE", {}, remote_folder(media));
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
    {"no disk service on the bus",
     [](PrivateSystemBus& bus, const QTemporaryDir&) {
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

void PrintTo(const Situation& s, std::ostream* os) { *os << s.name; }

class LinuxRemote : public testing::TestWithParam<Situation> {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid() && media_.isValid());
        if (!bus_.ready() || !bus_.start_disk_service()) GTEST_SKIP() << bus_.why_not().toStdString();
    }
    QTemporaryDir home_;
    QTemporaryDir media_;
    PrivateSystemBus bus_;
};

TEST_P(LinuxRemote, FindsMountsAndSays) {
    const Situation& s = GetParam();
    const auto expected = s.plug(bus_, media_);
    Program program(home_.path(), s.no_bus ? QStringLiteral("unix:path=/nonexistent/bus") : bus_.address());
    for (const auto& line : expected) {
        ASSERT_TRUE(program.wait_for(line)) << "missing: " << line << "\n" << program.all();
    }
    program.count_after(2500, {});
    for (const auto& [text, count] : s.counts) {
        EXPECT_EQ(program.count_after(0, text), count) << text << "\n" << program.all();
    }
}

INSTANTIATE_TEST_SUITE_P(Situations, LinuxRemote, testing::ValuesIn(SITUATIONS), [](const auto& info) {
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
    const std::string away = folder.toStdString() + ".away";
    bus.add_drive("stick", "usb");
    bus.add_filesystem("sdb", "stick", "LUMENSTAVE", {}, folder);
    Program program(home.path(), bus.address());
    ASSERT_TRUE(program.wait_for(read_from(folder))) << program.all();

    std::vector<qint64> delays;
    for (int round = 0; round < 3; ++round) {
        // The mount's folder goes with the unplug, as it does when the
        // service unmounts a volume that is pulled out.
        fs::rename(folder.toStdString(), away);
        bus.unplug(PrivateSystemBus::block_path("sdb"));
        ASSERT_TRUE(program.wait_for(NOT_DETECTED)) << program.all();
        fs::rename(away, folder.toStdString());
        const qint64 plugged = program.now();
        bus.add_filesystem("sdb", "stick", "LUMENSTAVE", {}, folder);
        const auto read = program.wait_for(read_from(folder));
        ASSERT_TRUE(read) << program.all();
        delays.push_back(*read - plugged);
    }
    std::string figures;
    for (qint64 d : delays) figures += std::to_string(d) + " ms ";
    std::printf("from the plug's signal to the remote's settings read: %s\n", figures.c_str());
    RecordProperty("plug_to_settings_ms", figures);
    // The poll would come at any point of its second; the signal brings the
    // read within the mount's own time.
    for (qint64 d : delays) EXPECT_LT(d, 600) << figures;
}

}  // namespace
