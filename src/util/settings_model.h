// The window-side settings record with its defaults, and the device settings
// record that the remote keeps in its config.json.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace lumen {

// One field that failed a checked construction, and why.
struct FieldError {
    std::string field;
    std::string reason;
    bool operator==(const FieldError&) const = default;
};

// A failed checked construction names every offending field.
struct ConstructionError {
    std::string record;              // the record that was being built, e.g. "Keystrokes"
    std::vector<FieldError> errors;  // in declaration order of the fields
    std::string describe() const;    // one line naming every field and reason
    std::vector<std::string> fields() const;
};

template <class T>
using Checked = std::expected<T, ConstructionError>;

enum class Speeds { Slow, Fast, Still };
std::string_view speed_text(Speeds speed);
std::optional<Speeds> speed_from_text(std::string_view text);

struct Settings {
    struct Keystrokes {
        std::string forward_a;
        std::string back_a;
        std::string blank_a;
        std::string forward_b;
        std::string back_b;
        std::string blank_b;
        double delay = 0.0;  // seconds
        bool operator==(const Keystrokes&) const = default;
    };

    struct LightCues {
        using Speeds = lumen::Speeds;
        std::int64_t multiplier_a = 0;
        std::int64_t multiplier_b = 0;
        // Holds one of the Speeds texts after construction; a later assignment
        // may store any text.
        std::string speed;
        bool operator==(const LightCues&) const = default;
    };

    struct SoundCues {
        std::string forward_sound;
        std::string back_sound;
        std::string blank_sound;
        bool operator==(const SoundCues&) const = default;
    };

    Keystrokes keystrokes;
    std::optional<LightCues> light_cues;
    std::optional<SoundCues> sound_cues;
    bool operator==(const Settings&) const = default;
};

// A value given by field name to a checked construction.
using FieldValue = std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Speeds, Settings::Keystrokes,
                                Settings::LightCues, Settings::SoundCues>;
using FieldMap = std::map<std::string, FieldValue, std::less<>>;

// Checked constructions: the whole record, or an error that names every
// offending field (missing, or of the wrong kind). An integer given for
// `delay` becomes the equal real number; `speed` takes a Speeds member or
// one of its three texts, case included.
Checked<Settings::Keystrokes> make_keystrokes(const FieldMap& fields);
Checked<Settings::LightCues> make_light_cues(const FieldMap& fields);
Checked<Settings::SoundCues> make_sound_cues(const FieldMap& fields);
Checked<Settings> make_settings(const FieldMap& fields);

// One-line text form for log lines, every field in declaration order.
std::string to_text(const Settings::Keystrokes& k);
std::string to_text(const Settings::LightCues& l);
std::string to_text(const Settings::SoundCues& s);
std::string to_text(const Settings& s);

// The one default value, built when the unit is loaded; never changes.
extern const Settings DEFAULT_SETTINGS;

// What a remote's config.json holds beyond the fields this program writes:
// the three light fields (the remote's own) and every member of a key the
// program does not know (another tool's, a newer firmware's), each exactly as
// written, in the order read. A save writes them back as they came, so that
// nothing the person did not touch changes.
struct KeptMembers {
    struct Member {
        std::string name;        // escapes decoded
        std::string name_text;   // as written, quotes included
        std::string value_text;  // as written
        bool operator==(const Member&) const = default;
    };
    std::vector<Member> members;
    bool operator==(const KeptMembers&) const = default;

    // From the text of a settings file: its light members and its members
    // of other keys. Nothing for text that is not a JSON object.
    static KeptMembers from_json_text(std::string_view text);
    // The kept member of that name, or nothing.
    const Member* find(std::string_view name) const;
};

// The content of the remote's config.json. Field names are the JSON keys;
// declaration order is the order of the keys in the written file.
struct FirmwareSettings {
    std::string firmwareVersion;
    std::int64_t productType = 0;
    std::int64_t forwardAKey = 0;
    std::int64_t forwardAModifier = 0;
    std::int64_t backAKey = 0;
    std::int64_t backAModifier = 0;
    std::int64_t blankAKey = 0;
    std::int64_t blankAModifier = 0;
    std::int64_t forwardBKey = 0;
    std::int64_t forwardBModifier = 0;
    std::int64_t backBKey = 0;
    std::int64_t backBModifier = 0;
    std::int64_t blankBKey = 0;
    std::int64_t blankBModifier = 0;
    std::int64_t keystrokeDelayTime = 0;  // milliseconds
    std::optional<std::int64_t> lightRepeatA;
    std::optional<std::int64_t> lightRepeatB;
    std::optional<std::int64_t> lightCueAnimation;

    bool operator==(const FirmwareSettings&) const = default;

    // From a parsed JSON value: an object whose members supply the fields.
    // - Any other value fails, naming the field "<value>".
    // - The 15 fields up to keystrokeDelayTime are required; keys match exactly.
    // - firmwareVersion must be a JSON string.
    // - An integer field takes a JSON integer; a number with a zero fraction
    //   (4.0); true or false (1, 0); or a string holding an optional '-' and
    //   one or more ASCII digits ("4", "-250", "007"), nothing else: no '+',
    //   no spaces, no decimal point, no exponent. Values outside the 64-bit
    //   range fail; nothing wraps.
    // - A light field that is absent or null stays empty; otherwise it takes
    //   the integer rule.
    // - Members with other keys are dropped.
    // A failure names every offending field, in declaration order.
    static Checked<FirmwareSettings> from_json(const nlohmann::ordered_json& value);
    // From the text of a settings file: parsed by parse_json_text (no NUL,
    // no byte-order mark, bounded nesting, numbers read exactly), then taken
    // as above. The failure is described in one line.
    static std::expected<FirmwareSettings, std::string> from_json_text(std::string_view text);
    // From field values given by name, under the same checks: an integer
    // field takes an integer, a finite real number without a fractional part,
    // a boolean or a digit text as above; a light field may be null.
    static Checked<FirmwareSettings> from_fields(const FieldMap& fields);
    // Compact JSON text: all 18 keys in order, no whitespace, integers as
    // plain digits, null for an empty light field, only the escapes JSON
    // requires. Never fails: bytes of firmwareVersion that are not valid
    // UTF-8 are written as U+FFFD.
    std::string to_json_text() const;
    // The same 18 keys, the fields of this record except for a light field
    // that `kept` holds, which is written with its text as read; then the
    // other kept members, as read and in their order. With nothing kept this
    // is to_json_text().
    std::string to_json_text(const KeptMembers& kept) const;
};

}  // namespace lumen
