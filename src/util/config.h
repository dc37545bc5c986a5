// The application's own settings, and access to the remote's volume.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/common.h>

namespace lumen {

// Level names of the application settings file, text valued by their names.
enum class LogLevels { CRITICAL, ERROR, WARNING, INFO, DEBUG };
std::string_view log_level_text(LogLevels level);
std::optional<LogLevels> log_level_from_text(std::string_view text);  // capitals only
spdlog::level::level_enum to_spdlog(LogLevels level);

struct LogSettings {
    std::string log_string = "%(asctime)s %(levelname)s %(module)s.%(funcName)s() %(message)s";
    LogLevels log_level = LogLevels::INFO;
    std::int64_t max_size_kb = 128;  // <= 0: the log file is never rolled over
    std::int64_t max_backups = 10;   // <= 0: the log file is never rolled over
    std::string file_name = "lumenstaveconfiguration.log";
    bool operator==(const LogSettings&) const = default;
};

struct AppSettings {
    LogSettings logging;
    bool operator==(const AppSettings&) const = default;
};

// Parses the text of an application settings file. Whole numbers take JSON
// integers and numbers with a zero fraction (128.0); text ("128") is refused.
std::expected<AppSettings, std::string> parse_app_settings(std::string_view text);

// Reads app_settings_file: no file gives the defaults; a file that cannot be
// read or does not fit the records gives the failure's description.
std::expected<AppSettings, std::string> read_app_settings();

}  // namespace lumen
