// libFuzzer target over the device settings file reader and writer and the
// keystroke translation. Built and run by scripts/fuzz.sh; not part of the
// CMake build.
//
// Invariants checked on every input:
// - nothing crashes, and no sanitizer fires;
// - a record that the reader accepts is written, and reading that text again
//   gives the same record; writing it again gives the same text;
// - a record translated to Settings and back keeps its key codes, and its
//   modifier bits less the bits above bit 7;
// - keystroke text -> codes -> text -> codes gives the same codes;
// - codes that name a character -> text -> codes gives the same key and the
//   low eight modifier bits;
// - the writer never fails, whatever bytes the version holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "util/settings_model.h"
#include "util/settings_translation.h"

namespace {

using Json = nlohmann::ordered_json;
using lumen::FirmwareSettings;

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

void check_record_survives_writing(const FirmwareSettings& record) {
    const std::string text = record.to_json_text();
    const Json parsed = Json::parse(text, nullptr, false);
    FUZZ_CHECK(!parsed.is_discarded());
    const auto again = FirmwareSettings::from_json(parsed);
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

void fuzz_reader(std::string_view bytes) {
    const Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (value.is_discarded()) return;
    const auto record = FirmwareSettings::from_json(value);
    if (!record) {
        FUZZ_CHECK(!record.error().errors.empty());
        (void)record.error().describe();
        return;
    }
    check_record_survives_writing(*record);
    check_translation_keeps_codes(*record);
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
    const auto again = FirmwareSettings::from_json(Json::parse(record.to_json_text(), nullptr, false));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->keystrokeDelayTime == record.keystrokeDelayTime);
    FUZZ_CHECK(again->lightRepeatB == record.lightRepeatB);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz_reader(bytes);
    fuzz_keystroke_text(bytes);
    fuzz_codes(data, size);
    fuzz_writer(data, size);
    return 0;
}
