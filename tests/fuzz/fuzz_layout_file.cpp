// libFuzzer target over layout files and the records that the window imports:
// the bytes of a file, read back through the same checks as the window's
// list of layouts and its import. Built and run by scripts/fuzz.sh; not part
// of the CMake build.
//
// Invariants checked on every input:
// - nothing crashes, no sanitizer fires, nothing recurses past the stack;
// - a file that is refused comes with its reason in plain words;
// - a layout that is read has a name that names a layout and keystrokes the
//   remote can send, a delay that is one of the remote's steps, and writes
//   back (layout_text) to a file that reads as the same layout, unrounded;
// - read_any takes a layout as read_layout does;
// - the file name for the layout's name is made of letters, digits and '-'
//   only, and ends in ".json".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_file.h"
#include "layout_file.h"

namespace {

bool plain_file_name(const std::string& name) {
    if (!name.ends_with(".json") || name.size() <= 5) return false;
    for (std::size_t i = 0; i + 5 < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace layout_file = lumen::layout_file;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = lumen::fuzz::scratch_path("layout.json");
    lumen::fuzz::write_whole(path, bytes);

    const auto any = layout_file::read_any(path);
    if (!any) FUZZ_CHECK(!any.error().plain.empty());

    const auto layout = layout_file::read_layout(path);
    if (!layout) {
        FUZZ_CHECK(!layout.error().plain.empty());
        return 0;
    }
    FUZZ_CHECK(!layout_file::name_problem(layout->name));
    FUZZ_CHECK(!layout_file::keystrokes_problem(layout->keystrokes));
    FUZZ_CHECK(!layout->record);
    FUZZ_CHECK(any.has_value() && any->name == layout->name && any->keystrokes == layout->keystrokes);
    FUZZ_CHECK(plain_file_name(layout_file::file_name_for(layout->name)));
    FUZZ_CHECK(plain_file_name(layout_file::file_name_for(layout->name, 2)));

    const auto text = layout_file::layout_text(layout->name, layout->keystrokes);
    FUZZ_CHECK(text.has_value());
    lumen::fuzz::write_whole(path, *text);
    const auto again = layout_file::read_layout(path);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->name == layout->name && again->keystrokes == layout->keystrokes);
    FUZZ_CHECK(!again->rounded);
    return 0;
}
