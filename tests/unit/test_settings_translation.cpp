// Keystroke strings, the tables, and the translations between Settings and
// FirmwareSettings.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/settings_model.h"
#include "util/settings_translation.h"

namespace lumen {
namespace {

using Codes = std::pair<std::int64_t, std::int64_t>;

// The names stand in bit order, from CTRL = 1 and SHIFT = 2 up to RLOGO = 128, and add up to 255.
// The translation back to text writes them in this same order, so the constant serves both
// directions.
const std::string kAllModifiers = "CTRL + SHIFT + ALT + LOGO + RCTRL + RSHIFT + RALT + RLOGO";

TEST(KeystrokeToCodes, Table) {
    struct Case {
        std::string text;
        Codes codes;
    };
    // The text is split at each space, plus, space. Each part that is a modifier name sets its
    // bit, and the last part also gives the key, by name or as a single character. "CTRL + SHIFT +
    // A" gives 1 | 2 = 3 and 65; a repeated SHIFT sets the same bit again, so the result stays 3.
    // "CTRL +  + A" has an empty middle part, which adds nothing.
    const std::vector<Case> cases = {
        {"RIGHT", {148, 0}},
        {"B", {66, 0}},
        {"b", {98, 0}},
        {"CTRL + SHIFT + A", {65, 3}},
        {"ALT + F4", {131, 4}},
        {"RLOGO + UP", {151, 128}},
        {"F1", {128, 0}},
        {kAllModifiers + " + PAGEDOWN", {147, 255}},
        // A bare modifier counts in the last place too.
        {"CTRL", {0, 1}},
        {"", {0, 0}},
        // Names match exactly, case included; unknown names give no key.
        {"right", {0, 0}},
        {"ctrl + a", {97, 0}},
        {"ESC", {0, 0}},
        {"F13", {0, 0}},
        {"CTRL + ESC", {0, 1}},
        {"CTRL+A", {0, 0}},
        {" CTRL + A", {65, 0}},
        // Only the last part gives the key.
        {"A + CTRL", {0, 1}},
        {"RIGHT + A", {65, 0}},
        // Separators: "+" and space as keys, empty parts, repetition, order.
        {"+", {43, 0}},
        {"CTRL + +", {43, 1}},
        {" ", {32, 0}},
        {"CTRL +  ", {32, 1}},
        {"CTRL + ", {0, 1}},
        {"CTRL +  + A", {65, 1}},
        {"SHIFT + CTRL + A", {65, 3}},
        {"CTRL + SHIFT + SHIFT + A", {65, 3}},
        // Characters are counted as code points of the UTF-8 text.
        {"\xC3\xA9", {233, 0}},
        {"SHIFT + \xF0\x9F\x98\x80", {0x1F600, 2}},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF, 0}},
        {"\xC2\x94", {148, 0}},
        {"ab", {0, 0}},
        {"e\xCC\x81", {0, 0}},  // e and a combining accent: two code points
        // Text that is not valid UTF-8 gives no key; modifiers still count.
        {"\xFF", {0, 0}},
        {"CTRL + \xC3", {0, 1}},
        {"\xC1\x81", {0, 0}},          // overlong "A"
        {"\xED\xA0\x80", {0, 0}},      // encoded surrogate D800
        {"\xF4\x90\x80\x80", {0, 0}},  // above 10FFFF
        {"\x80", {0, 0}},
        {std::string("\0", 1), {0, 0}},
    };
    for (const auto& c : cases) {
        // The quotes around the text make leading and trailing spaces visible in a failure
        // message.
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(_translate_keystroke_to_key_modifier(c.text), c.codes);
    }
}

