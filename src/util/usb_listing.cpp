#include "util/usb_listing.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <unordered_map>

#include <fmt/format.h>
#include <plist/plist.h>

#include "util/json_text.h"

namespace lumen {

namespace {

using Json = nlohmann::ordered_json;

// A member of another type counts as absent, so a serial number given as an integer yields nothing
// instead of a converted text. The type test comes first because get<std::string>() throws on
// other types.
std::optional<std::string> text_field(const USBDeviceTree& node, const char* key) {
    auto it = node.find(key);
    if (it == node.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// --- The property list that system_profiler prints, as plain JSON values ---

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// The value of `node` and everything below it, or nothing when it nests
// deeper than MAX_NESTING_DEPTH (which the XML check before parsing already
// rules out; the walk keeps to the bound on its own all the same).
std::optional<Json> plist_to_json(plist_t node, std::size_t depth) {
    // Each case copies the value out, so the result does not depend on the plist tree, which the
    // caller frees. An empty return is reserved for excessive depth; a node without a usable value
    // becomes JSON null.
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return Json(value != 0);
        }
        case PLIST_UINT: {
            std::uint64_t value = 0;
            plist_get_uint_val(node, &value);
            return Json(value);
        }
        case PLIST_UID: {
            std::uint64_t value = 0;
            plist_get_uid_val(node, &value);
            return Json(value);
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return Json(value);
        }
        case PLIST_DATE: {  // seconds since 2001-01-01
            std::int32_t seconds = 0;
            std::int32_t microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            // Both parts are joined into one real number: 10 seconds and 500000 microseconds give
            // 10.5.
            return Json(static_cast<double>(seconds) + static_cast<double>(microseconds) / 1e6);
        }
        case PLIST_STRING: {
            // By length, without the copying getter, which insists on text
            // without a NUL byte.
            std::uint64_t length = 0;
            const char* value = plist_get_string_ptr(node, &length);
            return Json(value ? std::string(value, static_cast<std::size_t>(length)) : std::string());
        }
        case PLIST_DATA: {
            std::uint64_t length = 0;
            const char* value = plist_get_data_ptr(node, &length);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(value);
            // A null pointer yields an empty range whatever the length says, so nothing is read
            // through it.
            return Json::binary(std::vector<std::uint8_t>(bytes, bytes + (bytes ? length : 0)));
        }
        case PLIST_ARRAY: {
            // Depth counts the containers around this node, with the root at 0. Scalars are
            // exempt, so a text directly inside the deepest permitted container is still accepted.
            if (depth >= MAX_NESTING_DEPTH) return std::nullopt;
            Json list = Json::array();
            plist_array_iter iter = nullptr;
            plist_array_new_iter(node, &iter);
            bool deep = false;
            for (;;) {
                plist_t element = nullptr;
                plist_array_next_item(node, iter, &element);
                if (!element) break;
                auto item = plist_to_json(element, depth + 1);
                if (!item) {
                    // Leaving the loop instead of returning lets the iterator be freed below; the
                    // flag carries the failure past that point.
                    deep = true;
                    break;
                }
                list.push_back(std::move(*item));
            }
            std::free(iter);
            if (deep) return std::nullopt;
            return list;
        }
        case PLIST_DICT: {
            if (depth >= MAX_NESTING_DEPTH) return std::nullopt;
            Json mapping = Json::object();
            // Appended through a hash index: the ordered object's own insertion
            // searches every member for each key.
            auto& members = static_cast<Json::object_t::Container&>(mapping.get_ref<Json::object_t&>());
            // Maps each key to its position in members. Positions stay valid when the container
            // grows and moves its elements, which pointers to them would not.
            std::unordered_map<std::string, std::size_t> index;
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            bool deep = false;
            for (;;) {
                // The library has no getter of a key by length; the text it
                // parsed held no NUL byte.
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, iter, &key, &value);
                std::string name = key ? key : "";
                // The key is a copy that the caller owns. It is freed before the end test, so no
                // way out of the loop can leak it.
                std::free(key);
                if (!value) break;
                auto item = plist_to_json(value, depth + 1);
                if (!item) {
                    deep = true;
                    break;
                }
                // try_emplace copies the name into the index, which leaves it free to be moved
                // into members. For the keys a, b, a the third call finds position 0, so the new
                // value replaces the first and "a" keeps its place ahead of "b".
                const auto [at, fresh] = index.try_emplace(name, members.size());
                if (fresh) {
                    members.emplace_back(std::move(name), std::move(*item));
                } else {
                    members[at->second].second = std::move(*item);  // a repeated key: the last value counts
                }
            }
            std::free(iter);
            if (deep) return std::nullopt;
            return mapping;
        }
        case PLIST_KEY:
        case PLIST_NONE:
            break;
    }
    // Reached for kinds that carry no value of their own. It is a valid result, distinct from the
    // empty optional that reports depth.
    return Json(nullptr);
}

// The listing must be a list of nodes (mappings), and every "_items" a list
// of nodes; the first offence in listing order is named.
std::optional<std::string> shape_error(const Json& listing) {
    if (!listing.is_array()) return fmt::format("the listing is {}, not a list of nodes", listing.type_name());
    struct Pending {
        const Json* node;
        const char* where;
    };
    // Used as a stack of pointers into the listing, which stays unchanged during the walk.
    // Children are pushed in reverse so that they are popped in listing order; this is what makes
    // the first offence found the first one listed.
    std::vector<Pending> pending;
    auto push_children = [&pending](const Json& list, const char* where) {
        for (auto it = list.rbegin(); it != list.rend(); ++it) pending.push_back({&*it, where});
    };
    push_children(listing, "the listing");
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        if (!next.node->is_object()) {
            return fmt::format("{} holds {}, not a mapping", next.where, next.node->type_name());
        }
        auto items = next.node->find("_items");
        // A node without "_items" is a leaf and needs no further check; its other members are not
        // examined.
        if (items == next.node->end()) continue;
        if (!items->is_array()) {
            return fmt::format("an \"_items\" entry is {}, not a list of nodes", items->type_name());
        }
        push_children(*items, "an \"_items\" entry");
    }
    return std::nullopt;
}

}  // namespace

