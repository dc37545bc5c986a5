#include "util/logging.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/details/os.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace lumen::logging {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> channels;
    std::vector<spdlog::sink_ptr> sinks;
    spdlog::level::level_enum level = spdlog::level::info;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

std::shared_ptr<spdlog::logger> channel(std::string_view unit) {
    std::string name(TOP_CHANNEL);
    if (!unit.empty()) name += fmt::format(".{}", unit);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.channels.find(name);
    if (it != r.channels.end()) return it->second;
    auto logger = std::make_shared<spdlog::logger>(name, r.sinks.begin(), r.sinks.end());
    logger->set_level(r.level);
    logger->flush_on(spdlog::level::trace);
    r.channels.emplace(name, logger);
    return logger;
}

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
        while (j < layout.size() && layout[j] >= '0' && layout[j] <= '9' && width < 1000) {
            width = width * 10 + (layout[j] - '0');
            ++j;
        }
        const auto field = field_by_name(layout.substr(i + 2, close - i - 2));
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

std::string_view module_name(std::string_view path) {
    std::string_view name = base_name(path);
    const auto dot = name.find('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

}  // namespace

LayoutFormatter::LayoutFormatter(std::string layout) : layout_(std::move(layout)), pieces_(parse_layout(layout_)) {}

std::unique_ptr<spdlog::formatter> LayoutFormatter::clone() const { return std::make_unique<LayoutFormatter>(layout_); }

void LayoutFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
    using namespace std::chrono;
    const auto since_epoch = msg.time.time_since_epoch();
    const auto secs = duration_cast<seconds>(since_epoch);
    const auto millis = duration_cast<milliseconds>(since_epoch - secs).count();
    auto out = std::back_inserter(dest);
    for (const Piece& p : pieces_) {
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
                put(module_name(msg.source.filename ? msg.source.filename : ""));
                break;
            case Field::FuncName:
                put(std::string_view(msg.source.funcname ? msg.source.funcname : ""));
                break;
            case Field::Message:
                put(std::string_view(msg.payload.data(), msg.payload.size()));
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

RotatingFileSink::RotatingFileSink(std::filesystem::path file, std::int64_t max_bytes, int max_backups)
    : file_(std::move(file)), max_bytes_(max_bytes), max_backups_(max_backups) {
    open();
}

RotatingFileSink::~RotatingFileSink() {
    if (stream_) std::fclose(stream_);
}

void RotatingFileSink::open() {
    stream_ = std::fopen(file_.string().c_str(), "ab");
    if (!stream_) {
        throw spdlog::spdlog_ex(fmt::format("cannot open log file {}: {}", file_.string(), std::strerror(errno)));
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(file_, ec);
    size_ = ec ? 0 : static_cast<std::int64_t>(size);
}

void RotatingFileSink::roll_over() {
    std::fclose(stream_);
    stream_ = nullptr;
    auto numbered = [this](int n) {
        auto p = file_;
        p += fmt::format(".{}", n);
        return p;
    };
    std::error_code ec;
    std::filesystem::remove(numbered(max_backups_), ec);
    for (int n = max_backups_ - 1; n >= 1; --n) {
        if (std::filesystem::exists(numbered(n), ec)) std::filesystem::rename(numbered(n), numbered(n + 1), ec);
    }
    std::filesystem::rename(file_, numbered(1), ec);
    open();
}

void RotatingFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    const auto n = static_cast<std::int64_t>(line.size());
    try {
        if (max_bytes_ > 0 && max_backups_ > 0 && size_ > 0 && size_ + n >= max_bytes_) roll_over();
    } catch (const spdlog::spdlog_ex&) {
        ++write_failures_;
        return;  // the file could not be opened again; lines go to the other outputs only
    }
    if (!stream_) {
        ++write_failures_;
        return;
    }
    const std::size_t written = std::fwrite(line.data(), 1, line.size(), stream_);
    size_ += static_cast<std::int64_t>(written);
    if (written != line.size() || std::fflush(stream_) != 0) {
        ++write_failures_;
        std::clearerr(stream_);
    }
}

void RotatingFileSink::flush_() {
    if (stream_) std::fflush(stream_);
}

}  // namespace lumen::logging
