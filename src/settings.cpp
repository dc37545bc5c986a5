/*
 * Keeps one settings record in memory and lets the window read and edit it through Qt properties.
 * Reads convert the held fields for Qt. Text and light-cue edits run through set_field, which
 * drops equal values, stores new ones, signals the property and then marks the record unsaved; the
 * delay setter applies range checks of its own first. Loading a whole record or the defaults
 * replays it through the same setters, so it counts as editing.
 */
#include "settings.h"

#include <cmath>

namespace lumen {

namespace {

// fromStdString reads the bytes as UTF-8 and puts replacement characters where they are not valid,
// so such text does not come back byte for byte after set_settings.
QString qt(const std::string& text) { return QString::fromStdString(text); }
std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace

// Both cue records of DEFAULT_SETTINGS are dereferenced here, so the defaults must carry them.
SettingsInterface::SettingsInterface(QObject* parent)
    : QObject(parent),
      // Copies of the default sub-records: nothing done here reaches DEFAULT_SETTINGS.
      settings_{Settings::Keystrokes(DEFAULT_SETTINGS.keystrokes), Settings::LightCues(*DEFAULT_SETTINGS.light_cues),
                Settings::SoundCues(*DEFAULT_SETTINGS.sound_cues)} {}

QString SettingsInterface::forward_a() const { return qt(settings_.keystrokes.forward_a); }
QString SettingsInterface::back_a() const { return qt(settings_.keystrokes.back_a); }
QString SettingsInterface::blank_a() const { return qt(settings_.keystrokes.blank_a); }
QString SettingsInterface::forward_b() const { return qt(settings_.keystrokes.forward_b); }
QString SettingsInterface::back_b() const { return qt(settings_.keystrokes.back_b); }
QString SettingsInterface::blank_b() const { return qt(settings_.keystrokes.blank_b); }

// Exact comparison is enough because multiples of 0.25 have exact binary forms: 3 * 0.25 equals
// 0.75 with no tolerance. A held value that matches no step reads as the default delay.
double SettingsInterface::delay() const {
    const double held = settings_.keystrokes.delay;
    for (double step : DELAY_STEPS) {
        if (held == step) return step;
    }
    return DEFAULT_SETTINGS.keystrokes.delay;
}

// The held record always carries its light cues; the fall-back keeps the
// reads total should it ever not.
int SettingsInterface::multiplier_a() const {
    return static_cast<int>((settings_.light_cues ? *settings_.light_cues : *DEFAULT_SETTINGS.light_cues).multiplier_a);
}
int SettingsInterface::multiplier_b() const {
    return static_cast<int>((settings_.light_cues ? *settings_.light_cues : *DEFAULT_SETTINGS.light_cues).multiplier_b);
}
QString SettingsInterface::speed() const {
    return qt((settings_.light_cues ? *settings_.light_cues : *DEFAULT_SETTINGS.light_cues).speed);
}

// The sound reads have no fall-back: they rely on the constructor having filled sound_cues, which
// no setter here touches.
QString SettingsInterface::forward_sound() const { return qt(settings_.sound_cues->forward_sound); }
QString SettingsInterface::back_sound() const { return qt(settings_.sound_cues->back_sound); }
QString SettingsInterface::blank_sound() const { return qt(settings_.sound_cues->blank_sound); }

// Gives the setters a reference into the held record, filling in the default light cues first if
// there are none. That filling alone emits no signal and marks nothing unsaved.
Settings::LightCues& SettingsInterface::light_cues() {
    if (!settings_.light_cues) settings_.light_cues = *DEFAULT_SETTINGS.light_cues;
    return *settings_.light_cues;
}

// A run of edits signals once, at the first; the next signal comes when the flag is set back to
// false.
void SettingsInterface::set_unsaved_changes(bool value) {
    if (value == unsaved_changes_) return;
    unsaved_changes_ = value;
    emit unsaved_changes_signal();
}

template <class Value, class Signal>
void SettingsInterface::set_field(Value& field, const Value& value, Signal signal) {
    // Stopping on an equal value keeps a handler that writes the same value back from looping, and
    // keeps such a write from counting as an edit.
    if (field == value) return;
    field = value;
    // The field is stored before this, so handlers that read the property already see the new
    // value.
    emit(this->*signal)();
    set_unsaved_changes(true);
}

void SettingsInterface::set_forward_a(const QString& v) {
    set_field(settings_.keystrokes.forward_a, utf8(v), &SettingsInterface::forward_a_changed);
}
void SettingsInterface::set_back_a(const QString& v) {
    set_field(settings_.keystrokes.back_a, utf8(v), &SettingsInterface::back_a_changed);
}
void SettingsInterface::set_blank_a(const QString& v) {
    set_field(settings_.keystrokes.blank_a, utf8(v), &SettingsInterface::blank_a_changed);
}
void SettingsInterface::set_forward_b(const QString& v) {
    set_field(settings_.keystrokes.forward_b, utf8(v), &SettingsInterface::forward_b_changed);
}
void SettingsInterface::set_back_b(const QString& v) {
    set_field(settings_.keystrokes.back_b, utf8(v), &SettingsInterface::back_b_changed);
}
void SettingsInterface::set_blank_b(const QString& v) {
    set_field(settings_.keystrokes.blank_b, utf8(v), &SettingsInterface::blank_b_changed);
}
void SettingsInterface::set_multiplier_a(int v) {
    // The braces widen the int to the field's type; set_field deduces Value from both arguments,
    // and a plain int would not match.
    set_field(light_cues().multiplier_a, std::int64_t{v}, &SettingsInterface::multiplier_a_changed);
}
void SettingsInterface::set_multiplier_b(int v) {
    set_field(light_cues().multiplier_b, std::int64_t{v}, &SettingsInterface::multiplier_b_changed);
}
void SettingsInterface::set_speed(const QString& v) {
    set_field(light_cues().speed, utf8(v), &SettingsInterface::speed_changed);
}

std::optional<double> SettingsInterface::delay_step(double seconds) {
    if (!std::isfinite(seconds)) return std::nullopt;
    // Halfway cases go to the even step (the default floating-point rounding
    // mode); adding 0.0 turns a negative zero into zero.
    const double rounded = std::nearbyint(seconds / DELAY_STEP) * DELAY_STEP + 0.0;
    // The range applies to the rounded value: 1.1 comes to 1.0 and -0.1 to 0.0, and both are
    // taken, while 1.2 comes to 1.25 and is refused. Halfway, 0.375 is 1.5 steps and gives 0.5.
    if (rounded < 0.0 || rounded > LONGEST_DELAY) return std::nullopt;
    return rounded;
}

void SettingsInterface::set_delay(double d) {
    // NaN compares false with everything, so without this it would pass the checks below and be
    // stored.
    if (!std::isfinite(d)) return;
    const double rounded = std::nearbyint(d / DELAY_STEP) * DELAY_STEP;
    double& held = settings_.keystrokes.delay;
    // A delay beyond the longest step is refused like a value that is no
    // number: the held delay stays, so the window and what a save writes
    // keep agreeing, and nothing claims a change.
    if (rounded > LONGEST_DELAY) return;
    if (rounded == 0.0) {
        // Writing the held value again changes nothing (restoring the
        // defaults while at the defaults marks nothing unsaved).
        if (d == held) return;
    } else if (rounded == held) {
        return;
    }
    held = d;
    emit delay_changed();
    set_unsaved_changes(true);
}

void SettingsInterface::set_settings(const Settings& s) {
    set_forward_a(qt(s.keystrokes.forward_a));
    set_forward_b(qt(s.keystrokes.forward_b));
    set_back_a(qt(s.keystrokes.back_a));
    set_back_b(qt(s.keystrokes.back_b));
    set_blank_a(qt(s.keystrokes.blank_a));
    set_blank_b(qt(s.keystrokes.blank_b));
    // A delay beyond the longest step is dropped without a result while the other fields are still
    // applied; ProfilesInterface::apply therefore asks delay_step before it calls any setter.
    set_delay(s.keystrokes.delay);
    // A record without light cues brings the default ones, not those held now. Its sound cues are
    // not taken over.
    const Settings::LightCues& light = s.light_cues ? *s.light_cues : *DEFAULT_SETTINGS.light_cues;
    set_multiplier_a(static_cast<int>(light.multiplier_a));
    set_multiplier_b(static_cast<int>(light.multiplier_b));
    set_speed(qt(light.speed));
}

// A keystroke or light cue that differs from its default is signalled and leaves the record
// unsaved, as if typed by hand.
void SettingsInterface::restore_defaults() { set_settings(DEFAULT_SETTINGS); }

}  // namespace lumen
