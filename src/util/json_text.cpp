#include "util/json_text.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

namespace lumen {

namespace {

using Json = nlohmann::ordered_json;

// Marks the binary values that hold an inexact number; JSON text itself can
// never give a binary value, so no other value carries it.
constexpr std::uint64_t kInexactSubtype = 0x4E;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

NumberLiteral read_number_literal(std::string_view literal) {
    using Kind = NumberLiteral::Kind;
    std::string_view rest = literal;
    const bool negative = !rest.empty() && rest.front() == '-';
    if (negative) rest.remove_prefix(1);

    // The value is `digits` (integer and fraction digits together) times ten
    // to the power of `scale`.
    std::string digits;
    std::size_t i = 0;
    while (i < rest.size() && is_digit(rest[i])) digits += rest[i++];
    if (digits.empty()) return {Kind::Fraction, 0};
    std::int64_t scale = 0;
    if (i < rest.size() && rest[i] == '.') {
        ++i;
        const std::size_t start = i;
        while (i < rest.size() && is_digit(rest[i])) digits += rest[i++];
        if (i == start) return {Kind::Fraction, 0};
        scale -= static_cast<std::int64_t>(i - start);
    }
    if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
        ++i;
        bool exponent_negative = false;
        if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) exponent_negative = rest[i++] == '-';
        const std::size_t start = i;
        // Exponents beyond a billion say nothing more than a billion does here;
        // stopping there keeps the sum below from overflowing.
        std::int64_t exponent = 0;
        while (i < rest.size() && is_digit(rest[i])) {
            exponent = std::min<std::int64_t>(exponent * 10 + (rest[i++] - '0'), 1'000'000'000);
        }
        if (i == start) return {Kind::Fraction, 0};
        scale += exponent_negative ? -exponent : exponent;
    }
    if (i != rest.size()) return {Kind::Fraction, 0};

    // Leading zeros add nothing; trailing zeros cancel a negative scale.
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return {Kind::Whole, 0};
    digits.erase(0, first);
    while (scale < 0 && digits.back() == '0') {
        digits.pop_back();
        ++scale;
    }
    if (scale < 0) return {Kind::Fraction, 0};
    // Twenty digits or more are at least 10^19, beyond 2^63.
    if (static_cast<std::int64_t>(digits.size()) + scale > 19) return {Kind::OutOfRange, 0};
    std::uint64_t magnitude = 0;  // below 10^19, which fits in 64 unsigned bits
    for (char c : digits) magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    for (std::int64_t k = 0; k < scale; ++k) magnitude *= 10;
    constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > kMaxPositive + 1) return {Kind::OutOfRange, 0};
        return {Kind::Whole, magnitude == kMaxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                                           : -static_cast<std::int64_t>(magnitude)};
    }
    if (magnitude > kMaxPositive) return {Kind::OutOfRange, 0};
    return {Kind::Whole, static_cast<std::int64_t>(magnitude)};
}

namespace {

// Builds the value from the parser's events, without recursion, and stops
// at the first array or object that nests too deep and at the first number
// that cannot be held faithfully. Members are found through a hash index, so
// an object with many keys takes linear time (the ordered object's own
// insertion searches all members for each key).
class BoundedBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit BoundedBuilder(Json& result) : root_(result) {}

    bool null() { return place(Json(nullptr)); }
    bool boolean(bool value) { return place(Json(value)); }
    bool number_integer(number_integer_t value) { return place(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return place(Json(value)); }
    bool number_float(number_float_t value, const string_t& literal) {
        const NumberLiteral number = read_number_literal(literal);
        if (number.kind == NumberLiteral::Kind::Whole) return place(Json(number.value));
        // A double that is a whole number within the range would be taken by
        // a whole-number field as if the text had said so.
        static const double kLimit = std::ldexp(1.0, 63);
        if (std::isfinite(value) && std::trunc(value) == value && value >= -kLimit && value < kLimit) {
            // Held as written, and judged only by a field that reads it.
            const auto nearest = static_cast<std::int64_t>(value);
            Json::binary_t::container_type bytes(sizeof nearest);
            std::memcpy(bytes.data(), &nearest, sizeof nearest);
            bytes.insert(bytes.end(), literal.begin(), literal.end());
            return place(Json::binary(std::move(bytes), kInexactSubtype));
        }
        return place(Json(value));
    }
    bool string(string_t& value) { return place(Json(std::move(value))); }
    bool binary(binary_t& value) { return place(Json::binary(std::move(value))); }
    bool start_object(std::size_t /*length*/) { return open(Json::object()); }
    bool key(string_t& name) {
        Frame& frame = open_.back();
        auto& members = static_cast<Json::object_t::Container&>(frame.value->get_ref<Json::object_t&>());
        const auto [at, fresh] = frame.index.try_emplace(name, members.size());
        // A repeated key takes the new value in the first one's place.
        if (fresh) members.emplace_back(std::move(name), nullptr);
        member_ = &members[at->second].second;
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t /*length*/) { return open(Json::array()); }
    bool end_array() { return close(); }
    template <class Exception>
    bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/, const Exception& error) {
        error_ = fmt::format("not valid JSON: {}", error.what());
        return false;
    }