TEST(CodesToKeystroke, Table) {
    struct Case {
        std::int64_t key;
        std::int64_t modifier;
        std::optional<std::string> text;  // nothing: the key names no character
    };
    // Only the low eight bits of the modifier count: 256 sets none of them and gives just B, while
    // -1 sets them all. Key 0 adds no part, so {0, 1} is CTRL without a separator after it. Keys
    // 128, 148 and 151 have names, but 152 is written as the character with that code. The
    // surrogates 0xD800 to 0xDFFF are refused, and their neighbours on both sides are accepted.
    const std::vector<Case> cases = {
        {148, 0, "RIGHT"},
        {65, 3, "CTRL + SHIFT + A"},
        {97, 2, "SHIFT + a"},
        {32, 1, "CTRL +  "},
        {43, 1, "CTRL + +"},
        {0, 0, ""},
        {0, 1, "CTRL"},
        {0, 3, "CTRL + SHIFT"},
        {0, 255, kAllModifiers},
        {66, 256, "B"},
        {66, -1, kAllModifiers + " + B"},
        {151, 128, "RLOGO + UP"},
        {128, 0, "F1"},
        {152, 0, "\xC2\x98"},
        {233, 0, "\xC3\xA9"},
        {0xD7FF, 0, "\xED\x9F\xBF"},
        {0xE000, 0, "\xEE\x80\x80"},
        {0x1F600, 4, "ALT + \xF0\x9F\x98\x80"},
        {0x10FFFF, 0, "\xF4\x8F\xBF\xBF"},
        {-1, 0, std::nullopt},
        {0x110000, 0, std::nullopt},
        {0xD800, 0, std::nullopt},
        {0xDFFF, 1, std::nullopt},
        {std::numeric_limits<std::int64_t>::min(), 0, std::nullopt},
        {std::numeric_limits<std::int64_t>::max(), 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << ", " << c.modifier);
        const auto text = _translate_key_modifier_to_keystroke(c.key, c.modifier);
        if (c.text) {
            ASSERT_TRUE(text.has_value()) << text.error();
            EXPECT_EQ(*text, *c.text);
        } else {
            ASSERT_FALSE(text.has_value()) << *text;
            // The failure must quote the refused code in decimal, so that the message tells which
            // key was wrong.
            EXPECT_NE(text.error().find(std::to_string(c.key)), std::string::npos) << text.error();
        }
    }
}

TEST(KeystrokeRoundTrip, TextToCodesAndBack) {
    // Going through the codes brings a text to one spelling: modifiers in bit order, repeats
    // dropped, unknown names lost. SHIFT + CTRL gives 2 | 1 = 3, which is written as CTRL + SHIFT.
    // The character U+0094 has code 148, the code of RIGHT, so it comes back as that name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"SHIFT + CTRL + A", "CTRL + SHIFT + A"},
        {"CTRL + CTRL + A", "CTRL + A"},
        {"RIGHT + A", "A"},
        {"right", ""},
        {"ESC", ""},
        {"", ""},
        {"CTRL", "CTRL"},
        {"\xC2\x94", "RIGHT"},
        {"RLOGO + ALT + \xF0\x9F\x98\x80", "ALT + RLOGO + \xF0\x9F\x98\x80"},
    };
    for (const auto& [text, back] : cases) {
        SCOPED_TRACE("\"" + text + "\"");
        const auto [key, modifier] = _translate_keystroke_to_key_modifier(text);
        // An expected equals a plain value only when it holds one, so a failed translation fails
        // this comparison without a check of its own.
        EXPECT_EQ(_translate_key_modifier_to_keystroke(key, modifier), back);
    }
}

TEST(KeystrokeRoundTrip, EveryModifierByteComesBack) {
    // The keys cover the ways a last part can look: none at all, a plain character, the space and
    // the plus that the separator is made of, and a named key.
    for (std::int64_t key : {0, 65, 32, 43, 148}) {
        for (std::int64_t modifier = 0; modifier <= 255; ++modifier) {
            SCOPED_TRACE(testing::Message() << key << ", " << modifier);
            const auto text = _translate_key_modifier_to_keystroke(key, modifier);
            ASSERT_TRUE(text.has_value());
            EXPECT_EQ(_translate_keystroke_to_key_modifier(*text), Codes(key, modifier));
        }
    }
    // Bits above bit 7 are dropped on the way.
    EXPECT_EQ(_translate_keystroke_to_key_modifier(*_translate_key_modifier_to_keystroke(65, 0x1FF)), Codes(65, 255));
}

