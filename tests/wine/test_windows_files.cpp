// What only Windows does to our files, run under Wine: user folders named
// outside the ANSI code page, the remote's settings file found through WMI
// and saved on its drive, the hidden attribute around a save, and firmware
// copies checked by file identity.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/remote_disk.h"
#include "platform/windows/windows_layer.h"
#include "temp_folder.h"
#include "windows_support.h"
#include "util/app_settings.h"
#include "util/backups.h"
#include "file_io_faults.h"
#include "util/file_io.h"
#include "util/paths.h"

using namespace lumen;
using test::lists;
using test::slurp;
using test::utf8;
namespace fs = std::filesystem;
namespace win = lumen::platform::windows;

namespace {

bool hidden(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(win::to_wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
}

class UserFolder : public testing::TestWithParam<test::UserName> {
protected:
    void SetUp() override { file_io::testing::clear_failures(); }
    test::TempFolder temp_;
};

}  // namespace

// The data folder, its logs folder and a file written in them, under a
// profile folder whose name the ANSI code page cannot hold: every name must
// reach the disk as the system's own UTF-16, not as bytes of another code page.
TEST_P(UserFolder, DataFolderAndItsFilesKeepTheName) {
    const fs::path users = temp_.path();
    const fs::path profile = users / GetParam().name;
    test::Profile in(profile);
    EXPECT_EQ(paths::home_dir(), profile);
    const fs::path data = profile / L"AppData" / L"Roaming" / L"Quor" / L"Lumenstave Configuration";
    EXPECT_EQ(paths::data_dir(), data);

    const auto made = paths::ensure_data_folders();
    ASSERT_TRUE(made) << made.error();
    EXPECT_TRUE(lists(users, GetParam().name)) << "the profile folder was made under another name";
    EXPECT_TRUE(fs::is_directory(data / L"logs"));
    // A second start finds the folders and leaves them alone.
    std::ofstream(data / L"config.json") << "{}";
    ASSERT_TRUE(paths::ensure_data_folders());
    EXPECT_EQ(slurp(data / L"config.json"), "{}");

    // The application settings file, at the UTF-8 path that the program builds.
    const std::string file = utf8(paths::app_settings_file());
    ASSERT_TRUE(file_io::write_in_place(file, R"({"logging":{"log_level":"DEBUG"}})"));
    const auto read = file_io::read_regular_file(file, file_io::SETTINGS_FILE_LIMIT);
    ASSERT_TRUE(read) << read.error();
    const auto settings = parse_app_settings(*read);
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->logging.log_level, LogLevels::DEBUG);

    // Backups of the remote's file go to the data folder's backups folder.
    const auto kept = backups::keep(R"({"productType":4})", "Lumenstave");
    ASSERT_TRUE(kept) << kept.error();
    ASSERT_TRUE(*kept);
    const auto again = backups::keep(R"({"productType":4})", "Lumenstave");
    ASSERT_TRUE(again) << again.error();
    EXPECT_FALSE(*again);  // the same bytes are kept once
    ASSERT_EQ(backups::list(), std::vector<std::string>{**kept});
    EXPECT_EQ(slurp(data / L"backups" / test::utf8(**kept)), R"({"productType":4})");
}

// A folder in the data folder's place: the message names it in UTF-8.
TEST_P(UserFolder, AFileInTheWayIsReportedByItsName) {
    const fs::path profile = temp_.path() / GetParam().name;
    test::Profile in(profile);
    fs::create_directories(profile / L"AppData" / L"Roaming" / L"Quor");
    std::ofstream(profile / L"AppData" / L"Roaming" / L"Quor" / L"Lumenstave Configuration") << "x";
    const auto made = paths::ensure_data_folders();
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().find(utf8(profile)), std::string::npos) << made.error();
}

INSTANTIATE_TEST_SUITE_P(Names, UserFolder, testing::ValuesIn(test::USER_NAMES),
                         [](const auto& info) { return std::string(info.param.what); });

// The whole save on the remote's drive, as the program does it on Windows:
// WMI's caption gives the path, the hidden attribute is cleared by the
// system's attrib, the file is written in place and committed, and hidden
// again. The bytes are checked through the folder behind the drive.
TEST(RemoteDrive, SaveThroughTheCaptionThatWmiGives) {
    const char* behind = std::getenv("LUMEN_REMOTE_FOLDER");
    if (!behind) GTEST_SKIP() << "run_wine_gtest.sh maps the remote's drive";

    const auto disks = win::query_logical_disks();
    ASSERT_TRUE(disks) << disks.error();
    const auto caption = platform::first_remote_disk_caption(*disks);
    ASSERT_TRUE(caption);
    EXPECT_EQ(*caption, "E:");
    const std::string path = platform::file_on_volume(*caption, "config.json");
    EXPECT_EQ(path, "E:/config.json");

    const std::string old = R"({"firmwareVersion":"2.1.0","productType":4,"forwardAKey":147,"backAKey":148})";
    const std::string next = R"({"firmwareVersion":"2.1.0","productType":4,"forwardAKey":78})";
    const fs::path unix_side = fs::path(std::string(behind)) / "config.json";
    std::ofstream(unix_side, std::ios::binary) << old;
    SetFileAttributesW(L"E:\\config.json", FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(hidden(path));

    const auto before = win::run_system_program_without_console("attrib", {"-h", path});
    ASSERT_TRUE(before) << before.error();
    EXPECT_FALSE(hidden(path));
    const auto written = file_io::write_in_place(path, next);
    ASSERT_TRUE(written) << written.error();
    const auto after = win::run_system_program_without_console("attrib", {"+h", path});
    ASSERT_TRUE(after) << after.error();
    EXPECT_TRUE(hidden(path));
    EXPECT_EQ(slurp(unix_side), next);

    // A save whose commit fails leaves the old bytes on the drive.
    file_io::testing::fail_at(file_io::testing::Step::sync, EIO);
    const auto failed = file_io::write_in_place(path, old + "   ");
    file_io::testing::clear_failures();
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("the old content was put back"), std::string::npos) << failed.error();
    EXPECT_EQ(slurp(unix_side), next);
}

