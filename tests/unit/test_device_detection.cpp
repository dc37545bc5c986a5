// Finding the remote's volume: the Windows disk rule through a fake seam, the
// macOS USB listing both as canned output and through a fake system_profiler
// on PATH, failures of those facilities, other systems, and the simulated
// volume.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "test_support.h"
#include "util/config.h"

namespace {

using lumen::DetectionResult;
using lumen::USBDevice;
using lumen::USBDeviceTree;
using lumen::platform::LogicalDisk;
using lumen::platform::ProcessOutput;
using lumen::test::FakePlatform;
using lumen::test::LogCapture;
using Json = nlohmann::ordered_json;

// The mount point expected from the macOS listings and disk answers in which the remote is mounted
// under its usual name.
const std::string MAC_LOCATION = "/Volumes/LUMENSTAVE";
// The fake system_profiler checks for exactly these two words and exits with status 64 on anything
// else, so a change here has to be made in the ProfilerOnPath script as well.
const std::vector<std::string> PROFILER_ARGUMENTS = {"-xml", "SPUSBDataType"};

// The name is appended below usb/, so it may climb out again: "../diskutil/list.xml" becomes
// usb/../diskutil/list.xml, which the diskutil tests rely on.
QString fixture_path(const std::string& name) {
    return QString::fromStdString(std::string(LUMEN_TEST_DATA_DIR) + "/usb/" + name);
}

// Throws instead of returning empty text, because an empty listing is a valid input in these tests
// and a missing file would otherwise pass for one.
std::string fixture(const std::string& name) {
    QFile file(fixture_path(name));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("missing fixture " + name);
    return file.readAll().toStdString();
}

// A device without a name is shown as "(no name)", so it still takes its place in a compared list
// and differs from a device whose name is the empty text.
std::vector<std::string> names_of(const std::vector<USBDevice>& devices) {
    std::vector<std::string> names;
    for (const auto& d : devices) names.push_back(d._name.value_or("(no name)"));
    return names;
}

// Only builds the text shown when an expectation fails; each log line starts on a line of its own.
std::string describe(const std::vector<lumen::test::LogLine>& lines) {
    std::string text;
    for (const auto& l : lines) text += "\n  " + l.function + ": " + l.message;
    return text;
}

// Every test starts without the simulated volume, with a fake platform in
// place and the log captured.
class DetectionTest : public ::testing::Test {
protected:
    // A variable left over from the shell that runs the tests would short-circuit detection before
    // it reaches the fake platform. The constant's data() is used as a C string, so it must end in
    // a NUL character.
    DetectionTest() { qunsetenv(lumen::SIMULATED_VOLUME_VARIABLE.data()); }
    // Cleared once more so that a volume set by one test does not leak into the next one in the
    // same process.
    ~DetectionTest() override { qunsetenv(lumen::SIMULATED_VOLUME_VARIABLE.data()); }

    // The one line logged, which must be an ERROR of the config unit.
    lumen::test::LogLine single_error() const {
        // The lines are copied out once, so that the count and the fields checked below come from
        // the same moment.
        const auto lines = log.lines();
        EXPECT_EQ(lines.size(), 1u) << describe(lines);
        // The count above is checked with EXPECT, which carries on after a failure, and ASSERT
        // cannot be used in a function that returns a value. Without this return an empty log
        // would be indexed at 0.
        if (lines.empty()) return {};
        EXPECT_EQ(lines[0].level, spdlog::level::err);
        EXPECT_EQ(lines[0].module, "config");
        return lines[0];
    }

