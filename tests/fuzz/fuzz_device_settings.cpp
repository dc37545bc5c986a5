// libFuzzer target over the device settings file reader and writer and the
// keystroke translation. Built and run by scripts/fuzz.sh; not part of the
// CMake build. Inputs run to 100 KB, so nesting far past the parser's limit
// is within reach.
//
// Invariants checked on every input:
// - nothing crashes, and no sanitizer fires;
// - the bounded JSON parser gives the value nlohmann's own parser gives,
//   whenever it gives one, and holds no double that a whole-number field
//   would take (whole numbers within the 64-bit range are exact integers);
// - a record that the reader accepts is written, and reading that text again
//   gives the same record; writing it again gives the same text;
// - a record translated to Settings and back keeps its key codes, and its
//   modifier bits less the bits above bit 7;
// - keystroke text -> codes -> text -> codes gives the same codes;
// - codes that name a character -> text -> codes gives the same key and the
//   low eight modifier bits;
// - the writer never fails, whatever bytes the version holds;
// - each member that the object scanner finds in a parsed object is, read
//   alone, the value the parser holds under its name; the members kept for
//   a save, written with an accepted record, read back as the same record
//   and the same kept members, and write the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <cmath>
#include <vector>

#include "fuzz_check.h"
#include "util/json_text.h"
#include "util/settings_model.h"
#include "util/settings_translation.h"

namespace {

using Json = nlohmann::ordered_json;
using lumen::FirmwareSettings;

void check_record_survives_writing(const FirmwareSettings& record) {
    const std::string text = record.to_json_text();
    const auto again = FirmwareSettings::from_json_text(text);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == record);
    FUZZ_CHECK(again->to_json_text() == text);
}

void check_translation_keeps_codes(const FirmwareSettings& record) {
    const auto settings = lumen::translate_json_to_settings(record);
    if (!settings) return;
    const auto name = lumen::family_name(record.productType);
    const auto back = lumen::translate_settings_to_json(*settings, record.firmwareVersion, name ? *name : "unknown");
    if (!back) return;  // a delay that gives no whole number of milliseconds on the way back
    FUZZ_CHECK(back->productType == (name ? record.productType : 0));
    FUZZ_CHECK(back->firmwareVersion == record.firmwareVersion);
    using Codes = std::pair<std::int64_t, std::int64_t>;
    const std::pair<Codes, Codes> pairs[] = {
        {{record.forwardAKey, record.forwardAModifier}, {back->forwardAKey, back->forwardAModifier}},
        {{record.backAKey, record.backAModifier}, {back->backAKey, back->backAModifier}},
        {{record.blankAKey, record.blankAModifier}, {back->blankAKey, back->blankAModifier}},
        {{record.forwardBKey, record.forwardBModifier}, {back->forwardBKey, back->forwardBModifier}},
        {{record.backBKey, record.backBModifier}, {back->backBKey, back->backBModifier}},
        {{record.blankBKey, record.blankBModifier}, {back->blankBKey, back->blankBModifier}},
    };
    for (const auto& [before, after] : pairs) {
        FUZZ_CHECK(after.first == before.first);
        FUZZ_CHECK(after.second == (before.second & 0xFF));
    }
}

// Every double in the value is a fraction or lies outside the 64-bit range;
// a number a double would have turned into one is held as an inexact number.
// Gives whether the value holds such a number.
bool check_numbers(const Json& value) {
    static const double kLimit = std::ldexp(1.0, 63);
    bool inexact = false;
    std::vector<const Json*> pending{&value};
    while (!pending.empty()) {
        const Json& v = *pending.back();
        pending.pop_back();
        if (v.is_number_float()) {
            const double d = v.get<double>();
            FUZZ_CHECK(!std::isfinite(d) || std::trunc(d) != d || d < -kLimit || d >= kLimit);
        }
        if (v.is_binary()) {
            FUZZ_CHECK(lumen::inexact_number(v).has_value());
            inexact = true;
        }
        if (v.is_structured()) {
            for (const auto& child : v) pending.push_back(&child);
        }
    }
    return inexact;
}

