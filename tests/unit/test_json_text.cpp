// JSON text from outside the program: numbers read exactly from their
// digits, NUL bytes and byte-order marks refused, nesting bounded.
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "util/json_text.h"

namespace {

using lumen::MAX_NESTING_DEPTH;
using lumen::NumberLiteral;
using lumen::parse_json_text;
using Kind = NumberLiteral::Kind;
using Json = nlohmann::ordered_json;

// The ends are exact integers here, because a double cannot hold kMax: the nearest one is 2^63,
// already out of range.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// `depth` arrays or objects, one inside the other, around a 1.
std::string nested(std::size_t depth, bool objects) {
    std::string text;
    // Each level adds one opening mark here and its closing mark below, so the text is balanced at
    // any depth; depth 0 gives a bare 1.
    for (std::size_t i = 0; i < depth; ++i) text += objects ? R"({"a":)" : "[";
    text += "1";
    for (std::size_t i = 0; i < depth; ++i) text += objects ? "}" : "]";
    return text;
}

TEST(NumberLiteral, IsReadExactlyFromItsDigits) {
    struct Case {
        const char* literal;
        // Kind and value are compared together, so the value must be 0 for the kinds OutOfRange
        // and Fraction.
        NumberLiteral expected;
    };
    // The exponent moves the decimal point before the number is judged: 400e-2 is 4, and
    // -922337203685477580.8e1 is exactly kMin. Zero stays whole under an exponent too long for 64
    // bits, while 1 with the same kind of exponent is out of range. 4611686018427387905 is 2^62 +
    // 1, which a double would round to 2^62. Malformed literals such as "1." and "0x10" count as
    // Fraction.
    const Case cases[] = {
        {"0", {Kind::Whole, 0}},
        {"-0.0", {Kind::Whole, 0}},
        {"4.0", {Kind::Whole, 4}},
        {"4e0", {Kind::Whole, 4}},
        {"400e-2", {Kind::Whole, 4}},
        {"0.04E2", {Kind::Whole, 4}},
        {"1E+3", {Kind::Whole, 1000}},
        {"0e999999999999999999999", {Kind::Whole, 0}},
        {"9223372036854775807", {Kind::Whole, kMax}},
        {"9223372036854775807.0", {Kind::Whole, kMax}},
        {"-9223372036854775808", {Kind::Whole, kMin}},
        {"-922337203685477580.8e1", {Kind::Whole, kMin}},
        {"4611686018427387905.000", {Kind::Whole, 4611686018427387905}},
        {"9223372036854775808", {Kind::OutOfRange, 0}},
        {"-9223372036854775809", {Kind::OutOfRange, 0}},
        {"-9223372036854776832", {Kind::OutOfRange, 0}},
        {"1e19", {Kind::OutOfRange, 0}},
        {"1e999999999999999999999", {Kind::OutOfRange, 0}},
        {"18446744073709551616", {Kind::OutOfRange, 0}},
        {"1.5", {Kind::Fraction, 0}},
        {"1.00000000000000000001", {Kind::Fraction, 0}},
        {"1e-400", {Kind::Fraction, 0}},
        {"-", {Kind::Fraction, 0}},
        {"1.", {Kind::Fraction, 0}},
        {"1e", {Kind::Fraction, 0}},
        {"0x10", {Kind::Fraction, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(lumen::read_number_literal(c.literal), c.expected) << c.literal;
}

TEST(ParseJsonText, GivesTheValueOrWhyNot) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<Json> value;  // absent: refused
        // A part of the expected message. The default is found in any text, so a refused case
        // should set it.
        const char* in_error = "";
    };
    using namespace std::string_literals;
    // The s suffix keeps the bytes after \0, which a conversion from a plain C string would cut
    // off. Offsets count from 0: in the second NUL case the bracket, the quote and the a come
    // first, so the NUL is at 3. The messages spell out 128, so they have to change along with
    // MAX_NESTING_DEPTH.
    const std::vector<Case> cases = {
        {"object", R"({"a":[1,"x",null,true]})", Json::parse(R"({"a":[1,"x",null,true]})")},
        {"whole numbers become integers", "[4.0,4e0,9223372036854775807.0,-9223372036854775808.0]",
         Json::array({4, 4, kMax, kMin})},
        {"fractions and numbers beyond the range stay doubles", "[1.5,1e19,-9223372036854777856]",
         Json::array({1.5, 1e19, -9223372036854777856.0})},
        {"a repeated key keeps its place and takes the last value", R"({"a":1,"b":2,"a":3})",
         Json::parse(R"({"a":3,"b":2})")},
        {"nesting at the limit", nested(MAX_NESTING_DEPTH, true), Json::parse(nested(MAX_NESTING_DEPTH, true))},
        {"arrays one beyond the limit", nested(MAX_NESTING_DEPTH + 1, false), std::nullopt, "nested deeper than 128"},
        {"objects 50,000 deep as a member's value", R"({"firmwareVersion":)" + nested(50'000, true) + "}", std::nullopt,
         "nested deeper than 128"},
        {"arrays 100,000 deep, never closed", std::string(100'000, '['), std::nullopt, "nested deeper than 128"},
        {"a NUL byte after the object", "{}\0garbage"s, std::nullopt, "NUL byte at offset 2"},
        {"a NUL byte inside a string", "[\"a\0b\"]"s, std::nullopt, "NUL byte at offset 3"},
        {"a byte-order mark", "\xEF\xBB\xBF{}", std::nullopt, "byte-order mark"},
        {"a number beyond a double", "[1e400]", std::nullopt, "not valid JSON"},
        {"empty text", "", std::nullopt, "not valid JSON"},
        {"two values", "{} {}", std::nullopt, "not valid JSON"},
        {"Latin-1 text", "[\"b\xEAta\"]", std::nullopt, "not valid JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = parse_json_text(c.text);
        if (c.value) {
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_EQ(*result, *c.value);
            // Exact integers, not doubles that compare equal.
            if (result->is_array() && !result->empty()) {
                // Only the first element's type is compared, so a case about number types must put
                // the telling number first. The test for an empty array comes before, because
                // front() needs an element.
                EXPECT_EQ(result->front().type(), c.value->front().type());
            }
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_NE(result.error().find(c.in_error), std::string::npos) << result.error();
        }
    }
}

// A number that a double would turn into a whole number is no reason to
// refuse the text: it is held as written, and only a field that reads it
// refuses it (see test_outside_input).
TEST(ParseJsonText, HoldsNumbersADoubleWouldChangeAsWritten) {
    struct Case {
        const char* literal;
        // The whole number a double would have made of the literal: 2.50000000000000000001e2
        // becomes 250, and 1e-400 becomes 0.
        std::int64_t nearest;
    };
    const std::vector<Case> cases = {
        {"-9223372036854775809", kMin},    {"-9223372036854776832", kMin},  // the last that rounds to -2^63
        {"1.0000000000000001", 1},         {"1.00000000000000000001", 1},  {"1e-400", 0}, {"-1e-400", 0},
        {"2.50000000000000000001e2", 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        // The literal sits inside an array and has a member after it, so the test also shows that
        // holding it leaves its surroundings readable.
        const auto result = parse_json_text(std::string(R"({"a":[)") + c.literal + R"(],"b":2})");
        ASSERT_TRUE(result.has_value()) << result.error();
        const auto number = lumen::inexact_number(result->at("a").at(0));
        ASSERT_TRUE(number.has_value());
        // The digits must come back unchanged, exponent and sign included, since nearest alone
        // cannot tell 1e-400 from -1e-400.
        EXPECT_EQ(number->literal, c.literal);
        EXPECT_EQ(number->nearest, c.nearest);
        EXPECT_EQ(result->at("b"), Json(2));
        // Held apart from every kind a field could take it as.
        EXPECT_FALSE(result->at("a").at(0).is_number());
        EXPECT_FALSE(result->at("a").at(0).is_string());
    }
    // Values JSON text gives never count as inexact.
    for (const Json& v : {Json(1), Json(1.5), Json("1e-400"), Json(nullptr)}) EXPECT_FALSE(lumen::inexact_number(v));
}

}  // namespace
