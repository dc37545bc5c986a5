/*
 * Converts keystroke strings to pairs of key code and modifier bits and back, and builds on that
 * to turn a whole Settings into a FirmwareSettings and the reverse. Towards the device, each
 * keystroke is split and looked up, the numbers are gathered by field name, and
 * FirmwareSettings::from_fields makes the final checks. Towards the window, each pair becomes text
 * again, with failures collected so that one message covers all six keys. The helpers search the
 * constant tables from the header in both directions, and no call leaves state behind for the
 * next.
 */
#include "util/settings_translation.h"

#include <vector>

#include <fmt/format.h>

#include "util/utf8.h"

namespace lumen {

namespace {

constexpr std::int64_t kMaxCodePoint = 0x10FFFF;

// Surrogates are halves of UTF-16 pairs, not characters, so both directions refuse them through
// names_character().
bool is_surrogate(std::int64_t code) { return code >= 0xD800 && code <= 0xDFFF; }

bool names_character(std::int64_t code) { return code >= 0 && code <= kMaxCodePoint && !is_surrogate(code); }

// The code point of `text` when it is the well-formed UTF-8 encoding of
// exactly one code point: no overlong forms, no surrogates, nothing above
// U+10FFFF, no bytes before or after.
std::optional<std::int64_t> single_code_point(std::string_view text) {
    // An empty part names no character; returning here also keeps the read of text[0] in bounds.
    if (text.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    std::int64_t code = 0;
    std::int64_t smallest = 0;
    if (lead < 0x80) {
        length = 1;
        code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        // The least code point that needs this many bytes. An overlong form decodes to less: C0 80
        // gives 0, which is below 0x80 and is refused at the end.
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        smallest = 0x10000;
    } else {
        return std::nullopt;  // a continuation byte or 0xF8-0xFF
    }
    // The lead byte fixes the length, so a truncated character and one followed by more text both
    // fail here, and the loop below can index without further bounds checks.
    if (text.size() != length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits. For E2 82 AC the code goes from 0x2 to 0x82 to
        // 0x20AC, the euro sign.
        code = (code << 6) | (byte & 0x3F);
    }
    if (code < smallest || !names_character(code)) return std::nullopt;
    return code;
}

// UTF-8 encoding of a code point that names_character() accepts.
std::string encode_utf8(std::int64_t code) {
    std::string out;
    utf8::append(out, static_cast<char32_t>(code));
    return out;
}

std::optional<std::int64_t> key_code_of_name(std::string_view name) {
    for (const auto& [key_name, code] : KEY_TRANSLATION) {
        if (key_name == name) return code;
    }
    return std::nullopt;
}

std::optional<std::string_view> key_name_of_code(std::int64_t code) {
    for (const auto& [key_name, key_code] : KEY_TRANSLATION) {
        if (key_code == code) return key_name;
    }
    return std::nullopt;
}

std::int64_t modifier_bit_of_name(std::string_view name) {
    for (const auto& [modifier_name, bit] : MODIFIER_TRANSLATION) {
        if (modifier_name == name) return bit;
    }
    // Zero sets no bit, so the caller can OR in the result for a part that is not a modifier
    // without testing it first.
    return 0;
}

std::int64_t product_number(std::string_view family) {
    for (const auto& [number, name] : FAMILY_TYPE_TRANSLATION) {
        if (name == family) return number;
    }
    // Zero is free to mean "no such family" because no table entry uses it as a product number.
    return 0;
}

}  // namespace

std::optional<std::string> family_name(std::int64_t product) {
    for (const auto& [number, name] : FAMILY_TYPE_TRANSLATION) {
        if (number == product) return std::string(name);
    }
    return std::nullopt;
}

// "CTRL + SHIFT + a" splits into three parts and gives key 97 and modifier 1 | 2 = 3. The plus key
// survives as well: "CTRL + +" splits once, at the first separator, and leaves "+" as the last
// part, key 43.
std::pair<std::int64_t, std::int64_t> _translate_keystroke_to_key_modifier(std::string_view keystroke) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t found = keystroke.find(KEYSTROKE_SEPARATOR, start);
        if (found == std::string_view::npos) {
            // The remainder is stored even when empty, so parts has at least one element and
            // parts.back() below is valid for an empty keystroke too.
            parts.push_back(keystroke.substr(start));
            break;
        }
        parts.push_back(keystroke.substr(start, found - start));
        start = found + KEYSTROKE_SEPARATOR.size();
    }

    std::int64_t key = 0;
    // Names go first, though a name of two or more letters could not pass as a single character
    // anyway; a part such as "CTRL" fails both lookups and leaves the key at 0.
    if (auto named = key_code_of_name(parts.back())) {
        key = *named;
    } else if (auto character = single_code_point(parts.back())) {
        key = *character;
    }

