#include "util/settings_model.h"

#include <cmath>
#include <initializer_list>

#include <fmt/format.h>

namespace lumen {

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
        case Speeds::Slow: return "Slow";
        case Speeds::Fast: return "Fast";
        case Speeds::Still: return "Still";
    }
    return "Slow";
}

std::optional<Speeds> speed_from_text(std::string_view text) {
    for (Speeds s : {Speeds::Slow, Speeds::Fast, Speeds::Still}) {
        if (speed_text(s) == text) return s;
    }
    return std::nullopt;
}

namespace {

const char* kind_name(const FieldValue& v) {
    switch (v.index()) {
        case 0: return "null";
        case 1: return "a boolean";
        case 2: return "an integer";
        case 3: return "a real number";
        case 4: return "a text";
        case 5: return "a Speeds member";
        case 6: return "a Keystrokes record";
        case 7: return "a LightCues record";
        case 8: return "a SoundCues record";
    }
    return "an unknown value";
}

// Collects the fields of one construction and the errors met on the way.
class FieldReader {
public:
    FieldReader(std::string record, const FieldMap& fields) : fields_(fields) { error_.record = std::move(record); }

    const FieldValue* find(std::string_view name, bool required) {
        auto it = fields_.find(name);
        if (it == fields_.end()) {
            if (required) fail(name, "missing");
            return nullptr;
        }
        return &it->second;
    }

    void fail(std::string_view name, std::string reason) { error_.errors.push_back({std::string(name), std::move(reason)}); }
    void wrong_kind(std::string_view name, std::string_view expected, const FieldValue& got) {
        fail(name, fmt::format("expected {}, got {}", expected, kind_name(got)));
    }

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
// of " + " or a quote stays readable in a log line.
std::string quote_text(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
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

const Settings DEFAULT_SETTINGS = build_default_settings();

}  // namespace lumen