    // Members are built in the order written and destroyed in reverse: the fake has to exist
    // before it is put in place, and has to outlive the scope that uses it.
    FakePlatform fake;
    lumen::platform::ScopedPlatform scoped{fake};
    LogCapture log;
};

// A fake system_profiler first on PATH: noise on standard error around the
// listing named by LUMEN_FAKE_PROFILER_OUTPUT, exit status from
// LUMEN_FAKE_PROFILER_STATUS, killed by a signal when that reads "signal";
// "hang" has it wait a minute before the listing, "flood" print 64 MiB of
// zeros after it. Both are bounded, so that a run without the bounds ends.
class ProfilerOnPath {
public:
    // The old search path is saved in the initializer, before the body changes PATH; the
    // destructor depends on that value.
    ProfilerOnPath() : old_path_(qgetenv("PATH")) {
        const QString script = dir_.filePath(QStringLiteral("system_profiler"));
        // exec turns the shell itself into sleep or head, so stopping the started process leaves
        // no child holding the output open. In a flood the real listing comes first, followed by
        // 67108864 zero bytes, four times the 16777216 bytes after which the run is to be stopped.
        // The noise goes to standard error, so a reader that mixed the two streams would no longer
        // see a property list.
        lumen::test::write_file(script, R"(#!/bin/sh
echo "system_profiler[4312:88211] <noise> before the listing" >&2
if [ "$#" -ne 2 ] || [ "$1" != "-xml" ] || [ "$2" != "SPUSBDataType" ]; then
  echo "unexpected arguments: $*" >&2
  exit 64
fi
if [ "$LUMEN_FAKE_PROFILER_STATUS" = hang ]; then exec sleep 60; fi
cat "$LUMEN_FAKE_PROFILER_OUTPUT"
if [ "$LUMEN_FAKE_PROFILER_STATUS" = flood ]; then exec head -c 67108864 /dev/zero; fi
echo "<plist>noise after the listing</plist>" >&2
if [ "$LUMEN_FAKE_PROFILER_STATUS" = signal ]; then kill -KILL $$; fi
exit "${LUMEN_FAKE_PROFILER_STATUS:-0}"
)");
        // A freshly written file is not executable, and the search along PATH would not start it.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A fake diskutil beside it: `list` prints list.xml of the folder
        // LUMEN_FAKE_DISKUTIL names, `info ID` its info_ID.xml, or fails as
        // for a disk that is gone; without the folder it lists no disk. A
        // file hang_list or hang_ID there has that answer wait a minute,
        // flood_list or flood_ID has it print 64 MiB of zeros.
        const QString diskutil = dir_.filePath(QStringLiteral("diskutil"));
        // Each call is noted in calls.txt before a hang or flood can begin, so a disk that never
        // answers still shows up as asked. For `info -plist disk4` the third word gives the answer
        // disk4; for `list -plist external physical` it would be "external", hence the override to
        // list. Any other argument list falls through to the failure at the end.
        lumen::test::write_file(diskutil, R"(#!/bin/sh
echo "$*" >> "${LUMEN_FAKE_DISKUTIL:-/dev/null}/calls.txt" 2>/dev/null
answer=$3
[ "$1" = list ] && answer=list
if [ -n "$LUMEN_FAKE_DISKUTIL" ] && [ -f "$LUMEN_FAKE_DISKUTIL/hang_$answer" ]; then exec sleep 60; fi
if [ -n "$LUMEN_FAKE_DISKUTIL" ] && [ -f "$LUMEN_FAKE_DISKUTIL/flood_$answer" ]; then
  exec head -c 67108864 /dev/zero
fi
if [ "$1 $2 $3 $4" = "list -plist external physical" ] && [ "$#" -eq 4 ]; then
  if [ -z "$LUMEN_FAKE_DISKUTIL" ]; then
    echo '<plist version="1.0"><dict><key>AllDisksAndPartitions</key><array/></dict></plist>'
    exit 0
  fi
  exec cat "$LUMEN_FAKE_DISKUTIL/list.xml"
fi
if [ "$1 $2" = "info -plist" ] && [ "$#" -eq 3 ] && [ -f "$LUMEN_FAKE_DISKUTIL/info_$3.xml" ]; then
  exec cat "$LUMEN_FAKE_DISKUTIL/info_$3.xml"
fi
echo "Could not find disk: $3" >&2
exit 1
)");
        QFile::setPermissions(diskutil, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The fakes come first and hide any real program of the same name, while the old path
        // stays behind them because the scripts still need cat, head and sleep.
        qputenv("PATH", dir_.path().toUtf8() + ':' + old_path_);
        // Starts from success, so a test that says nothing about the status gets a run that ends
        // normally.
        qputenv("LUMEN_FAKE_PROFILER_STATUS", "0");
    }
    // Puts the environment back for the whole process. Two of these objects must not overlap in
    // time other than nested, since each one restores the path it found when it was built.
    ~ProfilerOnPath() {
        qputenv("PATH", old_path_);
        qunsetenv("LUMEN_FAKE_PROFILER_OUTPUT");
        qunsetenv("LUMEN_FAKE_PROFILER_STATUS");
        qunsetenv("LUMEN_FAKE_DISKUTIL");
    }
    // Takes a fixture name, not a path. The script reads the file when it runs, so this has to be
    // called before detection starts the program.
    void prints(const std::string& fixture_name) {
        qputenv("LUMEN_FAKE_PROFILER_OUTPUT", fixture_path(fixture_name).toUtf8());
    }
    // Takes an exit status as text, such as "2", or one of the words "hang", "flood" and "signal"
    // that the script treats specially.
    void ends_with(const char* status) { qputenv("LUMEN_FAKE_PROFILER_STATUS", status); }
    // diskutil answers from this folder (list.xml, info_ID.xml).
    void disks_from(const QString& folder) { qputenv("LUMEN_FAKE_DISKUTIL", folder.toUtf8()); }
    // Nothing named system_profiler on the search path at all.
    void remove_from_path() { qputenv("PATH", empty_.path().toUtf8()); }

private:
    // Declared first, but what matters is that it is filled before the constructor's body runs.
    QByteArray old_path_;
    // Holds both scripts and is deleted together with the object.
    QTemporaryDir dir_;
    // An empty folder that can stand as the entire search path, so that even on a Mac the real
    // system_profiler is not found.
    QTemporaryDir empty_;
};

// ---- macOS listings, as real Macs print them ----

struct ListingCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the table.
    const char* name;
    const char* file;
    // The mount point, or nothing when the listing holds no remote that counts.
    std::optional<std::string> location;
    // The names of the leaves in listing order, after hubs and buses have been taken out.
    std::vector<std::string> end_devices;
};

// The device's own name does not decide: "Presenter" yields a location, while a device called
// LUMENSTAVE in old_style_device.xml yields none. "Apple USB3.1 Hub" stays among the end devices
// because a hub is recognised only by a name that starts with "USB". The last two rows have no end
// devices and therefore lead on to diskutil.
const ListingCase LISTINGS[] = {
    {"intel_mac", "intel_mac.xml", MAC_LOCATION, {"USB Keyboard", "Bluetooth USB Host Controller", "Lumenstave"}},
    {"apple_silicon_mac", "apple_silicon_mac.xml", MAC_LOCATION, {"Lumenstave"}},
    {"hub_names_with_trailing_spaces", "hub_names_with_trailing_spaces.xml", std::nullopt, {"Apple USB3.1 Hub"}},
    {"storage_without_media_first", "storage_without_media_first.xml", MAC_LOCATION, {"Card Reader", "Lumenstave"}},
    {"second_medium_only", "second_medium_only.xml", std::nullopt, {"Dual Card Reader"}},
    {"small_letters", "small_letters.xml", std::nullopt, {"Lumenstave"}},
    {"remote_below_hub_named_quor_mounted_elsewhere", "remote_below_hub.xml", MAC_LOCATION, {"Presenter"}},
    {"old_style_device", "old_style_device.xml", std::nullopt, {"LUMENSTAVE"}},
    {"no_usb_data", "no_usb_data.xml", std::nullopt, {}},
    {"empty_output", "empty_output.txt", std::nullopt, {}},
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it
// the struct would be printed as raw bytes.
void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

// Canned hands the listing straight to the code under test; Process has a child process started
// and its output read, so both the parsing and the reading of a process are covered by the same
// expectations.
enum class Road { Canned, Process };

// Runs each listing along both roads. The fixture's base class supplies the fake platform and the
// log, the parameter supplies the listing and the road.
class MacListing : public DetectionTest, public ::testing::WithParamInterface<std::tuple<ListingCase, Road>> {
protected:
    void SetUp() override {
        const auto& [c, road] = GetParam();
        fake.os = "Darwin";
        if (road == Road::Canned) {
            fake.captured = ProcessOutput{0, fixture(c.file)};
        } else {
            // The fake lets the program really start but goes on recording the runs, which is why
            // the test can check captured_runs on either road.
            fake.real_processes = true;
            // Built only on this road, so the canned runs leave PATH and the other variables
            // alone.
            profiler.emplace();
            profiler->prints(c.file);
        }
    }
    // Optional because it changes the environment as soon as it exists; it is destroyed with the
    // test object, which restores PATH.
    std::optional<ProfilerOnPath> profiler;
};

TEST_P(MacListing, FindsTheRemoteByItsFirstMediumAndLogsNothing) {
    const auto& c = std::get<0>(GetParam());
    // The second field is the error text. It is empty both when the remote is found and when it is
    // not, since only an unsupported system fills it. The extra parentheses keep the macro from
    // splitting the braces at the comma.
    EXPECT_EQ(lumen::get_drive_caption(), (DetectionResult{c.location, ""}));
    EXPECT_EQ(names_of(lumen::get_end_usb_devices_data()), c.end_devices);
    EXPECT_TRUE(log.lines().empty()) << describe(log.lines());
    // A listing without USB devices has diskutil asked as well.
    const std::size_t diskutil = c.end_devices.empty() ? 1 : 0;
    // Each of the two calls above runs system_profiler for itself. With end devices that makes 2
    // runs; with none it is system_profiler, diskutil, system_profiler, so 3. ASSERT is needed
    // here because the next lines index the list.
    ASSERT_EQ(fake.captured_runs.size(), 2u + diskutil);
    EXPECT_EQ(fake.captured_runs[0], (FakePlatform::Run{"system_profiler", PROFILER_ARGUMENTS}));
    // back() and not index 1, because diskutil sits in the middle when the listing has no devices.
    // The second call asks for the USB devices alone and does not turn to diskutil.
    EXPECT_EQ(fake.captured_runs.back(), (FakePlatform::Run{"system_profiler", PROFILER_ARGUMENTS}));
}

// Ten listings times two roads give 20 tests.
INSTANTIATE_TEST_SUITE_P(Listings, MacListing,
                         ::testing::Combine(::testing::ValuesIn(LISTINGS),
                                            ::testing::Values(Road::Canned, Road::Process)),
                         [](const auto& info) {
                             // Gives names such as intel_mac_canned and intel_mac_through_process,
                             // which can be used directly in a test filter.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Road::Canned ? "_canned" : "_through_process");
                         });

// ---- facilities that fail: not found, with one ERROR line naming the cause ----

struct FailureCase {
    const char* name;
    std::expected<ProcessOutput, std::string> canned;  // used unless `process_fixture` is set
    const char* process_fixture = nullptr;             // run the fake system_profiler printing this
    const char* process_status = "0";
    // Leaves the fake built but points PATH at an empty folder.
    bool not_on_path = false;
    // Searched for as a substring, since the logged line may carry more text around it.
    const char* cause;  // a part of the logged line
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

using Unexpected = std::unexpected<std::string>;

// Kept inside a function so that the fixtures are read on the first call and not during the
// initialization of globals. The rows give either a canned result or a process fixture; where a
// process runs, the canned field stays default and is not used.
const std::vector<FailureCase>& failure_cases() {
    // A listing that came with a non-zero status counts as a failure even though it would parse,
    // as fails_with_a_listing shows. The malformed ones name the kind of value found: a dict is
    // reported as object, an integer as number. cut_short keeps the first 900 characters, which
    // leaves the XML unclosed.
    static const std::vector<FailureCase> cases = {
        {"cannot_start", Unexpected("system_profiler could not be started: No such file or directory"), nullptr, "0",
         false, "could not be started"},
        {"fails_with_a_listing", ProcessOutput{1, fixture("intel_mac.xml")}, nullptr, "0", false, "exit status 1"},
        {"not_a_plist", ProcessOutput{0, fixture("not_a_plist.txt")}, nullptr, "0", false, "not a property list"},
        {"cut_short", ProcessOutput{0, fixture("intel_mac.xml").substr(0, 900)}, nullptr, "0", false,
         "not a property list"},
        {"top_level_dict", ProcessOutput{0, "<plist version=\"1.0\"><dict><key>_items</key><array/></dict></plist>"},
         nullptr, "0", false, "the listing is object, not a list of nodes"},
        {"top_level_text_list", ProcessOutput{0, "<plist version=\"1.0\"><array><string>USB</string></array></plist>"},
         nullptr, "0", false, "the listing holds string, not a mapping"},
        {"items_not_a_list",
         ProcessOutput{0,
                       "<plist version=\"1.0\"><array><dict><key>_items</key><string>none</string></dict></array>"
                       "</plist>"},
         nullptr, "0", false, "an \"_items\" entry is string, not a list of nodes"},
        {"nested_items_hold_text",
         ProcessOutput{0,
                       "<plist version=\"1.0\"><array><dict><key>_items</key><array><dict><key>_items</key><array>"
                       "<integer>4</integer></array></dict></array></dict></array></plist>"},
         nullptr, "0", false, "an \"_items\" entry holds number, not a mapping"},
        {"process_not_on_path", {}, "intel_mac.xml", "0", true, "could not be started"},
        {"process_fails", {}, "intel_mac.xml", "2", false, "exit status 2"},
        {"process_killed", {}, "intel_mac.xml", "signal", false, "did not end normally"},
        {"process_prints_no_plist", {}, "not_a_plist.txt", "0", false, "not a property list"},
        {"process_hangs",
         {},
         "intel_mac.xml",
         "hang",
         false,
         "system_profiler did not end within 10 s and was stopped"},
        {"process_floods",
         {},
         "intel_mac.xml",
         "flood",
         false,
         "system_profiler printed more than 16777216 bytes and was stopped"},
    };
    return cases;
}

class MacFailure : public DetectionTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    void SetUp() override {
        const auto& c = GetParam();
        fake.os = "Darwin";
        // diskutil would find a remote, yet a failed listing is no reason to ask it.
        fake.captured_by_program["diskutil"] = std::unexpected(std::string("diskutil must not run"));
        // A process fixture selects the road: without one the canned result is handed over and no
        // program is started, so the environment stays as it was.
        if (!c.process_fixture) {
            fake.captured = c.canned;
            return;
        }
        fake.real_processes = true;
        profiler.emplace();
        profiler->prints(c.process_fixture);
        profiler->ends_with(c.process_status);
        // Must follow emplace(), whose constructor puts the fakes on PATH and would undo it.
        if (c.not_on_path) profiler->remove_from_path();
    }
    std::optional<ProfilerOnPath> profiler;
};

// Drives two entry points through the same failure, because each has to report it under its own
// function name and neither may hand the failure on to its caller.
TEST_P(MacFailure, GivesNotFoundWithOneErrorLineNamingTheCause) {
    const auto& c = GetParam();
    // Times the first call only. elapsed() counts milliseconds, so the limit it is compared with
    // has to be in milliseconds too: 10 s allows up to 30 s.
    QElapsedTimer clock;
    clock.start();
    // A failed facility looks to the caller just like a remote that is not there: no location and
    // no error text. The cause is found only in the log.
    EXPECT_EQ(lumen::get_drive_caption(), DetectionResult{});
    // Generous: a program that hangs costs the time limit, never much more.
    EXPECT_LT(clock.elapsed(), 3 * lumen::SYSTEM_PROFILER_TIME_LIMIT.count());
    auto line = single_error();
    EXPECT_EQ(line.function, "get_drive_caption");
    EXPECT_NE(line.message.find(c.cause), std::string::npos) << line.message;
    // The line has to name the actual cause and not fall back on the general text for a remote
    // that was not found.
    EXPECT_NE(line.message, lumen::NOT_DETECTED_MESSAGE);

    // single_error() demands exactly one line in the log, so the first call's line has to go
    // before the second call is checked.
    log.clear();
    // Asks the facility again, so the cases that hang wait for the full limit a second time.
    EXPECT_TRUE(lumen::get_all_usb_devices_data().empty());
    line = single_error();
    EXPECT_EQ(line.function, "get_all_usb_devices_data");
    EXPECT_NE(line.message.find(c.cause), std::string::npos) << line.message;
}

INSTANTIATE_TEST_SUITE_P(Facilities, MacFailure, ::testing::ValuesIn(failure_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- newer macOS: no USB data at all, so diskutil tells ----

TEST_F(DetectionTest, MacWithoutUsbDataAsksDiskutilForAMountedUsbVolume) {
    // One bus has no _items and is therefore a leaf, which the bus filter removes; the other has
    // an empty _items and adds no leaf at all. Either way no end device remains, which is the
    // condition for asking diskutil.
    const std::string empty_buses =
        "<plist version=\"1.0\"><array><dict><key>_items</key><array>"
        "<dict><key>_name</key><string>USB31Bus</string></dict>"
        "<dict><key>_name</key><string>USB31Bus</string><key>_items</key><array/></dict>"
        "</array></dict></array></plist>";
    const auto diskutil_fixture = [](const char* name) {
        return QString::fromStdString(fixture("../diskutil/" + std::string(name)));
    };
    // The listing holds a disk image (disk5s1) and an internal disk (disk6s1),
    // both named LUMENSTAVE, before the remote on USB (disk4).
    struct Case {
        const char* name;
        // The text of the listing itself, not a fixture name, so that empty and hand-made listings
        // can be used too.
        std::string usb_listing;
        // fixture name -> text replaced in it
        std::vector<std::tuple<const char*, QString, QString>> edits;
        // The mount point decides where the remote is, not whether it is the remote:
        // "/Volumes/LUMENSTAVE 3/" is accepted through its volume name and comes back without the
        // closing slash.
        std::optional<std::string> location;
        // The disks in the order asked, which is the order of list.xml. disk4 comes last, so the
        // two others must be looked at and turned down first. Changing their identifiers to
        // "-plist" and "disk6s1 x" leaves disk4 as the only one asked.
        std::vector<std::string> info_asked;
    } cases[] = {
        {"the remote after a disk image and an internal disk",
         fixture("no_usb_data.xml"),
         {},
         "/Volumes/LUMENSTAVE",
         {"disk5s1", "disk6s1", "disk4"}},
        {"empty listing output, the remote mounted under another name",
         "",
         {{"info_disk4.xml", "<string>/Volumes/LUMENSTAVE</string>", "<string>/Volumes/LUMENSTAVE 3/</string>"}},
         "/Volumes/LUMENSTAVE 3",
         {"disk5s1", "disk6s1", "disk4"}},
        {"only empty buses listed", empty_buses, {}, "/Volumes/LUMENSTAVE", {"disk5s1", "disk6s1", "disk4"}},
        {"the remote not mounted",
         fixture("no_usb_data.xml"),
         {{"info_disk4.xml", "<key>MountPoint</key>\n\t<string>/Volumes/LUMENSTAVE</string>", ""}},
         std::nullopt,
         {"disk5s1", "disk6s1", "disk4"}},
        {"the remote's name in small letters",
         fixture("no_usb_data.xml"),
         {{"info_disk4.xml", "<string>LUMENSTAVE</string>", "<string>lumenstave</string>"}},
         std::nullopt,
         {"disk5s1", "disk6s1", "disk4"}},
        {"the remote gone between the listing and its info",
         fixture("no_usb_data.xml"),
         {{"info_disk4.xml", "", ""}},
         std::nullopt,
         {"disk5s1", "disk6s1", "disk4"}},
        {"identifiers that could be taken for options are never passed on",
         fixture("no_usb_data.xml"),
         {{"list.xml", "<string>disk5s1</string>", "<string>-plist</string>"},
          {"list.xml", "<string>disk6s1</string>", "<string>disk6s1 x</string>"}},
         "/Volumes/LUMENSTAVE",
         {"disk4"}},
        {"devices listed, none the remote: diskutil is not asked", fixture("small_letters.xml"), {}, std::nullopt, {}},
    };
    fake.os = "Darwin";
    fake.real_processes = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so calls.txt holds the calls of this case only.
        QTemporaryDir disks;
        for (const char* name : {"list.xml", "info_disk4.xml", "info_disk5s1.xml", "info_disk6s1.xml"}) {
            QString text = diskutil_fixture(name);
            bool gone = false;
            for (const auto& [file, from, to] : c.edits) {
                if (std::string(file) != name) continue;
                // Empty search text means that the file is not written. The fake diskutil then
                // answers for disk4 with "Could not find disk" and status 1, which must count as a
                // disk that went away and leave the log empty.
                if (from.isEmpty()) gone = true;
                // replace() does nothing when the text is not found, so an edit has to match the
                // fixture exactly, tabs and line breaks included; otherwise the case would
                // silently run on the unchanged answer.
                text.replace(from, to);
            }
            if (!gone) lumen::test::write_file(disks.filePath(QString::fromLatin1(name)), text.toUtf8());
        }
        // Built after the folder and so destroyed before it: the variables stop naming the folder
        // before it is deleted.
        ProfilerOnPath profiler;
        const QString listing = disks.filePath(QStringLiteral("usb.xml"));
        lumen::test::write_file(listing, QByteArray::fromStdString(c.usb_listing));
        // Set directly because prints() only accepts names of fixtures, and this listing was
        // written a moment ago.
        qputenv("LUMEN_FAKE_PROFILER_OUTPUT", listing.toUtf8());
        profiler.disks_from(disks.path());
        EXPECT_EQ(lumen::get_drive_caption(), (DetectionResult{c.location, ""}));

        std::vector<std::string> asked;
        const QStringList calls =
            QString::fromUtf8(lumen::test::read_file(disks.filePath(QStringLiteral("calls.txt")))).split('\n');
        for (const QString& call : calls) {
            // "info -plist " is 12 characters long, so mid(12) turns "info -plist disk4" into
            // "disk4". The list call and the empty piece after the last line break do not start
            // that way and are skipped.
            if (call.startsWith(QStringLiteral("info -plist "))) asked.push_back(call.mid(12).toStdString());
        }
        EXPECT_EQ(asked, c.info_asked);
    }
    // Checked once for all the cases: a remote that is absent, unmounted or just unplugged is an
    // ordinary outcome and is not logged.
    EXPECT_TRUE(log.lines().empty()) << describe(log.lines());
}

TEST_F(DetectionTest, MacDiskutilFailuresGiveNotFoundWithOneErrorLine) {
    const std::string no_usb = fixture("no_usb_data.xml");
    struct Case {
        const char* name;
        // What diskutil gives back to the call that lists the disks; none of these answers lets
        // the look get as far as a single disk.
        std::expected<ProcessOutput, std::string> list;
        const char* cause;
    } cases[] = {
        {"cannot start", std::unexpected(std::string("diskutil could not be started: No such file")),
         "Cannot list the external disks: diskutil could not be started"},
        {"fails", ProcessOutput{1, ""}, "diskutil ended with exit status 1"},
        {"prints no property list", ProcessOutput{0, "Error: -69877"}, "not a property list"},
        {"prints a list", ProcessOutput{0, "<plist version=\"1.0\"><array/></plist>"}, "other than a dictionary"},
    };
    fake.os = "Darwin";
    // This general answer serves system_profiler, while the one set by program name in the loop
    // takes precedence for diskutil. Its lack of USB devices is what makes detection go on to
    // diskutil.
    fake.captured = ProcessOutput{0, no_usb};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same captured log serves all the cases, and single_error() accepts only one line.
        log.clear();
        fake.captured_by_program["diskutil"] = c.list;
        EXPECT_EQ(lumen::get_drive_caption(), DetectionResult{});
        const auto line = single_error();
        EXPECT_NE(line.message.find(c.cause), std::string::npos) << line.message;
    }
}

// A real diskutil that hangs, floods or prints something else costs one
// bounded wait at most; one bad answer is passed over, and a remote listed
// after it is still found.
TEST_F(DetectionTest, MacDiskutilThatHangsFloodsOrLiesIsBounded) {
    struct Case {
        const char* name;
        const char* fault_file;  // made in the answers' folder: hang_ID, flood_ID
        const char* replaced;    // an answer's file, replaced by `text`
        const char* text;
        // A remote listed after a bad answer is still found, except when the bad answer was a
        // hang.
        std::optional<std::string> location;
        // For hang_disk5s1 only disk5s1 is expected, since the look ends there; after a flood or a
        // malformed answer all three disks are asked.
        std::vector<std::string> info_asked;
        // An error means that the look as a whole was given up, a warning that one disk was passed
        // over. A hang belongs to the first kind because going on could cost another 5 s for each
        // remaining disk.
        spdlog::level::level_enum level;  // of the one line logged; off: none
        const char* cause;
    } cases[] = {
        {"the listing hangs",
         "hang_list",
         nullptr,
         nullptr,
         std::nullopt,
         {},
         spdlog::level::err,
         "Cannot list the external disks: diskutil did not answer within 5 s and was stopped"},
        {"the listing floods",
         "flood_list",
         nullptr,
         nullptr,
         std::nullopt,
         {},
         spdlog::level::err,
         "Cannot list the external disks: diskutil printed more than 1048576 bytes and was stopped"},
        {"the listing is not a property list",
         nullptr,
         "list.xml",
         "Error: -69877",
         std::nullopt,
         {},
         spdlog::level::err,
         "diskutil list printed something that is not a property list"},
        {"an answer before the remote is not a property list",
         nullptr,
         "info_disk5s1.xml",
         "Error: -69877",
         "/Volumes/LUMENSTAVE",
         {"disk5s1", "disk6s1", "disk4"},
         spdlog::level::warn,
         "Passing over the disk disk5s1: diskutil info printed something that is not a property list"},
        {"an answer before the remote is a list",
         nullptr,
         "info_disk5s1.xml",
         "<plist><array/></plist>",
         "/Volumes/LUMENSTAVE",
         {"disk5s1", "disk6s1", "disk4"},
         spdlog::level::warn,
         "diskutil info printed something other than a dictionary"},
        {"an answer before the remote floods",
         "flood_disk6s1",
         nullptr,
         nullptr,
         "/Volumes/LUMENSTAVE",
         {"disk5s1", "disk6s1", "disk4"},
         spdlog::level::warn,
         "Passing over the disk disk6s1: diskutil printed more than 1048576 bytes and was stopped"},
        {"an answer before the remote hangs: the look ends there",
         "hang_disk5s1",
         nullptr,
         nullptr,
         std::nullopt,
         {"disk5s1"},
         spdlog::level::err,
         "Cannot look at the disk disk5s1 and those after it: diskutil did not answer within 5 s and was stopped"},
        {"the remote's own answer floods",
         "flood_disk4",
         nullptr,
         nullptr,
         std::nullopt,
         {"disk5s1", "disk6s1", "disk4"},
         spdlog::level::warn,
         "Passing over the disk disk4"},
    };
    fake.os = "Darwin";
    fake.real_processes = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        QTemporaryDir disks;
        for (const char* name : {"list.xml", "info_disk4.xml", "info_disk5s1.xml", "info_disk6s1.xml"}) {
            // Three of the four files are the plain fixtures in a case that replaces one, so the
            // fault is the only difference from the run that succeeds.
            const QByteArray text = c.replaced && std::string(c.replaced) == name
                                        ? QByteArray(c.text)
                                        : QByteArray::fromStdString(fixture("../diskutil/" + std::string(name)));
            lumen::test::write_file(disks.filePath(QString::fromLatin1(name)), text);
        }
        // Only the existence of this file matters to the script, which tests for it with -f; its
        // content is not read.
        if (c.fault_file) lumen::test::write_file(disks.filePath(QString::fromLatin1(c.fault_file)), "");
        ProfilerOnPath profiler;
        profiler.prints("no_usb_data.xml");
        profiler.disks_from(disks.path());

        // With a limit of 5 s the call may take up to 15 s, which would not be enough if several
        // disks in turn were allowed to run into the limit at 5 s each and more.
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(lumen::get_drive_caption(), (DetectionResult{c.location, ""}));
        // Generous: normally a tenth of a second; a hang costs the limit once.
        EXPECT_LT(clock.elapsed(), 3 * lumen::DISKUTIL_TIME_LIMIT.count());

        const auto lines = log.lines();
        // ASSERT stops the test here, because the lines below index the first entry.
        ASSERT_EQ(lines.size(), 1u) << describe(lines);
        EXPECT_EQ(lines[0].level, c.level);
        EXPECT_NE(lines[0].message.find(c.cause), std::string::npos) << lines[0].message;

        // The calls are logged by the script before it hangs or floods, so the disk at fault
        // appears in this list as well.
        std::vector<std::string> asked;
        const QStringList calls =
            QString::fromUtf8(lumen::test::read_file(disks.filePath(QStringLiteral("calls.txt")))).split('\n');
        for (const QString& call : calls) {
            if (call.startsWith(QStringLiteral("info -plist "))) asked.push_back(call.mid(12).toStdString());
        }
        EXPECT_EQ(asked, c.info_asked);
    }
}

// ---- Windows: the first disk labelled exactly LUMENSTAVE, in WMI's order ----

TEST_F(DetectionTest, WindowsTakesTheFirstDiskLabelledExactlyLumenstave) {
    // An ordinary labelled disk placed before the remote, to show that the first disk is not
    // simply taken.
    const LogicalDisk system{"Windows", "C:"};
    struct Case {
        const char* name;
        // The order is part of the test: with F: listed before E: the answer is F:, so sorting by
        // letter would fail.
        std::vector<LogicalDisk> disks;
        // The drive as the system reports it, such as "E:", without a closing backslash.
        std::optional<std::string> location;
    } cases[] = {
        {"one remote", {system, {"LUMENSTAVE", "E:"}}, "E:"},
        {"two remotes: the first listed, not the first letter", {{"LUMENSTAVE", "F:"}, {"LUMENSTAVE", "E:"}}, "F:"},
        {"near misses",
         {{"lumenstave", "D:"},
          {"Lumenstave", "E:"},
          {"LUMENSTAVE2", "F:"},
          {" LUMENSTAVE", "G:"},
          {"LUMENSTAVE ", "H:"},
          {"XLUMENSTAVE", "I:"}},
         std::nullopt},
        {"disks without a volume name, then the remote",
         {{std::nullopt, "A:"}, {"", "D:"}, {"LUMENSTAVE", "G:"}},
         "G:"},
        {"only disks without a volume name", {{std::nullopt, "A:"}, {"", "D:"}}, std::nullopt},
        {"no disks", {}, std::nullopt},
    };
    fake.os = "Windows";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.disks = c.disks;
        EXPECT_EQ(lumen::get_drive_caption(), (DetectionResult{c.location, ""}));
    }
    // A computer without the remote is a normal state on Windows too, so neither a near miss nor
    // an empty list may leave a line in the log.
    EXPECT_TRUE(log.lines().empty()) << describe(log.lines());
}

