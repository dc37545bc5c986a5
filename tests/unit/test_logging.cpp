// The line layout and the size-rotated log file.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

// Built for Windows too, and run there under Wine; what needs Linux (an
// append-only file, a file size limit) is left out there.
#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "util/logging.h"

using namespace lumen::logging;
namespace fs = std::filesystem;

namespace {

// Runs one message through a LayoutFormatter and gives the text with its line break. Line number,
// logger name and time are fixed, so the result depends on the arguments alone.
std::string format_line(const std::string& layout, spdlog::level::level_enum level, const char* message,
                        const char* file = "/src/util/main_controller.cpp", const char* function = "startup") {
    LayoutFormatter f(layout);
    // The message object keeps views of the name and the text, not copies, so both must outlive
    // the call to format; here they are literals or belong to the caller.
    spdlog::details::log_msg msg(spdlog::source_loc{file, 42, function}, "lumenstaveconfiguration.main_controller",
                                 level, message);
    // 2024-10-15 11:57:56.123999 local time: milliseconds are truncated, never rounded.
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 124 and 9 mean October 2024.
    tm.tm_year = 124;
    tm.tm_mon = 9;
    tm.tm_mday = 15;
    tm.tm_hour = 11;
    tm.tm_min = 57;
    tm.tm_sec = 56;
    // A negative value lets mktime work out whether daylight saving time applies, so the hour
    // holds in whatever time zone the test runs.
    tm.tm_isdst = -1;
    // from_time_t gives whole seconds here, so the fraction is added separately. 123999
    // microseconds would round to 124 milliseconds, and the expected 123 shows the truncation.
    msg.time = std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::microseconds(123999);
    spdlog::memory_buf_t out;
    f.format(msg, out);
    // The buffer has no terminating NUL, so its size is passed along.
    return std::string(out.data(), out.size());
}

const std::string kDefaultLayout = "%(asctime)s %(levelname)s %(module)s.%(funcName)s() %(message)s";

}  // namespace

TEST(LayoutFormatter, DefaultLayout) {
    EXPECT_EQ(format_line(kDefaultLayout, spdlog::level::info, "Starting up"),
              "2024-10-15 11:57:56,123 INFO main_controller.startup() Starting up\n");
    // The names differ from spdlog's own in places: warn is written as WARNING and err as ERROR.
    const std::vector<std::pair<spdlog::level::level_enum, std::string>> levels = {
        {spdlog::level::debug, "DEBUG"},
        {spdlog::level::info, "INFO"},
        {spdlog::level::warn, "WARNING"},
        {spdlog::level::err, "ERROR"},
        {spdlog::level::critical, "CRITICAL"}};
    for (const auto& [level, name] : levels) {
        EXPECT_EQ(format_line("%(levelname)s", level, "x"), name + "\n");
    }
}

TEST(LayoutFormatter, OtherLayouts) {
    struct Case {
        std::string layout;
        std::string expected;
    };
    // A minus sign pads on the right and a bare width on the left: main_controller has 15
    // characters, so a width of 18 puts three spaces in front. The number for INFO is 20. An empty
    // layout still ends the line.
    const std::vector<Case> cases = {
        {"%(name)s:%(lineno)d %(filename)s %(levelno)s",
         "lumenstaveconfiguration.main_controller:42 main_controller.cpp 20"},
        {"[%(levelname)-8s]|%(module)18s|", "[INFO    ]|   main_controller|"},
        {"%(msecs)s %(message)s", "123 hi"},
        {"100%% %(message)s", "100% hi"},
        // Unknown fields and stray percent signs are written as they stand.
        {"%(colour)s %(message)s %", "%(colour)s hi %"},
        {"%(message)x %(message", "%(message)x %(message"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_line(c.layout, spdlog::level::info, "hi"), c.expected + "\n") << c.layout;
    }
}

namespace {

struct RotationCase {
    const char* what;
    // Zero or less turns rollover off. An empty file takes a line longer than the limit: with 5,
    // the first 9-byte line is written, and the second moves it to app.log.1.
    std::int64_t max_bytes;
    // The highest number a backup may carry. With zero or less the current file keeps growing,
    // whatever the limit.
    int backups;
    std::vector<std::string> preexisting;  // file names with 1-byte content, created before the sink
    int lines;                             // each 10 bytes with its line break
    // The complete contents of the folder afterwards, by file name.
    std::map<std::string, std::uintmax_t> expected_sizes;
};

// Lets GoogleTest print the description of a case instead of its raw bytes.
std::ostream& operator<<(std::ostream& os, const RotationCase& c) { return os << c.what; }

class Rotation : public testing::TestWithParam<RotationCase> {};

}  // namespace

