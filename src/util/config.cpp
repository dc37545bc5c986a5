#include "util/config.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "util/paths.h"

namespace lumen {

std::string_view log_level_text(LogLevels level) {
    switch (level) {
        case LogLevels::CRITICAL: return "CRITICAL";
        case LogLevels::ERROR: return "ERROR";
        case LogLevels::WARNING: return "WARNING";
        case LogLevels::INFO: return "INFO";
        case LogLevels::DEBUG: return "DEBUG";
    }
    return "INFO";
}

std::optional<LogLevels> log_level_from_text(std::string_view text) {
    for (LogLevels l : {LogLevels::CRITICAL, LogLevels::ERROR, LogLevels::WARNING, LogLevels::INFO, LogLevels::DEBUG}) {
        if (log_level_text(l) == text) return l;
    }
    return std::nullopt;
}

spdlog::level::level_enum to_spdlog(LogLevels level) {
    switch (level) {
        case LogLevels::CRITICAL: return spdlog::level::critical;
        case LogLevels::ERROR: return spdlog::level::err;
        case LogLevels::WARNING: return spdlog::level::warn;
        case LogLevels::INFO: return spdlog::level::info;
        case LogLevels::DEBUG: return spdlog::level::debug;
    }
    return spdlog::level::info;
}

namespace {

using json = nlohmann::ordered_json;

std::expected<std::string, std::string> as_text(const json& v, std::string_view key) {
    if (!v.is_string()) return std::unexpected(fmt::format("logging.{} must be a text, not {}", key, v.type_name()));
    return v.get<std::string>();
}

std::expected<std::int64_t, std::string> as_whole_number(const json& v, std::string_view key) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::unexpected(fmt::format("logging.{} is too large", key));
        }
        return v.get<std::int64_t>();
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e18) return static_cast<std::int64_t>(d);
    }
    return std::unexpected(fmt::format("logging.{} must be a whole number, not {}", key, v.dump()));
}

}  // namespace

std::expected<AppSettings, std::string> parse_app_settings(std::string_view text) {
    // The JSON parser would skip a byte-order mark; the file must not carry one.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return std::unexpected(std::string("the file begins with a byte-order mark"));
    }
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception& e) {
        return std::unexpected(fmt::format("not valid JSON: {}", e.what()));
    }
    if (!root.is_object()) return std::unexpected(fmt::format("the top level must be an object, not {}", root.type_name()));

    AppSettings settings;
    auto it = root.find("logging");
    if (it == root.end()) return settings;
    if (!it->is_object()) return std::unexpected(fmt::format("logging must be an object, not {}", it->type_name()));

    LogSettings& log = settings.logging;
    for (const auto& [key, value] : it->items()) {
        std::expected<void, std::string> ok;
        if (key == "log_string") {
            auto v = as_text(value, key);
            if (v) log.log_string = *v; else ok = std::unexpected(v.error());
        } else if (key == "file_name") {
            auto v = as_text(value, key);
            if (v) log.file_name = *v; else ok = std::unexpected(v.error());
        } else if (key == "log_level") {
            auto v = as_text(value, key);
            if (!v) {
                ok = std::unexpected(v.error());
            } else if (auto level = log_level_from_text(*v)) {
                log.log_level = *level;
            } else {
                ok = std::unexpected(fmt::format(
                    "logging.log_level must be one of CRITICAL, ERROR, WARNING, INFO, DEBUG, not '{}'", *v));
            }
        } else if (key == "max_size_kb") {
            auto v = as_whole_number(value, key);
            if (v) log.max_size_kb = *v; else ok = std::unexpected(v.error());
        } else if (key == "max_backups") {
            auto v = as_whole_number(value, key);
            if (v) log.max_backups = *v; else ok = std::unexpected(v.error());
        }
        if (!ok) return std::unexpected(ok.error());
    }
    return settings;
}

std::expected<AppSettings, std::string> read_app_settings() {
    const auto file = paths::app_settings_file();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec) && !ec) return AppSettings{};
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected(fmt::format("Cannot read {}", file.string()));
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return std::unexpected(fmt::format("Cannot read {}", file.string()));
    auto parsed = parse_app_settings(content.str());
    if (!parsed) return std::unexpected(fmt::format("Invalid application settings in {}: {}", file.string(), parsed.error()));
    return parsed;
}

}  // namespace lumen
