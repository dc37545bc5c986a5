// The remote's settings file: its path from the detection result, reading it
// into the device record, and how often each call logs its failure.
#include <optional>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "bad_files.h"
#include "fake_platform.h"
#include "sample_files.h"
#include "test_support.h"
#include "util/config.h"

namespace {

using lumen::PathResult;
using lumen::platform::LogicalDisk;
using lumen::platform::ProcessOutput;
using lumen::test::FakePlatform;
using lumen::test::LogCapture;

// The expected texts are taken from the library's own constants, so rewording a message there does
// not break these tests. What they pin down is which message a given failure ends in.
const std::string NOT_DETECTED(lumen::NOT_DETECTED_MESSAGE);
const std::string READ_FAILURE(lumen::READ_FAILURE_MESSAGE);
const std::string FREEBSD_MESSAGE = lumen::unsupported_system_message("FreeBSD");
const std::string NO_SERVICE = std::string(lumen::NO_DISK_SERVICE_MESSAGE);

// One USB listing in which the remote's first medium carries "MBED".
const std::string MAC_LISTING_WITH_REMOTE =
    "<plist version=\"1.0\"><array><dict><key>_name</key><string>USB20Bus</string><key>_items</key><array>"
    "<dict><key>_name</key><string>Lumenstave</string><key>Media</key><array><dict><key>_name</key>"
    "<string>MBED VFS</string></dict></array></dict></array></dict></array></plist>";

// A settings file as the remote keeps it, with a version outside ASCII.
const std::string SETTINGS_TEXT = lumen::test::sample_config("beta-version.json");

// What reading SETTINGS_TEXT must give. Fields not set here keep the defaults of FirmwareSettings,
// and the comparison covers the whole record, so a change to the sample file has to be matched
// here.
lumen::FirmwareSettings settings_record() {
    lumen::FirmwareSettings s;
    s.firmwareVersion = "1.2.0-bêta";
    s.productType = 4;
    s.forwardAKey = 148;
    s.backAKey = 149;
    s.blankAKey = 66;
    s.blankAModifier = 2;
    s.forwardBKey = 65;
    s.forwardBModifier = 3;
    s.backBKey = 149;
    s.blankBKey = 66;
    s.keystrokeDelayTime = 250;
    return s;
}

// `json_value` replaces the version together with its quotes, so the caller chooses the JSON type:
// "1" makes it a number, while a value with escaped quotes stays text. The sample must hold this
// exact version; otherwise find gives npos and replace throws std::out_of_range.
std::string with_version(const std::string& json_value) {
    std::string text = SETTINGS_TEXT;
    return text.replace(text.find("\"1.2.0-bêta\""), std::string("\"1.2.0-bêta\"").size(), json_value);
}

// Googletest builds a new fixture for each test, so folder, fake platform and log start fresh
// there, but not between the rows of a table inside one test. The members are public because the
// lambdas in such a table reach them through a SettingsFileTest&, which protected access would
// refuse.
class SettingsFileTest : public ::testing::Test {
public:
    // The variable belongs to the whole process. A value inherited from the shell or left by
    // another test could take the place of what the fake platform reports.
    SettingsFileTest() { qunsetenv(lumen::SIMULATED_VOLUME_VARIABLE.data()); }

    // A folder that plays the remote's volume (its name is not plain ASCII
    // either), reported by a fake Windows as the disk's caption.
    std::string volume() const { return dir.filePath(QStringLiteral("Télécommande")).toStdString(); }
    // Joined with a forward slash, just as the path from detection is, so a read without a path
    // ends up at the file that write_settings wrote.
    std::string settings_file() const { return volume() + "/config.json"; }
    // Reports the disk but writes no file. Tests that need one also call write_settings, and the
    // row for a remote without a settings file depends on the difference.
    void remote_connected() {
        fake.os = "Windows";
        fake.disks = std::vector<LogicalDisk>{{"LUMENSTAVE", volume()}};
    }
    // The bytes reach the disk unconverted, which the Latin-1 row needs: its single byte 0xEA must
    // not be turned into valid UTF-8 on the way.
    void write_settings(const std::string& content) {
        lumen::test::write_file(QString::fromStdString(settings_file()), QByteArray::fromStdString(content));
    }

