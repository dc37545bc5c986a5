/*
 * Reads and writes the JSON text that carries six keystrokes and a delay. A read goes through
 * read_json(), which bounds and parses the file, then through layout_from() or record_from(),
 * which check the value and fill a Taken. The first check that fails ends the read with a Refusal,
 * so a caller gets a complete Taken or none. layout_text() goes the other way and applies the same
 * name and keystroke checks before it builds any text. The functions share no mutable state; the
 * kKeystrokes table ties reading, checking and writing to the same six members.
 */
#include "layout_file.h"

#include <cmath>
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "settings.h"
#include "util/file_io.h"
#include "util/json_text.h"
#include "util/settings_translation.h"

namespace lumen::layout_file {

namespace {

using Json = nlohmann::ordered_json;

// The keystroke members of a layout file, in the order the window's table
// shows them, with the field of the record each fills.
struct KeystrokeMember {
    const char* key;
    std::string Settings::Keystrokes::*field;
};
// An entry here is at once a required member in layout_from(), a text checked by
// keystrokes_problem() and a member written by layout_text(). The order also decides which of
// several bad keystrokes is reported, as the loops stop at the first.
constexpr KeystrokeMember kKeystrokes[] = {
    {"forward_a", &Settings::Keystrokes::forward_a}, {"back_a", &Settings::Keystrokes::back_a},
    {"blank_a", &Settings::Keystrokes::blank_a},     {"forward_b", &Settings::Keystrokes::forward_b},
    {"back_b", &Settings::Keystrokes::back_b},       {"blank_b", &Settings::Keystrokes::blank_b},
};

// The number of characters in `text`, or nothing when it is not valid UTF-8
// (overlong forms, surrogates and values beyond U+10FFFF included).
std::optional<std::size_t> characters(std::string_view text) {
    // Counts code points, not bytes or visible glyphs: é stored as one character counts 1, as e
    // with a combining accent 2. For the bytes C3 A9 the lead gives length 2 and cp 3, the next
    // byte makes it (3 << 6) | 0x29 = 0xE9, and i moves on by 2 while count grows by 1.
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07;
        } else {
            return std::nullopt;
        }
        // Must come before the loop below, which reads text[i + k] unchecked; a sequence cut off
        // at the end of the text stops here.
        if (i + length > text.size()) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (next & 0x3F);
        }
        // The smallest value that needs a sequence of each length, indexed by length (0 is never
        // used). C0 80 decodes to 0, below the 0x80 a two-byte form must reach, so it is refused
        // as overlong.
        constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        i += length;
    }
    return count;
}

// The delay a file holds, as the window can take it: the step it rounds to,
// or why there is none.
std::expected<std::pair<double, bool>, std::string> delay_for_window(std::int64_t milliseconds, double seconds) {
    // The step decides, and `milliseconds` serves the sign test and the messages, so both
    // arguments must describe the same delay. The bool of the pair tells that the step differs
    // from `seconds`, that is, that rounding took place.
    const auto step = SettingsInterface::delay_step(seconds);
    // Rounded, not cast: the constants are seconds in floating point, and a product just under a
    // whole number would lose a millisecond in the message.
    const auto longest = std::llround(SettingsInterface::LONGEST_DELAY * 1000);
    const auto step_ms = std::llround(SettingsInterface::DELAY_STEP * 1000);
    if (!step && milliseconds < 0)
        return std::unexpected(fmt::format("its keystroke delay of {} ms is below 0 ms; the remote takes 0 to {} ms",
                                           milliseconds, longest));
    if (!step)
        return std::unexpected(fmt::format(
            "its keystroke delay of {} ms is longer than the {} ms the remote takes at most (0 to {} ms in steps of "
            "{} ms)",
            milliseconds, longest, longest, step_ms));
    return std::pair{*step, *step != seconds};
}

std::unexpected<Refusal> refuse(std::string plain, std::string cause = {}) {
    return std::unexpected(Refusal{std::move(plain), std::move(cause)});
}

// What a file was expected to be, in the words of a refusal.
struct Kind {
    std::size_t limit;
    const char* too_large;
    const char* not_json;
};
constexpr Kind kSettingsFile{file_io::SETTINGS_FILE_LIMIT, "it is far too large to be a settings file",
                             "it is not a settings file in the remote's format"};
constexpr Kind kLayoutFile{LAYOUT_FILE_LIMIT, "it is far too large to be a layout",
                           "its text is damaged: it is not a layout file"};

