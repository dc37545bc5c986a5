// FirmwareSettings: reading the remote's config.json, building from named
// values, and writing the compact JSON text.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/settings_model.h"

namespace lumen {
namespace {

using Json = nlohmann::ordered_json;
using Fields = std::vector<std::string>;

// Both ends of the 64-bit range serve as expected values when reading and as input when writing,
// so each direction is tested at its limits.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// A valid file with every member, the light ones included, and one unknown key.
const char* const kBaseText =
    R"({"firmwareVersion":"2.1.0","productType":4,)"
    R"("forwardAKey":148,"forwardAModifier":0,"backAKey":149,"backAModifier":1,)"
    R"("blankAKey":66,"blankAModifier":2,"forwardBKey":65,"forwardBModifier":3,)"
    R"("backBKey":97,"backBModifier":4,"blankBKey":32,"blankBModifier":128,)"
    R"("keystrokeDelayTime":250,"lightRepeatA":1,"lightRepeatB":2,"lightCueAnimation":3,"colour":"blue"})";

// Mirrors kBaseText member by member, except for the unknown key colour, which has no field here.
// Change the two together, because a case with an empty edit expects exactly this record. The keys
// differ from one another, and so do the modifiers and the light fields, so a reader that swaps
// two fields of one group gives an unequal record.
FirmwareSettings base_record() {
    FirmwareSettings f;
    f.firmwareVersion = "2.1.0";
    f.productType = 4;
    f.forwardAKey = 148;
    f.forwardAModifier = 0;
    f.backAKey = 149;
    f.backAModifier = 1;
    f.blankAKey = 66;
    f.blankAModifier = 2;
    f.forwardBKey = 65;
    f.forwardBModifier = 3;
    f.backBKey = 97;
    f.backBModifier = 4;
    f.blankBKey = 32;
    f.blankBModifier = 128;
    f.keystrokeDelayTime = 250;
    f.lightRepeatA = 1;
    f.lightRepeatB = 2;
    f.lightCueAnimation = 3;
    return f;
}

// One reading case: the base file with members replaced by `patch` and the
// keys of `remove` taken out (or, when `whole` is given, that text alone), and
// either the record that results, as the base record with `edit` applied, or
// the offending fields in declaration order.
struct ReadCase {
    const char* name;
    // JSON object text whose members overwrite or extend the base file; the default changes
    // nothing.
    const char* patch = "{}";
    // Taken out after the patch is applied, so a key named in both ends up missing.
    Fields remove = {};
    // When set, it stands in for the base file, and patch and remove are ignored.
    const char* whole = nullptr;
    // Being set marks the case as a success, so a case that expects the untouched base record
    // still needs an empty lambda. As a plain function pointer it accepts only lambdas without
    // captures.
    void (*edit)(FirmwareSettings&) = nullptr;
    // Used only when edit is null. The comparison covers order and count as well as the names.
    Fields offending = {};
};

Json case_value(const ReadCase& c) {
    if (c.whole) return Json::parse(c.whole);
    // Parsed afresh on each call, so one case's patch cannot carry over into the next.
    Json value = Json::parse(kBaseText);
    // items() only refers to the object it is called on, so the patch needs a name that lives
    // through the loop.
    const Json patch = Json::parse(c.patch);
    // Assigning to a key that is already there keeps its place in the ordered object; a new one,
    // such as ProductType, goes to the end.
    for (const auto& [key, member] : patch.items()) value[key] = member;
    for (const auto& key : c.remove) value.erase(key);
    return value;
}

TEST(FirmwareSettingsRead, FollowsTheReadingRules) {
    // Similar inputs are set against each other to pin down where acceptance stops. The number 4.0
    // is read as 4 but the text "4.0" is refused, and null is an offence in forwardAKey but leaves
    // lightRepeatB empty. ProductType does not stand in for productType, and it is dropped like
    // any unknown key, so only the missing key is reported.
    const std::vector<ReadCase> cases = {
        {.name = "base file, unknown key dropped", .edit = [](FirmwareSettings&) {}},
        // Integer fields: the accepted kinds and their conversions.
        {.name = "digit text", .patch = R"({"productType":"4"})", .edit = [](FirmwareSettings&) {}},
        {.name = "zero fraction", .patch = R"({"productType":4.0})", .edit = [](FirmwareSettings&) {}},
        {.name = "true", .patch = R"({"forwardAKey":true})", .edit = [](FirmwareSettings& f) { f.forwardAKey = 1; }},
        {.name = "false",
         .patch = R"({"backAModifier":false})",
         .edit = [](FirmwareSettings& f) { f.backAModifier = 0; }},
        {.name = "negative digit text",
         .patch = R"({"keystrokeDelayTime":"-250"})",
         .edit = [](FirmwareSettings& f) { f.keystrokeDelayTime = -250; }},
        {.name = "leading zeros",
         .patch = R"({"blankAKey":"007"})",
         .edit = [](FirmwareSettings& f) { f.blankAKey = 7; }},
        {.name = "negative zero",
         .patch = R"({"blankAKey":-0.0})",
         .edit = [](FirmwareSettings& f) { f.blankAKey = 0; }},
        // Texts that are not a plain decimal integer.
        {.name = "plus sign", .patch = R"({"productType":"+4"})", .offending = {"productType"}},
        {.name = "leading space", .patch = R"({"productType":" 4"})", .offending = {"productType"}},
        {.name = "trailing space", .patch = R"({"productType":"4 "})", .offending = {"productType"}},
        {.name = "decimal point", .patch = R"({"productType":"4.0"})", .offending = {"productType"}},
        {.name = "exponent", .patch = R"({"productType":"4e0"})", .offending = {"productType"}},
        {.name = "empty text", .patch = R"({"productType":""})", .offending = {"productType"}},
        {.name = "lone minus", .patch = R"({"productType":"-"})", .offending = {"productType"}},
        {.name = "hexadecimal", .patch = R"({"productType":"0x4"})", .offending = {"productType"}},
        {.name = "non-ASCII digit", .patch = R"({"productType":"\uff14"})", .offending = {"productType"}},
        // Other kinds in an integer field.
        {.name = "fraction", .patch = R"({"forwardAKey":4.5})", .offending = {"forwardAKey"}},
        {.name = "null", .patch = R"({"forwardAKey":null})", .offending = {"forwardAKey"}},
        {.name = "array", .patch = R"({"forwardAKey":[4]})", .offending = {"forwardAKey"}},
        {.name = "object", .patch = R"({"forwardAKey":{"v":4}})", .offending = {"forwardAKey"}},
        // 64-bit range: the ends fit, one beyond fails and never wraps.
        {.name = "int64 ends",
         .patch = R"({"backBKey":9223372036854775807,"blankBKey":-9223372036854775808})",
         .edit =
             [](FirmwareSettings& f) {
                 // The lower end lies one further from zero than the upper, so a reader that built
                 // the digits as a positive std::int64_t and then negated them would overflow on
                 // blankBKey.
                 f.backBKey = kMax;
                 f.blankBKey = kMin;
             }},
        {.name = "int64 ends as texts",
         .patch = R"({"backBKey":"9223372036854775807","blankBKey":"-9223372036854775808"})",
         .edit =
             [](FirmwareSettings& f) {
                 // Digit texts must reach the same ends as numbers. The case "beyond int64" holds
                 // the other side of the border, with texts ending in 808 and -809 that must be
                 // refused.
                 f.backBKey = kMax;
                 f.blankBKey = kMin;
             }},
        {.name = "-2^63 as a real number",
         .patch = R"({"backBKey":-9223372036854775808.0})",
         .edit = [](FirmwareSettings& f) { f.backBKey = kMin; }},
        {.name = "beyond int64",
         .patch = R"({"productType":9223372036854775808,"forwardAKey":18446744073709551615,)"
                  R"("backAKey":1e19,"blankAKey":-9.3e18,"forwardBKey":9223372036854775808.0,)"
                  R"("backBKey":"9223372036854775808","blankBKey":"-9223372036854775809",)"
                  R"("lightRepeatA":99999999999999999999})",
         .offending = {"productType", "forwardAKey", "backAKey", "blankAKey", "forwardBKey", "backBKey", "blankBKey",
                       "lightRepeatA"}},
        // The version.
        {.name = "number as version", .patch = R"({"firmwareVersion":1})", .offending = {"firmwareVersion"}},
        {.name = "null as version", .patch = R"({"firmwareVersion":null})", .offending = {"firmwareVersion"}},
        {.name = "non-ASCII version",
         .patch = R"({"firmwareVersion":"v\u00e9\ud83d\ude00"})",
         .edit = [](FirmwareSettings& f) { f.firmwareVersion = "v\xC3\xA9\xF0\x9F\x98\x80"; }},
        // Required keys, matched exactly.
        {.name = "no delay", .remove = {"keystrokeDelayTime"}, .offending = {"keystrokeDelayTime"}},
        {.name = "key in another case",
         .patch = R"({"ProductType":4})",
         .remove = {"productType"},
         .offending = {"productType"}},
        {.name = "empty object",
         .whole = "{}",
         .offending = {"firmwareVersion", "productType", "forwardAKey", "forwardAModifier", "backAKey", "backAModifier",
                       "blankAKey", "blankAModifier", "forwardBKey", "forwardBModifier", "backBKey", "backBModifier",
                       "blankBKey", "blankBModifier", "keystrokeDelayTime"}},
        {.name = "every fault named",
         .patch = R"({"firmwareVersion":1,"blankAKey":"x","lightCueAnimation":0.5})",
         .remove = {"keystrokeDelayTime"},
         .offending = {"firmwareVersion", "blankAKey", "keystrokeDelayTime", "lightCueAnimation"}},
        // Light fields.
        {.name = "text in a light field", .patch = R"({"lightRepeatA":"x"})", .offending = {"lightRepeatA"}},
        {.name = "null light field",
         .patch = R"({"lightRepeatB":null})",
         .edit = [](FirmwareSettings& f) { f.lightRepeatB.reset(); }},
        {.name = "light fields converted",
         .patch = R"({"lightRepeatA":"12","lightRepeatB":true,"lightCueAnimation":2.0})",
         .edit =
             [](FirmwareSettings& f) {
                 // Light fields take the same conversions as the required integers: "12" gives 12,
                 // true gives 1 and 2.0 gives 2.
                 f.lightRepeatA = 12;
                 f.lightRepeatB = 1;
                 f.lightCueAnimation = 2;
             }},
        {.name = "no light keys",
         .remove = {"lightRepeatA", "lightRepeatB", "lightCueAnimation"},
         .edit =
             [](FirmwareSettings& f) {
                 // A missing light key gives an empty optional, just as null does, and is no
                 // fault. The required fields have no such empty state.
                 f.lightRepeatA.reset();
                 f.lightRepeatB.reset();
                 f.lightCueAnimation.reset();
             }},
        // Anything but an object.
        {.name = "array at the top", .whole = "[1,2]", .offending = {"<value>"}},
        {.name = "text at the top", .whole = R"("config")", .offending = {"<value>"}},
        {.name = "null at the top", .whole = "null", .offending = {"<value>"}},
    };

    for (const auto& c : cases) {
        // Adds the case name to each failure reported in this pass of the loop. A failing ASSERT
        // leaves the whole test, so the cases after it do not run.
        SCOPED_TRACE(c.name);
        const auto result = FirmwareSettings::from_json(case_value(c));
        if (c.edit) {
            FirmwareSettings expected = base_record();
            c.edit(expected);
            // The text after << is evaluated only when the assertion fails, so error() is not
            // called on a result that holds a value.
            ASSERT_TRUE(result.has_value()) << result.error().describe();
            // Compares the complete record, so a patch that disturbs a field other than its own is
            // caught too.
            EXPECT_EQ(*result, expected);
        } else {
            ASSERT_FALSE(result.has_value());
            // The reader has to collect its faults instead of stopping at the first. In "every
            // fault named", four come back in declaration order, with the missing
            // keystrokeDelayTime ahead of the bad lightCueAnimation.
            EXPECT_EQ(result.error().fields(), c.offending) << result.error().describe();
        }
    }
}

TEST(FirmwareSettingsRead, FailureDescriptionNamesFieldAndValue) {
    // The other required keys are missing here as well, so the description covers more than one
    // fault. The checks look for parts of the text and leave the wording free.
    const auto result = FirmwareSettings::from_json(Json::parse(R"({"keystrokeDelayTime":"1.5"})"));
    ASSERT_FALSE(result.has_value());
    const std::string text = result.error().describe();
    EXPECT_NE(text.find("keystrokeDelayTime"), std::string::npos) << text;
    EXPECT_NE(text.find("1.5"), std::string::npos) << text;
}

// Named values go through the same checks as JSON members.
TEST(FirmwareSettingsFromFields, TakesTheSameKindsAsTheReader) {
    // The smallest set that from_fields accepts: a version and the fourteen required integers. The
    // light fields are left out, so each successful case also shows that they may be absent.
    auto base_fields = [] {
        FieldMap fields;
        fields.emplace("firmwareVersion", std::string("1.0.0"));
        for (const char* name : {"productType", "forwardAKey", "forwardAModifier", "backAKey", "backAModifier",
                                 "blankAKey", "blankAModifier", "forwardBKey", "forwardBModifier", "backBKey",
                                 "backBModifier", "blankBKey", "blankBModifier", "keystrokeDelayTime"}) {
            // Spelling out the type settles which kind of FieldValue is stored, with no conversion
            // from int involved.
            fields.emplace(name, std::int64_t{0});
        }
        return fields;
    };
    struct Case {
        const char* name;
        // The one member that the case replaces in the base set.
        const char* field;
        FieldValue value;
        std::optional<std::int64_t> delay;  // the resulting delay, or nothing when the field is named
    };
    // A real number counts when it is whole and fits: 300.0 gives 300, while 1e300 is whole but
    // far beyond the range. 1000.9999999999999 must not be rounded up to 1001, and NaN and
    // infinity have no integer value at all.
    const std::vector<Case> cases = {
        {"integer", "keystrokeDelayTime", std::int64_t{-250}, -250},
        {"whole real number", "keystrokeDelayTime", 300.0, 300},
        {"boolean", "keystrokeDelayTime", true, 1},
        {"digit text", "keystrokeDelayTime", std::string("750"), 750},
        {"fraction", "keystrokeDelayTime", 1000.9999999999999, std::nullopt},
        {"not a number", "keystrokeDelayTime", std::nan(""), std::nullopt},
        {"infinity", "keystrokeDelayTime", HUGE_VAL, std::nullopt},
        {"too large", "keystrokeDelayTime", 1e300, std::nullopt},
        {"null", "keystrokeDelayTime", nullptr, std::nullopt},
        {"Speeds member", "keystrokeDelayTime", Speeds::Slow, std::nullopt},
        {"number as version", "firmwareVersion", std::int64_t{1}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new map for each case, so the value replaced in one does not linger in the next.
        FieldMap fields = base_fields();
        // The named field is already in the map, so the value has to be assigned; emplace would
        // keep the old one.
        fields[c.field] = c.value;
        const auto result = FirmwareSettings::from_fields(fields);
        if (c.delay) {
            ASSERT_TRUE(result.has_value()) << result.error().describe();
            EXPECT_EQ(result->keystrokeDelayTime, *c.delay);
        } else {
            ASSERT_FALSE(result.has_value());
            // A list of exactly one name also shows that the untouched base values were accepted.
            EXPECT_EQ(result.error().fields(), Fields{c.field});
        }
    }

    FieldMap light = base_fields();
    // Null is allowed in a light field and leaves it empty, unlike the null given for
    // keystrokeDelayTime in the table.
    light["lightRepeatA"] = nullptr;
    light["lightRepeatB"] = std::int64_t{5};
    const auto with_light = FirmwareSettings::from_fields(light);
    ASSERT_TRUE(with_light.has_value());
    EXPECT_FALSE(with_light->lightRepeatA.has_value());
    // An optional compares equal to 5 only when it holds a value, so no separate has_value() check
    // is needed.
    EXPECT_EQ(with_light->lightRepeatB, 5);

    // The description must print the number with enough digits. Shortened to 1001, it would look
    // like a whole number and hide why it was refused.
    FieldMap fraction = base_fields();
    fraction["keystrokeDelayTime"] = 1000.9999999999999;
    const std::string text = FirmwareSettings::from_fields(fraction).error().describe();
    EXPECT_NE(text.find("keystrokeDelayTime"), std::string::npos) << text;
    EXPECT_NE(text.find("1000.9999999999999"), std::string::npos) << text;
}

TEST(FirmwareSettingsWrite, CompactTextWithEveryKeyInOrder) {
    FirmwareSettings f = base_record();
    // The ends of the range must come out as plain digits, with no exponent and no rounding
    // through a double.
    f.productType = kMin;
    f.keystrokeDelayTime = kMax;
    // An empty light field is written as null and its key stays in the text, so the set of keys
    // does not depend on the values.
    f.lightRepeatB.reset();
    // The whole text is compared, which fixes the key order and the absence of spaces as well as
    // the values.
    EXPECT_EQ(
        f.to_json_text(),
        R"({"firmwareVersion":"2.1.0","productType":-9223372036854775808,)"
        R"("forwardAKey":148,"forwardAModifier":0,"backAKey":149,"backAModifier":1,)"
        R"("blankAKey":66,"blankAModifier":2,"forwardBKey":65,"forwardBModifier":3,)"
        R"("backBKey":97,"backBModifier":4,"blankBKey":32,"blankBModifier":128,)"
        R"("keystrokeDelayTime":9223372036854775807,"lightRepeatA":1,"lightRepeatB":null,"lightCueAnimation":3})");
}

// The version is written with only the escapes that JSON requires, and bytes
// that are not UTF-8 cannot make the writer fail.
TEST(FirmwareSettingsWrite, VersionEscapes) {
    struct Case {
        const char* name;
        std::string version;
        // The expected JSON string with its surrounding quotes.
        std::string written;
    };
    const std::vector<Case> cases = {
        {"plain", "1.0.0", R"("1.0.0")"},
        {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
        {"control characters", "a\nb\tc\x01", R"("a\nb\tc\u0001")"},
        {"slash and DEL kept", "a/b\x7F", "\"a/b\x7F\""},
        {"non-ASCII kept", "\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
        {"invalid UTF-8 replaced",
         "a\xFF"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the version is set, because the checks below look no further than the first member.
        FirmwareSettings f;
        f.firmwareVersion = c.version;
        const std::string text = f.to_json_text();
        const std::string prefix = R"({"firmwareVersion":)";
        // rfind with position 0 can match only at the start. It is an ASSERT because the offsets
        // below mean nothing without the prefix.
        ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
        EXPECT_EQ(text.substr(prefix.size(), c.written.size()), c.written);
        // The comma shows that the string ended where expected. For 1.0.0 the prefix has 19
        // characters and the written version 7, so the comma stands at index 26.
        EXPECT_EQ(text[prefix.size() + c.written.size()], ',');
    }
}

// Sends the awkward values through writer and reader in turn: characters that need escapes, a
// two-byte character, both ends of the range, and an empty light field that travels as null.
TEST(FirmwareSettingsWrite, ReadingTheTextGivesTheSameRecord) {
    FirmwareSettings f = base_record();
    f.firmwareVersion = "q\"\\\n\xC3\xA9";
    f.forwardAKey = kMin;
    f.backBModifier = kMax;
    f.lightCueAnimation.reset();
    const auto again = FirmwareSettings::from_json(Json::parse(f.to_json_text()));
    ASSERT_TRUE(again.has_value()) << again.error().describe();
    EXPECT_EQ(*again, f);
}

}  // namespace
}  // namespace lumen