TEST_F(DetectionTest, WindowsQueryFailureGivesNotFoundWithOneErrorLine) {
    fake.os = "Windows";
    // The failure arrives as a value and not as an exception; its text has to come through into
    // the log unchanged enough to show the result code.
    fake.disks = std::unexpected(std::string("cannot connect to WMI (ROOT\\CIMV2): HRESULT 0x8004100E"));
    EXPECT_EQ(lumen::get_drive_caption(), DetectionResult{});
    const auto line = single_error();
    EXPECT_NE(line.message.find("0x8004100E"), std::string::npos) << line.message;
}

// Nothing is kept between calls: every call asks the system again.
TEST_F(DetectionTest, EveryCallLooksAfresh) {
    fake.os = "Windows";
    // The fake has not been given any disks yet, so this is the state before the remote is plugged
    // in.
    EXPECT_EQ(lumen::get_drive_caption(), DetectionResult{});
    fake.disks = std::vector<LogicalDisk>{{"LUMENSTAVE", "E:"}};
    EXPECT_EQ(lumen::get_drive_caption(), (DetectionResult{"E:", ""}));
    fake.disks = std::vector<LogicalDisk>{};
    EXPECT_EQ(lumen::get_drive_caption(), DetectionResult{});
    // Three calls, three queries. A result kept from an earlier call would leave this count lower,
    // even where the answers happened to agree.
    EXPECT_EQ(fake.disk_queries, 3);

    fake.os = "Darwin";
    fake.captured = ProcessOutput{0, fixture("apple_silicon_mac.xml")};
    EXPECT_EQ(lumen::get_drive_caption(), (DetectionResult{MAC_LOCATION, ""}));
    // Empty output is a listing without devices, not a failure, so this call goes on to diskutil:
    // one run from the call before and two from this one make 3.
    fake.captured = ProcessOutput{0, ""};
    EXPECT_EQ(lumen::get_drive_caption(), DetectionResult{});
    EXPECT_EQ(fake.captured_runs.size(), 3u);  // system_profiler, then system_profiler and diskutil
}

