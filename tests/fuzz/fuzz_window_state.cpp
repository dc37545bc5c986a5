// libFuzzer target over the window's state file as the program reads it back
// at start-up (window-state.json in the data folder, which anyone can edit).
// Built and run by scripts/fuzz.sh against the system's Qt; not part of the
// CMake build.
//
// Invariants checked on every input:
// - nothing crashes, no sanitizer fires, nothing recurses past the stack;
// - the state read is the defaults or one within the bounds the reader
//   keeps (a size of 1 to 100,000, a place within a million pixels, one of
//   the three themes);
// - what is read writes back to a file that reads as the same state.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_file.h"
#include "window_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using lumen::WindowState;
    lumen::fuzz::use_scratch_home();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = lumen::fuzz::scratch_path("window-state.json");
    lumen::fuzz::write_whole(path, bytes);

    const WindowState::Saved saved = WindowState::read(path);
    if (saved.geometry) {
        const QRect& g = *saved.geometry;
        FUZZ_CHECK(g.width() >= 1 && g.width() <= 100'000 && g.height() >= 1 && g.height() <= 100'000);
        FUZZ_CHECK(g.x() >= -1'000'000 && g.x() <= 1'000'000 && g.y() >= -1'000'000 && g.y() <= 1'000'000);
    }
    FUZZ_CHECK(saved.theme == QLatin1String("automatic") || saved.theme == QLatin1String("light") ||
               saved.theme == QLatin1String("dark"));

    const std::string copy = lumen::fuzz::scratch_path("window-state-copy.json");
    FUZZ_CHECK(WindowState::write(copy, saved).has_value());
    FUZZ_CHECK(WindowState::read(copy) == saved);
    return 0;
}