    // Every line logged must be an ERROR carrying `message`, and there must be `times` of them.
    void expect_logged(const std::string& message, int times) const {
        // The two counts work together: the first finds the matching error lines, the second shows
        // that nothing else was logged. With `times` at 0 they demand an empty log, whatever
        // `message` says.
        EXPECT_EQ(log.count(spdlog::level::err, message), times);
        EXPECT_EQ(static_cast<int>(log.lines().size()), times) << log.messages().size() << " lines";
        for (const auto& line : log.lines()) EXPECT_EQ(line.module, "config");
    }

    QTemporaryDir dir;
    // Must be declared before `scoped`, which is built from it. Members are destroyed in reverse
    // order, so `scoped` ends while the fake still exists.
    FakePlatform fake;
    lumen::platform::ScopedPlatform scoped{fake};
    LogCapture log;
};

TEST_F(SettingsFileTest, PathIsTheLocationAndConfigJsonWithAForwardSlash) {
    struct Case {
        const char* name;
        std::string os;
        std::vector<LogicalDisk> disks;
        std::string listing;
        PathResult expected;
        // With 1, the line is get_config_file_path's own. With 2, a layer below has already logged
        // the same message before it.
        int logged;  // times the message is logged
    } cases[] = {
        {"Windows drive", "Windows", {{"LUMENSTAVE", "E:"}}, "", {"E:/config.json", ""}, 0},
        {"macOS", "Darwin", {}, MAC_LISTING_WITH_REMOTE, {"/Volumes/LUMENSTAVE/config.json", ""}, 0},
        {"Windows without the remote", "Windows", {{"DATA", "D:"}}, "", {"", NOT_DETECTED}, 1},
        {"macOS without the remote", "Darwin", {}, "", {"", NOT_DETECTED}, 1},
        {"another system", "FreeBSD", {}, "", {"", FREEBSD_MESSAGE}, 2},
        // Linux without its disk service says so, logged as often as on another system.
        {"Linux without the disk service", "Linux", {}, "", {"", NO_SERVICE}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is shared by all rows, so without this the counts would add up from row to row.
        log.clear();
        fake.os = c.os;
        // Set for every row, though the Linux row alone expects a message that comes from it.
        fake.service_volume = {lumen::platform::ServiceVolume::State::no_service, std::nullopt, "not on the bus"};
        fake.disks = c.disks;
        fake.captured = ProcessOutput{0, c.listing};
        EXPECT_EQ(lumen::get_config_file_path(), c.expected);
        expect_logged(c.expected.error, c.logged);
        // The successful rows leave the log empty, and back() needs at least one line.
        if (c.logged > 0) {
            EXPECT_EQ(log.lines().back().function, "get_config_file_path");
        }
    }
}

// Output that cannot be parsed differs from an empty listing in the log alone. The empty one gives
// a single line, while here get_drive_caption first logs its own failure. The caller gets the same
// message in both cases.
TEST_F(SettingsFileTest, PathOfAFailedFacilityIsTheNotDetectedMessage) {
    fake.os = "Darwin";
    fake.captured = ProcessOutput{0, "not a property list"};
    EXPECT_EQ(lumen::get_config_file_path(), (PathResult{"", NOT_DETECTED}));
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].function, "get_drive_caption");
    EXPECT_EQ(log.lines()[1].message, NOT_DETECTED);
}

TEST_F(SettingsFileTest, ReadGivesTheRecordAsUtf8AndLogsNothing) {
    write_settings(SETTINGS_TEXT);
    const auto result = lumen::read_config_json(settings_file());
    EXPECT_EQ(result.error, "");
    ASSERT_TRUE(result.record.has_value());
    EXPECT_EQ(*result.record, settings_record());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(fake.disk_queries, 0);  // a given path needs no detection
}

