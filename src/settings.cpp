#include "settings.h"

#include <cmath>

namespace lumen {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }
std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace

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

namespace {

constexpr double kDelaySteps[] = {0.0, 0.25, 0.5, 0.75, 1.0};

}  // namespace

double SettingsInterface::delay() const {
    const double held = settings_.keystrokes.delay;
    for (double step : kDelaySteps) {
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

QString SettingsInterface::forward_sound() const { return qt(settings_.sound_cues->forward_sound); }
QString SettingsInterface::back_sound() const { return qt(settings_.sound_cues->back_sound); }
QString SettingsInterface::blank_sound() const { return qt(settings_.sound_cues->blank_sound); }

Settings::LightCues& SettingsInterface::light_cues() {
    if (!settings_.light_cues) settings_.light_cues = *DEFAULT_SETTINGS.light_cues;
    return *settings_.light_cues;
}

void SettingsInterface::set_unsaved_changes(bool value) {
    if (value == unsaved_changes_) return;
    unsaved_changes_ = value;
    emit unsaved_changes_signal();
}

template <class Value, class Signal>
void SettingsInterface::set_field(Value& field, const Value& value, Signal signal) {
    if (field == value) return;
    field = value;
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
    set_field(light_cues().multiplier_a, std::int64_t{v}, &SettingsInterface::multiplier_a_changed);
}
void SettingsInterface::set_multiplier_b(int v) {
    set_field(light_cues().multiplier_b, std::int64_t{v}, &SettingsInterface::multiplier_b_changed);
}
void SettingsInterface::set_speed(const QString& v) {
    set_field(light_cues().speed, utf8(v), &SettingsInterface::speed_changed);
}

void SettingsInterface::set_delay(double d) {
    if (!std::isfinite(d)) return;
    // Quarter-second steps, halfway cases to the even step (the default
    // floating-point rounding mode).
    const double rounded = std::nearbyint(d * 4.0) / 4.0;
    double& held = settings_.keystrokes.delay;
    if (rounded == 0.0) {
        held = d;
    } else if (rounded == held) {
        return;
    } else if (rounded <= 1.0) {
        held = d;
    } else {
        held = DEFAULT_SETTINGS.keystrokes.delay;
        return;
    }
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
    set_delay(s.keystrokes.delay);
    const Settings::LightCues& light = s.light_cues ? *s.light_cues : *DEFAULT_SETTINGS.light_cues;
    set_multiplier_a(static_cast<int>(light.multiplier_a));
    set_multiplier_b(static_cast<int>(light.multiplier_b));
    set_speed(qt(light.speed));
}

void SettingsInterface::restore_defaults() { set_settings(DEFAULT_SETTINGS); }

}  // namespace lumen
