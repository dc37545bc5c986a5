/*
 * Builds the settings records from loosely typed input and writes them back as text. The make
 * functions read a FieldMap through FieldReader, while FirmwareSettings is filled by one template
 * from either a FieldMap or a JSON object, by way of two small source adapters. Both ways gather
 * the failures of all fields before giving up, and return a record only when there are none. The
 * tables of field names and member pointers drive reading, writing and the choice of members to
 * keep, so they must stay in step with the record. For a save, KeptMembers carries members of an
 * existing text into the new one.
 */
#include "util/settings_model.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include <fmt/format.h>

#include "util/json_text.h"
#include "util/utf8.h"

namespace lumen {

// Joins the failures into one line in the order they were found, such as "LightCues: multiplier_a:
// missing; speed: missing". The separator is written before each entry but the first, so an empty
// list leaves just the record's name and a colon.
std::string ConstructionError::describe() const {
    std::string text = fmt::format("{}: ", record);
    bool first = true;
    for (const auto& e : errors) {
        text += fmt::format("{}{}: {}", first ? "" : "; ", e.field, e.reason);
        first = false;
    }
    return text;
}

std::vector<std::string> ConstructionError::fields() const {
    std::vector<std::string> names;
    names.reserve(errors.size());
    for (const auto& e : errors) names.push_back(e.field);
    return names;
}

std::string_view speed_text(Speeds speed) {
    switch (speed) {
        case Speeds::Slow:
            return "Slow";
        case Speeds::Fast:
            return "Fast";
        case Speeds::Still:
            return "Still";
    }
    // Reached only by a value outside the three members, for example one made by a cast; it then
    // reads as Slow.
    return "Slow";
}

// Compares with the texts of speed_text, so the spelling is kept in one place. The match is exact:
// "slow" gives nullopt. A new member must be added to this list as well, or its text will not be
// recognised.
std::optional<Speeds> speed_from_text(std::string_view text) {
    for (Speeds s : {Speeds::Slow, Speeds::Fast, Speeds::Still}) {
        if (speed_text(s) == text) return s;
    }
    return std::nullopt;
}

namespace {

// The cases follow the order of the alternatives in FieldValue. Moving an alternative there
// without moving it here would compile and put wrong names into the messages.
const char* kind_name(const FieldValue& v) {
    switch (v.index()) {
        case 0:
            return "null";
        case 1:
            return "a boolean";
        case 2:
            return "an integer";
        case 3:
            return "a real number";
        case 4:
            return "a text";
        case 5:
            return "a Speeds member";
        case 6:
            return "a Keystrokes record";
        case 7:
            return "a LightCues record";
        case 8:
            return "a SoundCues record";
    }
    return "an unknown value";
}

// Collects the fields of one construction and the errors met on the way.
class FieldReader {
public:
    // Only a reference to the map is kept, so the map must outlive the reader, and the pointers
    // from find() point into it.
    FieldReader(std::string record, const FieldMap& fields) : fields_(fields) { error_.record = std::move(record); }

    // Gives nullptr for a missing field and records a failure only when the field is required. A
    // field that is present but null is found, and the typed readers then reject it as the wrong
    // kind.
    const FieldValue* find(std::string_view name, bool required) {
        auto it = fields_.find(name);
        if (it == fields_.end()) {
            if (required) fail(name, "missing");
            return nullptr;
        }
        return &it->second;
    }

    void fail(std::string_view name, std::string reason) {
        error_.errors.push_back({std::string(name), std::move(reason)});
    }
    void wrong_kind(std::string_view name, std::string_view expected, const FieldValue& got) {
        fail(name, fmt::format("expected {}, got {}", expected, kind_name(got)));
    }

    // On failure this gives an empty text and goes on, so that later fields are still checked. The
    // placeholder does not reach the caller, because the make functions test ok() before returning
    // the record.
    std::string text(std::string_view name) {
        const FieldValue* v = find(name, true);
        if (!v) return {};
        if (const auto* s = std::get_if<std::string>(v)) return *s;
        wrong_kind(name, "a text", *v);
        return {};
    }

    double real(std::string_view name) {
        const FieldValue* v = find(name, true);
        if (!v) return 0.0;
        if (const auto* d = std::get_if<double>(v)) return *d;
        // Whole numbers are welcome where a real one is expected, so a delay of 0 need not be
        // given as 0.0. Beyond 2^53 the conversion may round.
        if (const auto* i = std::get_if<std::int64_t>(v)) return static_cast<double>(*i);
        wrong_kind(name, "a real number", *v);
        return 0.0;
    }

