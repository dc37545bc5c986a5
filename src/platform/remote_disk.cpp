/*
 * Finds the remote's drive by a linear scan for the label, and joins paths by plain concatenation,
 * so a location ending in a separator gets two.
 */
#include "platform/remote_disk.h"

namespace lumen::platform {

std::optional<std::string> first_remote_disk_caption(const std::vector<LogicalDisk>& disks) {
    for (const LogicalDisk& disk : disks) {
        if (disk.volume_name && *disk.volume_name == REMOTE_VOLUME_LABEL) return disk.caption;
    }
    return std::nullopt;
}

std::string file_on_volume(std::string_view location, std::string_view name) {
    std::string path(location);
    path += '/';
    path += name;
    return path;
}

}  // namespace lumen::platform
