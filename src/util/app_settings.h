// The application's own settings: the records of its settings file and the
// reading of that file's text.
//
// Plain C++ without Qt, so that the fuzz targets run the same code as the program.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/common.h>

namespace lumen {

// Level names of the application settings file, text valued by their names.
// <windows.h> defines ERROR as a macro: kept out of the declaration, so that
// this header may follow it.
#pragma push_macro("ERROR")
#undef ERROR
enum class LogLevels { CRITICAL, ERROR, WARNING, INFO, DEBUG };
#pragma pop_macro("ERROR")
std::string_view log_level_text(LogLevels level);
std::optional<LogLevels> log_level_from_text(std::string_view text);  // capitals only
spdlog::level::level_enum to_spdlog(LogLevels level);

// The most older log files kept, whatever max_backups asks for: every
// rollover renames each backup once, which must stay quick.
inline constexpr std::int64_t MAX_LOG_BACKUPS = 9999;

struct LogSettings {
    std::string log_string = "%(asctime)s %(levelname)s %(module)s.%(funcName)s() %(message)s";
    LogLevels log_level = LogLevels::INFO;
    std::int64_t max_size_kb = 128;  // <= 0: the log file is never rolled over
    std::int64_t max_backups = 10;   // <= 0: never rolled over; above MAX_LOG_BACKUPS: MAX_LOG_BACKUPS
    std::string file_name = "lumenstaveconfiguration.log";
    bool operator==(const LogSettings&) const = default;
};

struct AppSettings {
    LogSettings logging;
    bool operator==(const AppSettings&) const = default;
};

// Parses the text of an application settings file. Whole numbers take JSON
// integers and numbers with a zero fraction (128.0); text ("128") is refused.
// The text is parsed by parse_json_text: a NUL byte, a byte-order mark or
// nesting deeper than MAX_NESTING_DEPTH make it fail.
std::expected<AppSettings, std::string> parse_app_settings(std::string_view text);

}  // namespace lumen
