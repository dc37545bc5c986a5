/*
 * Turns the text of a settings file into an AppSettings record, or into a message that says what
 * is wrong with it. The JSON tree from parse_json_text is walked key by key under "logging"; two
 * helpers check each value's type and name the key in their errors, and level names go through a
 * lookup built on the level-to-text function. The record starts with its defaults, so absent keys
 * keep them, and the first bad value ends the parse with no record at all.
 */
#include "util/app_settings.h"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "util/json_text.h"

namespace lumen {

std::string_view log_level_text(LogLevels level) {
    switch (level) {
        case LogLevels::CRITICAL:
            return "CRITICAL";
        case LogLevels::ERROR:
            return "ERROR";
        case LogLevels::WARNING:
            return "WARNING";
        case LogLevels::INFO:
            return "INFO";
        case LogLevels::DEBUG:
            return "DEBUG";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "INFO";
}

// Compares against log_level_text for each level, so both directions share one spelling. A new
// level must join this list too, or its name is refused.
std::optional<LogLevels> log_level_from_text(std::string_view text) {
    for (LogLevels l : {LogLevels::CRITICAL, LogLevels::ERROR, LogLevels::WARNING, LogLevels::INFO, LogLevels::DEBUG}) {
        if (log_level_text(l) == text) return l;
    }
    return std::nullopt;
}

spdlog::level::level_enum to_spdlog(LogLevels level) {
    switch (level) {
        case LogLevels::CRITICAL:
            return spdlog::level::critical;
        case LogLevels::ERROR:
            return spdlog::level::err;
        case LogLevels::WARNING:
            return spdlog::level::warn;
        case LogLevels::INFO:
            return spdlog::level::info;
        case LogLevels::DEBUG:
            return spdlog::level::debug;
    }
    return spdlog::level::info;
}

namespace {

using json = nlohmann::ordered_json;

// The kind of a value, for messages; an inexact number is a number.
const char* kind_of(const json& v) { return inexact_number(v) ? "number" : v.type_name(); }

std::expected<std::string, std::string> as_text(const json& v, std::string_view key) {
    if (!v.is_string()) return std::unexpected(fmt::format("logging.{} must be a text, not {}", key, kind_of(v)));
    return v.get<std::string>();
}

std::expected<std::int64_t, std::string> as_whole_number(const json& v, std::string_view key) {
    if (v.is_number_integer()) {
        // Without this check 9223372036854775808, one above INT64_MAX, would wrap to a negative
        // number, which for max_size_kb means the log is never rolled over.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::unexpected(fmt::format("logging.{} is too large", key));
        }
        return v.get<std::int64_t>();
    }
    // parse_json_text holds every whole number of the 64-bit range as an
    // integer (128.0 included), so a whole double lies outside it.
    if (v.is_number_float() && std::trunc(v.get<double>()) == v.get<double>()) {
        return std::unexpected(fmt::format("logging.{} does not fit in a 64-bit integer", key));
    }
    if (const auto number = inexact_number(v))
        return std::unexpected(fmt::format("logging.{}: {}", key, describe(*number)));
    // The dump shows the value as JSON, so 1.5 reads "not 1.5" and a text keeps its quotes.
    return std::unexpected(fmt::format("logging.{} must be a whole number, not {}", key, v.dump()));
}

}  // namespace

std::expected<AppSettings, std::string> parse_app_settings(std::string_view text) {
    auto parsed = parse_json_text(text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    const json& root = *parsed;
    if (!root.is_object())
        return std::unexpected(fmt::format("the top level must be an object, not {}", kind_of(root)));

    AppSettings settings;
    auto it = root.find("logging");
    // Only an absent key gives the defaults: "logging": null is found here and refused by the next
    // check.
    if (it == root.end()) return settings;
    if (!it->is_object()) return std::unexpected(fmt::format("logging must be an object, not {}", kind_of(*it)));

    LogSettings& log = settings.logging;
    for (const auto& [key, value] : it->items()) {
        // Starts out as success, so a key that matches no branch below is ignored, not refused.
        std::expected<void, std::string> ok;
        if (key == "log_string") {
            auto v = as_text(value, key);
            if (v)
                log.log_string = *v;
            else
                ok = std::unexpected(v.error());
        } else if (key == "file_name") {
            auto v = as_text(value, key);
            if (v)
                log.file_name = *v;
            else
                ok = std::unexpected(v.error());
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
            // No range is applied here: zero and negative numbers are stored as given, and a
            // max_backups of 20000 stays 20000 despite MAX_LOG_BACKUPS.
            auto v = as_whole_number(value, key);
            if (v)
                log.max_size_kb = *v;
            else
                ok = std::unexpected(v.error());
        } else if (key == "max_backups") {
            auto v = as_whole_number(value, key);
            if (v)
                log.max_backups = *v;
            else
                ok = std::unexpected(v.error());
        }
        // Fields already set from earlier keys are dropped with the local record, so a caller
        // never sees half-read settings.
        if (!ok) return std::unexpected(ok.error());
    }
    return settings;
}

}  // namespace lumen
