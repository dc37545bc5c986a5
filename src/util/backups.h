// Copies of the remote's settings file as it was before each save, kept in
// the data folder's backups folder (owner-only) so that no configuration a
// remote ever held is lost to a save.
//
// A backup is the file's bytes, unchanged, named by the time it was taken
// (UTC, to the millisecond) and the family of the remote it came from, e.g.
// "20261216T102533.123Z-Lumenstave.json": names sort by time.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumen::backups {

// How many backups are kept; the oldest beyond this are removed.
inline constexpr std::size_t KEEP = 50;

// Keeps `bytes` as the newest backup, unless the newest backup holds the same
// bytes already; removes the oldest beyond KEEP. Gives the new backup's id, or
// nothing when it was the same as the newest; or the failure's description.
std::expected<std::optional<std::string>, std::string> keep(
    std::string_view bytes, std::string_view family,
    std::chrono::system_clock::time_point taken = std::chrono::system_clock::now());

// The ids of the backups there are, newest first. A folder that cannot be
// read gives no ids.
std::vector<std::string> list();

// When a backup was taken, from its id, as "2026-12-16 10:25:33 UTC"; empty
// for an id of another shape.
std::string time_text(std::string_view id);
// The family named in an id ("Lumenstave"), empty for an id of another shape.
std::string family_in(std::string_view id);

// The path of the backup `id`, or the reason it names none: only ids that
// list() could give are taken, so no id reaches outside the backups folder.
std::expected<std::string, std::string> path_of(std::string_view id);

}  // namespace lumen::backups