// Returns the reason for refusing the text, or nothing. This is a scan for tags, not a parser:
// names are not compared. With a limit of 2, "<a><b><c/></b></a>" passes, since the self-closing
// element adds no level, while "<a><b><c>" reaches 3 and is refused.
std::optional<std::string> property_list_xml_error(std::string_view xml, std::size_t limit) {
    constexpr auto npos = std::string_view::npos;
    std::size_t depth = 0;
    std::size_t pos = 0;
    // Moves past the next `end` after `from`; false when there is none.
    auto skip_past = [&](std::size_t from, std::string_view end) {
        const std::size_t at = xml.find(end, from);
        if (at == npos) return false;
        pos = at + end.size();
        return true;
    };
    for (;;) {
        const std::size_t open = xml.find('<', pos);
        if (open == npos) return std::nullopt;
        const std::string_view rest = xml.substr(open);
        // Comments and CDATA sections must be recognised before the general "<!" case, and skipped
        // whole, because tags written inside them are not elements and must not change the depth.
        if (rest.starts_with("<!--")) {
            if (!skip_past(open + 4, "-->")) return std::string("a comment does not end");
        } else if (rest.starts_with("<![CDATA[")) {
            if (!skip_past(open + 9, "]]>")) return std::string("a CDATA section does not end");
        } else if (rest.starts_with("<?")) {
            if (!skip_past(open + 2, "?>")) return std::string("a processing instruction does not end");
        } else if (rest.starts_with("<!")) {
            // The document type, with the declarations in its brackets.
            const std::size_t stop = xml.find_first_of("[>", open + 2);
            if (stop == npos) return std::string("a declaration does not end");
            pos = stop + 1;
            // Declarations in brackets contain '>' themselves, so the end is looked for as "]>"
            // and not as the next '>'.
            if (xml[stop] == '[' && !skip_past(stop + 1, "]>")) return std::string("a declaration does not end");
        } else {
            // Searching for either bracket catches a tag interrupted by another '<', as in "<a
            // <b>", which a search for '>' alone would take as one tag.
            const std::size_t close = xml.find_first_of("<>", open + 1);
            if (close == npos || xml[close] != '>') return std::string("a tag lacks its closing '>'");
            pos = close + 1;
            if (xml[open + 1] == '/') {
                // The depth is unsigned, so a surplus closing tag must not take it below 0, where
                // it would wrap to a huge value.
                if (depth > 0) --depth;
            } else if (xml[close - 1] != '/' && ++depth > limit) {
                return fmt::format("elements nested deeper than {} levels", limit);
            }
        }
    }
}

