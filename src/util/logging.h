// Log channels, the line layout formatter and the size-rotated log file.
//
// The top-level channel "lumenstaveconfiguration" owns the outputs; each unit
// that logs has a channel of its own below it ("lumenstaveconfiguration.config")
// that shares those outputs and their level. Qt's messages go to the separate
// "QML" channel, which writes WARNING and above as bare text to standard error.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/formatter.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

namespace lumen::logging {

inline constexpr std::string_view TOP_CHANNEL = "lumenstaveconfiguration";
inline constexpr std::string_view QML_CHANNEL = "QML";

// The channel of a unit ("config", "main_controller"); the empty name gives the
// top-level channel. Channels made before or after attach_outputs() share the
// top-level channel's outputs and level.
std::shared_ptr<spdlog::logger> channel(std::string_view unit = {});
std::shared_ptr<spdlog::logger> qml_channel();

// Gives the top-level channel (and every channel below it) these outputs and
// this level. Replaces any outputs attached before.
void attach_outputs(std::vector<spdlog::sink_ptr> sinks, spdlog::level::level_enum level);
// Removes all outputs again (tests).
void detach_outputs();

// The level names of the application settings, as spdlog levels.
std::string_view level_name(spdlog::level::level_enum level);

// Formats a record by a layout in the %(field)s style.
//
// Fields: asctime (local time, YYYY-MM-DD HH:MM:SS,mmm), levelname, module
// (the source file's name without folder and extension), funcName, message,
// and also name (the channel), levelno (10 to 50), filename, pathname, lineno,
// msecs (000 to 999), created (seconds since the epoch), process and thread.
// A placeholder may carry a width, left-aligned with '-': %(levelname)-8s;
// the conversion may be s or d. "%%" gives one "%". A placeholder with an
// unknown field, or any other '%', is written as it stands.
// Every line ends with a line break.
class LayoutFormatter final : public spdlog::formatter {
public:
    explicit LayoutFormatter(std::string layout);
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

    enum class Field {
        Literal,
        Asctime,
        Levelname,
        Module,
        FuncName,
        Message,
        Name,
        Levelno,
        Filename,
        Pathname,
        Lineno,
        Msecs,
        Created,
        Process,
        Thread
    };
    struct Piece {
        Field field = Field::Literal;
        std::string literal;
        int width = 0;  // minimum width; negative pads on the right
    };

private:
    std::string layout_;
    std::vector<Piece> pieces_;
};

// Appends to a log file and rolls it over by size.
//
// Before a line is written, if the line would bring the file to max_bytes or
// more, the file is rolled over first: NAME.N (the oldest kept) is deleted,
// NAME.k moves to NAME.k+1, NAME becomes NAME.1 and a new empty NAME takes the
// line. An empty file is never rolled over, so a single line larger than the
// limit stands alone in its file instead of pushing out a backup for nothing.
// max_bytes <= 0 or max_backups <= 0 turn rollover off: the file then grows
// without bound, as with a plain log file. Lines are written in UTF-8 and
// flushed one by one. Failures to write are counted, never thrown.
class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Opens (creates) the file for appending; throws spdlog::spdlog_ex when it
    // cannot be opened.
    RotatingFileSink(std::filesystem::path file, std::int64_t max_bytes, int max_backups);
    ~RotatingFileSink() override;

    std::uint64_t write_failures() const { return write_failures_; }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    void open();
    void roll_over();

    std::filesystem::path file_;
    std::int64_t max_bytes_;
    int max_backups_;
    std::FILE* stream_ = nullptr;
    std::int64_t size_ = 0;
    std::uint64_t write_failures_ = 0;
};

}  // namespace lumen::logging

// Logs with the calling function's name and source file, which the layout
// shows as funcName and module.
#define LUMEN_LOG(logger, level, ...) \
    (logger)->log(spdlog::source_loc{__FILE__, __LINE__, static_cast<const char*>(__FUNCTION__)}, level, __VA_ARGS__)
#define LOG_DEBUG(logger, ...) LUMEN_LOG(logger, spdlog::level::debug, __VA_ARGS__)
#define LOG_INFO(logger, ...) LUMEN_LOG(logger, spdlog::level::info, __VA_ARGS__)
#define LOG_WARNING(logger, ...) LUMEN_LOG(logger, spdlog::level::warn, __VA_ARGS__)
#define LOG_ERROR(logger, ...) LUMEN_LOG(logger, spdlog::level::err, __VA_ARGS__)
#define LOG_CRITICAL(logger, ...) LUMEN_LOG(logger, spdlog::level::critical, __VA_ARGS__)
