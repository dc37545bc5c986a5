// libFuzzer target over the application settings file: its text through the
// same reading that start-up uses. Built and run by scripts/fuzz.sh; not part
// of the CMake build.
//
// Invariants checked on every input:
// - nothing crashes, no sanitizer fires, nothing recurses past the stack;
// - a file that is refused comes with its reason;
// - a file that is read gives a level that reads back from its own name, and
//   reading the same text again gives the same settings.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz_check.h"
#include "util/app_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto settings = lumen::parse_app_settings(text);
    if (!settings) {
        FUZZ_CHECK(!settings.error().empty());
        return 0;
    }
    const auto level = settings->logging.log_level;
    FUZZ_CHECK(lumen::log_level_from_text(lumen::log_level_text(level)) == level);
    const auto again = lumen::parse_app_settings(text);
    FUZZ_CHECK(again.has_value() && *again == *settings);
    return 0;
}
