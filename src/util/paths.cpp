/*
 * Works out the program's folders from the home folder, the environment and what is on disk, and
 * creates them on request. The path functions all go through folders(), which holds no cache: each
 * call looks at the environment and, outside Windows, at the disk again. The single paths are then
 * parts of that answer with a file or folder name added. The ensure functions pass these paths to
 * make_private_dir, which returns the first failure as text. Asking for a path creates nothing, so
 * a caller that writes must call the matching ensure function first.
 */
#include "util/paths.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include <fmt/format.h>

#ifdef _WIN32
#include <cwchar>
#else
#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#endif

namespace lumen::paths {

namespace {

// Paths in messages, in UTF-8 on every system.
std::string shown(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

#ifdef _WIN32
// Read as UTF-16, so that a user name outside the ANSI code page survives.
std::wstring environment(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    return value ? std::wstring(value) : std::wstring();
}
#endif

std::expected<void, std::string> make_private_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return {};
    // The probe above may leave "not found" in ec for a folder that is merely missing. Without the
    // reset, the test of ec further down would report that as a failure even after mkdir
    // succeeded.
    ec.clear();
#ifdef _WIN32
    if (dir.has_parent_path()) {
        std::filesystem::create_directories(dir.parent_path(), ec);
        if (ec) {
            return std::unexpected(fmt::format("Cannot create folder {}: {}", shown(dir.parent_path()), ec.message()));
        }
    }
    std::filesystem::create_directory(dir, ec);
    if (!ec) std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
#else
    // Every missing folder on the way for its owner only: a fresh account may
    // have no ~/.local yet, and what we keep there is nobody else's business.
    if (dir.has_parent_path() && dir.parent_path() != dir) {
        // The recursion climbs until a parent exists, and stops at the root, whose parent is
        // itself, or at a relative name without a parent. With only /home/u present,
        // /home/u/.local/state makes .local first, then state.
        if (auto parent = make_private_dir(dir.parent_path()); !parent) return parent;
    }
    // EEXIST is no failure yet: another process may have made the folder since the probe. The
    // is_directory test below tells that case from a file of the same name.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        ec = std::error_code(errno, std::generic_category());
    }
#endif
    if (ec) return std::unexpected(fmt::format("Cannot create folder {}: {}", shown(dir), ec.message()));
    if (!std::filesystem::is_directory(dir, ec)) {
        return std::unexpected(fmt::format("Cannot create folder {}: a file of that name is in the way", shown(dir)));
    }
    return {};
}

#ifndef _WIN32
// An XDG base folder: the variable's value when it is an absolute path, else
// the default under the home folder.
std::filesystem::path base_folder(const Environment& environment, const char* name,
                                  const std::filesystem::path& fallback) {
    const auto value = environment(name);
    // An empty value counts as unset too, and it must be ruled out before front(), which needs at
    // least one character.
    if (value && !value->empty() && value->front() == '/') return std::filesystem::path(*value);
    return fallback;
}
#endif

}  // namespace

std::filesystem::path home_dir() {
#ifdef _WIN32
    std::wstring home = environment(L"USERPROFILE");
    if (home.empty()) home = environment(L"HOMEDRIVE") + environment(L"HOMEPATH");
    if (home.empty()) home = environment(L"SystemDrive") + L"\\";
    return std::filesystem::path(home);
#else
    const char* home = std::getenv("HOME");
    // An empty HOME is treated like a missing one; otherwise the paths built from it would be
    // relative to the working directory.
    return std::filesystem::path(home && *home ? home : "/");
#endif
}

std::filesystem::path legacy_dir_under(const std::filesystem::path& home) { return home / "Desktop" / "test"; }

// One match of the right kind is enough: a folder called config.json or a file called logs does
// not count. Errors go to ec and are not looked at, so a folder that cannot be read counts as
// holding nothing.
bool holds_own_files(const std::filesystem::path& folder) {
    std::error_code ec;
    for (const char* file : {"config.json", "window-state.json"})
        if (std::filesystem::is_regular_file(folder / file, ec)) return true;
    for (const char* inner : {"logs", "backups", "layouts"})
        if (std::filesystem::is_directory(folder / inner, ec)) return true;
    return false;
}

Folders folders_under(const std::filesystem::path& home, [[maybe_unused]] const Environment& environment) {
#ifdef _WIN32
    const auto dir = home / "AppData" / "Roaming" / "Quor" / "Lumenstave Configuration";
    return {dir, dir, dir, dir / "logs", false};
#else
    // Tested before the other locations, so that a legacy folder with files in it wins even when
    // the XDG variables are set.
    if (const auto legacy = legacy_dir_under(home); holds_own_files(legacy))
        return {legacy, legacy, legacy, legacy / "logs", true};
#ifdef __APPLE__
    const auto dir = home / "Library" / "Application Support" / FOLDER_NAME;
    return {dir, dir, dir, home / "Library" / "Logs" / FOLDER_NAME, false};
#else
    const auto state = base_folder(environment, "XDG_STATE_HOME", home / ".local" / "state") / FOLDER_NAME;
    return {base_folder(environment, "XDG_CONFIG_HOME", home / ".config") / FOLDER_NAME,
            base_folder(environment, "XDG_DATA_HOME", home / ".local" / "share") / FOLDER_NAME, state, state / "logs",
            false};
#endif
#endif
}

Folders folders() {
    return folders_under(home_dir(), [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value) return std::nullopt;
        // Copied at once, because the text getenv points to may change when the environment does.
        return std::string(value);
    });
}

std::filesystem::path config_dir() { return folders().config; }

std::filesystem::path data_dir() { return folders().data; }

std::filesystem::path state_dir() { return folders().state; }

std::filesystem::path log_dir() { return folders().logs; }

std::filesystem::path app_settings_file() { return config_dir() / "config.json"; }

std::filesystem::path backup_dir() { return data_dir() / "backups"; }

std::filesystem::path layout_dir() { return data_dir() / "layouts"; }

std::filesystem::path window_state_file() { return state_dir() / "window-state.json"; }

std::expected<void, std::string> ensure_data_folders() {
    // One answer serves both steps, so state and logs belong to the same layout. The logs need a
    // call of their own because on macOS they do not lie under the state folder.
    const Folders where = folders();
    if (auto made = make_private_dir(where.state); !made) return made;
    return make_private_dir(where.logs);
}

std::expected<void, std::string> ensure_backup_folder() {
    if (auto made = make_private_dir(data_dir()); !made) return made;
    return make_private_dir(backup_dir());
}

std::expected<void, std::string> ensure_layout_folder() {
    if (auto made = make_private_dir(data_dir()); !made) return made;
    return make_private_dir(layout_dir());
}

std::expected<void, std::string> ensure_data_folder() { return make_private_dir(data_dir()); }

std::expected<void, std::string> ensure_state_folder() { return make_private_dir(state_dir()); }

}  // namespace lumen::paths
