// The sample records under tests/data/config/, as the remote's config.json
// holds them. Only for test targets made with lumen_add_gtest, which define
// LUMEN_TEST_DATA_DIR.
#pragma once

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumen::test {

// The file `name` of tests/data/config/ without the line break at its end;
// a sample that is missing ends the test program with the reason.
inline std::string sample_config(std::string_view name) {
    const std::string path = std::string(LUMEN_TEST_DATA_DIR) + "/config/" + std::string(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("no sample record at " + path);
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// `text` with its first `from` replaced by `to` (a field's value, say); the
// text as it was when `from` is not in it, which the test then shows.
inline std::string with_replaced(std::string text, std::string_view from, std::string_view to) {
    if (const auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace lumen::test