// A hidden settings file is written in place even when attrib could not
// clear the attribute: the file is opened, never replaced.
TEST(RemoteDrive, AHiddenFileIsWrittenInPlace) {
    test::TempFolder temp;
    const std::string path = temp.file("config.json");
    std::ofstream(temp.path() / "config.json", std::ios::binary) << "old old old";
    SetFileAttributesW(win::to_wide(path).c_str(), FILE_ATTRIBUTE_HIDDEN);
    const auto written = file_io::write_in_place(path, "new");
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(slurp(temp.path() / "config.json"), "new");
    EXPECT_TRUE(hidden(path));
}

// Firmware copies refuse their own destination by file identity, also under
// another name, and a folder; a failed copy removes what it wrote.
TEST(FirmwareCopy, RefusedAndFailedCopiesLeaveNothingBehind) {
    test::TempFolder temp;
    const std::string image = temp.file("fw.bin");
    const std::string volume = temp.file("volume");
    fs::create_directory(temp.path() / "volume");
    std::ofstream(temp.path() / "fw.bin", std::ios::binary) << std::string(20000, 'f');
    std::ofstream(temp.path() / "volume" / "config.json", std::ios::binary) << "{}";
    fs::create_hard_link(temp.path() / "volume" / "config.json", temp.path() / "volume" / "other.bin");

    struct Refused {
        std::string source;
        std::string destination;
        const char* described;
    };
    const Refused refused[] = {
        {volume + "/config.json", volume + "/config.json", "is the file it would be copied to"},
        {volume + "/other.bin", volume + "/config.json", "is the file it would be copied to"},
        {temp.file("missing.bin"), volume + "/missing.bin", "cannot open"},
        {volume, volume + "/folder", "is a folder"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.source + " -> " + c.destination);
        const auto plan = file_io::plan_copy(c.source, c.destination);
        ASSERT_FALSE(plan);
        EXPECT_NE(plan.error().find(c.described), std::string::npos) << plan.error();
    }
    EXPECT_EQ(slurp(temp.path() / "volume" / "config.json"), "{}");

    const auto plan = file_io::plan_copy(image, volume + "/fw.bin");
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ(plan->size, 20000u);
    using Step = file_io::testing::Step;
    for (const Step step : {Step::reserve, Step::write, Step::sync, Step::close, Step::read}) {
        file_io::testing::fail_at(step, EIO);
        const auto copied = file_io::copy_synced(image, volume + "/fw.bin");
        file_io::testing::clear_failures();
        ASSERT_FALSE(copied);
        EXPECT_NE(copied.error().find("the partial copy was removed"), std::string::npos) << copied.error();
        EXPECT_FALSE(fs::exists(temp.path() / "volume" / "fw.bin"));
    }
    bool synced = false;
    ASSERT_TRUE(
        file_io::copy_synced(image, volume + "/fw.bin", [&](file_io::CopyStage stage, std::uint64_t, std::uint64_t) {
            synced = synced || stage == file_io::CopyStage::syncing;
            return true;
        }));
    EXPECT_TRUE(synced);
    EXPECT_EQ(slurp(temp.path() / "volume" / "fw.bin"), std::string(20000, 'f'));
}

// attrib is the system's own, run by its full path: copies planted in the
// program's folder and in the current folder, which the system's search
// order would take first, are never run.
TEST(RemoteDrive, AttribIsTheSystemsOwn) {
    wchar_t self[MAX_PATH];
    const fs::path program(std::wstring(self, GetModuleFileNameW(nullptr, self, MAX_PATH)));
    test::TempFolder temp;
    const fs::path log = temp.path() / "planted-attrib-ran.txt";
    const fs::path planted[] = {program.parent_path() / "attrib.exe", temp.path() / "attrib.exe"};
    for (const auto& copy : planted) fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    _wputenv_s(L"LUMEN_FAKE_ATTRIB_LOG", log.wstring().c_str());
    const fs::path before = fs::current_path();
    fs::current_path(temp.path());

    wchar_t system[MAX_PATH];
    const fs::path system_folder(std::wstring(system, GetSystemDirectoryW(system, MAX_PATH)));
    const auto path = win::system_program_path("attrib");
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, utf8(system_folder / "attrib.exe"));

    const std::string file = temp.file("config.json");
    std::ofstream(temp.path() / "config.json") << "{}";
    const auto ran = win::run_system_program_without_console("attrib", {"+h", file});
    EXPECT_TRUE(ran) << ran.error();
    EXPECT_TRUE(hidden(file));
    EXPECT_FALSE(fs::exists(log)) << "a planted attrib ran: " << slurp(log);
    // Found by the search order, the planted copy would have run.
    const auto searched = win::run_without_console("attrib", {"-h", file});
    EXPECT_TRUE(searched);
    EXPECT_EQ(slurp(log), "-h\n" + file + "\n");

    fs::current_path(before);
    _wputenv_s(L"LUMEN_FAKE_ATTRIB_LOG", L"");
    for (const auto& copy : planted) fs::remove(copy);
}
