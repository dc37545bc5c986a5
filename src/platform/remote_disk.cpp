#include "platform/remote_disk.h"

namespace lumen::platform {

std::optional<std::string> first_remote_disk_caption(const std::vector<LogicalDisk>& disks) {
    for (const LogicalDisk& disk : disks) {
        if (disk.volume_name && *disk.volume_name == REMOTE_VOLUME_LABEL) return disk.caption;
    }
    return std::nullopt;
}

}  // namespace lumen::platform