    std::int64_t integer(std::string_view name) {
        const FieldValue* v = find(name, true);
        if (!v) return 0;
        if (const auto* i = std::get_if<std::int64_t>(v)) return *i;
        if (const auto* d = std::get_if<double>(v)) {
            // A real number is taken only when it is a whole number in range.
            if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -9.2233720368547758e18 &&
                *d < 9.2233720368547758e18) {
                return static_cast<std::int64_t>(*d);
            }
            fail(name, fmt::format("expected an integer, got the real number {}", *d));
            return 0;
        }
        wrong_kind(name, "an integer", *v);
        return 0;
    }

    // An absent field is fine and gives nullopt, but a field of another kind, null included, is a
    // failure. The caller must therefore look at ok() to tell the two empty results apart.
    template <class Record>
    std::optional<Record> sub_record(std::string_view name, std::string_view record_name) {
        const FieldValue* v = find(name, false);
        if (!v) return std::nullopt;
        if (const auto* r = std::get_if<Record>(v)) return *r;
        wrong_kind(name, fmt::format("a {} record", record_name), *v);
        return std::nullopt;
    }

    bool ok() const { return error_.errors.empty(); }
    ConstructionError error() const { return error_; }

private:
    const FieldMap& fields_;
    ConstructionError error_;
};

}  // namespace

// All seven fields are read before ok() is asked, so the caller learns of every bad field at once,
// in the order of the calls.
Checked<Settings::Keystrokes> make_keystrokes(const FieldMap& fields) {
    FieldReader r("Keystrokes", fields);
    Settings::Keystrokes k;
    k.forward_a = r.text("forward_a");
    k.back_a = r.text("back_a");
    k.blank_a = r.text("blank_a");
    k.forward_b = r.text("forward_b");
    k.back_b = r.text("back_b");
    k.blank_b = r.text("blank_b");
    k.delay = r.real("delay");
    if (!r.ok()) return std::unexpected(r.error());
    return k;
}

Checked<Settings::LightCues> make_light_cues(const FieldMap& fields) {
    FieldReader r("LightCues", fields);
    Settings::LightCues l;
    l.multiplier_a = r.integer("multiplier_a");
    l.multiplier_b = r.integer("multiplier_b");
    if (const FieldValue* v = r.find("speed", true)) {
        if (const auto* member = std::get_if<Speeds>(v)) {
            // The record stores the speed as text, so a Speeds member is turned into its text
            // here. Both accepted forms end up the same: Speeds::Fast and "Fast" each store
            // "Fast".
            l.speed = std::string(speed_text(*member));
        } else if (const auto* s = std::get_if<std::string>(v)) {
            if (speed_from_text(*s)) {
                l.speed = *s;
            } else {
                r.fail("speed", fmt::format("'{}' is not one of Slow, Fast, Still", *s));
            }
        } else {
            r.wrong_kind("speed", "a Speeds member or its text", *v);
        }
    }
    if (!r.ok()) return std::unexpected(r.error());
    return l;
}

Checked<Settings::SoundCues> make_sound_cues(const FieldMap& fields) {
    FieldReader r("SoundCues", fields);
    Settings::SoundCues s;
    s.forward_sound = r.text("forward_sound");
    s.back_sound = r.text("back_sound");
    s.blank_sound = r.text("blank_sound");
    if (!r.ok()) return std::unexpected(r.error());
    return s;
}

// The sub-records must already be built by their own make functions; only their kind is checked
// here. Keystrokes is required, the two cue records may be absent.
Checked<Settings> make_settings(const FieldMap& fields) {
    FieldReader r("Settings", fields);
    Settings s;
    if (const FieldValue* v = r.find("keystrokes", true)) {
        if (const auto* k = std::get_if<Settings::Keystrokes>(v)) {
            s.keystrokes = *k;
        } else {
            r.wrong_kind("keystrokes", "a Keystrokes record", *v);
        }
    }
    s.light_cues = r.sub_record<Settings::LightCues>("light_cues", "LightCues");
    s.sound_cues = r.sub_record<Settings::SoundCues>("sound_cues", "SoundCues");
    if (!r.ok()) return std::unexpected(r.error());
    return s;
}