// Why the file at `path` could not be read, as a person would put it.
std::string plain_file_failure(const std::string& path, const Kind& kind) {
    std::error_code ec;
    // The path is UTF-8. Going through u8string says so; a plain std::string would be read in the
    // system's code page on Windows.
    const auto where = std::filesystem::path(std::u8string(path.begin(), path.end()));
    const auto status = std::filesystem::status(where, ec);
    if (!std::filesystem::exists(status)) return "the file is not there (it may have been moved or deleted)";
    if (!std::filesystem::is_regular_file(status)) return "it is a folder or a device, not a file";
    if (std::filesystem::file_size(where, ec) > kind.limit) return kind.too_large;
    return "the file could not be read";
}

// The same words as kSettingsFile.not_json, so that text that is no JSON and JSON that is no
// record read alike to the person; only the cause differs.
constexpr const char* kNotASettingsFile = "it is not a settings file in the remote's format";

// The JSON value in the file at `path`, read as every file from outside is.
std::expected<Json, Refusal> read_json(const std::string& path, const Kind& kind) {
    const auto bytes = file_io::read_regular_file(path, kind.limit);
    // The plain reason comes from a second look at the path after the read failed, while the cause
    // is the read's own error. A file that changes in between can make the two differ.
    if (!bytes) return refuse(plain_file_failure(path, kind), bytes.error());
    auto value = parse_json_text(*bytes);
    if (!value) return refuse(kind.not_json, value.error());
    return std::move(*value);
}

// A number held as floating point does not count, even one without a fraction.
bool whole_number(const Json& value) { return value.is_number_integer() || value.is_number_unsigned(); }

// Checks run in the order format, version, name, keystrokes, delay. Each tests for presence and
// type before it takes the value, because the JSON library throws when a value is fetched as the
// wrong type.
std::expected<Taken, Refusal> layout_from(const Json& value) {
    if (!value.is_object()) return refuse("it is not a layout file: it holds no JSON object");
    const auto format = value.find("format");
    if (format == value.end() || !format->is_string() || format->get_ref<const std::string&>() != FORMAT)
        return refuse(fmt::format("it is not a layout file: it has no \"format\": \"{}\"", FORMAT));
    const auto version = value.find("version");
    if (version == value.end() || !whole_number(*version) || version->get<std::int64_t>() < 1)
        return refuse("its \"version\" is missing or not a whole number from 1 up");

    Taken taken;
    const auto name = value.find("name");
    if (name == value.end() || !name->is_string()) return refuse("its \"name\" is missing or not a text");
    taken.name = name->get<std::string>();
    if (auto problem = name_problem(taken.name)) return refuse("its \"name\" " + *problem);

    for (const auto& member : kKeystrokes) {
        const auto found = value.find(member.key);
        if (found == value.end() || !found->is_string())
            return refuse(fmt::format("its \"{}\" is missing or not a text", member.key));
        taken.keystrokes.*member.field = found->get<std::string>();
    }
    if (auto problem = keystrokes_problem(taken.keystrokes)) return refuse(*problem);

    const auto delay = value.find("delay_ms");
    if (delay == value.end() || !whole_number(*delay)) {
        // A delay that is present but of the wrong kind gets the more exact reason when
        // inexact_number() has one; otherwise the general refusal below covers it.
        if (delay != value.end())
            if (const auto inexact = inexact_number(*delay)) return refuse("its \"delay_ms\": " + describe(*inexact));
        return refuse("its \"delay_ms\" is missing or not a whole number of milliseconds");
    }
    // Has to precede the signed read: 9223372036854775808 would turn negative there and be refused
    // as a delay below 0 ms.
    if (delay->is_number_unsigned() && delay->get<std::uint64_t>() > std::uint64_t{INT64_MAX})
        return refuse("its \"delay_ms\" is beyond every delay the remote takes");
    taken.file_delay_ms = delay->get<std::int64_t>();
    const auto step = delay_for_window(taken.file_delay_ms, static_cast<double>(taken.file_delay_ms) / 1000.0);
    if (!step) return refuse(step.error());
    // The window gets the step, while file_delay_ms keeps the number the file held, so the two can
    // differ when `rounded` is set.
    taken.keystrokes.delay = step->first;
    taken.rounded = step->second;
    return taken;
}

// The counterpart of layout_from() for the remote's format. The name stays empty, and the record
// goes along in the result.
std::expected<Taken, Refusal> record_from(const Json& value) {
    auto record = FirmwareSettings::from_json(value);
    if (!record) return refuse(kNotASettingsFile, record.error().describe());
    if (!family_name(record->productType))
        return refuse(
            fmt::format("it names a product number ({}) that this program does not know", record->productType),
            fmt::format("product number {} names no family", record->productType));
    auto settings = translate_json_to_settings(*record);
    if (!settings) return refuse("it holds a keystroke that this program cannot show", settings.error());
    Taken taken;
    taken.keystrokes = settings->keystrokes;
    taken.file_delay_ms = record->keystrokeDelayTime;
    const auto step = delay_for_window(record->keystrokeDelayTime, settings->keystrokes.delay);
    if (!step) return refuse(step.error());
    taken.keystrokes.delay = step->first;
    taken.rounded = step->second;
    // Moved last, since the checks above still read the record.
    taken.record = std::move(*record);
    return taken;
}

}  // namespace

