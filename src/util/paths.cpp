#include "util/paths.h"

#include <system_error>

#include <QDir>
#include <fmt/format.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#endif

namespace lumen::paths {

namespace {

std::filesystem::path home() { return std::filesystem::path(QDir::homePath().toStdU16String()); }

std::expected<void, std::string> make_private_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return {};
    if (dir.has_parent_path()) {
        std::filesystem::create_directories(dir.parent_path(), ec);
        if (ec) {
            return std::unexpected(
                fmt::format("Cannot create folder {}: {}", dir.parent_path().string(), ec.message()));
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
    if (ec) return std::unexpected(fmt::format("Cannot create folder {}: {}", dir.string(), ec.message()));
    if (!std::filesystem::is_directory(dir, ec)) {
        return std::unexpected(fmt::format("Cannot create folder {}: a file of that name is in the way", dir.string()));
    }
    return {};
}

}  // namespace

std::filesystem::path data_dir() {
#ifdef _WIN32
    return home() / "AppData" / "Roaming" / "Quor" / "Lumenstave Configuration";
#else
    return home() / "Desktop" / "test";
#endif
}

std::filesystem::path app_settings_file() { return data_dir() / "config.json"; }

std::filesystem::path log_dir() { return data_dir() / "logs"; }

std::filesystem::path backup_dir() { return data_dir() / "backups"; }

std::expected<void, std::string> ensure_data_folders() {
    if (auto made = make_private_dir(data_dir()); !made) return made;
    return make_private_dir(log_dir());
}

std::expected<void, std::string> ensure_backup_folder() {
    if (auto made = make_private_dir(data_dir()); !made) return made;
    return make_private_dir(backup_dir());
}

}  // namespace lumen::paths
