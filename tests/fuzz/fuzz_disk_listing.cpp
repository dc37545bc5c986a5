// libFuzzer target over macOS's diskutil answers: bytes as `diskutil list
// -plist` and `diskutil info -plist` would print them, through the same
// reading that detection uses. Built and run by scripts/fuzz.sh; not part of
// the CMake build.
//
// Invariants checked on every input:
// - nothing crashes, no sanitizer fires, nothing recurses past the stack;
// - an answer that is not read comes with its cause;
// - a listing gives at most MAX_LISTED_DISKS identifiers, each one a disk's
//   or partition's name that no command line takes for an option;
// - reading the same answer again gives the same result.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "util/disk_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view output(reinterpret_cast<const char*>(data), size);

    const auto identifiers = lumen::parse_disk_list(output);
    if (!identifiers) {
        FUZZ_CHECK(!identifiers.error().empty());
    } else {
        FUZZ_CHECK(identifiers->size() <= lumen::MAX_LISTED_DISKS);
        for (const auto& id : *identifiers) {
            FUZZ_CHECK(lumen::is_disk_identifier(id));
            FUZZ_CHECK(id.starts_with("disk") && id.find_first_of("- \t\n") == std::string::npos);
        }
        FUZZ_CHECK(lumen::parse_disk_list(output) == identifiers);
    }

    const auto info = lumen::parse_disk_info(output);
    if (!info) {
        FUZZ_CHECK(!info.error().empty());
    } else {
        FUZZ_CHECK(lumen::parse_disk_info(output) == info);
    }
    return 0;
}
