/*
 * Hands out named loggers that share one set of outputs and one level, lays their records out as
 * lines, and appends lines to a log file that moves to numbered backups as it grows. Loggers are
 * kept in a registry; attaching outputs also changes those already handed out, so a channel may be
 * taken before any output exists. A record goes from its logger to the sinks, and a file sink has
 * its formatter make the line before it decides whether to roll over. Failures after the file
 * sink's construction are counted, not thrown, and the next record tries again.
 */
#include "util/logging.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <expected>
#include <map>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <fmt/format.h>
#include <spdlog/details/os.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "util/utf8.h"

namespace lumen::logging {

namespace {

// The mutex guards the other fields. `sinks` and `level` are kept so that a channel made later
// starts like those already handed out.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> channels;
    std::vector<spdlog::sink_ptr> sinks;
    spdlog::level::level_enum level = spdlog::level::info;
};

// Built at the first call, so a channel can be taken even while other static objects are being
// initialised.
Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

// Lookup and insertion happen under one lock, so two threads asking for a new name at once get the
// same logger. An empty unit gives the top channel itself.
std::shared_ptr<spdlog::logger> channel(std::string_view unit) {
    std::string name(TOP_CHANNEL);
    if (!unit.empty()) name += fmt::format(".{}", unit);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.channels.find(name);
    if (it != r.channels.end()) return it->second;
    auto logger = std::make_shared<spdlog::logger>(name, r.sinks.begin(), r.sinks.end());
    logger->set_level(r.level);
    // Trace is the lowest level, so whatever passes the logger's level is flushed at once.
    logger->flush_on(spdlog::level::trace);
    r.channels.emplace(name, logger);
    return logger;
}

// Stands outside the registry: attach_outputs changes neither its sink nor its level. The bare
// message goes to stderr, from warnings up.
std::shared_ptr<spdlog::logger> qml_channel() {
    static const std::shared_ptr<spdlog::logger> logger = [] {
        auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("%v"));
        auto l = std::make_shared<spdlog::logger>(std::string(QML_CHANNEL), sink);
        l->set_level(spdlog::level::warn);
        l->flush_on(spdlog::level::trace);
        return l;
    }();
    return logger;
}

// The mutex covers the registry only. spdlog walks a logger's sink list without a lock, so no
// other thread may be logging through a channel during this call.
void attach_outputs(std::vector<spdlog::sink_ptr> sinks, spdlog::level::level_enum level) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.sinks = std::move(sinks);
    r.level = level;
    for (auto& [name, logger] : r.channels) {
        logger->sinks() = r.sinks;
        logger->set_level(level);
    }
}

// The loggers stay usable but write nowhere. A sink is destroyed, and its file closed, once nobody
// else holds it.
void detach_outputs() { attach_outputs({}, spdlog::level::info); }

std::string_view level_name(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace:
        case spdlog::level::debug:
            return "DEBUG";
        case spdlog::level::info:
            return "INFO";
        case spdlog::level::warn:
            return "WARNING";
        case spdlog::level::err:
            return "ERROR";
        case spdlog::level::critical:
            return "CRITICAL";
        case spdlog::level::off:
        case spdlog::level::n_levels:
            break;
    }
    return "NOTSET";
}

namespace {

// Must group the levels as level_name does: trace counts as debug, and a value that is no record's
// level gives 0.
int level_number(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace:
        case spdlog::level::debug:
            return 10;
        case spdlog::level::info:
            return 20;
        case spdlog::level::warn:
            return 30;
        case spdlog::level::err:
            return 40;
        case spdlog::level::critical:
            return 50;
        case spdlog::level::off:
        case spdlog::level::n_levels:
            break;
    }
    return 0;
}

// Literal doubles as the answer for an unknown name; parse_layout relies on that to leave such a
// field as plain text.
LayoutFormatter::Field field_by_name(std::string_view name) {
    using F = LayoutFormatter::Field;
    static const std::map<std::string_view, F> fields = {
        {"asctime", F::Asctime},   {"levelname", F::Levelname}, {"module", F::Module},   {"funcName", F::FuncName},
        {"message", F::Message},   {"name", F::Name},           {"levelno", F::Levelno}, {"filename", F::Filename},
        {"pathname", F::Pathname}, {"lineno", F::Lineno},       {"msecs", F::Msecs},     {"created", F::Created},
        {"process", F::Process},   {"thread", F::Thread},
    };
    auto it = fields.find(name);
    return it == fields.end() ? F::Literal : it->second;
}