    std::int64_t modifier = 0;
    for (std::string_view part : parts) modifier |= modifier_bit_of_name(part);
    return {key, modifier};
}

std::expected<std::string, std::string> _translate_key_modifier_to_keystroke(std::int64_t key, std::int64_t modifier) {
    if (!names_character(key)) {
        return std::unexpected(fmt::format("key code {} names no character", key));
    }
    std::string text;
    auto append = [&](std::string_view part) {
        if (!text.empty()) text += KEYSTROKE_SEPARATOR;
        text += part;
    };
    // Table order decides the order of the names, and bits outside the table are ignored. Modifier
    // 3 with key 128 gives "CTRL + SHIFT + F1".
    for (const auto& [name, bit] : MODIFIER_TRANSLATION) {
        if ((modifier & bit) != 0) append(name);
    }
    if (key != 0) {
        // The table is asked before the code is encoded, so 128 to 151 come out as key names, not
        // as the characters with those code points.
        if (auto name = key_name_of_code(key)) {
            append(*name);
        } else {
            append(encode_utf8(key));
        }
    }
    return text;
}

Checked<FirmwareSettings> translate_settings_to_json(const Settings& formatted_settings,
                                                     std::string_view firmware_version, std::string_view family_type) {
    const auto& k = formatted_settings.keystrokes;
    FieldMap fields;
    // Stores one keystroke under its two field names. The names must match those from_fields
    // expects, since the map is the sole link between the two.
    auto put_keystroke = [&](std::string_view key_field, std::string_view modifier_field, std::string_view text) {
        const auto [key, modifier] = _translate_keystroke_to_key_modifier(text);
        fields.emplace(std::string(key_field), key);
        fields.emplace(std::string(modifier_field), modifier);
    };
    put_keystroke("forwardAKey", "forwardAModifier", k.forward_a);
    put_keystroke("backAKey", "backAModifier", k.back_a);
    put_keystroke("blankAKey", "blankAModifier", k.blank_a);
    put_keystroke("forwardBKey", "forwardBModifier", k.forward_b);
    put_keystroke("backBKey", "backBModifier", k.back_b);
    put_keystroke("blankBKey", "blankBModifier", k.blank_b);
    fields.emplace("firmwareVersion", std::string(firmware_version));
    fields.emplace("productType", product_number(family_type));
    // The record takes the product only when it is a finite whole number in
    // range; 1.001 s gives 1000.9999999999999 and fails there.
    fields.emplace("keystrokeDelayTime", k.delay * 1000.0);
    return FirmwareSettings::from_fields(fields);
}

std::expected<Settings, std::string> translate_json_to_settings(const FirmwareSettings& firmware_settings) {
    const auto& f = firmware_settings;
    std::string errors;
    // Returns an empty string on failure and adds the reason to errors, so the remaining keys are
    // still translated and reported. Messages follow the order of the calls below, joined by "; ".
    auto keystroke = [&](std::string_view key_field, std::int64_t key, std::int64_t modifier) {
        auto text = _translate_key_modifier_to_keystroke(key, modifier);
        if (text) return std::move(*text);
        errors += fmt::format("{}{}: {}", errors.empty() ? "" : "; ", key_field, text.error());
        return std::string();
    };
    Settings settings;
    settings.keystrokes.forward_a = keystroke("forwardAKey", f.forwardAKey, f.forwardAModifier);
    settings.keystrokes.forward_b = keystroke("forwardBKey", f.forwardBKey, f.forwardBModifier);
    settings.keystrokes.back_a = keystroke("backAKey", f.backAKey, f.backAModifier);
    settings.keystrokes.back_b = keystroke("backBKey", f.backBKey, f.backBModifier);
    settings.keystrokes.blank_a = keystroke("blankAKey", f.blankAKey, f.blankAModifier);
    settings.keystrokes.blank_b = keystroke("blankBKey", f.blankBKey, f.blankBModifier);
    if (!errors.empty()) return std::unexpected(std::move(errors));
    // Dividing by a real 1000.0 keeps the fraction: 250 ms becomes 0.25 s, where integer division
    // would give 0.
    settings.keystrokes.delay = static_cast<double>(f.keystrokeDelayTime) / 1000.0;
    // The device's light fields are not read here. The dereference relies on DEFAULT_SETTINGS
    // holding light cues.
    settings.light_cues = *DEFAULT_SETTINGS.light_cues;
    settings.sound_cues = Settings::SoundCues{"forward", "back", "blank"};
    return settings;
}

}  // namespace lumen
