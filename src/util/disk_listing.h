// The external disks that macOS's `diskutil` lists, for the releases whose
// USB listing names no device at all: `diskutil list -plist external physical`
// gives the identifiers, `diskutil info -plist ID` each one's volume name, bus
// and mount point.
//
// Plain C++ with libplist, without Qt, under the same bounds on outside input
// as the USB listing.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumen {

// More partitions than a desktop has; the rest are not looked at.
inline constexpr std::size_t MAX_LISTED_DISKS = 64;
// The most that one answer of diskutil may hold: a listing of MAX_LISTED_DISKS
// partitions is some tens of kilobytes, one disk's info a few. A larger
// answer is not read, and the program printing it is stopped when its output
// passes this.
inline constexpr std::size_t DISK_ANSWER_LIMIT = std::size_t{1} << 20;

// The identifiers to ask `diskutil info` about, in listing order: each
// partition of each disk, and a disk without partitions itself (a volume
// written to the whole disk, as small USB devices do). Identifiers that are
// not of the form "disk4" or "disk4s1" are passed over, so that nothing the
// listing holds can reach the command line as an option. Output over
// DISK_ANSWER_LIMIT is refused.
std::expected<std::vector<std::string>, std::string> parse_disk_list(std::string_view output);

struct DiskInfo {
    std::optional<std::string> volume_name;   // "LUMENSTAVE"
    std::optional<std::string> bus_protocol;  // "USB", "Disk Image", "PCI-Express", ...
    std::optional<std::string> mount_point;   // "/Volumes/LUMENSTAVE"; absent or empty when not mounted
    bool operator==(const DiskInfo&) const = default;
};
// One disk's answer; output over DISK_ANSWER_LIMIT is refused.
std::expected<DiskInfo, std::string> parse_disk_info(std::string_view output);

// An identifier that diskutil names a disk or a partition with.
bool is_disk_identifier(std::string_view identifier);

}  // namespace lumen
