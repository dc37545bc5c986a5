// libFuzzer target over the names in the backups folder, which is the
// person's own and may hold any name: the reading of a name as a backup's
// id, its time and its family. Built and run by scripts/fuzz.sh; not part of
// the CMake build.
//
// Invariants checked on every input:
// - nothing crashes, no sanitizer fires;
// - a name is a backup's in every reading or in none: it has a time, a
//   family of ASCII letters and a path, or none of them;
// - the time read back writes as the name's own date, time and
//   milliseconds, and the family as the text behind them;
// - the path of a backup lies in the backups folder, under the name itself.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "fuzz_check.h"
#include "fuzz_file.h"
#include "util/backups.h"
#include "util/paths.h"

namespace {

// The name's stem as the program writes it for `taken` and `family`.
std::string stem_for(lumen::backups::Time taken, std::string_view family) {
    using namespace std::chrono;
    const auto day = floor<days>(taken);
    const year_month_day date{day};
    const hh_mm_ss time{taken - day};
    return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}.{:03}Z-{}", int(date.year()), unsigned(date.month()),
                       unsigned(date.day()), time.hours().count(), time.minutes().count(), time.seconds().count(),
                       time.subseconds().count(), family);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace backups = lumen::backups;
    lumen::fuzz::use_scratch_home();
    const std::string_view id(reinterpret_cast<const char*>(data), size);

    const auto taken = backups::taken_at(id);
    const std::string family = backups::family_in(id);
    const auto path = backups::path_of(id);
    FUZZ_CHECK(taken.has_value() == !family.empty());
    FUZZ_CHECK(taken.has_value() == path.has_value());
    if (!taken) {
        FUZZ_CHECK(!path.error().empty());
        return 0;
    }
    for (const char c : family) FUZZ_CHECK((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    const std::string stem = stem_for(*taken, family);
    FUZZ_CHECK(id.starts_with(stem));
    FUZZ_CHECK(id.ends_with(".json"));

    const std::filesystem::path where(std::u8string(path->begin(), path->end()));
    const std::u8string name = where.filename().u8string();
    FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()) == id);
    FUZZ_CHECK(where.parent_path() == lumen::paths::backup_dir());
    return 0;
}