namespace {

// Texts are quoted with their quotes and backslashes escaped, so a keystroke
// of " + " or a quote stays readable in a log line; control characters are
// escaped too, so the text form is always one line and no part of it can
// pass for a log line of its own.
std::string quote_text(std::string_view text) {
    std::string out = "'";
    utf8::append_one_line(out, text, "'\\");
    out += '\'';
    return out;
}

}  // namespace

std::string to_text(const Settings::Keystrokes& k) {
    return fmt::format("Keystrokes(forward_a={}, back_a={}, blank_a={}, forward_b={}, back_b={}, blank_b={}, delay={})",
                       quote_text(k.forward_a), quote_text(k.back_a), quote_text(k.blank_a), quote_text(k.forward_b),
                       quote_text(k.back_b), quote_text(k.blank_b), k.delay);
}

std::string to_text(const Settings::LightCues& l) {
    return fmt::format("LightCues(multiplier_a={}, multiplier_b={}, speed={})", l.multiplier_a, l.multiplier_b,
                       quote_text(l.speed));
}

std::string to_text(const Settings::SoundCues& s) {
    return fmt::format("SoundCues(forward_sound={}, back_sound={}, blank_sound={})", quote_text(s.forward_sound),
                       quote_text(s.back_sound), quote_text(s.blank_sound));
}

std::string to_text(const Settings& s) {
    return fmt::format("Settings(keystrokes={}, light_cues={}, sound_cues={})", to_text(s.keystrokes),
                       s.light_cues ? to_text(*s.light_cues) : std::string("absent"),
                       s.sound_cues ? to_text(*s.sound_cues) : std::string("absent"));
}

namespace {

// The results are used without asking whether they hold a value, so these names and kinds must
// satisfy the make functions. A field renamed or added there has to be changed here too.
Settings build_default_settings() {
    // Built through the checked constructions, as every user of the record is.
    auto keystrokes = make_keystrokes({{"forward_a", std::string("RIGHT")},
                                       {"back_a", std::string("LEFT")},
                                       {"blank_a", std::string("B")},
                                       {"forward_b", std::string("RIGHT")},
                                       {"back_b", std::string("LEFT")},
                                       {"blank_b", std::string("B")},
                                       {"delay", std::int64_t{0}}});
    auto light = make_light_cues(
        {{"multiplier_a", std::int64_t{1}}, {"multiplier_b", std::int64_t{1}}, {"speed", Speeds::Slow}});
    auto sound = make_sound_cues({{"forward_sound", std::string("forward")},
                                  {"back_sound", std::string("back")},
                                  {"blank_sound", std::string("blank")}});
    return Settings{*keystrokes, *light, *sound};
}

}  // namespace

// Filled while the program starts, by running code, so the initializer of a global in another
// source file cannot count on it being ready.
const Settings DEFAULT_SETTINGS = build_default_settings();

}  // namespace lumen

// ---------------------------------------------------------------------------
// FirmwareSettings: the device settings record and its JSON form.
// ---------------------------------------------------------------------------

