/*
 * Turns the property lists printed by diskutil into disk identifiers and per-disk details. Both
 * parsers go through read_answer(), which bounds the size before anything is parsed, and then
 * insist on a dictionary at the top. Below that they are lenient: entries of the wrong type are
 * skipped or read as absent. An identifier leaves parse_disk_list() only after
 * is_disk_identifier() has accepted it.
 */
#include "util/disk_listing.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "util/usb_listing.h"

namespace lumen {

namespace {

using Json = nlohmann::ordered_json;

std::expected<Json, std::string> read_answer(std::string_view output, const char* command) {
    if (output.size() > DISK_ANSWER_LIMIT)
        return std::unexpected(fmt::format("{} printed more than {} bytes", command, DISK_ANSWER_LIMIT));
    return parse_property_list(output, command);
}

// A missing key and a value that is no string both give nullopt; an empty string is still a value.
std::optional<std::string> text_of(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

// For "disk4s1" the prefix goes, "4" is consumed, the 's' is dropped, "1" is consumed and nothing
// is left, so it passes. "disk", "disk4s" and "disk4s1s2" fail. The bound of 32 characters
// includes the prefix.
bool is_disk_identifier(std::string_view identifier) {
    constexpr std::string_view prefix = "disk";
    if (!identifier.starts_with(prefix) || identifier.size() > 32) return false;
    std::string_view rest = identifier.substr(prefix.size());
    // Consumes the leading digits from the caller's view and fails if there were none.
    const auto digits = [](std::string_view& text) {
        std::size_t n = 0;
        while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
        text.remove_prefix(n);
        return n > 0;
    };
    if (!digits(rest)) return false;
    if (rest.empty()) return true;
    if (rest.front() != 's') return false;
    rest.remove_prefix(1);
    // The order matters: digits() shortens rest before empty() looks at it.
    return digits(rest) && rest.empty();
}

std::expected<std::vector<std::string>, std::string> parse_disk_list(std::string_view output) {
    auto listing = read_answer(output, "diskutil list");
    if (!listing) return std::unexpected(listing.error());
    if (!listing->is_object())
        return std::unexpected(std::string("diskutil list printed something other than a dictionary"));
    std::vector<std::string> identifiers;
    const auto add = [&identifiers](const Json& entry) {
        // The cap counts accepted identifiers, so a rejected entry takes no place; past the cap,
        // entries are dropped without an error.
        if (identifiers.size() >= MAX_LISTED_DISKS) return;
        if (auto id = text_of(entry, "DeviceIdentifier"); id && is_disk_identifier(*id)) identifiers.push_back(*id);
    };
    const auto disks = listing->find("AllDisksAndPartitions");
    // A listing without the key means no disks and is a success; a key of the wrong type is an
    // error.
    if (disks == listing->end()) return identifiers;
    if (!disks->is_array())
        return std::unexpected(std::string("diskutil list printed AllDisksAndPartitions as no list"));
    for (const Json& disk : *disks) {
        if (!disk.is_object()) continue;
        const auto partitions = disk.find("Partitions");
        // A disk with a non-empty partition array is never added itself, even if each of its
        // partitions is rejected.
        if (partitions != disk.end() && partitions->is_array() && !partitions->empty()) {
            for (const Json& partition : *partitions) {
                if (partition.is_object()) add(partition);
            }
        } else {
            add(disk);
        }
    }
    return identifiers;
}

std::expected<DiskInfo, std::string> parse_disk_info(std::string_view output) {
    auto info = read_answer(output, "diskutil info");
    if (!info) return std::unexpected(info.error());
    if (!info->is_object())
        return std::unexpected(std::string("diskutil info printed something other than a dictionary"));
    // None of the three keys is required, so an empty dictionary gives a DiskInfo with three empty
    // fields and not an error.
    return DiskInfo{text_of(*info, "VolumeName"), text_of(*info, "BusProtocol"), text_of(*info, "MountPoint")};
}

}  // namespace lumen