// ---- other systems ----

TEST_F(DetectionTest, OtherSystemsAreUnsupportedAndLoggedOnEveryCall) {
    // The wording is spelled out once in full here; the loop below then compares against the
    // function that builds it.
    const std::string linux_message =
        "We have detected the OS you are running is Linux. Unfortunately we haven't implemented device detection "
        "support for this OS yet.";
    EXPECT_EQ(lumen::unsupported_system_message("Linux"), linux_message);

    // Linux has detection of its own, through its disk service.
    for (const std::string os : {"FreeBSD", "windows", "darwin", "linux"}) {
        SCOPED_TRACE(os);
        log.clear();
        // System names are compared with regard to case: "windows" and "darwin" are not "Windows"
        // and "Darwin" and fall under the unsupported rule.
        fake.os = os;
        const DetectionResult expected{std::nullopt, lumen::unsupported_system_message(os)};
        EXPECT_EQ(lumen::get_drive_caption(), expected);
        EXPECT_EQ(lumen::get_drive_caption(), expected);
        // Two calls must give two lines, so the message is not held back after the first time.
        // Together with the total of 2 below this also rules out any other line.
        EXPECT_EQ(log.count(spdlog::level::err, expected.error), 2);
        EXPECT_EQ(log.lines().size(), 2u);
        EXPECT_EQ(log.lines().front().module, "config");
    }
    // An unsupported system is turned away before a disk query is made or a program is started.
    EXPECT_EQ(fake.disk_queries, 0);
    EXPECT_TRUE(fake.captured_runs.empty());
}

