// Translation between the window-side Settings and the remote's
// FirmwareSettings, the keystroke strings that stand for a key code with its
// modifier bits, and the tables behind them. No operation keeps state, and
// nothing here depends on Qt.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "util/settings_model.h"

namespace lumen {

// Product number to family name.
inline constexpr std::array<std::pair<std::int64_t, std::string_view>, 3> FAMILY_TYPE_TRANSLATION{{
    {1, "Sprig"},
    {2, "Bough"},
    {4, "Lumenstave"},
}};

// Key name to key code; the codes run from 128 upwards in table order.
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 24> KEY_TRANSLATION{{
    {"F1", 128},          {"F2", 129},         {"F3", 130},       {"F4", 131},      {"F5", 132},     {"F6", 133},
    {"F7", 134},          {"F8", 135},         {"F9", 136},       {"F10", 137},     {"F11", 138},    {"F12", 139},
    {"PRINTSCREEN", 140}, {"SCROLLLOCK", 141}, {"CAPSLOCK", 142}, {"NUMLOCK", 143}, {"INSERT", 144}, {"HOME", 145},
    {"PAGEUP", 146},      {"PAGEDOWN", 147},   {"RIGHT", 148},    {"LEFT", 149},    {"DOWN", 150},   {"UP", 151},
}};

// Modifier name to bit value, laid out as the modifier byte of a USB HID boot
// keyboard report: left Control, Shift, Alt, GUI in bits 0-3, the right-hand
// ones in bits 4-7.
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 8> MODIFIER_TRANSLATION{{
    {"CTRL", 1},
    {"SHIFT", 2},
    {"ALT", 4},
    {"LOGO", 8},
    {"RCTRL", 16},
    {"RSHIFT", 32},
    {"RALT", 64},
    {"RLOGO", 128},
}};

// The separator between the parts of a keystroke string.
inline constexpr std::string_view KEYSTROKE_SEPARATOR = " + ";

// The family name for a product number, or nothing when the table has none.
std::optional<std::string> family_name(std::int64_t product);

// The device record for a window record. Keystrokes become key codes and
// modifier bits; the product number is that of the family named exactly
// `family_type` (0 when none is); the delay in seconds times 1000 must be a
// finite whole number of milliseconds, or the construction fails naming
// keystrokeDelayTime and the product. Light fields stay empty.
Checked<FirmwareSettings> translate_settings_to_json(const Settings& formatted_settings,
                                                     std::string_view firmware_version, std::string_view family_type);

// The window record for a device record: keystroke strings from the codes,
// the delay in seconds, and the default light cues and sound cues. Fails,
// naming the field, when a key code names no character.
std::expected<Settings, std::string> translate_json_to_settings(const FirmwareSettings& firmware_settings);

// Keystroke string (UTF-8) to key code and modifier bits. The text is split
// at every " + " from left to right, nothing trimmed. The last part gives the
// key: a KEY_TRANSLATION name, or else exactly one character, whose code point
// is the key code; anything else (including text that is not valid UTF-8)
// leaves the key code 0. Every part that is a MODIFIER_TRANSLATION name sets
// its bit. Never fails.
std::pair<std::int64_t, std::int64_t> _translate_keystroke_to_key_modifier(std::string_view keystroke);

// Key code and modifier bits to a keystroke string (UTF-8): the names of the
// set bits 0-7 in table order, then the key's name or character, joined by
// " + ". Key code 0 gives no key. Fails for a key code that names no
// character: below 0, above 0x10FFFF, or in the surrogate range
// 0xD800-0xDFFF, which has no UTF-8 encoding.
std::expected<std::string, std::string> _translate_key_modifier_to_keystroke(std::int64_t key, std::int64_t modifier);

}  // namespace lumen
