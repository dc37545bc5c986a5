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
    if (dir.has_parent_path()) {
        std::filesystem::create_directories(dir.parent_path(), ec);
        if (ec) {
            return std::unexpected(fmt::format("Cannot create folder {}: {}", shown(dir.parent_path()), ec.message()));
        }
    }
#ifdef _WIN32
    std::filesystem::create_directory(dir, ec);
    if (!ec) std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
#else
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

}  // namespace

std::filesystem::path home_dir() {
#ifdef _WIN32
    std::wstring home = environment(L"USERPROFILE");
    if (home.empty()) home = environment(L"HOMEDRIVE") + environment(L"HOMEPATH");
    if (home.empty()) home = environment(L"SystemDrive") + L"\\";
    return std::filesystem::path(home);
#else
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/");
#endif
}

std::filesystem::path data_dir_under(const std::filesystem::path& home) {
#ifdef _WIN32
    return home / "AppData" / "Roaming" / "Quor" / "Lumenstave Configuration";
#else
    return home / "Desktop" / "test";
#endif
}

std::filesystem::path data_dir() { return data_dir_under(home_dir()); }

std::filesystem::path app_settings_file() { return data_dir() / "config.json"; }

std::filesystem::path log_dir() { return data_dir() / "logs"; }

std::filesystem::path backup_dir() { return data_dir() / "backups"; }

std::filesystem::path layout_dir() { return data_dir() / "layouts"; }

std::filesystem::path window_state_file() { return data_dir() / "window-state.json"; }

std::expected<void, std::string> ensure_data_folders() {
    if (auto made = make_private_dir(data_dir()); !made) return made;
    return make_private_dir(log_dir());
}

std::expected<void, std::string> ensure_backup_folder() {
    if (auto made = make_private_dir(data_dir()); !made) return made;
    return make_private_dir(backup_dir());
}

std::expected<void, std::string> ensure_layout_folder() {
    if (auto made = make_private_dir(data_dir()); !made) return made;
    return make_private_dir(layout_dir());
}

}  // namespace lumen::paths
