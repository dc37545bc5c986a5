// UTF-8 encoding of one code point, shared by the units that build text from
// code points.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace lumen::utf8 {

// Appends the UTF-8 bytes of `cp`, which must be at most 0x10FFFF and not a
// surrogate.
inline void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Appends `text` as one line of a log: control characters are written as
// escapes, C0 and DEL as \xHH, the C1 range (U+0080..U+009F, with the next
// line U+0085) and the line and paragraph separators U+2028 and U+2029 as
// \uHHHH, and each character of `backslashed` gets a backslash before it.
// Every other byte, valid UTF-8 or not, is copied as it is.
inline void append_one_line(std::string& out, std::string_view text, std::string_view backslashed = {}) {
    auto escape = [&out](const char* form, unsigned value) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, form, value);
        out += buffer;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = [&](std::size_t k) {
            return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
        };
        if (c < 0x20 || c == 0x7F) {
            escape("\\x%02x", c);
        } else if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
            escape("\\u%04x", next(1));
            i += 1;
        } else if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {
            escape("\\u%04x", 0x2000u + (next(2) - 0x80u));
            i += 2;
        } else {
            if (backslashed.find(static_cast<char>(c)) != std::string_view::npos) out += '\\';
            out += static_cast<char>(c);
        }
    }
}

}  // namespace lumen::utf8