// Every code point that names a character, in every plane, survives codes ->
// text -> codes; this is what keeps the UTF-8 encoder and decoder in step.
TEST(KeystrokeRoundTrip, EveryCodePointComesBack) {
    // Mismatches are counted by hand because an assertion for each of the more than a million code
    // points could flood the output; only the first five are reported one by one.
    int mismatches = 0;
    for (std::int64_t key = 0; key <= 0x10FFFF; ++key) {
        // Surrogates name no character and have no valid UTF-8 form, so the translation refuses
        // them and they cannot come back.
        if (key >= 0xD800 && key <= 0xDFFF) continue;
        // Modifier 5 is CTRL and ALT, so each key also passes through the splitting at separators.
        // Key 0 gives just the two names and still has to return as 0.
        const auto text = _translate_key_modifier_to_keystroke(key, 5);
        const bool ok = text.has_value() && _translate_keystroke_to_key_modifier(*text) == Codes(key, 5);
        if (!ok && ++mismatches <= 5) ADD_FAILURE() << "key code " << key << " does not come back";
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(FamilyTable, LooksUpByNumber) {
    EXPECT_EQ(family_name(1), "Sprig");
    EXPECT_EQ(family_name(2), "Bough");
    EXPECT_EQ(family_name(4), "Lumenstave");
    // The number has to match exactly. 3 names no family, although it has the bits of both 1 and
    // 2.
    for (std::int64_t other : {0, 3, 5, -1}) EXPECT_EQ(family_name(other), std::nullopt) << other;
}

TEST(SettingsToJson, DefaultSettingsWrittenByteForByte) {
    const auto record = translate_settings_to_json(DEFAULT_SETTINGS, "1.0.0", "Lumenstave");
    ASSERT_TRUE(record.has_value()) << record.error().describe();
    // The text is compared as a whole, so field order, spacing and the nulls are all fixed. The
    // three light fields are null although the default settings do hold light cues: the
    // translation does not carry them over.
    EXPECT_EQ(record->to_json_text(),
              R"({"firmwareVersion":"1.0.0","productType":4,"forwardAKey":148,"forwardAModifier":0,)"
              R"("backAKey":149,"backAModifier":0,"blankAKey":66,"blankAModifier":0,"forwardBKey":148,)"
              R"("forwardBModifier":0,"backBKey":149,"backBModifier":0,"blankBKey":66,"blankBModifier":0,)"
              R"("keystrokeDelayTime":0,"lightRepeatA":null,"lightRepeatB":null,"lightCueAnimation":null})");
}

// Six different keystrokes, so that a keystroke written to the wrong field shows.
Settings distinct_settings() {
    Settings s;
    // Each keystroke has its own letter and its own single modifier bit, from 1 to 32, so mixing
    // up two fields changes both the key and the modifier.
    s.keystrokes = {"CTRL + A", "SHIFT + B", "ALT + C", "LOGO + D", "RCTRL + E", "RSHIFT + F", 0.5};
    return s;  // no light cues and no sound cues: they are not needed
}

TEST(SettingsToJson, FillsEachActionAndSet) {
    const auto record = translate_settings_to_json(distinct_settings(), "v", "Bough");
    ASSERT_TRUE(record.has_value()) << record.error().describe();
    // The light fields are left as the struct sets them, and the comparison of whole records
    // covers them too.
    FirmwareSettings expected;
    expected.firmwareVersion = "v";
    expected.productType = 2;
    expected.forwardAKey = 'A';
    expected.forwardAModifier = 1;
    expected.backAKey = 'B';
    expected.backAModifier = 2;
    expected.blankAKey = 'C';
    expected.blankAModifier = 4;
    expected.forwardBKey = 'D';
    expected.forwardBModifier = 8;
    expected.backBKey = 'E';
    expected.backBModifier = 16;
    expected.blankBKey = 'F';
    expected.blankBModifier = 32;
    expected.keystrokeDelayTime = 500;
    EXPECT_EQ(*record, expected);
}

TEST(SettingsToJson, ProductNumberByExactFamilyName) {
    // Case and trailing spaces matter. A name that is not in the table does not fail the
    // translation but gives 0, a number for which family_name() finds nothing.
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"Sprig", 1}, {"Bough", 2}, {"Lumenstave", 4}, {"unknown", 0}, {"lumenstave", 0}, {"", 0}, {"Lumenstave ", 0},
    };
    for (const auto& [family, number] : cases) {
        SCOPED_TRACE(family);
        const auto record = translate_settings_to_json(DEFAULT_SETTINGS, "1.0.0", family);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->productType, number);
    }
}