// Cuts the layout into plain text and fields in one pass. "%(levelname)-8s %(message)s" gives
// Levelname with width -8, the text " " and Message with width 0. The letters s and d have the
// same effect.
std::vector<LayoutFormatter::Piece> parse_layout(std::string_view layout) {
    std::vector<LayoutFormatter::Piece> pieces;
    auto literal = [&](std::string_view text) {
        if (pieces.empty() || pieces.back().field != LayoutFormatter::Field::Literal) pieces.push_back({});
        pieces.back().literal += text;
    };
    std::size_t i = 0;
    while (i < layout.size()) {
        if (layout[i] != '%') {
            literal(layout.substr(i, 1));
            ++i;
            continue;
        }
        // Tested before the field form, so "%%(name)s" gives the text "%(name)s" and no field.
        if (i + 1 < layout.size() && layout[i + 1] == '%') {
            literal("%");
            i += 2;
            continue;
        }
        // %(name)[-][width](s|d)
        std::size_t close =
            (i + 1 < layout.size() && layout[i + 1] == '(') ? layout.find(')', i + 2) : std::string_view::npos;
        if (close == std::string_view::npos) {
            literal("%");
            ++i;
            continue;
        }
        std::size_t j = close + 1;
        bool left = j < layout.size() && layout[j] == '-';
        if (left) ++j;
        int width = 0;
        // The bound keeps `width` from overflowing; 9999 is the most it can reach. Of "12345s" it
        // takes 1234, and the 5 left over then fails the test for s or d, so the whole stays text.
        while (j < layout.size() && layout[j] >= '0' && layout[j] <= '9' && width < 1000) {
            width = width * 10 + (layout[j] - '0');
            ++j;
        }
        const auto field = field_by_name(layout.substr(i + 2, close - i - 2));
        // Only the '%' is used up here, so a valid field further on is still found: "%(x
        // %(message)s" gives the text "%(x " and then the message.
        if (j >= layout.size() || (layout[j] != 's' && layout[j] != 'd') || field == LayoutFormatter::Field::Literal) {
            literal("%");
            ++i;
            continue;
        }
        pieces.push_back({field, {}, left ? -width : width});
        i = j + 1;
    }
    return pieces;
}

std::string_view base_name(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The message as one line: a line break or other control character in it
// (from a file's content, say) is escaped, so it can neither split the line
// nor start a forged one. `storage` holds the escaped text when one is needed.
std::string_view one_line(std::string_view message, std::string& storage) {
    // 0xC2 and 0xE2 are no controls themselves, but in UTF-8 they begin the C1 controls (C2 80 to
    // C2 9F) and the separators U+2028 and U+2029. They also begin ordinary characters such as the
    // euro sign, so a hit only sends the message through append_one_line.
    const bool plain = std::none_of(message.begin(), message.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7F || c == 0xC2 || c == 0xE2;
    });
    if (plain) return message;
    storage.clear();
    utf8::append_one_line(storage, message);
    return storage;
}

// Cuts at the first dot, not the last: "dir/a.b.cpp" gives "a". The result points into `path`, as
// base_name's does.
std::string_view module_name(std::string_view path) {
    std::string_view name = base_name(path);
    const auto dot = name.find('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

}  // namespace

// Members are initialised in the order they are declared, so layout_ must be declared before
// pieces_, which is parsed from it.
LayoutFormatter::LayoutFormatter(std::string layout) : layout_(std::move(layout)), pieces_(parse_layout(layout_)) {}

std::unique_ptr<spdlog::formatter> LayoutFormatter::clone() const { return std::make_unique<LayoutFormatter>(layout_); }

void LayoutFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
    using namespace std::chrono;
    const auto since_epoch = msg.time.time_since_epoch();
    const auto secs = duration_cast<seconds>(since_epoch);
    const auto millis = duration_cast<milliseconds>(since_epoch - secs).count();
    auto out = std::back_inserter(dest);
    std::string escaped;
    for (const Piece& p : pieces_) {
        // The width is a minimum and cuts nothing off: 8 makes "INFO" into "    INFO", -8 into
        // "INFO    ". The alignment is always given because fmt by default puts numbers right and
        // text left.
        auto put = [&](const auto& value) {
            if (p.width > 0) {
                fmt::format_to(out, "{:>{}}", value, p.width);
            } else if (p.width < 0) {
                fmt::format_to(out, "{:<{}}", value, -p.width);
            } else {
                fmt::format_to(out, "{}", value);
            }
        };
        switch (p.field) {
            case Field::Literal:
                dest.append(p.literal.data(), p.literal.data() + p.literal.size());
                break;
            case Field::Asctime: {
                // Whole seconds go in because to_time_t may round, and a second rounded up would
                // not match `millis`.
                const std::tm tm = spdlog::details::os::localtime(
                    system_clock::to_time_t(system_clock::time_point(duration_cast<system_clock::duration>(secs))));
                put(fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02},{:03}", tm.tm_year + 1900, tm.tm_mon + 1,
                                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis));
                break;
            }
            case Field::Levelname:
                put(level_name(msg.level));
                break;
            case Field::Module:
                // spdlog leaves the file name null when a record is logged without its source
                // location, and a string_view must not be built from null.
                put(module_name(msg.source.filename ? msg.source.filename : ""));
                break;
            case Field::FuncName:
                put(std::string_view(msg.source.funcname ? msg.source.funcname : ""));
                break;
            case Field::Message:
                put(one_line(std::string_view(msg.payload.data(), msg.payload.size()), escaped));
                break;
            case Field::Name:
                put(std::string_view(msg.logger_name.data(), msg.logger_name.size()));
                break;
            case Field::Levelno:
                put(level_number(msg.level));
                break;
            case Field::Filename:
                put(base_name(msg.source.filename ? msg.source.filename : ""));
                break;
            case Field::Pathname:
                put(std::string_view(msg.source.filename ? msg.source.filename : ""));
                break;
            case Field::Lineno:
                put(msg.source.line);
                break;
            case Field::Msecs:
                put(fmt::format("{:03}", millis));
                break;
            case Field::Created:
                // The padding matters: 7 ms after second 1 is "1.007", where "1.7" would be
                // another time.
                put(fmt::format("{}.{:03}", secs.count(), millis));
                break;
            case Field::Process:
                put(spdlog::details::os::pid());
                break;
            case Field::Thread:
                put(msg.thread_id);
                break;
        }
    }
    dest.push_back('\n');
}

