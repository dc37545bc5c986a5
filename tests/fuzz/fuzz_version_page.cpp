// libFuzzer target over the firmware version page: a reply's Content-Type and
// body, through the same decoding, body extraction and version check as the
// version request. The input's first line is the header's value, the rest
// the body. Built and run by scripts/fuzz.sh; not part of the CMake build.
//
// Invariants checked on every input:
// - nothing crashes, no sanitizer fires;
// - the decoded body and its body text are valid UTF-8, whatever the bytes
//   and the charset;
// - ASCII comes through every charset unchanged, and decoding UTF-8 again
//   changes nothing;
// - a text taken for a version holds a digit, at most 64 characters, no
//   markup, no control character and no inner space.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "util/web.h"

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

bool ascii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace web = lumen::web;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t line_end = input.find('\n');
    const std::string_view content_type = input.substr(0, line_end);
    const std::string_view body = line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);

    const std::string decoded = web::decode_to_utf8(body, content_type);
    FUZZ_CHECK(valid_utf8(decoded));
    if (ascii(body)) FUZZ_CHECK(decoded == body);
    FUZZ_CHECK(web::decode_to_utf8(decoded, "text/html; charset=utf-8") == decoded);

    const std::string text = web::extract_body_text(decoded);
    FUZZ_CHECK(valid_utf8(text));
    if (!web::is_version_text(text)) return 0;

    std::string_view version = text;
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!version.empty() && space(version.front())) version.remove_prefix(1);
    while (!version.empty() && space(version.back())) version.remove_suffix(1);
    FUZZ_CHECK(!version.empty() && version.find_first_of("0123456789") != std::string_view::npos);
    std::size_t characters = 0;
    for (const char c : version) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++characters;
        FUZZ_CHECK(byte >= 0x20 && byte != 0x7F && c != ' ' && c != '<' && c != '>' && c != '&');
    }
    FUZZ_CHECK(characters <= web::MAX_VERSION_CHARACTERS);
    return 0;
}
