// The log file on Windows, run under Wine: a profile folder named outside the
// ANSI code page, and a rollover while another process holds the file open.
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <windows.h>

#include "temp_folder.h"
#include "util/logging.h"
#include "util/paths.h"
#include "windows_support.h"

using namespace lumen;
using namespace lumen::logging;
namespace fs = std::filesystem;

namespace {

class UserLog : public testing::TestWithParam<test::UserName> {
protected:
    test::TempFolder temp_;
};

// Every file of `folder` with its content.
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[test::utf8(entry.path().filename())] = test::slurp(entry.path());
    return files;
}

}  // namespace

// The log file in the data folder of a user whose folder name the ANSI code
// page cannot hold: it is opened, written in UTF-8 and rolled over under its
// real name, as the program sets it up.
TEST_P(UserLog, TheLogFileIsOpenedWrittenAndRolledOver) {
    const fs::path profile = temp_.path() / GetParam().name;
    test::Profile in(profile);
    ASSERT_TRUE(paths::ensure_data_folders());
    const fs::path file = paths::log_dir() / "lumenstaveconfiguration.log";

    std::shared_ptr<RotatingFileSink> sink;
    try {
        sink = std::make_shared<RotatingFileSink>(file, 20, 2);
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    sink->set_formatter(std::make_unique<LayoutFormatter>("%(levelname)s %(message)s"));
    spdlog::logger logger("t", sink);
    const std::string who = test::utf8(GetParam().name);
    logger.info("hello {}", who);
    logger.info("second line");  // rolls the first one over
    sink.reset();

    EXPECT_TRUE(test::lists(profile.parent_path(), GetParam().name));
    EXPECT_TRUE(test::lists(paths::log_dir(), L"lumenstaveconfiguration.log"));
    EXPECT_EQ(test::slurp(paths::log_dir() / "lumenstaveconfiguration.log.1"), "INFO hello " + who + "\n");
    EXPECT_EQ(test::slurp(file), "INFO second line\n");
}

INSTANTIATE_TEST_SUITE_P(Names, UserLog, testing::ValuesIn(test::USER_NAMES),
                         [](const auto& info) { return std::string(info.param.what); });

// A second instance of the program has the log file open, as the C runtime
// opens it (sharing reads and writes, not deletion): the file cannot be
// renamed then. No backup may be lost and every line must land somewhere.
TEST(SharedLogFile, ARolloverThatCannotRenameLosesNothing) {
    struct Case {
        const char* what;
        DWORD share;   // how the other process shares the file
        int backups;   // enough to keep every file when the rollover works
        bool renamed;  // whether the rollover can happen
    };
    const Case cases[] = {
        {"held by another instance", FILE_SHARE_READ | FILE_SHARE_WRITE, 3, false},
        {"held by a reader that allows deletion", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder temp;
        const fs::path file = temp.path() / "app.log";
        std::ofstream(temp.path() / "app.log.1", std::ios::binary) << "backup-1\n";
        std::ofstream(temp.path() / "app.log.2", std::ios::binary) << "backup-2\n";
        std::ofstream(file, std::ios::binary) << "earlier\n";
        HANDLE other = CreateFileW(file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, c.share, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        {
            auto sink = std::make_shared<RotatingFileSink>(file, 20, c.backups);
            sink->set_formatter(std::make_unique<LayoutFormatter>("%(message)s"));
            spdlog::logger logger("t", sink);
            for (int i = 0; i < 6; ++i) logger.info("line-{:03}", i);
        }
        CloseHandle(other);

        const auto files = contents(temp.path());
        std::string all;
        for (const auto& [name, content] : files) all += content;
        for (const char* kept : {"backup-1\n", "backup-2\n", "earlier\n"})
            EXPECT_NE(all.find(kept), std::string::npos) << kept << " was lost";
        for (int i = 0; i < 6; ++i) {
            const std::string line = "line-00" + std::to_string(i) + "\n";
            EXPECT_NE(all.find(line), std::string::npos) << line << " was lost";
        }
        if (c.renamed) {
            // Rolled over as usual, at lines 1, 3 and 5: five backups.
            EXPECT_EQ(files.size(), 6u);
            EXPECT_EQ(files.at("app.log"), "line-005\n");
        } else {
            // Nothing moved: the lines went on at the end of the held file.
            EXPECT_EQ(files.size(), 3u);
            EXPECT_EQ(files.at("app.log.1"), "backup-1\n");
            EXPECT_EQ(files.at("app.log.2"), "backup-2\n");
        }
    }
}