TEST_P(Rotation, FilesAndSizes) {
    const auto& c = GetParam();
    lumen::test::TempFolder dir;
    const fs::path& base = dir.path();
    // Each stream is a temporary that closes at the end of its statement, so the byte is on disk
    // before the sink opens the folder.
    for (const auto& name : c.preexisting) std::ofstream(base / name) << "x";
    {
        // Sink and logger live only in this block. Both are gone, and the file is closed, before
        // the sizes are read.
        auto sink = std::make_shared<RotatingFileSink>(base / "app.log", c.max_bytes, c.backups);
        // With nothing but the message in the layout, the length of a line does not depend on time
        // or level.
        sink->set_formatter(std::make_unique<LayoutFormatter>("%(message)s"));
        spdlog::logger logger("t", sink);
        // With a limit of 19, two lines make 18 bytes and a third would make 27, so files fill in
        // pairs. Seven lines give the pairs 0-1, 2-3 and 4-5 and a lone 6; with two backups the
        // pair 0-1 is dropped.
        for (int i = 0; i < c.lines; ++i) logger.info("line-{:03}", i);
    }
    std::map<std::string, std::uintmax_t> sizes;
    for (const auto& e : fs::directory_iterator(base)) sizes[e.path().filename().string()] = fs::file_size(e.path());
    // Comparing whole maps makes a leftover or missing file fail the test, not just a wrong size.
    EXPECT_EQ(sizes, c.expected_sizes);
}