// The reasons have no subject, as callers put their own before them: "its "name" " in
// layout_from(), "the name " in layout_text(). NUL needs its own test because it is valid UTF-8
// and characters() would count it.
std::optional<std::string> name_problem(std::string_view name) {
    if (name.empty()) return "is empty";
    if (name.find('\0') != std::string_view::npos) return "holds a NUL character";
    const auto count = characters(name);
    if (!count) return "is not valid UTF-8 text";
    if (*count > NAME_LIMIT)
        return fmt::format("is {} characters long; a layout's name takes at most {}", *count, NAME_LIMIT);
    return std::nullopt;
}

std::optional<std::string> keystrokes_problem(const Settings::Keystrokes& keystrokes) {
    for (const auto& member : kKeystrokes) {
        const std::string& text = keystrokes.*member.field;
        // The text the remote's key code and modifier bits read back as: a
        // text in any other form (modifiers out of order, an unknown name)
        // would reach the remote as another keystroke than it says.
        const auto [key, modifier] = _translate_keystroke_to_key_modifier(text);
        const auto back = _translate_key_modifier_to_keystroke(key, modifier);
        if (!back || *back != text)
            return fmt::format("its \"{}\" of \"{}\" is no keystroke the remote can send as written", member.key, text);
    }
    return std::nullopt;
}

std::expected<Taken, Refusal> read_layout(const std::string& path) {
    const auto value = read_json(path, kLayoutFile);
    if (!value) return std::unexpected(value.error());
    return layout_from(*value);
}

std::expected<Taken, Refusal> read_record(const std::string& path) {
    const auto value = read_json(path, kSettingsFile);
    if (!value) return std::unexpected(value.error());
    return record_from(*value);
}

// The kind is not known until the text is parsed, so the settings file's limit and wording apply
// to layouts too. A "format" member of any value leads to layout_from(), which then refuses a
// wrong one by name.
std::expected<Taken, Refusal> read_any(const std::string& path) {
    const auto value = read_json(path, kSettingsFile);
    if (!value) return std::unexpected(value.error());
    // A layout says what it is; anything else is taken as the remote's record.
    if (value->is_object() && value->contains("format")) return layout_from(*value);
    return record_from(*value);
}

std::expected<std::string, std::string> layout_text(std::string_view name, const Settings::Keystrokes& keystrokes) {
    if (auto problem = name_problem(name)) return std::unexpected("the name " + *problem);
    if (auto problem = keystrokes_problem(keystrokes)) return std::unexpected(*problem);
    const auto step = SettingsInterface::delay_step(keystrokes.delay);
    // An exact comparison: a delay between two steps is refused here, not rounded as in reading,
    // so the caller must pass a value that delay_step() gives back unchanged.
    if (!step || *step != keystrokes.delay)
        return std::unexpected(
            fmt::format("its keystroke delay of {} s is not one the remote takes", keystrokes.delay));
    // The ordered JSON type keeps the order of insertion, so the file's members appear in the
    // order of these assignments.
    Json value = Json::object();
    value["format"] = FORMAT;
    value["version"] = VERSION;
    value["name"] = std::string(name);
    for (const auto& member : kKeystrokes) value[member.key] = keystrokes.*member.field;
    value["delay_ms"] = static_cast<std::int64_t>(std::llround(*step * 1000));
    // The name was checked to be valid UTF-8, so nothing is replaced.
    return value.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string file_name_for(std::string_view name, int attempt) {
    std::string stem;
    bool gap = false;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!plain) {
            // A run of other characters becomes one hyphen, written only once a further letter or
            // digit follows. So none stands at the start or end: "Keynote talk!" gives
            // "keynote-talk". Bytes of non-ASCII letters count as such characters too.
            gap = !stem.empty();
            continue;
        }
        // Tested before the hyphen and the letter are added, so a stem of 31 characters with a gap
        // pending can still grow to 33.
        if (stem.size() >= 32) break;
        if (gap) stem += '-';
        gap = false;
        stem += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    // A name without ASCII letters or digits ends up here; only the hash then tells such layouts
    // apart.
    if (stem.empty()) stem = "layout";
    // FNV-1a over the name's bytes.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : name) {
        // Without the cast, bytes from 0x80 up would be sign-extended where char is signed, and
        // one name would get different file names on different platforms.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    std::string file = fmt::format("{}-{:016x}", stem, hash);
    if (attempt > 1) file += fmt::format("-{}", attempt);
    return file + ".json";
}

}  // namespace lumen::layout_file
