#include "util/backups.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include "util/file_io.h"
#include "util/paths.h"

namespace lumen::backups {

namespace {

namespace fs = std::filesystem;

std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

bool is_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "YYYYMMDDTHHMMSS.mmmZ-Family[-n].json": digits where digits belong, a
// family of ASCII letters, an optional counter for backups of one millisecond.
bool is_id(std::string_view id) {
    constexpr std::string_view suffix = ".json";
    if (id.size() < 21 + suffix.size() || !id.ends_with(suffix)) return false;
    if (!is_digits(id.substr(0, 8)) || id[8] != 'T' || !is_digits(id.substr(9, 6)) || id[15] != '.' ||
        !is_digits(id.substr(16, 3)) || id[19] != 'Z' || id[20] != '-')
        return false;
    std::string_view rest = id.substr(21, id.size() - 21 - suffix.size());
    const std::size_t dash = rest.find('-');
    const std::string_view family = rest.substr(0, dash);
    if (family.empty() || !std::all_of(family.begin(), family.end(),
                                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }))
        return false;
    return dash == std::string_view::npos || is_digits(rest.substr(dash + 1));
}

std::string family_for_name(std::string_view family) {
    std::string clean;
    for (const char c : family)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) clean += c;
    return clean.empty() ? std::string("unknown") : clean;
}

}  // namespace

std::vector<std::string> list() {
    std::vector<std::string> ids;
    std::error_code ec;
    for (fs::directory_iterator it(paths::backup_dir(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = utf8(it->path().filename());
        if (is_id(name) && it->is_regular_file(ec)) ids.push_back(std::move(name));
    }
    // Newest first: by time, then by the counter of backups taken in one
    // millisecond (none counts as 1).
    const auto order = [](const std::string& id) {
        const std::string_view rest = std::string_view(id).substr(21, id.size() - 21 - 5);
        const std::size_t dash = rest.find('-');
        const long counter = dash == std::string_view::npos ? 1 : std::stol(std::string(rest.substr(dash + 1)));
        return std::pair{id.substr(0, 20), counter};
    };
    std::sort(ids.begin(), ids.end(), [&](const std::string& a, const std::string& b) { return order(a) > order(b); });
    return ids;
}

std::expected<std::string, std::string> path_of(std::string_view id) {
    if (!is_id(id)) return std::unexpected(fmt::format("'{}' names no backup", id));
    return utf8(paths::backup_dir() / fs::path(std::u8string(id.begin(), id.end())));
}

std::string time_text(std::string_view id) {
    if (!is_id(id)) return {};
    return fmt::format("{}-{}-{} {}:{}:{} UTC", id.substr(0, 4), id.substr(4, 2), id.substr(6, 2), id.substr(9, 2),
                       id.substr(11, 2), id.substr(13, 2));
}

std::string family_in(std::string_view id) {
    if (!is_id(id)) return {};
    std::string_view rest = id.substr(21, id.size() - 21 - 5);
    return std::string(rest.substr(0, rest.find('-')));
}

std::expected<std::optional<std::string>, std::string> keep(std::string_view bytes, std::string_view family,
                                                            std::chrono::system_clock::time_point taken) {
    if (auto made = paths::ensure_backup_folder(); !made) return std::unexpected(made.error());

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
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    const std::string stem =
        fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}.{:03}Z-{}", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                    utc.tm_hour, utc.tm_min, utc.tm_sec, millis, family_for_name(family));
    std::string id = stem + ".json";
    std::error_code ec;
    for (int n = 2; fs::exists(*path_of(id), ec); ++n) id = fmt::format("{}-{}.json", stem, n);

    if (auto written = file_io::write_in_place(*path_of(id), bytes); !written) return std::unexpected(written.error());

    // The oldest beyond the limit go; the one just written is among the newest.
    std::vector<std::string> all = list();
    for (std::size_t i = KEEP; i < all.size(); ++i) fs::remove(*path_of(all[i]), ec);
    return std::optional<std::string>(id);
}

}  // namespace lumen::backups
