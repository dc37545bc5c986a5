// Where the program's folders are: the XDG base folders (set, unset, or set
// to a relative path, which counts as unset), and the earlier versions'
// ~/Desktop/test, still used only when it holds files of ours.
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "util/paths.h"

namespace fs = std::filesystem;
using lumen::paths::Folders;

namespace {

#ifdef __linux__

// What is in ~/Desktop/test before the start.
enum class Legacy { none, empty, foreign, config, window_state, logs, backups, layouts, logs_as_file };

struct Case {
    const char* what;
    std::map<std::string, std::string> environment;  // "HOME" stands for the home folder
    Legacy legacy;
    // Expected folders, relative to the home folder unless absolute.
    const char* config;
    const char* data;
    const char* state;
};

const Case kCases[] = {
    {"defaults", {}, Legacy::none, ".config", ".local/share", ".local/state"},
    {"all_set",
     {{"XDG_CONFIG_HOME", "/x/conf"}, {"XDG_DATA_HOME", "/x/data"}, {"XDG_STATE_HOME", "/x/state"}},
     Legacy::none,
     "/x/conf",
     "/x/data",
     "/x/state"},
    {"one_set", {{"XDG_DATA_HOME", "/x/data"}}, Legacy::none, ".config", "/x/data", ".local/state"},
    {"relative_ignored",
     {{"XDG_CONFIG_HOME", "conf"}, {"XDG_DATA_HOME", "./data"}, {"XDG_STATE_HOME", "~/state"}},
     Legacy::none,
     ".config",
     ".local/share",
     ".local/state"},
    {"empty_ignored",
     {{"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""}, {"XDG_STATE_HOME", ""}},
     Legacy::none,
     ".config",
     ".local/share",
     ".local/state"},
    {"legacy_empty", {}, Legacy::empty, ".config", ".local/share", ".local/state"},
    {"legacy_foreign_only", {}, Legacy::foreign, ".config", ".local/share", ".local/state"},
    {"legacy_logs_is_a_file", {}, Legacy::logs_as_file, ".config", ".local/share", ".local/state"},
    {"legacy_config", {}, Legacy::config, "Desktop/test", "Desktop/test", "Desktop/test"},
    {"legacy_window_state", {}, Legacy::window_state, "Desktop/test", "Desktop/test", "Desktop/test"},
    {"legacy_logs", {}, Legacy::logs, "Desktop/test", "Desktop/test", "Desktop/test"},
    {"legacy_backups", {}, Legacy::backups, "Desktop/test", "Desktop/test", "Desktop/test"},
    {"legacy_layouts", {}, Legacy::layouts, "Desktop/test", "Desktop/test", "Desktop/test"},
    // Files of ours in the old folder win over XDG variables set since.
    {"legacy_beats_xdg",
     {{"XDG_CONFIG_HOME", "/x/conf"}, {"XDG_DATA_HOME", "/x/data"}, {"XDG_STATE_HOME", "/x/state"}},
     Legacy::backups,
     "Desktop/test",
     "Desktop/test",
     "Desktop/test"},
};

class Where : public testing::TestWithParam<Case> {};

TEST_P(Where, FoldersFollowTheEnvironmentAndTheOldFolder) {
    const Case& c = GetParam();
    lumen::test::TempFolder home;
    const fs::path legacy = home.path() / "Desktop" / "test";
    const auto put = [](const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    };
    switch (c.legacy) {
        case Legacy::none:
            break;
        case Legacy::empty:
            fs::create_directories(legacy);
            break;
        case Legacy::foreign:
            put(legacy / "notes.txt");
            fs::create_directories(legacy / "photos");
            break;
        case Legacy::config:
            put(legacy / "config.json");
            break;
        case Legacy::window_state:
            put(legacy / "window-state.json");
            break;
        case Legacy::logs:
            fs::create_directories(legacy / "logs");
            break;
        case Legacy::backups:
            fs::create_directories(legacy / "backups");
            break;
        case Legacy::layouts:
            fs::create_directories(legacy / "layouts");
            break;
        case Legacy::logs_as_file:
            put(legacy / "logs");
            break;
    }
    const auto environment = [&](const char* name) -> std::optional<std::string> {
        const auto found = c.environment.find(name);
        if (found == c.environment.end()) return std::nullopt;
        return found->second;
    };
    const auto expected = [&](const char* base) {
        const fs::path where = fs::path(base).is_absolute() ? fs::path(base) : home.path() / base;
        return where.filename() == "test" ? where : where / "lumenstave-configuration";
    };
    const Folders got = lumen::paths::folders_under(home.path(), environment);
    EXPECT_EQ(got.config, expected(c.config));
    EXPECT_EQ(got.data, expected(c.data));
    EXPECT_EQ(got.state, expected(c.state));
    EXPECT_EQ(got.logs, expected(c.state) / "logs");
    EXPECT_EQ(got.legacy, std::string(c.config) == "Desktop/test");
}

INSTANTIATE_TEST_SUITE_P(Cases, Where, testing::ValuesIn(kCases), [](const auto& info) { return info.param.what; });

#endif

// The folders the program makes are for their owner only, also the base
// folders a fresh account does not have yet; nothing lands on the desktop.
TEST(MadeFolders, AreTheOwnersOnlyAndNothingLandsOnTheDesktop) {
    const Folders where = lumen::paths::folders();
    ASSERT_FALSE(where.legacy);
    ASSERT_TRUE(lumen::paths::ensure_data_folders());
    ASSERT_TRUE(lumen::paths::ensure_backup_folder());
    ASSERT_TRUE(lumen::paths::ensure_layout_folder());
    std::vector<fs::path> made = {where.state, where.logs, where.data, lumen::paths::backup_dir(),
                                  lumen::paths::layout_dir()};
#ifdef __linux__
    made.push_back(lumen::paths::home_dir() / ".local");
    made.push_back(lumen::paths::home_dir() / ".local" / "share");
    made.push_back(lumen::paths::home_dir() / ".local" / "state");
#endif
    for (const fs::path& dir : made) {
        EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << dir;
    }
    EXPECT_FALSE(fs::exists(lumen::paths::home_dir() / "Desktop"));
    // Only read, so never made: the person makes it when they want one.
    EXPECT_FALSE(fs::exists(lumen::paths::app_settings_file()));
}

}  // namespace