// Lines are "line-NNN\n": 9 bytes each.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rotation,
    testing::Values(
        RotationCase{"below the limit", 100, 3, {}, 3, {{"app.log", 27}}},
        // 27 + 9 = 36 reaches the limit of 36: roll over before the fourth line.
        RotationCase{"reaching the limit exactly rolls first", 36, 3, {}, 4, {{"app.log", 9}, {"app.log.1", 27}}},
        RotationCase{"one byte below the limit stays", 37, 3, {}, 4, {{"app.log", 36}}},
        RotationCase{"backups move up and the oldest goes",
                     19,
                     2,
                     {},
                     7,
                     {{"app.log", 9}, {"app.log.1", 18}, {"app.log.2", 18}}},
        RotationCase{"appends to what an earlier run left", 100, 2, {"app.log"}, 1, {{"app.log", 10}}},
        RotationCase{"the oldest of ten is deleted",
                     10,
                     10,
                     {"app.log", "app.log.1", "app.log.2", "app.log.3", "app.log.4", "app.log.5", "app.log.6",
                      "app.log.7", "app.log.8", "app.log.9", "app.log.10"},
                     1,
                     {{"app.log", 9},
                      {"app.log.1", 1},
                      {"app.log.2", 1},
                      {"app.log.3", 1},
                      {"app.log.4", 1},
                      {"app.log.5", 1},
                      {"app.log.6", 1},
                      {"app.log.7", 1},
                      {"app.log.8", 1},
                      {"app.log.9", 1},
                      {"app.log.10", 1}}},
        RotationCase{"a line larger than the limit stands alone", 5, 2, {}, 2, {{"app.log", 9}, {"app.log.1", 9}}},
        RotationCase{"no limit", 0, 3, {}, 20, {{"app.log", 180}}},
        RotationCase{"no backups means no rollover", 10, 0, {}, 3, {{"app.log", 27}}},
        RotationCase{"negative values mean no rollover", -1, -1, {}, 3, {{"app.log", 27}}}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so other
        // characters become underscores. The descriptions must still differ after that, because
        // names may not repeat.
        std::string n = info.param.what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(Rotation, OldestBackupHoldsTheOldestLines) {
    lumen::test::TempFolder dir;
    const fs::path& base = dir.path();
    {
        // With a limit of 10, one line fits and a second would make 18, so each line after the
        // first rolls over. Of four lines the last three remain, one to a file, and line-000 is
        // gone.
        auto sink = std::make_shared<RotatingFileSink>(base / "app.log", 10, 2);
        sink->set_formatter(std::make_unique<LayoutFormatter>("%(message)s"));
        spdlog::logger logger("t", sink);
        for (int i = 0; i < 4; ++i) logger.info("line-{:03}", i);
    }
    auto content = [&](const char* name) {
        std::ifstream in(base / name);
        // The empty braces stand for the end-of-stream iterator. A missing file gives an empty
        // string, which fails the comparisons below.
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(content("app.log"), "line-003\n");
    EXPECT_EQ(content("app.log.1"), "line-002\n");
    EXPECT_EQ(content("app.log.2"), "line-001\n");
}

TEST(LayoutFormatter, MessageStaysOnOneLine) {
    struct Case {
        const char* message;
        const char* expected;
    };
    const Case cases[] = {
        {"plain text, \xC3\xA9 and \\ as they are", "plain text, \xC3\xA9 and \\ as they are"},
        {"a\nb\r\nc", "a\\x0ab\\x0d\\x0ac"},
        {"x\n2024-10-15 11:57:56,123 ERROR main_controller.save_settings_to_file() forged",
         "x\\x0a2024-10-15 11:57:56,123 ERROR main_controller.save_settings_to_file() forged"},
        {"tab\tescape\x1B[31m delete\x7F", "tab\\x09escape\\x1b[31m delete\\x7f"},
        {"next line \xC2\x85, separators \xE2\x80\xA8 \xE2\x80\xA9", "next line \\u0085, separators \\u2028 \\u2029"},
        {"a lone lead byte \xC2 and \xE2\x80", "a lone lead byte \xC2 and \xE2\x80"},
    };
    for (const auto& c : cases) {
        // The line break added at the end is the only one expected, so text made to look like a
        // second log entry stays within its own line.
        EXPECT_EQ(format_line("%(levelname)s %(message)s", spdlog::level::info, c.message),
                  std::string("INFO ") + c.expected + "\n");
    }
}

// ---- rollovers that cannot happen as planned ----

namespace {

// Binary mode keeps line ends as they are on Windows as well. A file that cannot be opened reads
// as empty.
std::string content_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A logs folder with a current file and two backups, each with its own text.
class RolloverFault : public testing::Test {
protected:
    // Opening the streams truncates the files, so a second call puts the three starting texts
    // back.
    void SetUp() override {
        std::ofstream(base_ / "app.log", std::ios::binary) << "current\n";  // 8 bytes
        std::ofstream(base_ / "app.log.1", std::ios::binary) << "newest backup\n";
        std::ofstream(base_ / "app.log.2", std::ios::binary) << "oldest backup\n";
    }

    // Lines "line-NNN\n" of 9 bytes into a sink that rolls over at 20 bytes
    // and keeps two backups; gives what it said on standard error.
    std::string log_lines(int from, int to) {
        // Capturing starts before the sink exists and ends after it is destroyed, so messages from
        // opening and closing it are caught too.
        testing::internal::CaptureStderr();
        {
            // Each call opens a new sink on whatever the folder holds, so it starts from the
            // file's present size with fresh counters.
            auto sink = std::make_shared<RotatingFileSink>(base_ / "app.log", 20, 2);
            sink->set_formatter(std::make_unique<LayoutFormatter>("%(message)s"));
            spdlog::logger logger("t", sink);
            for (int i = from; i < to; ++i) logger.info("line-{:03}", i);
            // Read while the sink still exists; the members then hold the counts of the latest
            // call only.
            failures_ = sink->write_failures();
            skipped_ = sink->skipped_rollovers();
        }
        return testing::internal::GetCapturedStderr();
    }

    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> found;
        for (const auto& e : fs::directory_iterator(base_)) found[e.path().filename().string()] = content_of(e.path());
        return found;
    }

    // Must stay ahead of base_, which is initialised from it, because members are set up in the
    // order of their declaration.
    lumen::test::TempFolder dir_;
    const fs::path base_ = dir_.path();
    std::uint64_t failures_ = 0;
    std::uint64_t skipped_ = 0;
};

#ifdef __linux__
// Sets or clears the append-only flag, which forbids renaming the file; false
// when the file system or the process's rights do not allow it.
bool set_append_only(const fs::path& file, bool on) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return false;
    // The flags are read first and a single bit is changed, so the file's other attributes are
    // written back as they were.
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}
#endif

}  // namespace