std::expected<nlohmann::ordered_json, std::string> parse_property_list(std::string_view output,
                                                                       std::string_view program) {
    // The library takes the length as a 32-bit number; without this test the cast below would cut
    // a longer one short.
    if (output.size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(fmt::format("{} printed more than a property list can hold", program));
    }
    if (auto error = property_list_xml_error(output, MAX_NESTING_DEPTH)) {
        return std::unexpected(fmt::format("{} printed a property list that is not read: {}", program, *error));
    }
    // The library keeps the length of a text with a NUL byte but zeroes all
    // that follows the NUL, so a serial number or name holding one would come
    // out changed; U+FFFD stands in its place instead.
    std::string replaced;
    if (output.find('\0') != std::string_view::npos) {
        replaced.reserve(output.size());
        for (char c : output) {
            if (c == '\0') {
                replaced += "\xEF\xBF\xBD";
            } else {
                replaced += c;
            }
        }
        // One NUL byte becomes three bytes, so text that passed the first size test can outgrow
        // the limit here and is measured again.
        if (replaced.size() > std::numeric_limits<std::uint32_t>::max()) {
            return std::unexpected(fmt::format("{} printed more than a property list can hold", program));
        }
        // From here output views the local string, which is why replaced is declared outside this
        // block: it must live until the library has read it.
        output = replaced;
    }
    plist_t raw = nullptr;
    plist_from_xml(output.data(), static_cast<std::uint32_t>(output.size()), &raw);
    // Takes ownership at once, so the tree is freed on every return below. The raw pointer stays
    // usable for the conversion while root lives.
    PlistPtr root(raw);
    if (!root) return std::unexpected(fmt::format("{} printed something that is not a property list", program));

    std::optional<Json> value = plist_to_json(raw, 0);
    if (!value) {
        return std::unexpected(
            fmt::format("{} printed a property list nested deeper than {} levels", program, MAX_NESTING_DEPTH));
    }
    return std::move(*value);
}

std::expected<std::vector<USBDeviceTree>, std::string> parse_usb_listing(std::string_view output) {
    if (output.empty()) return std::vector<USBDeviceTree>{};
    if (output.size() > USB_LISTING_LIMIT)
        return std::unexpected(fmt::format("system_profiler printed more than {} bytes", USB_LISTING_LIMIT));
    auto listing = parse_property_list(output, "system_profiler");
    if (!listing) return std::unexpected(listing.error());
    if (auto error = shape_error(*listing)) {
        return std::unexpected("system_profiler printed a property list of another shape: " + *error);
    }
    std::vector<USBDeviceTree> nodes;
    nodes.reserve(listing->size());
    for (auto& node : *listing) nodes.push_back(std::move(node));
    return nodes;
}

// Works for any JSON value: one that is not a mapping gives a device with its fields unset, and a
// missing or non-text member leaves just its own field empty.
USBDevice USBDevice::from_node(const USBDeviceTree& node) {
    USBDevice device;
    if (!node.is_object()) return device;
    device._name = text_field(node, "_name");
    device.location_id = text_field(node, "location_id");
    device.vendor_id = text_field(node, "vendor_id");
    device.product_id = text_field(node, "product_id");
    device.serial_num = text_field(node, "serial_num");
    auto media = node.find("Media");
    if (media != node.end() && media->is_array()) {
        // Set before the loop, so an empty "Media" list stays distinguishable from a missing one.
        device.Media.emplace();
        for (const auto& medium : *media) {
            USBDeviceMedia entry;
            if (medium.is_object()) {
                entry.bsd_name = text_field(medium, "bsd_name");
                entry._name = text_field(medium, "_name");
            }
            // An entry that is not a mapping is still added, with empty fields, so the media keep
            // the count and positions of the list.
            device.Media->push_back(std::move(entry));
        }
    }
    return device;
}

// Leaves come out in listing order. For A holding B and C, followed by D, the stack starts as D,
// A; taking A pushes C, then B, and the result is B, C, D. The stack points into trees, while the
// devices returned are separate objects.
std::vector<USBDevice> usb_listing_leaves(const std::vector<USBDeviceTree>& trees) {
    std::vector<USBDevice> leaves;
    // The nodes still to visit, the next one last.
    std::vector<const USBDeviceTree*> pending;
    for (auto it = trees.rbegin(); it != trees.rend(); ++it) pending.push_back(&*it);
    while (!pending.empty()) {
        const USBDeviceTree& node = *pending.back();
        pending.pop_back();
        if (!node.is_object()) continue;
        auto items = node.find("_items");
        // The absence of "_items" is what marks a device. A node with an empty list counts as a
        // container without children and adds nothing to the result.
        if (items == node.end()) {
            leaves.push_back(USBDevice::from_node(node));
        } else if (items->is_array()) {
            for (auto child = items->rbegin(); child != items->rend(); ++child) pending.push_back(&*child);
        }
    }
    return leaves;
}

}  // namespace lumen