namespace lumen {

namespace {

using Json = nlohmann::ordered_json;

// The 15 required keys, then the three optional light keys, in file order.
constexpr std::string_view kFirmwareVersion = "firmwareVersion";

struct IntegerField {
    std::string_view name;
    std::int64_t FirmwareSettings::*member;
};

// The order of this table is the order of the keys in the written JSON and of the failures
// reported. A row added here makes the key required on reading, written on saving and no longer
// taken from the kept members.
constexpr IntegerField kRequiredIntegers[] = {
    {"productType", &FirmwareSettings::productType},
    {"forwardAKey", &FirmwareSettings::forwardAKey},
    {"forwardAModifier", &FirmwareSettings::forwardAModifier},
    {"backAKey", &FirmwareSettings::backAKey},
    {"backAModifier", &FirmwareSettings::backAModifier},
    {"blankAKey", &FirmwareSettings::blankAKey},
    {"blankAModifier", &FirmwareSettings::blankAModifier},
    {"forwardBKey", &FirmwareSettings::forwardBKey},
    {"forwardBModifier", &FirmwareSettings::forwardBModifier},
    {"backBKey", &FirmwareSettings::backBKey},
    {"backBModifier", &FirmwareSettings::backBModifier},
    {"blankBKey", &FirmwareSettings::blankBKey},
    {"blankBModifier", &FirmwareSettings::blankBModifier},
    {"keystrokeDelayTime", &FirmwareSettings::keystrokeDelayTime},
};

struct OptionalIntegerField {
    std::string_view name;
    std::optional<std::int64_t> FirmwareSettings::*member;
};

// Kept apart from the required table because these members may be empty: on reading, a missing key
// or null is accepted, and on writing an empty member becomes null.
constexpr OptionalIntegerField kLightIntegers[] = {
    {"lightRepeatA", &FirmwareSettings::lightRepeatA},
    {"lightRepeatB", &FirmwareSettings::lightRepeatB},
    {"lightCueAnimation", &FirmwareSettings::lightCueAnimation},
};

bool is_light_key(std::string_view name) {
    return std::ranges::any_of(kLightIntegers, [name](const auto& field) { return field.name == name; });
}

// The keys whose values a save takes from the record: the version, the
// product and the keystrokes with their delay.
bool is_owned_key(std::string_view name) {
    // The light keys are left out on purpose, so their old texts pass into KeptMembers and can be
    // written back unchanged.
    return name == kFirmwareVersion ||
           std::ranges::any_of(kRequiredIntegers, [name](const auto& field) { return field.name == name; });
}

// Name used in a failure that concerns the value as a whole rather than a field.
constexpr std::string_view kWholeValue = "<value>";

using IntegerResult = std::expected<std::int64_t, std::string>;

// A real number counts as an integer when it is finite, has no fractional part
// and lies within the 64-bit range [-2^63, 2^63); it is never wrapped.
IntegerResult integer_from_real(double d) {
    // 2^63 is a power of two and so exact as a double, unlike the largest 64-bit integer, which
    // would round up to it. That is why the upper comparison is "<" and the lower one ">=".
    static const double kLimit = std::ldexp(1.0, 63);
    if (std::isfinite(d) && std::trunc(d) == d && d >= -kLimit && d < kLimit) {
        return static_cast<std::int64_t>(d);
    }
    // Separates the two reasons for refusal: 1e300 is whole but too large, while 2.5, infinity and
    // NaN are not integers at all.
    if (std::isfinite(d) && std::trunc(d) == d) {
        return std::unexpected(fmt::format("the number {} does not fit in a 64-bit integer", d));
    }
    return std::unexpected(fmt::format("expected an integer, got the real number {}", d));
}

// A text counts as an integer when it is an optional '-' followed by one or
// more ASCII digits, and nothing else: no '+', no spaces, no decimal point, no
// exponent. The value must fit in 64 bits.
IntegerResult integer_from_text(std::string_view text) {
    auto bad = [&] { return std::unexpected(fmt::format("expected an integer, got the text \"{}\"", text)); };
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    // Catches both the empty text and a lone "-", which the loop below would otherwise let through
    // as 0.
    if (digits.empty()) return bad();
    // Accumulate towards the negative side, whose range is one larger.
    std::int64_t value = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (char c : digits) {
        if (c < '0' || c > '9') return bad();
        const int digit = c - '0';
        // Tests before multiplying, because signed overflow is undefined. The division truncates
        // towards zero and so gives the lowest value that can still take this digit. With
        // -922337203685477580 so far, a further 8 lands exactly on the minimum and passes; for a 9
        // the bound is -922337203685477579, and the text is refused.
        if (value < (kMin + digit) / 10) {
            return std::unexpected(fmt::format("the text \"{}\" does not fit in a 64-bit integer", text));
        }
        // Digits are subtracted, so "12" goes 0, -1, -12 and is turned round at the end.
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so negating it would overflow.
        // "9223372036854775808" is refused here, while the same digits with a '-' are accepted.
        if (value == kMin) {
            return std::unexpected(fmt::format("the text \"{}\" does not fit in a 64-bit integer", text));
        }
        value = -value;
    }
    return value;
}

const char* json_kind(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::string:
            return "a text";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::binary:
            // A binary value can stand for a number: where inexact_number recognises one, messages
            // call it a number, as the person reading the text would.
            return inexact_number(v) ? "a number" : "binary data";
        case Json::value_t::discarded:
            return "a discarded value";
    }
    return "an unknown value";
}

IntegerResult integer_from_json(const Json& v) {
    switch (v.type()) {
        case Json::value_t::number_integer:
            return v.get<std::int64_t>();
        case Json::value_t::number_unsigned: {
            const auto u = v.get<std::uint64_t>();
            // The JSON library keeps non-negative integers as unsigned, so an ordinary 5 takes
            // this path too. The comparison is made in the unsigned type, before the cast could
            // turn a large value negative.
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return std::unexpected(fmt::format("the number {} does not fit in a 64-bit integer", u));
            }
            return static_cast<std::int64_t>(u);
        }
        case Json::value_t::number_float:
            return integer_from_real(v.get<double>());
        case Json::value_t::boolean:
            // Booleans count as 1 and 0 here, unlike in FieldReader::integer, which refuses them.
            return v.get<bool>() ? 1 : 0;
        case Json::value_t::string:
            return integer_from_text(v.get_ref<const std::string&>());
        case Json::value_t::binary:
            // Such a number is refused with its own description and not replaced by a nearby
            // integer.
            if (const auto number = inexact_number(v)) return std::unexpected(describe(*number));
            return std::unexpected(fmt::format("expected an integer, got {}", json_kind(v)));
        default:
            return std::unexpected(fmt::format("expected an integer, got {}", json_kind(v)));
    }
}