TEST_F(RolloverFault, CurrentFileThatCannotBeRenamedKeepsEveryBackup) {
    struct Way {
        const char* what;
        std::function<bool()> block;  // false: this way is not available here
        std::function<void()> unblock;
    };
    const fs::path log = base_ / "app.log";
    // The folder in the way contains another one, so it is not empty and cannot simply be
    // replaced. This way is not tied to Linux, so the test has at least one way to run on each
    // platform.
    const Way ways[] = {
#ifdef __linux__
        {"an append-only file (as a file another process holds open on Windows)",
         [&] { return set_append_only(log, true); }, [&] { set_append_only(log, false); }},
#endif
        {"a folder in the way of the rollover",
         [&] { return fs::create_directories(base_ / "app.log.rolling" / "taken"); },
         [&] { fs::remove_all(base_ / "app.log.rolling"); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        // The inherited TearDown does nothing; SetUp restores the files that the previous way has
        // rolled over.
        TearDown();
        SetUp();
        if (!way.block()) {
            std::cout << "not available here: " << way.what << "\n";
            continue;
        }
        // 8 + 9 = 17 stays below 20; every line after that would roll over.
        const std::string said = log_lines(0, 4);
        // Comes before the checks, so the file is free again whatever they find. An append-only
        // file could not be deleted together with the temporary folder.
        way.unblock();
        EXPECT_EQ(content_of(log), "current\nline-000\nline-001\nline-002\nline-003\n");
        EXPECT_EQ(content_of(base_ / "app.log.1"), "newest backup\n");
        EXPECT_EQ(content_of(base_ / "app.log.2"), "oldest backup\n");
        EXPECT_EQ(skipped_, 3u);
        EXPECT_EQ(failures_, 0u);
        // Said once, naming the file.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("Cannot roll over the log file " + log.string()), std::string::npos) << said;

        // Once the file can be renamed again, the next line rolls over as usual.
        EXPECT_EQ(log_lines(4, 5), "");
        EXPECT_EQ(files(), (std::map<std::string, std::string>{
                               {"app.log", "line-004\n"},
                               {"app.log.1", "current\nline-000\nline-001\nline-002\nline-003\n"},
                               {"app.log.2", "newest backup\n"}}));
    }
}

#ifdef __linux__
TEST_F(RolloverFault, FullDiskRollsNothingOverAndCountsNothing) {
    // The file may not grow past its 8 bytes: every write fails, as on a full disk.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write returns
    // an error that the sink can count.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    // Starts as a copy so that the hard limit stays untouched; an ordinary process can then raise
    // the soft limit back to its old value.
    rlimit full = before;
    full.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    // The limit holds for the whole process, not just for the log file, so it is lifted straight
    // after this call.
    log_lines(0, 6);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous_handler);

    // All six lines fail without adding to the counted size. If they were counted, the second
    // would bring 8 + 9 + 9 = 26 and roll over a file that never grew.
    EXPECT_EQ(failures_, 6u);
    EXPECT_EQ(skipped_, 0u);
    EXPECT_EQ(files(),
              (std::map<std::string, std::string>{
                  {"app.log", "current\n"}, {"app.log.1", "newest backup\n"}, {"app.log.2", "oldest backup\n"}}));

    // With room again, the sink knows the file's true size: 8 + 9 stays, the next rolls.
    log_lines(6, 8);
    EXPECT_EQ(files(),
              (std::map<std::string, std::string>{
                  {"app.log", "line-007\n"}, {"app.log.1", "current\nline-006\n"}, {"app.log.2", "newest backup\n"}}));
}

#endif

TEST(Channels, UnitChannelsShareTheTopLevelOutputsAndLevel) {
    // Created before the outputs are attached, while the channel called later comes after; both
    // must end up with the same level.
    auto unit = channel("config");
    EXPECT_EQ(unit->name(), "lumenstaveconfiguration.config");
    EXPECT_EQ(channel()->name(), "lumenstaveconfiguration");
    // No outputs are passed, since the test is about the level that spreads to the channels.
    attach_outputs({}, spdlog::level::warn);
    auto later = channel("late_unit");
    EXPECT_EQ(unit->level(), spdlog::level::warn);
    EXPECT_EQ(later->level(), spdlog::level::warn);
    detach_outputs();
    // The level still holds after the outputs are detached. This channel shares it, though its
    // name lacks the common prefix.
    EXPECT_EQ(qml_channel()->level(), spdlog::level::warn);
    EXPECT_EQ(qml_channel()->name(), "QML");
}