// The u8string marks the bytes as UTF-8; from plain char text, Windows would read them in its own
// code page.
std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

namespace {

// Opens `file` for appending, creating it, like every other file the
// program opens: without blocking (a FIFO with no reader in its place would
// otherwise hang the start for ever) and only when it is a regular file, so
// that neither a FIFO nor a device takes the log. Gives the stream, or the
// reason there is none.
std::expected<std::FILE*, std::string> open_for_appending(const std::filesystem::path& file) {
    // Takes the error as an argument, so errno is read before status() can change it.
    const auto failure = [&file](int error) {
        // A FIFO without a reader refuses a non-blocking open (ENXIO), a
        // folder any open for writing: name what stands there instead.
        std::error_code ec;
        const auto type = std::filesystem::status(file, ec).type();
        if (!ec && type == std::filesystem::file_type::directory)
            return fmt::format("cannot open log file {}: it is a folder, not a file", utf8_of(file));
        if (!ec && type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found)
            return fmt::format("cannot open log file {}: it is not a regular file", utf8_of(file));
        return fmt::format("cannot open log file {}: {}", utf8_of(file), std::strerror(error));
    };
#ifdef _WIN32
    std::FILE* stream = _wfopen(file.c_str(), L"ab");
    if (!stream) return std::unexpected(failure(errno));
    struct _stat64 st {};
    const bool examined = ::_fstat64(_fileno(stream), &st) == 0;
    const bool regular = examined && (st.st_mode & _S_IFMT) == _S_IFREG;
#else
    int fd;
    do {
        // O_APPEND puts each write at the file's current end, even after another process has
        // written. O_CLOEXEC keeps the descriptor from programs we start, and O_NOCTTY stops a
        // terminal from becoming ours before it is refused. A new file gets access for its owner
        // only.
        fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(failure(errno));
    struct stat st {};
    // Examines the open descriptor, not the path, which could name something else by now.
    const bool examined = ::fstat(fd, &st) == 0;
    const bool regular = examined && S_ISREG(st.st_mode);
    // Writes to a regular file never block; the flag is dropped so that a
    // full disk shows as a failed write, not as EAGAIN.
    const int flags = ::fcntl(fd, F_GETFL);
    std::FILE* stream = nullptr;
    // Once fdopen succeeds the stream owns `fd`, and fclose closes both; until then `fd` has to be
    // closed here.
    if (regular && flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) stream = ::fdopen(fd, "ab");
    if (!stream) {
        const int error = errno;
        ::close(fd);
        if (!regular) return std::unexpected(failure(error));
        return std::unexpected(fmt::format("cannot open log file {}: {}", utf8_of(file), std::strerror(error)));
    }
#endif
    // Reached on Windows only; the POSIX branch has already returned for anything that is not
    // regular.
    if (!regular) {
        std::fclose(stream);
        return std::unexpected(fmt::format("cannot open log file {}: it is not a regular file", utf8_of(file)));
    }
    return stream;
}

// The size of `file`, or nothing when it cannot be told.
std::optional<std::int64_t> size_on_disk(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) return std::nullopt;
    return static_cast<std::int64_t>(size);
}

}  // namespace