// ---- the simulated volume ----

TEST_F(DetectionTest, SimulatedVolumeIsTheLocationWhileTheFolderExists) {
    QTemporaryDir parent;
    // Only a path at this point; the folder is not created, so the first check in each round sees
    // a volume that is not there.
    const std::string folder = parent.filePath(QStringLiteral("remote")).toStdString();
    for (const std::string os : {"Linux", "Windows", "Darwin"}) {
        SCOPED_TRACE(os);
        fake.os = os;
        qputenv(lumen::SIMULATED_VOLUME_VARIABLE.data(), QByteArray::fromStdString(folder));
        EXPECT_EQ(lumen::get_drive_caption(), DetectionResult{});  // not made yet

        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        EXPECT_EQ(lumen::get_drive_caption(), (DetectionResult{folder, ""}));
        // The same folder with a closing slash must give the same location, so that paths built
        // from it do not depend on how the variable was written.
        qputenv(lumen::SIMULATED_VOLUME_VARIABLE.data(), QByteArray::fromStdString(folder + "/"));
        EXPECT_EQ(lumen::get_drive_caption(), (DetectionResult{folder, ""}));

        // Removing the folder stands for unplugging the remote, and it also gives the next system
        // in the loop the same starting point.
        ASSERT_TRUE(QDir(QString::fromStdString(folder)).removeRecursively());
        EXPECT_EQ(lumen::get_drive_caption(), DetectionResult{});
    }
    EXPECT_TRUE(log.lines().empty()) << describe(log.lines());
    // The variable replaces the look at the system completely: even while the folder is missing,
    // neither the disks nor the USB listing are consulted.
    EXPECT_EQ(fake.disk_queries, 0);
    EXPECT_TRUE(fake.captured_runs.empty());

    // Empty counts as unset.
    qputenv(lumen::SIMULATED_VOLUME_VARIABLE.data(), "");
    // The unsupported message proves that the call went on to the rule for the system; "not found"
    // could also have come from a simulated volume whose folder is missing.
    fake.os = "FreeBSD";
    EXPECT_EQ(lumen::get_drive_caption().error, lumen::unsupported_system_message("FreeBSD"));
}