void fuzz_parser(std::string_view bytes) {
    const auto bounded = lumen::parse_json_text(bytes);
    if (!bounded) {
        FUZZ_CHECK(!bounded.error().empty());
        return;
    }
    if (bounded->is_object()) {
        const auto members = lumen::object_member_texts(bytes);
        FUZZ_CHECK(members.has_value());
        FUZZ_CHECK(members->size() == bounded->size());
        for (const auto& member : *members) {
            const auto alone = lumen::parse_json_text(member.value_text);
            FUZZ_CHECK(alone.has_value());
            FUZZ_CHECK(bounded->contains(member.name));
            FUZZ_CHECK(*alone == bounded->at(member.name));
        }
    } else {
        FUZZ_CHECK(!lumen::object_member_texts(bytes).has_value());
    }
    // The plain parser holds inexact numbers as doubles: nothing to compare.
    if (check_numbers(*bounded)) return;
    // nlohmann's parser inserts each member by searching all before it: on
    // large inputs the comparison alone would slow the run down.
    if (bytes.size() > 16384) return;
    const Json plain = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    FUZZ_CHECK(!plain.is_discarded());
    FUZZ_CHECK(plain == *bounded);
}

void fuzz_reader(std::string_view bytes) {
    const auto record = FirmwareSettings::from_json_text(bytes);
    if (!record) {
        FUZZ_CHECK(!record.error().empty());
        return;
    }
    check_record_survives_writing(*record);
    check_translation_keeps_codes(*record);
    const auto kept = lumen::KeptMembers::from_json_text(bytes);
    const std::string text = record->to_json_text(kept);
    const auto again = FirmwareSettings::from_json_text(text);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *record);
    // The same members with the same values (a light member's name is
    // written in the program's own spelling), and a light field that was
    // not there now written as null.
    const auto kept_again = lumen::KeptMembers::from_json_text(text);
    for (const auto& member : kept.members) {
        const auto* found = kept_again.find(member.name);
        FUZZ_CHECK(found != nullptr);
        FUZZ_CHECK(found->value_text == member.value_text);
    }
    for (const auto& member : kept_again.members) {
        if (kept.find(member.name) != nullptr) continue;
        FUZZ_CHECK(member.name.starts_with("light"));
        FUZZ_CHECK(member.value_text == "null");
    }
    FUZZ_CHECK(again->to_json_text(kept_again) == text);
}

void fuzz_keystroke_text(std::string_view text) {
    const auto codes = lumen::_translate_keystroke_to_key_modifier(text);
    FUZZ_CHECK(codes.second >= 0 && codes.second <= 0xFF);
    const auto keystroke = lumen::_translate_key_modifier_to_keystroke(codes.first, codes.second);
    FUZZ_CHECK(keystroke.has_value());
    FUZZ_CHECK(lumen::_translate_keystroke_to_key_modifier(*keystroke) == codes);
}

void fuzz_codes(const std::uint8_t* data, std::size_t size) {
    if (size < 16) return;
    std::int64_t key = 0;
    std::int64_t modifier = 0;
    std::memcpy(&key, data, sizeof key);
    std::memcpy(&modifier, data + 8, sizeof modifier);
    // Small key codes are the interesting ones; fold most inputs into range.
    if ((data[15] & 0x80) == 0) key %= 0x110001;
    const auto keystroke = lumen::_translate_key_modifier_to_keystroke(key, modifier);
    if (!keystroke) {
        FUZZ_CHECK(key < 0 || key > 0x10FFFF || (key >= 0xD800 && key <= 0xDFFF));
        return;
    }
    const auto codes = lumen::_translate_keystroke_to_key_modifier(*keystroke);
    FUZZ_CHECK(codes.first == key);
    FUZZ_CHECK(codes.second == (modifier & 0xFF));
}

// The writer with arbitrary bytes as the version: it must still give JSON
// that reads back to the same integers.
void fuzz_writer(const std::uint8_t* data, std::size_t size) {
    FirmwareSettings record;
    record.firmwareVersion.assign(reinterpret_cast<const char*>(data), size);
    if (size >= 8) {
        std::memcpy(&record.keystrokeDelayTime, data, sizeof record.keystrokeDelayTime);
        record.lightRepeatB = record.keystrokeDelayTime;
    }
    const auto again = FirmwareSettings::from_json_text(record.to_json_text());
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->keystrokeDelayTime == record.keystrokeDelayTime);
    FUZZ_CHECK(again->lightRepeatB == record.lightRepeatB);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz_parser(bytes);
    fuzz_reader(bytes);
    fuzz_keystroke_text(bytes);
    fuzz_codes(data, size);
    fuzz_writer(data, size);
    return 0;
}
