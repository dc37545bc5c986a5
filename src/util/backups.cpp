#include "util/backups.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <tuple>

#include <fmt/format.h>

#include "util/file_io.h"
#include "util/paths.h"
#include "util/write_lock.h"

namespace lumen::backups {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSuffix = ".json";
// "YYYYMMDDTHHMMSS.mmmZ-": the time part and the dash behind it.
constexpr std::size_t kStampSize = 21;

std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

bool is_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_letters(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// The value of a run of digits that is_digits() accepted and that is short
// enough not to overflow.
int small_number(std::string_view digits) {
    int value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return value;
}

// The parts of a backup's name.
struct Name {
    Time taken;
    std::string_view family;
    int counter = 1;  // none in the name counts as 1
};

// "YYYYMMDDTHHMMSS.mmmZ-Family[-n].json": a real date and time, a family of
// ASCII letters, and an optional counter from 2 to MAX_COUNTER without
// leading zeros. Anything else is no backup of ours.
std::optional<Name> parse(std::string_view id) {
    if (id.size() <= kStampSize + kSuffix.size() || !id.ends_with(kSuffix)) return std::nullopt;
    if (!is_digits(id.substr(0, 8)) || id[8] != 'T' || !is_digits(id.substr(9, 6)) || id[15] != '.' ||
        !is_digits(id.substr(16, 3)) || id[19] != 'Z' || id[20] != '-')
        return std::nullopt;

    using namespace std::chrono;
    const year_month_day date{year(small_number(id.substr(0, 4))),
                              month(static_cast<unsigned>(small_number(id.substr(4, 2)))),
                              day(static_cast<unsigned>(small_number(id.substr(6, 2))))};
    const int hour = small_number(id.substr(9, 2));
    const int minute = small_number(id.substr(11, 2));
    const int second = small_number(id.substr(13, 2));
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;

    Name name;
    // In milliseconds: the system clock's own unit could not hold years far
    // from now.
    name.taken = Time(sys_days(date).time_since_epoch() + hours(hour) + minutes(minute) + seconds(second) +
                      milliseconds(small_number(id.substr(16, 3))));

    const std::string_view rest = id.substr(kStampSize, id.size() - kStampSize - kSuffix.size());
    const std::size_t dash = rest.find('-');
    name.family = rest.substr(0, dash);
    if (!is_letters(name.family)) return std::nullopt;
    if (dash != std::string_view::npos) {
        const std::string_view counter = rest.substr(dash + 1);
        if (!is_digits(counter) || counter.front() == '0' || counter.size() > 3) return std::nullopt;
        name.counter = small_number(counter);
        if (name.counter < 2 || name.counter > MAX_COUNTER) return std::nullopt;
    }
    return name;
}

std::string family_for_name(std::string_view family) {
    std::string clean;
    for (const char c : family)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) clean += c;
    return clean.empty() ? std::string("unknown") : clean;
}

fs::path folder_path(std::string_view id) {
    return paths::backup_dir() / fs::path(std::u8string(id.begin(), id.end()));
}

// True when something (a file, a folder, a link, even a dangling one) has
// this name, or when that cannot be told: then the name is not free.
bool name_taken(std::string_view id) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(folder_path(id), ec);
    return status.type() != fs::file_type::not_found;
}

}  // namespace

std::vector<std::string> list() {
    struct Entry {
        std::string id;
        Time taken;
        int counter;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(paths::backup_dir(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string id = utf8(it->path().filename());
        const auto name = parse(id);
        if (!name) continue;
        // Only files of our own making: no folders, devices or links.
        std::error_code type_ec;
        if (it->symlink_status(type_ec).type() != fs::file_type::regular) continue;
        entries.push_back({std::move(id), name->taken, name->counter});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.taken, a.counter, a.id) > std::tie(b.taken, b.counter, b.id);
    });
    std::vector<std::string> ids;
    ids.reserve(entries.size());
    for (Entry& e : entries) ids.push_back(std::move(e.id));
    return ids;
}

std::expected<std::string, std::string> path_of(std::string_view id) {
    if (!parse(id)) return std::unexpected(fmt::format("'{}' names no backup", id));
    return utf8(folder_path(id));
}

std::optional<Time> taken_at(std::string_view id) {
    const auto name = parse(id);
    if (!name) return std::nullopt;
    return name->taken;
}

std::string family_in(std::string_view id) {
    const auto name = parse(id);
    return name ? std::string(name->family) : std::string();
}

std::expected<std::optional<std::string>, std::string> keep(std::string_view bytes, std::string_view family,
                                                            std::chrono::system_clock::time_point taken) {
    if (auto made = paths::ensure_backup_folder(); !made) return std::unexpected(made.error());
    // The name is chosen, written and the old ones pruned by one process at a time.
    const auto lock = WriteLock::take();
    if (!lock) return std::unexpected(lock.error());

    const std::vector<std::string> ids = list();
    if (!ids.empty()) {
        const auto newest = file_io::read_regular_file(*path_of(ids.front()), file_io::SETTINGS_FILE_LIMIT);
        if (newest && *newest == bytes) return std::optional<std::string>();
    }

    const auto since_epoch = taken.time_since_epoch();
    const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count() % 1000;
    std::tm utc{};
#ifdef _WIN32
    const bool converted = gmtime_s(&utc, &seconds) == 0;
#else
    const bool converted = gmtime_r(&seconds, &utc) != nullptr;
#endif
    if (!converted || millis < 0 || utc.tm_year + 1900 < 0 || utc.tm_year + 1900 > 9999)
        return std::unexpected(std::string("the clock gives a time that no backup's name can carry"));
    const std::string stem =
        fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}.{:03}Z-{}", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                    utc.tm_hour, utc.tm_min, utc.tm_sec, millis, family_for_name(family));
    std::string id = stem + std::string(kSuffix);
    for (int n = 2; name_taken(id); ++n) {
        if (n > MAX_COUNTER)
            return std::unexpected(
                fmt::format("{} names for backups taken at {} are in use already", MAX_COUNTER, stem));
        id = fmt::format("{}-{}{}", stem, n, kSuffix);
    }

    if (auto written = file_io::write_whole(utf8(paths::data_dir()), *path_of(id), bytes, file_io::Existing::keep);
        !written)
        return std::unexpected(written.error());

    // The one just taken always stays, even when the clock went back since
    // the others were named (it then sorts below them): the others fill the
    // remaining places, newest first.
    std::size_t kept = 1;
    std::error_code ec;
    for (const std::string& other : list()) {
        if (other == id) continue;
        if (kept < KEEP) {
            ++kept;
            continue;
        }
        fs::remove(folder_path(other), ec);
    }
    return std::optional<std::string>(id);
}

}  // namespace lumen::backups
