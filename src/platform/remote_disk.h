// Which logical disk is the remote's volume. Plain C++ without Qt, so that the
// Windows layer and its probe under Wine share the rule with the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace lumen::platform {

// The label of the volume that the remote presents while its config button is held.
inline constexpr std::string_view REMOTE_VOLUME_LABEL = "LUMENSTAVE";

// The caption of the first disk, in the given order, whose volume name is
// exactly REMOTE_VOLUME_LABEL (whole text, case included); a disk without a
// volume name never matches. No match: nothing.
std::optional<std::string> first_remote_disk_caption(const std::vector<LogicalDisk>& disks);

// A file in the root of a volume: the location (a drive caption such as "E:",
// or a folder) and the name joined by a forward slash on every system, so
// "E:" and "config.json" give "E:/config.json".
std::string file_on_volume(std::string_view location, std::string_view name);

}  // namespace lumen::platform