// Follows the same rules as integer_from_json, sharing its helpers for real numbers and texts, so
// a record built from fields accepts what one built from JSON does: true gives 1, "12" gives 12
// and 2.5 fails.
IntegerResult integer_from_field(const FieldValue& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return integer_from_real(*d);
    if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (const auto* s = std::get_if<std::string>(&v)) return integer_from_text(*s);
    return std::unexpected(fmt::format("expected an integer, got {}", kind_name(v)));
}

// Fills a FirmwareSettings from a source of named values. `Source` gives
// find(name) -> pointer or nullptr, is_null(value), text(value) -> optional
// text or the kind it is instead, and integer(value) -> IntegerResult.
template <class Source>
Checked<FirmwareSettings> build_firmware_settings(const Source& source) {
    // Filled field by field and thrown away if any field fails, so a caller does not see a
    // half-filled record. Names in the source that no table lists are passed over without a
    // failure.
    FirmwareSettings record;
    ConstructionError error{"FirmwareSettings", {}};
    auto fail = [&](std::string_view name, std::string reason) {
        error.errors.push_back({std::string(name), std::move(reason)});
    };

    if (const auto* v = source.find(kFirmwareVersion)) {
        if (auto text = source.text(*v)) {
            record.firmwareVersion = std::move(*text);
        } else {
            fail(kFirmwareVersion, text.error());
        }
    } else {
        fail(kFirmwareVersion, "missing");
    }

    for (const auto& field : kRequiredIntegers) {
        const auto* v = source.find(field.name);
        if (!v) {
            fail(field.name, "missing");
            continue;
        }
        if (auto value = source.integer(*v)) {
            record.*field.member = *value;
        } else {
            fail(field.name, value.error());
        }
    }

    for (const auto& field : kLightIntegers) {
        const auto* v = source.find(field.name);
        // Missing and null mean the same for a light key: the member stays as the new record had
        // it. For a required integer there is no such test, so null there fails as "expected an
        // integer, got null".
        if (!v || source.is_null(*v)) continue;
        if (auto value = source.integer(*v)) {
            record.*field.member = *value;
        } else {
            fail(field.name, value.error());
        }
    }

    if (!error.errors.empty()) return std::unexpected(std::move(error));
    return record;
}

// Holds a reference only, so the adapter must not outlive the JSON object. It is made for a single
// call of build_firmware_settings, which copies what it needs into the record.
struct JsonSource {
    const Json& object;
    const Json* find(std::string_view name) const {
        auto it = object.find(name);
        return it == object.end() ? nullptr : &*it;
    }
    static bool is_null(const Json& v) { return v.is_null(); }
    static std::expected<std::string, std::string> text(const Json& v) {
        if (v.is_string()) return v.get<std::string>();
        return std::unexpected(fmt::format("expected a text, got {}", json_kind(v)));
    }
    static IntegerResult integer(const Json& v) { return integer_from_json(v); }
};

