// JSON text that comes from outside the program (the remote's settings file,
// the application settings file), parsed within bounds that no input can push
// the program past.
//
// Plain C++ without Qt, so that the fuzz targets run the same code as the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace lumen {

// Deepest nesting of arrays and objects (or, in the USB listing, of XML
// elements) that the program reads. The files nest one or two levels and the
// USB listing about 25 behind five chained hubs; a copy or walk of a value 128
// levels deep takes some 30 KB of stack (about 130 KB under the sanitizers),
// far below the smallest main-thread stack the program meets (1 MB on Windows).
inline constexpr std::size_t MAX_NESTING_DEPTH = 128;

// What a JSON number literal denotes, read exactly from its digits.
struct NumberLiteral {
    enum class Kind {
        Whole,       // a whole number within [-2^63, 2^63): `value` holds it
        OutOfRange,  // a whole number outside that range
        Fraction,    // not a whole number
    };
    Kind kind = Kind::Whole;
    std::int64_t value = 0;
    bool operator==(const NumberLiteral&) const = default;
};

// Reads a literal of the JSON number grammar (-?int frac? exp?), exactly:
// "4.0", "4e0" and "400e-2" are the whole number 4, "-9223372036854775809" is
// out of range and "1.5" a fraction. Text outside the grammar counts as a
// fraction.
NumberLiteral read_number_literal(std::string_view literal);

// Parses `text` as one JSON value, or gives why it is not one:
// - a NUL byte anywhere, or a leading byte-order mark, is refused (the
//   parser would take a NUL for the end of the text, and skip the mark);
// - arrays and objects nested deeper than MAX_NESTING_DEPTH are refused,
//   before anything that deep is built;
// - a number whose value is a whole number within the 64-bit range is held
//   as that exact integer however it is written (4.0, 4e0, 9223372036854775807.0);
//   other numbers are held as doubles, except a number that the double would
//   turn into a whole number within the range (-9223372036854775809 reads as
//   -2^63, 1.0000000000000001 as 1, 1e-400 as 0): a whole-number field would
//   take it changed, so it is held as an inexact number (below) instead, and
//   only a field that reads it refuses it. A member that no record reads may
//   hold one, as it may hold any other value.
// Nothing is thrown.
std::expected<nlohmann::ordered_json, std::string> parse_json_text(std::string_view text);

// One member of a JSON object as the text writes it: its name, and the bytes
// of its name and of its value exactly as they stand (escapes, number forms
// and the whitespace inside a value kept; the whitespace around them not).
struct MemberText {
    std::string name;        // the name's characters, escapes decoded
    std::string name_text;   // the name as written, quotes included
    std::string value_text;  // the value as written
    bool operator==(const MemberText&) const = default;
};

// The members of `text` when parse_json_text takes it as an object, in the
// order written; a repeated name keeps its first place and takes the value
// written last, as parse_json_text does. Nothing for any other text.
std::optional<std::vector<MemberText>> object_member_texts(std::string_view text);

// A number that parse_json_text could hold only changed: its text as written
// and the whole number a double would make of it.
struct InexactNumber {
    std::string literal;
    std::int64_t nearest = 0;
};
// The inexact number that `value` holds, or nothing for any other value.
std::optional<InexactNumber> inexact_number(const nlohmann::ordered_json& value);
// "the number -9223372036854775809 would be read as -9223372036854775808".
std::string describe(const InexactNumber& number);

}  // namespace lumen