    const std::string& error() const { return error_; }

private:
    struct Frame {
        Json* value;
        std::unordered_map<std::string, std::size_t> index;  // member position by key (objects only)
    };

    // Puts a value where the text has it: the top level, the next element of
    // the innermost array, or the member whose key came last.
    Json* put(Json&& value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& parent = *open_.back().value;
        if (parent.is_array()) {
            auto& elements = parent.get_ref<Json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *member_ = std::move(value);
        return member_;
    }
    bool place(Json&& value) {
        put(std::move(value));
        return true;
    }
    bool open(Json&& empty) {
        if (open_.size() >= MAX_NESTING_DEPTH) {
            error_ = fmt::format("arrays and objects nested deeper than {} levels", MAX_NESTING_DEPTH);
            return false;
        }
        Json* value = put(std::move(empty));
        open_.push_back({value, {}});
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    Json& root_;
    std::vector<Frame> open_;  // the arrays and objects begun and not yet ended, innermost last
    Json* member_ = nullptr;
    std::string error_;
};

}  // namespace

std::optional<InexactNumber> inexact_number(const nlohmann::ordered_json& value) {
    if (!value.is_binary()) return std::nullopt;
    const auto& binary = value.get_binary();
    if (!binary.has_subtype() || binary.subtype() != kInexactSubtype) return std::nullopt;
    InexactNumber number;
    if (binary.size() < sizeof number.nearest) return std::nullopt;
    std::memcpy(&number.nearest, binary.data(), sizeof number.nearest);
    number.literal.assign(binary.begin() + sizeof number.nearest, binary.end());
    return number;
}

std::string describe(const InexactNumber& number) {
    return fmt::format("the number {} would be read as {}", number.literal, number.nearest);
}

std::expected<nlohmann::ordered_json, std::string> parse_json_text(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("begins with a byte-order mark"));
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        return std::unexpected(fmt::format("not valid JSON: a NUL byte at offset {}", nul));
    }
    Json result;
    BoundedBuilder builder(result);
    bool parsed = false;
    try {
        parsed = Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const std::exception& e) {  // bad_alloc; the builder itself reports through parse_error
        return std::unexpected(fmt::format("not valid JSON: {}", e.what()));
    }
    if (!parsed) {
        return std::unexpected(builder.error().empty() ? std::string("not valid JSON") : builder.error());
    }
    return result;
}

namespace {

// Positions in JSON text that parse_json_text has taken already, so that
// only the ends of tokens need finding: nothing here checks the grammar.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view text, std::size_t at) {
    while (at < text.size() && is_space(text[at])) ++at;
    return at;
}

// `at` is on the opening quote; gives the place after the closing one.
std::size_t end_of_string(std::string_view text, std::size_t at) {
    ++at;
    while (at < text.size() && text[at] != '"') at += text[at] == '\\' ? 2 : 1;
    return at + 1;
}

// `at` is on the first byte of a value; gives the place after its last.
std::size_t end_of_value(std::string_view text, std::size_t at) {
    if (text[at] == '"') return end_of_string(text, at);
    if (text[at] == '{' || text[at] == '[') {
        std::size_t depth = 0;
        while (at < text.size()) {
            const char c = text[at];
            if (c == '"') {
                at = end_of_string(text, at);
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if ((c == '}' || c == ']') && --depth == 0) return at + 1;
            ++at;
        }
        return at;
    }
    while (at < text.size() && !is_space(text[at]) && text[at] != ',' && text[at] != '}' && text[at] != ']') ++at;
    return at;
}

}  // namespace

std::optional<std::vector<MemberText>> object_member_texts(std::string_view text) {
    const auto parsed = parse_json_text(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    std::vector<MemberText> members;
    std::unordered_map<std::string, std::size_t> place;
    std::size_t at = skip_space(text, skip_space(text, 0) + 1);
    while (at < text.size() && text[at] == '"') {
        const std::size_t name_end = end_of_string(text, at);
        const std::string_view name_text = text.substr(at, name_end - at);
        const std::size_t value_start = skip_space(text, skip_space(text, name_end) + 1);
        const std::size_t value_end = end_of_value(text, value_start);
        // The name is a JSON string that parsed already; this decodes its escapes.
        const auto name = Json::parse(name_text, nullptr, /*allow_exceptions=*/false);
        if (!name.is_string()) return std::nullopt;
        MemberText member{name.get<std::string>(), std::string(name_text),
                          std::string(text.substr(value_start, value_end - value_start))};
        const auto [seen, fresh] = place.try_emplace(member.name, members.size());
        if (fresh)
            members.push_back(std::move(member));
        else
            members[seen->second].value_text = std::move(member.value_text);
        at = skip_space(text, value_end);
        if (at < text.size() && text[at] == ',') at = skip_space(text, at + 1);
    }
    return members;
}

}  // namespace lumen
