// The macOS USB listing that `system_profiler -xml SPUSBDataType` prints: its
// property list read into plain JSON values, and the walk to its leaves.
//
// Plain C++ with libplist, without Qt, so that the fuzz target runs the same
// code as the program. Nothing here recurses deeper than MAX_NESTING_DEPTH,
// whatever the listing holds.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace lumen {

// The most that system_profiler's listing may hold. A Mac with dozens of USB
// devices prints a few hundred kilobytes; a listing far larger is not read,
// and the program printing it is stopped when its output passes this.
inline constexpr std::size_t USB_LISTING_LIMIT = std::size_t{16} << 20;

// A node of the macOS USB listing: a property-list dictionary, its values as
// JSON values (dates as seconds since 2001-01-01, data as binary). A node with
// "_items" holds its child nodes there and is never a device itself.
using USBDeviceTree = nlohmann::ordered_json;

// One storage medium of a device. Undeclared keys are read only for "_name".
struct USBDeviceMedia {
    std::optional<std::string> bsd_name;
    std::optional<std::string> _name;  // the medium's display name
    bool operator==(const USBDeviceMedia&) const = default;
};

// A leaf of the listing. Every field may be absent; keys the record does not
// declare are dropped, and a text field holding something other than text
// counts as absent.
struct USBDevice {
    std::optional<std::string> _name;
    std::optional<std::string> location_id;
    std::optional<std::string> vendor_id;
    std::optional<std::string> product_id;
    std::optional<std::string> serial_num;
    std::optional<std::vector<USBDeviceMedia>> Media;
    bool operator==(const USBDevice&) const = default;

    static USBDevice from_node(const USBDeviceTree& node);
};

// Checks the XML text of a property list before the property-list library
// sees it, since that library builds and frees its trees recursively: gives
// why the text is refused, or nothing. Refused are elements nested deeper
// than `limit` (counted as the library finds tags: comments, processing
// instructions, the document type and CDATA sections are passed over), a tag
// without its closing '>' before the next '<', and a comment or section that
// never ends.
std::optional<std::string> property_list_xml_error(std::string_view xml, std::size_t limit);

// The value of a property list that `program` printed, as plain JSON values,
// under the checks of property_list_xml_error with MAX_NESTING_DEPTH. A
// failure comes back as its cause, naming the program; nothing is thrown.
std::expected<nlohmann::ordered_json, std::string> parse_property_list(std::string_view output,
                                                                       std::string_view program);

// The nodes of a listing as system_profiler prints it. Empty output gives no
// nodes; otherwise the text must be at most USB_LISTING_LIMIT bytes of an XML
// property list that passes
// property_list_xml_error with MAX_NESTING_DEPTH, whose top level is a list of
// nodes and every "_items" a list of nodes. Texts are read by their length; a
// NUL byte in them (which the library cannot keep) is read as U+FFFD. A
// failure comes back as its cause; nothing is thrown.
std::expected<std::vector<USBDeviceTree>, std::string> parse_usb_listing(std::string_view output);

// The leaves of the trees, depth first in listing order; a node with "_items"
// (even an empty list) contributes its children's leaves, never itself. Walks
// with a stack of its own, so any depth is safe.
std::vector<USBDevice> usb_listing_leaves(const std::vector<USBDeviceTree>& trees);

}  // namespace lumen
