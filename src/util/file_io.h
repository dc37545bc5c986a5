// Files on the remote's volume and the program's own files, read and written
// so that a failure is never mistaken for success and nothing outside can hang
// or exhaust the program:
//
// - Only regular files are read or written. Every open is non-blocking (a FIFO
//   in place of a file cannot hang us) and followed by a check of what was
//   opened; folders, FIFOs and device nodes are refused with a reason.
// - Reads are bounded: a file larger than the caller's limit is refused
//   without being read.
// - Every write, truncate, sync and close is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace lumen::file_io {

// The largest settings file we read, on the remote's volume or our own. A
// remote's record is a few hundred bytes; this leaves generous room and still
// keeps a stray huge file from costing more than a moment.
inline constexpr std::size_t SETTINGS_FILE_LIMIT = 1024 * 1024;

// The whole content of the regular file at `path` (UTF-8), or the reason it
// cannot be had: missing or unreadable (with the system's message), a folder,
// not a regular file, or larger than `limit` bytes.
std::expected<std::string, std::string> read_regular_file(const std::string& path, std::size_t limit);

// Replaces the content of the regular file at `path` with `bytes`, in place:
// no temporary file and rename, which some emulated FAT volumes refuse, and no
// truncation first. The old content is read, room for any growth is reserved
// on the volume, the new bytes are written over the old ones, the file is cut
// to the new length and synced. If any step fails, the old bytes are put back
// (a file that did not exist is removed again) and the failure is returned.
// At every moment the file holds the old bytes, the new ones, or a mix that
// the restore undoes.
//
// When the restore fails too (the volume went away), the description says so
// after the cause: the file's content is then unknown, and never reported as
// saved. The old content must be at most SETTINGS_FILE_LIMIT bytes.
std::expected<void, std::string> write_in_place(const std::string& path, std::string_view bytes);

// What write_whole does when something has the file's name already.
enum class Existing {
    replace,  // our new file takes the name (a link there is replaced, never followed)
    keep,     // nothing is written, and the failure says that the name is taken
};

// Writes `bytes` as the whole file at `path`, on the computer's own disk (the
// program's folders, an export): into a new file beside it (owner-only
// access), which is written, synced and closed, and then renamed to `path` in
// one step, after which the folder is synced. Whatever stops the program, the
// name then holds the old file or the new one, never a part of either. A
// failure removes the new file and leaves the old one as it was.
//
// `path` lies inside the folder `root`: every folder between the two is
// opened without following links, so that a link put in place of a folder of
// ours (or of the file itself) never leads the write out of our folders; such
// a folder is refused. `root` itself may be a link, as a person may put the
// whole folder elsewhere. Not for the remote's volume, whose file is written
// in place (write_in_place).
std::expected<void, std::string> write_whole(const std::string& root, const std::string& path, std::string_view bytes,
                                             Existing existing = Existing::replace);

// Whether anything (a file, a folder, ...) is at `path`; false for empty text
// and where the system cannot tell.
bool exists(const std::string& path);

// Removes the file at `path`; the reason when it cannot.
std::expected<void, std::string> remove_regular_file(const std::string& path);

// Called during a copy with what it does now, the bytes copied so far and the
// source's size: after every block while copying, and about every 10 ms while
// the copy is synced to the volume (which then happens on a helper thread that
// the caller waits for, since a sync to a slow stick can take seconds).
// Returning false while copying stops the copy, which then fails as
// cancelled; a sync that has begun is not cancelled.
enum class CopyStage { copying, syncing };
using CopyProgress = std::function<bool(CopyStage stage, std::uint64_t copied, std::uint64_t total)>;

// What a copy needs to know before anything is touched: the source is a
// readable regular file of this size, it is not the destination itself, and
// the destination's volume has room for it.
struct CopyPlan {
    std::uint64_t size = 0;
};
std::expected<CopyPlan, std::string> plan_copy(const std::string& source, const std::string& destination);

// Copies the regular file `source` to `destination`, replacing a regular file
// there, reserves its room first and syncs it. A copy that fails or is
// cancelled removes what it wrote; the description says if that failed too.
std::expected<void, std::string> copy_synced(const std::string& source, const std::string& destination,
                                             const CopyProgress& progress = {});

}  // namespace lumen::file_io
