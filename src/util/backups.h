// Copies of the remote's settings file as it was before each save, kept in
// the data folder's backups folder (owner-only) so that no configuration a
// remote ever held is lost to a save.
//
// A backup is the file's bytes, unchanged, named by the time it was taken
// (UTC, to the millisecond) and the family of the remote it came from, e.g.
// "20261216T102533.123Z-Lumenstave.json"; backups taken within the same
// millisecond carry a counter from 2 on ("...Z-Lumenstave-2.json").
//
// The folder is the person's own: anything may lie in it (files of other
// programs, names with huge counters, folders, unreadable files, names dated
// far ahead or far back). Nothing here throws because of what it holds; a
// name of another shape is simply not a backup.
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
// The largest counter a backup's name carries. Names with a larger one (or
// with leading zeros) are not backups, so that no counter needs more than a
// few digits to read.
inline constexpr int MAX_COUNTER = 999;

// Keeps `bytes` as the newest backup, unless the newest backup holds the same
// bytes already; then removes the oldest beyond KEEP, never the one just
// taken (whatever the clock said when the others were named). Gives the new
// backup's id, or nothing when it was the same as the newest; or the
// failure's description.
std::expected<std::optional<std::string>, std::string> keep(
    std::string_view bytes, std::string_view family,
    std::chrono::system_clock::time_point taken = std::chrono::system_clock::now());

// The ids of the backups there are (regular files with a backup's name),
// newest first: by the time in the name, then by the counter, then by the
// whole name, so the order is the same at every call. A folder that cannot be
// read gives no ids.
std::vector<std::string> list();

// When a backup was taken, from its id; nothing for an id of another shape.
// In milliseconds, which reach from the year 0 to 9999 as names can.
using Time = std::chrono::sys_time<std::chrono::milliseconds>;
std::optional<Time> taken_at(std::string_view id);
// The family named in an id ("Lumenstave"), empty for an id of another shape.
std::string family_in(std::string_view id);

// The path of the backup `id`, or the reason it names none: only ids that
// list() could give are taken, so no id reaches outside the backups folder.
std::expected<std::string, std::string> path_of(std::string_view id);

}  // namespace lumen::backups
