// libFuzzer target over the macOS USB listing: bytes as system_profiler would
// print them, through the same reading and walk that detection uses. Built
// and run by scripts/fuzz.sh; not part of the CMake build.
//
// Invariants checked on every input:
// - nothing crashes, no sanitizer fires, nothing recurses past the stack
//   (a listing nested tens of thousands deep fits in the inputs);
// - a listing that is not read comes with its cause;
// - the leaves are mappings without "_items", at most as many as the nodes,
//   and no text read holds a NUL byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "util/json_text.h"
#include "util/usb_listing.h"

namespace {

bool clean(const std::optional<std::string>& text) { return !text || text->find('\0') == std::string::npos; }

std::size_t count_nodes(const std::vector<lumen::USBDeviceTree>& trees) {
    std::size_t count = 0;
    std::vector<const lumen::USBDeviceTree*> pending;
    for (const auto& tree : trees) pending.push_back(&tree);
    while (!pending.empty()) {
        const auto& node = *pending.back();
        pending.pop_back();
        ++count;
        auto items = node.find("_items");
        if (items != node.end()) {
            for (const auto& child : *items) pending.push_back(&child);
        }
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view output(reinterpret_cast<const char*>(data), size);
    const auto listing = lumen::parse_usb_listing(output);
    if (!listing) {
        FUZZ_CHECK(!listing.error().empty());
        return 0;
    }
    const auto leaves = lumen::usb_listing_leaves(*listing);
    FUZZ_CHECK(leaves.size() <= count_nodes(*listing));
    for (const auto& leaf : leaves) {
        FUZZ_CHECK(clean(leaf._name) && clean(leaf.location_id) && clean(leaf.vendor_id) && clean(leaf.product_id) &&
                   clean(leaf.serial_num));
        if (leaf.Media) {
            for (const auto& medium : *leaf.Media) FUZZ_CHECK(clean(medium._name) && clean(medium.bsd_name));
        }
    }
    return 0;
}