TEST(SettingsToJson, DelayMustGiveWholeMilliseconds) {
    struct Case {
        double delay;
        std::optional<std::int64_t> milliseconds;  // nothing: the translation fails
        const char* shown = "";                    // the offending value in the failure
    };
    // The delay times 1000 must be a whole number as a double, with no tolerance: 0.3 gives 300,
    // but 1.001 gives 1000.9999999999999 and fails. 1e300 is whole but far beyond a 64-bit
    // integer. There is no limit to the window's steps here, so -0.25 and 1.5 pass.
    const std::vector<Case> cases = {
        {0.0, 0},
        {0.25, 250},
        {0.5, 500},
        {0.75, 750},
        {1.0, 1000},
        {0.3, 300},
        {-0.25, -250},
        {1.5, 1500},
        {1.0 / 3.0, std::nullopt, "333.3333333333333"},
        {1.001, std::nullopt, "1000.9999999999999"},
        {std::nan(""), std::nullopt, "nan"},
        {HUGE_VAL, std::nullopt, "inf"},
        {1e300, std::nullopt, "1e+303"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        Settings s = DEFAULT_SETTINGS;
        s.keystrokes.delay = c.delay;
        const auto record = translate_settings_to_json(s, "1.0.0", "Lumenstave");
        if (c.milliseconds) {
            ASSERT_TRUE(record.has_value()) << record.error().describe();
            EXPECT_EQ(record->keystrokeDelayTime, *c.milliseconds);
        } else {
            ASSERT_FALSE(record.has_value());
            // The error names the firmware record's field, keystrokeDelayTime, and not the delay
            // of the settings it was computed from.
            EXPECT_EQ(record.error().fields(), std::vector<std::string>{"keystrokeDelayTime"});
            EXPECT_NE(record.error().describe().find(c.shown), std::string::npos) << record.error().describe();
        }
    }
}

TEST(JsonToSettings, KeystrokesDelayAndDefaults) {
    FirmwareSettings f = *translate_settings_to_json(distinct_settings(), "v", "Bough");
    // The time is divided by 1000 and not clamped, so -250 must come out as -0.25 seconds.
    f.keystrokeDelayTime = -250;
    f.lightRepeatA = 7;
    f.lightCueAnimation = 9;
    const auto settings = translate_json_to_settings(f);
    ASSERT_TRUE(settings.has_value()) << settings.error();
    Settings expected = distinct_settings();
    expected.keystrokes.delay = -0.25;
    // The cues come from the defaults and not from the record: lightRepeatA is 7 above, yet the
    // multiplier is 1. They are filled in even though distinct_settings() has none.
    expected.light_cues = Settings::LightCues{1, 1, "Slow"};
    expected.sound_cues = Settings::SoundCues{"forward", "back", "blank"};
    EXPECT_EQ(*settings, expected);

    f.keystrokeDelayTime = 1500;
    EXPECT_EQ(translate_json_to_settings(f)->keystrokes.delay, 1.5);
}

TEST(JsonToSettings, FailsWhenAKeyCodeNamesNoCharacter) {
    const std::vector<std::int64_t> keys = {-1, 0x110000, 0xD800};
    for (std::int64_t key : keys) {
        SCOPED_TRACE(key);
        FirmwareSettings f = *translate_settings_to_json(DEFAULT_SETTINGS, "1.0.0", "Lumenstave");
        // Only one of the six keys is bad, so the message has to name this field and its code to
        // be of use. A single bad key fails the whole translation.
        f.backBKey = key;
        const auto settings = translate_json_to_settings(f);
        ASSERT_FALSE(settings.has_value());
        EXPECT_NE(settings.error().find("backBKey"), std::string::npos) << settings.error();
        EXPECT_NE(settings.error().find(std::to_string(key)), std::string::npos) << settings.error();
    }
}

// A record read from the remote, translated to Settings and straight back with
// its own version and family, keeps everything but the light fields.
TEST(RecordRoundTrip, DeviceRecordComesBackAsRead) {
    auto record = [](std::int64_t product, std::int64_t key, std::int64_t modifier, std::int64_t delay) {
        FirmwareSettings f;
        f.firmwareVersion = "3.2.1-\xC3\xA9";
        f.productType = product;
        f.forwardAKey = key;
        f.forwardAModifier = modifier;
        f.backAKey = 149;
        // The complement gives this field a different modifier from forwardAModifier in each
        // record, since 255 - m never equals m for a whole number. Swapped modifiers would show.
        f.backAModifier = 255 - modifier;
        // With key 0 the keystroke is only modifier names, and with modifier 0 as well it is an
        // empty text. Both must come back as the same codes.
        f.blankAKey = 0;
        f.blankAModifier = modifier;
        f.forwardBKey = 0x1F600;
        f.forwardBModifier = 1;
        f.backBKey = 32;
        f.backBModifier = 2;
        f.blankBKey = 43;
        f.blankBModifier = 4;
        f.keystrokeDelayTime = delay;
        f.lightRepeatA = 5;
        f.lightRepeatB = 6;
        f.lightCueAnimation = 7;
        return f;
    };
    auto there_and_back = [](const FirmwareSettings& f) {
        const auto settings = translate_json_to_settings(f);
        if (!settings) {
            // The two translations fail with different error types, a text and a
            // ConstructionError. The text is wrapped so that both ways out of the lambda return
            // the same type.
            return Checked<FirmwareSettings>(std::unexpected(ConstructionError{"Settings", {{"", settings.error()}}}));
        }
        // The family name is dereferenced unchecked, so the record's productType must be one of
        // the known numbers 1, 2 and 4.
        return translate_settings_to_json(*settings, f.firmwareVersion, *family_name(f.productType));
    };

    // The keys take one to four bytes as UTF-8 and include the largest two-byte code, 0x7FF, and
    // the last code point, 0x10FFFF. 0x94 is 148, which travels as the name RIGHT and not as a
    // character.
    const std::int64_t keys[] = {1, 65, 0x94, 0x7FF, 0xFFFD, 0x10FFFF};
    int tried = 0;
    for (std::int64_t product : {1, 2, 4}) {
        for (std::int64_t modifier = 0; modifier <= 255; ++modifier) {
            const std::int64_t key = keys[modifier % std::size(keys)];
            // The remainder keeps the delay between 0 and 1000 while spreading it over many
            // values: modifier 255 with product 4 gives 1789 % 1001 = 788.
            const std::int64_t delay = (modifier * 7 + product) % 1001;
            SCOPED_TRACE(testing::Message() << product << ", " << key << ", " << modifier << ", " << delay);
            FirmwareSettings f = record(product, key, modifier, delay);
            const auto back = there_and_back(f);
            ASSERT_TRUE(back.has_value()) << back.error().describe();
            // The way back leaves the light fields null, so they are cleared in the original
            // before comparing. This has to come after the translation, which should see them
            // filled.
            f.lightRepeatA.reset();
            f.lightRepeatB.reset();
            f.lightCueAnimation.reset();
            EXPECT_EQ(*back, f);
            ++tried;
        }
    }
    // Confirms that the loops really ran over all 768 combinations; an empty loop would otherwise
    // pass without checking anything.
    EXPECT_EQ(tried, 3 * 256);

    // Each delay is divided by 1000 and multiplied again, and the product must be exactly whole or
    // the record is refused. Trying each millisecond up to 1000 shows that rounding in the doubles
    // spoils none of them.
    for (std::int64_t delay = 0; delay <= 1000; ++delay) {
        const auto back = there_and_back(record(4, 65, 0, delay));
        ASSERT_TRUE(back.has_value()) << delay << ": " << back.error().describe();
        EXPECT_EQ(back->keystrokeDelayTime, delay);
    }

    // One millisecond further the round trip breaks: 1001 becomes 1.001 seconds, and that times
    // 1000 is 1000.9999999999999, which is not whole. The translation reports this and does not
    // round.
    const auto too_fine = there_and_back(record(4, 65, 0, 1001));
    ASSERT_FALSE(too_fine.has_value());
    EXPECT_EQ(too_fine.error().fields(), std::vector<std::string>{"keystrokeDelayTime"});
}

}  // namespace
}  // namespace lumen
