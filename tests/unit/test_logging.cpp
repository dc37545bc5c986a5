// The line layout and the size-rotated log file.
#include <filesystem>
#include <fstream>
#include <regex>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "util/logging.h"

using namespace lumen::logging;
namespace fs = std::filesystem;

namespace {

std::string format_line(const std::string& layout, spdlog::level::level_enum level, const char* message,
                        const char* file = "/src/util/main_controller.cpp", const char* function = "startup") {
    LayoutFormatter f(layout);
    spdlog::details::log_msg msg(spdlog::source_loc{file, 42, function}, "lumenstaveconfiguration.main_controller",
                                 level, message);
    // 2024-10-15 11:57:56.123999 local time: milliseconds are truncated, never rounded.
    std::tm tm{};
    tm.tm_year = 124;
    tm.tm_mon = 9;
    tm.tm_mday = 15;
    tm.tm_hour = 11;
    tm.tm_min = 57;
    tm.tm_sec = 56;
    tm.tm_isdst = -1;
    msg.time = std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::microseconds(123999);
    spdlog::memory_buf_t out;
    f.format(msg, out);
    return std::string(out.data(), out.size());
}

const std::string kDefaultLayout = "%(asctime)s %(levelname)s %(module)s.%(funcName)s() %(message)s";

}  // namespace

TEST(LayoutFormatter, DefaultLayout) {
    EXPECT_EQ(format_line(kDefaultLayout, spdlog::level::info, "Starting up"),
              "2024-10-15 11:57:56,123 INFO main_controller.startup() Starting up\n");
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
    std::int64_t max_bytes;
    int backups;
    std::vector<std::string> preexisting;  // file names with 1-byte content, created before the sink
    int lines;                             // each 10 bytes with its line break
    std::map<std::string, std::uintmax_t> expected_sizes;
};

std::ostream& operator<<(std::ostream& os, const RotationCase& c) { return os << c.what; }

class Rotation : public testing::TestWithParam<RotationCase> {};

}  // namespace

TEST_P(Rotation, FilesAndSizes) {
    const auto& c = GetParam();
    QTemporaryDir dir;
    const fs::path base = fs::path(dir.path().toStdString());
    for (const auto& name : c.preexisting) std::ofstream(base / name) << "x";
    {
        auto sink = std::make_shared<RotatingFileSink>(base / "app.log", c.max_bytes, c.backups);
        sink->set_formatter(std::make_unique<LayoutFormatter>("%(message)s"));
        spdlog::logger logger("t", sink);
        for (int i = 0; i < c.lines; ++i) logger.info("line-{:03}", i);
    }
    std::map<std::string, std::uintmax_t> sizes;
    for (const auto& e : fs::directory_iterator(base)) sizes[e.path().filename().string()] = fs::file_size(e.path());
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
        std::string n = info.param.what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(Rotation, OldestBackupHoldsTheOldestLines) {
    QTemporaryDir dir;
    const fs::path base = fs::path(dir.path().toStdString());
    {
        auto sink = std::make_shared<RotatingFileSink>(base / "app.log", 10, 2);
        sink->set_formatter(std::make_unique<LayoutFormatter>("%(message)s"));
        spdlog::logger logger("t", sink);
        for (int i = 0; i < 4; ++i) logger.info("line-{:03}", i);
    }
    auto content = [&](const char* name) {
        std::ifstream in(base / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(content("app.log"), "line-003\n");
    EXPECT_EQ(content("app.log.1"), "line-002\n");
    EXPECT_EQ(content("app.log.2"), "line-001\n");
}

TEST(Channels, UnitChannelsShareTheTopLevelOutputsAndLevel) {
    auto unit = channel("config");
    EXPECT_EQ(unit->name(), "lumenstaveconfiguration.config");
    EXPECT_EQ(channel()->name(), "lumenstaveconfiguration");
    attach_outputs({}, spdlog::level::warn);
    auto later = channel("late_unit");
    EXPECT_EQ(unit->level(), spdlog::level::warn);
    EXPECT_EQ(later->level(), spdlog::level::warn);
    detach_outputs();
    EXPECT_EQ(qml_channel()->level(), spdlog::level::warn);
    EXPECT_EQ(qml_channel()->name(), "QML");
}
