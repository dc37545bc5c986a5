// Writing files on the remote's volume so that a failure is never mistaken for
// success: every write, flush, sync and close is checked.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace lumen::file_io {

// Replaces the content of the file at `path` (UTF-8) with `bytes`, in place:
// no temporary file and rename, which some emulated FAT volumes refuse. The
// file is created when missing. Gives the failure's description.
std::expected<void, std::string> write_in_place(const std::string& path, std::string_view bytes);

// Copies the file `source` to `destination`, replacing it, and syncs it.
std::expected<void, std::string> copy_synced(const std::string& source, const std::string& destination);

}  // namespace lumen::file_io