struct FieldSource {
    const FieldMap& fields;
    const FieldValue* find(std::string_view name) const {
        auto it = fields.find(name);
        return it == fields.end() ? nullptr : &it->second;
    }
    static bool is_null(const FieldValue& v) { return std::holds_alternative<std::nullptr_t>(v); }
    static std::expected<std::string, std::string> text(const FieldValue& v) {
        if (const auto* s = std::get_if<std::string>(&v)) return *s;
        return std::unexpected(fmt::format("expected a text, got {}", kind_name(v)));
    }
    static IntegerResult integer(const FieldValue& v) { return integer_from_field(v); }
};

}  // namespace

Checked<FirmwareSettings> FirmwareSettings::from_json(const nlohmann::ordered_json& value) {
    // Without this test an array or a number would be searched in vain for each key and reported
    // as 15 missing fields. A single failure on the whole value says what is really wrong.
    if (!value.is_object()) {
        return std::unexpected(ConstructionError{
            "FirmwareSettings",
            {{std::string(kWholeValue), fmt::format("expected an object, got {}", json_kind(value))}}});
    }
    return build_firmware_settings(JsonSource{value});
}

std::expected<FirmwareSettings, std::string> FirmwareSettings::from_json_text(std::string_view text) {
    auto value = parse_json_text(text);
    if (!value) return std::unexpected(std::move(value.error()));
    auto record = from_json(*value);
    // The two stages fail in different types: a syntax failure is already text, while the list of
    // field failures is flattened into one line by describe().
    if (!record) return std::unexpected(record.error().describe());
    return std::move(*record);
}

Checked<FirmwareSettings> FirmwareSettings::from_fields(const FieldMap& fields) {
    return build_firmware_settings(FieldSource{fields});
}

// With nothing kept, the light keys come from the record alone, as numbers or null.
std::string FirmwareSettings::to_json_text() const { return to_json_text(KeptMembers{}); }

std::string FirmwareSettings::to_json_text(const KeptMembers& kept) const {
    Json object = Json::object();
    object[std::string(kFirmwareVersion)] = firmwareVersion;
    for (const auto& field : kRequiredIntegers) object[std::string(field.name)] = this->*field.member;
    // Compact, with only the escapes JSON requires (quote, backslash, control
    // characters). A version that is not valid UTF-8 has its bad bytes
    // replaced by U+FFFD instead of failing: the text is always written.
    std::string text = object.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The object has its 15 required members by now, so a comma before each later member is right.
    // The rest is added as text, because going through a JSON value could change how a kept number
    // was spelled.
    text.pop_back();  // the closing brace; the members below go before it
    for (const auto& field : kLightIntegers) {
        text += fmt::format(",\"{}\":", field.name);
        // A kept text wins over the record's own member. If the old text had "lightRepeatA": 3.0,
        // then 3.0 is written again, even when the record holds another number. The three light
        // keys are written in any case.
        if (const auto* member = kept.find(field.name)) {
            text += member->value_text;
        } else {
            const auto& value = this->*field.member;
            text += value ? std::to_string(*value) : std::string("null");
        }
    }
    for (const auto& member : kept.members) {
        // Already written above, in its fixed place; writing it again would give the object the
        // same key twice.
        if (is_light_key(member.name)) continue;
        text += ',';
        // The name goes out in its original spelling, escapes included, while comparisons use the
        // plain name. Both texts are added unchecked, so they must be valid JSON, name_text with
        // its quotes.
        text += member.name_text;
        text += ':';
        text += member.value_text;
    }
    text += '}';
    return text;
}

KeptMembers KeptMembers::from_json_text(std::string_view text) {
    KeptMembers kept;
    const auto members = object_member_texts(text);
    // A text whose members cannot be read gives an empty result, not a failure. A save with it
    // then writes the record's own members and nothing else.
    if (!members) return kept;
    for (const auto& member : *members) {
        // The record supplies these keys itself, and to_json_text filters only the light ones from
        // the kept list. An owned key let in here would appear twice in the output.
        if (is_owned_key(member.name)) continue;
        kept.members.push_back({member.name, member.name_text, member.value_text});
    }
    return kept;
}

// Gives the first member of that name, or nullptr. The pointer leads into the members vector and
// holds only until that vector is changed or destroyed.
const KeptMembers::Member* KeptMembers::find(std::string_view name) const {
    const auto found = std::ranges::find(members, name, &Member::name);
    return found == members.end() ? nullptr : &*found;
}

}  // namespace lumen