// Opens at once, so a log that cannot be written shows at construction. Unless both limits are
// above zero, the file never rolls over.
RotatingFileSink::RotatingFileSink(std::filesystem::path file, std::int64_t max_bytes, int max_backups)
    : file_(std::move(file)), max_bytes_(max_bytes), max_backups_(max_backups) {
    if (auto failure = open(); !failure.empty()) throw spdlog::spdlog_ex(failure);
}

RotatingFileSink::~RotatingFileSink() {
    if (stream_) std::fclose(stream_);
}

// Gives empty text on success, else the reason. It overwrites stream_ without closing it, so it is
// called only while no stream is open.
std::string RotatingFileSink::open() {
    auto opened = open_for_appending(file_);
    if (!opened) return opened.error();
    stream_ = *opened;
    // Each line goes to the file in one write, so a line that did not reach
    // the file is never left in a buffer to turn up later.
    std::setvbuf(stream_, nullptr, _IONBF, 0);
    // Appending goes on after earlier runs' lines, so their bytes count towards the limit.
    size_ = size_on_disk(file_).value_or(0);
    return {};
}

std::filesystem::path RotatingFileSink::numbered(int n) const {
    auto p = file_;
    p += fmt::format(".{}", n);
    return p;
}

// Counts each skipped rollover but prints only the first until one succeeds, since a full file
// would try again at every line. It writes to stderr directly because a channel could lead back
// into this sink.
void RotatingFileSink::skip_rollover(const std::string& reason) {
    ++skipped_rollovers_;
    if (skip_reported_) return;
    skip_reported_ = true;
    std::fprintf(stderr, "Cannot roll over the log file %s (%s); its lines go on at its end\n", utf8_of(file_).c_str(),
                 reason.c_str());
    std::fflush(stderr);
}

// With three backups: the file becomes ".rolling", .2 replaces .3, .1 becomes .2, ".rolling"
// becomes .1, and a new file is opened. If that opening fails stream_ stays null, which the caller
// must check.
void RotatingFileSink::roll_over() {
    std::fclose(stream_);  // Windows renames no file that is open
    stream_ = nullptr;

    auto rolling = file_;
    rolling += ".rolling";
    std::error_code ec;
    // Done before any backup moves, so a file that cannot be renamed leaves them all as they were.
    std::filesystem::rename(file_, rolling, ec);
    if (ec) {
        skip_rollover(ec.message());
        (void)open();
        return;
    }

    // The oldest backup goes only when the one before it takes its place.
    for (int n = max_backups_ - 1; n >= 1 && !ec; --n) {
        // Going from the highest number down keeps a backup from overwriting one that has yet to
        // move. A missing number leaves `ec` clear and is skipped; a real error ends the loop.
        if (std::filesystem::exists(numbered(n), ec)) std::filesystem::rename(numbered(n), numbered(n + 1), ec);
    }
    if (!ec) std::filesystem::rename(rolling, numbered(1), ec);
    if (ec) {
        // The backups moved so far keep their new numbers; the current file
        // takes its own name again and grows on.
        skip_rollover(fmt::format("a backup cannot move: {}", ec.message()));
        std::error_code back;
        std::filesystem::rename(rolling, file_, back);
    } else {
        skip_reported_ = false;
    }
    (void)open();
}

void RotatingFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    const auto n = static_cast<std::int64_t>(line.size());
    // open() runs only when there is no stream, so each record gives a lost file another chance.
    if (!stream_ && !open().empty()) {
        ++write_failures_;
        return;  // the file cannot be opened; lines go to the other outputs only
    }
    // Tested before writing, so the line that would reach the limit starts the new file: with a
    // limit of 1000 and 950 bytes there, 49 more still fit and 50 roll over. An empty file is
    // never rolled, so a line longer than the limit is still written.
    if (max_bytes_ > 0 && max_backups_ > 0 && size_ > 0 && size_ + n >= max_bytes_) {
        // Another writer (a second instance) may have changed the file since.
        size_ = size_on_disk(file_).value_or(size_);
        if (size_ > 0 && size_ + n >= max_bytes_) roll_over();
        if (!stream_) {
            ++write_failures_;
            return;
        }
    }
    const std::size_t written = std::fwrite(line.data(), 1, line.size(), stream_);
    const bool flushed = std::fflush(stream_) == 0;
    size_ += static_cast<std::int64_t>(written);
    if (written != line.size() || !flushed) {
        ++write_failures_;
        std::clearerr(stream_);
        // What the system took before the failure is in the file; count that.
        size_ = size_on_disk(file_).value_or(size_);
    }
}

void RotatingFileSink::flush_() {
    // The test is needed: stream_ is null after a failed opening, and fflush(nullptr) would flush
    // every output stream of the program.
    if (stream_) std::fflush(stream_);
}

}  // namespace lumen::logging
