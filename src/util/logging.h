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
// Every line ends with a line break and holds no other: control characters in
// the message are escaped (\n as \x0a, U+2028 as \u2028).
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
// more, the file is rolled over first: NAME becomes NAME.1, NAME.k moves to
// NAME.k+1, the oldest kept (NAME.N) is replaced by NAME.N-1, and a new empty
// NAME takes the line. An empty file is never rolled over, so a single line
// larger than the limit stands alone in its file instead of pushing out a
// backup for nothing. max_bytes <= 0 or max_backups <= 0 turn rollover off:
// the file then grows without bound, as with a plain log file.
//
// A rollover never loses a backup: the current file is first renamed to
// NAME.rolling, and only when that succeeds do the backups move up, each
// replacing the next (so NAME.N goes only when NAME.N-1 takes its place).
// When the current file cannot be renamed (another process holds it open on
// Windows, an append-only file) the rollover is skipped, the line goes on at
// the end of the file, and standard error says so once until a rollover
// succeeds again; the next line tries anew. When a backup cannot be moved,
// the backups moved so far stay where they went and NAME.rolling becomes NAME
// again.
//
// Lines are written in UTF-8, unbuffered, one by one. The size counts only
// bytes that reached the file, so a full disk neither rolls over empty files
// nor pushes out backups. Failures to write are counted, never thrown; a file
// that could not be opened again is retried at the next line.
class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Opens (creates) the file for appending; throws spdlog::spdlog_ex when it
    // cannot be opened. On Windows the file is opened by its UTF-16 name.
    RotatingFileSink(std::filesystem::path file, std::int64_t max_bytes, int max_backups);
    ~RotatingFileSink() override;

    std::uint64_t write_failures() const { return write_failures_; }
    std::uint64_t skipped_rollovers() const { return skipped_rollovers_; }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    std::string open();  // the failure's description, empty on success
    void roll_over();
    void skip_rollover(const std::string& reason);
    std::filesystem::path numbered(int n) const;

    std::filesystem::path file_;
    std::int64_t max_bytes_;
    int max_backups_;
    std::FILE* stream_ = nullptr;
    std::int64_t size_ = 0;
    std::uint64_t write_failures_ = 0;
    std::uint64_t skipped_rollovers_ = 0;
    bool skip_reported_ = false;
};

// The path named by UTF-8 text, on every system (std::filesystem would read
// a plain std::string in the ANSI code page on Windows).
std::filesystem::path path_from_utf8(std::string_view text);
// The path as UTF-8 text, for messages.
std::string utf8_of(const std::filesystem::path& path);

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