// ---- the parts of the listing walk ----

USBDevice named(const char* name) {
    USBDevice d;
    d._name = name;
    return d;
}

// A hub reads "USB", a digit, one character other than a line feed, a digit, " Hub"; a bus reads
// "USB", two digits, "Bus". Text may follow but not precede. The match works on characters and not
// on bytes, since the middle dot takes two bytes in UTF-8, and digits of other scripts count too.
TEST(UsbNames, HubAndBusAreMatchedAtTheStartOfTheName) {
    struct Case {
        const char* name;
        // An absent name and an empty one are separate cases; neither is a hub or a bus.
        std::optional<std::string> device_name;
        bool hub;
        bool bus;
    } cases[] = {
        {"hub", "USB3.1 Hub", true, false},
        {"hub 2.0", "USB2.0 Hub", true, false},
        {"trailing spaces", "USB3.1 Hub   ", true, false},
        {"any character for the dot", "USB3x1 Hub", true, false},
        {"a character of two bytes for the dot", "USB3\u00b71 Hub", true, false},
        {"carriage return for the dot", "USB3\r1 Hub", true, false},
        {"other decimal digits", "USB\u0663.\u0661 Hub", true, false},
        {"line feed for the dot", "USB3\n1 Hub", false, false},
        {"small letters", "USB3.1 hub", false, false},
        {"no dot", "USB31 Hub", false, false},
        {"text before USB", "Apple USB3.1 Hub", false, false},
        {"small usb", "usb3.1 Hub", false, false},
        {"bus", "USB31Bus", false, true},
        {"bus 2.0", "USB20Bus", false, true},
        {"text after the bus", "USB31Bus extension", false, true},
        {"one digit", "USB3Bus", false, false},
        {"space before Bus", "USB31 Bus", false, false},
        {"empty", "", false, false},
        {"absent", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        USBDevice device;
        device._name = c.device_name;
        EXPECT_EQ(lumen::_is_hub(device), c.hub);
        EXPECT_EQ(lumen::_is_bus(device), c.bus);
    }
}

// Six leaves go in and three come out. A device without a name is kept, since nothing shows it to
// be a hub or a bus.
TEST(UsbNames, FilterKeepsEverythingElseInOrder) {
    const std::vector<USBDevice> leaves = {named("USB31Bus"), named("Keyboard"),         named("USB3.1 Hub"),
                                           USBDevice{},       named("Apple USB3.1 Hub"), named("USB2.0 Hub")};
    EXPECT_EQ(names_of(lumen::_filter_end_devices(leaves)),
              (std::vector<std::string>{"Keyboard", "(no name)", "Apple USB3.1 Hub"}));
}

// Having an _items entry is what makes a node an inner one, even when the list is empty. In the
// first case A and C have entries and are only walked through, so B, D, E and then F are left.
TEST(UsbTree, LeavesComeDepthFirstAndInnerNodesNeverCount) {
    struct Case {
        const char* name;
        const char* trees;  // JSON list of nodes
        std::vector<std::string> leaves;
    } cases[] = {
        {"depth first",
         R"([{"_name":"A","_items":[{"_name":"B"},{"_name":"C","_items":[{"_name":"D"}]},{"_name":"E"}]},{"_name":"F"}])",
         {"B", "D", "E", "F"}},
        {"empty _items contributes nothing", R"([{"_name":"USB31Bus","_items":[]},{"_name":"G"}])", {"G"}},
        {"a hub with devices is walked through", R"([{"_name":"USB3.1 Hub","_items":[{"_name":"H"}]}])", {"H"}},
        {"a leaf without a name", R"([{"vendor_id":"0x05ac"}])", {"(no name)"}},
        {"nothing", "[]", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<USBDeviceTree> trees;
        for (const auto& node : Json::parse(c.trees)) trees.push_back(node);
        EXPECT_EQ(names_of(lumen::_extract_leaf_devices(trees)), c.leaves);
    }
}

TEST(UsbTree, LeafReadsItsDeclaredFieldsAndTheMediumNames) {
    // Holds two fields that the checks below do not ask for, manufacturer and bcd_device, to show
    // that additional entries do no harm. The Media list mixes a full entry, one without a name
    // and a bare number.
    const auto node = Json::parse(R"({
        "_name": "Lumenstave", "location_id": "0x14200000 / 3", "vendor_id": "0x0d28", "product_id": "0x0204",
        "serial_num": "0240", "manufacturer": "Quor", "bcd_device": 10,
        "Media": [{"_name": "MBED VFS", "bsd_name": "disk2", "size_in_bytes": 8470528}, {"bsd_name": "disk3"}, 7]
    })");
    const auto leaves = lumen::_extract_leaf_devices({node});
    // Guards the reference to the first leaf taken on the next line.
    ASSERT_EQ(leaves.size(), 1u);
    const USBDevice& d = leaves[0];
    EXPECT_EQ(d._name, "Lumenstave");
    EXPECT_EQ(d.location_id, "0x14200000 / 3");
    EXPECT_EQ(d.vendor_id, "0x0d28");
    EXPECT_EQ(d.product_id, "0x0204");
    EXPECT_EQ(d.serial_num, "0240");
    ASSERT_TRUE(d.Media.has_value());
    // Each medium is written as bsd_name, then name. The bare 7 turns into an empty medium and is
    // not dropped, so the others keep their positions, which matters where the first medium
    // decides.
    EXPECT_EQ(*d.Media, (std::vector<lumen::USBDeviceMedia>{{"disk2", "MBED VFS"}, {"disk3", std::nullopt}, {}}));

    // A name that is not text counts as no name; Media that is not a list as no Media.
    const auto odd = lumen::USBDevice::from_node(Json::parse(R"({"_name": 4, "Media": "disk2"})"));
    // Both entries have the wrong type, so the result equals a device read from nothing; the
    // reading neither throws nor converts the 4 to text.
    EXPECT_EQ(odd, USBDevice{});
}

}  // namespace