// The rows fail at different stages. A version of 1 is still valid JSON but has the wrong type,
// while the byte 0xEA followed by "t" is no UTF-8 sequence, since a continuation byte would have
// to follow. All of them must end in the same message.
TEST_F(SettingsFileTest, ReadFailuresGiveNoRecordAndOneLine) {
    struct Case {
        const char* name;
        // An empty string is not the same as no value: it writes a file of zero bytes.
        std::optional<std::string> content;  // no file at all when absent
    } cases[] = {
        {"empty file", ""},
        {"list at the top", "[" + SETTINGS_TEXT + "]"},
        {"required field missing", R"({"firmwareVersion":"1.0.0","productType":4})"},
        {"version not text", with_version("1")},
        {"not JSON", "firmwareVersion=1.0.0"},
        {"cut short", SETTINGS_TEXT.substr(0, 40)},
        {"Latin-1 text, not UTF-8", with_version("\"1.2.0-b\xEAta\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Takes away the previous row's file, so that a row without content would really find
        // none.
        QFile::remove(QString::fromStdString(settings_file()));
        if (c.content) write_settings(*c.content);
        const auto result = lumen::read_config_json(settings_file());
        EXPECT_FALSE(result.record.has_value());
        EXPECT_EQ(result.error, READ_FAILURE);
        expect_logged(READ_FAILURE, 1);
        EXPECT_EQ(log.lines().front().function, "read_config_json");
    }

    // What stands in the file's place, or spoils its text, fails the same way.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(volume())));
    // The path may hold a file or a folder. QFile::remove deals with the first and
    // removeRecursively with the second; the call that does not fit leaves things as they are.
    const auto clear = [this] {
        const QString file = QString::fromStdString(settings_file());
        QFile::remove(file);
        QDir(file).removeRecursively();
    };
    for (const lumen::test::BadFile& bad : lumen::test::bad_files()) {
        SCOPED_TRACE(bad.what);
        log.clear();
        clear();
        bad.make(settings_file(), SETTINGS_TEXT);
        const auto result = lumen::read_config_json(settings_file());
        EXPECT_FALSE(result.record.has_value());
        EXPECT_EQ(result.error, READ_FAILURE);
        expect_logged(READ_FAILURE, 1);
        clear();
    }
}

TEST_F(SettingsFileTest, ReadWithoutAPathAsksForThePathFirst) {
    remote_connected();
    write_settings(SETTINGS_TEXT);
    const auto result = lumen::read_config_json();
    ASSERT_TRUE(result.record.has_value());
    EXPECT_EQ(*result.record, settings_record());
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(log.lines().empty());
    // One query shows that the path was detected, and detected once, for the whole read.
    EXPECT_EQ(fake.disk_queries, 1);
}

// read_config_json adds one line to those of the path lookup: no remote gives 1 + 1 = 2, another
// system 2 + 1 = 3. When the path is found and the file cannot be read, its own line is the only
// one.
TEST_F(SettingsFileTest, ReadWithoutAPathLogsEachLayersFailure) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture and get the fixture as their
        // argument.
        void (*arrange)(SettingsFileTest&);
        std::string message;
        int logged;
    } cases[] = {
        {"remote without a settings file", [](SettingsFileTest& t) { t.remote_connected(); }, READ_FAILURE, 1},
        {"macOS, nothing mounted at the fixed location",
         [](SettingsFileTest& t) {
             // The location on macOS is fixed at /Volumes/LUMENSTAVE and not in the temporary
             // folder, so this row needs a machine with nothing mounted there.
             t.fake.os = "Darwin";
             t.fake.captured = ProcessOutput{0, MAC_LISTING_WITH_REMOTE};
         },
         READ_FAILURE, 1},
        {"no remote",
         [](SettingsFileTest& t) {
             t.fake.os = "Windows";
             // The list has to be emptied here, because the disk from the first row is still set
             // in the shared fake.
             t.fake.disks = std::vector<LogicalDisk>{};
         },
         NOT_DETECTED, 2},
        {"another system", [](SettingsFileTest& t) { t.fake.os = "FreeBSD"; }, FREEBSD_MESSAGE, 3},
        {"Linux without the disk service",
         [](SettingsFileTest& t) {
             t.fake.os = "Linux";
             t.fake.service_volume = {lumen::platform::ServiceVolume::State::no_service, std::nullopt, "gone"};
         },
         NO_SERVICE, 3},
        // Logged once by the disk service's unit when the mount was refused.
        {"Linux, the remote's mount refused",
         [](SettingsFileTest& t) {
             t.fake.os = "Linux";
             // The third value is the service's own reason, which must reappear inside the
             // formatted message.
             t.fake.service_volume = {lumen::platform::ServiceVolume::State::mount_failed, std::nullopt,
                                      "Not authorized to perform operation"};
         },
         fmt::format(fmt::runtime(lumen::MOUNT_FAILED_MESSAGE_FORMAT), "Not authorized to perform operation"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        c.arrange(*this);
        const auto result = lumen::read_config_json();
        EXPECT_FALSE(result.record.has_value());
        EXPECT_EQ(result.error, c.message);
        // For the refused mount the error still reaches the caller, yet the log must stay empty:
        // the fake replaces the unit that would have logged it.
        expect_logged(c.message, c.logged);
        if (c.logged > 0) {
            EXPECT_EQ(log.lines().back().function, "read_config_json");
        }
    }
}

}  // namespace
