// The object through which the window reads and edits the remote's settings.
#pragma once

#include <array>
#include <optional>

#include <QObject>
#include <QString>

#include "util/settings_model.h"

namespace lumen {

class SettingsInterface : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool unsaved_changes READ unsaved_changes WRITE set_unsaved_changes NOTIFY unsaved_changes_signal)
    Q_PROPERTY(QString forward_a READ forward_a WRITE set_forward_a NOTIFY forward_a_changed)
    Q_PROPERTY(QString back_a READ back_a WRITE set_back_a NOTIFY back_a_changed)
    Q_PROPERTY(QString blank_a READ blank_a WRITE set_blank_a NOTIFY blank_a_changed)
    Q_PROPERTY(QString forward_b READ forward_b WRITE set_forward_b NOTIFY forward_b_changed)
    Q_PROPERTY(QString back_b READ back_b WRITE set_back_b NOTIFY back_b_changed)
    Q_PROPERTY(QString blank_b READ blank_b WRITE set_blank_b NOTIFY blank_b_changed)
    Q_PROPERTY(double delay READ delay WRITE set_delay NOTIFY delay_changed)
    Q_PROPERTY(int multiplier_a READ multiplier_a WRITE set_multiplier_a NOTIFY multiplier_a_changed)
    Q_PROPERTY(int multiplier_b READ multiplier_b WRITE set_multiplier_b NOTIFY multiplier_b_changed)
    Q_PROPERTY(QString speed READ speed WRITE set_speed NOTIFY speed_changed)
    Q_PROPERTY(QString forward_sound READ forward_sound NOTIFY forward_sound_changed)
    Q_PROPERTY(QString back_sound READ back_sound NOTIFY back_sound_changed)
    Q_PROPERTY(QString blank_sound READ blank_sound NOTIFY blank_sound_changed)

public:
    explicit SettingsInterface(QObject* parent);

    bool unsaved_changes() const { return unsaved_changes_; }
    QString forward_a() const;
    QString back_a() const;
    QString blank_a() const;
    QString forward_b() const;
    QString back_b() const;
    QString blank_b() const;
    double delay() const;
    int multiplier_a() const;
    int multiplier_b() const;
    QString speed() const;
    QString forward_sound() const;
    QString back_sound() const;
    QString blank_sound() const;

    void set_unsaved_changes(bool value);
    void set_forward_a(const QString& value);
    void set_back_a(const QString& value);
    void set_blank_a(const QString& value);
    void set_forward_b(const QString& value);
    void set_back_b(const QString& value);
    void set_blank_b(const QString& value);
    void set_delay(double value);
    void set_multiplier_a(int value);
    void set_multiplier_b(int value);
    void set_speed(const QString& value);

    // The delays the remote takes, in seconds: the choice the window offers,
    // and the only values the delay property reads.
    static constexpr std::array<double, 5> DELAY_STEPS{0.0, 0.25, 0.5, 0.75, 1.0};
    static constexpr double DELAY_STEP = DELAY_STEPS[1];
    static constexpr double LONGEST_DELAY = DELAY_STEPS.back();
    // The step that `seconds` comes to under the delay setter's rounding (to
    // the nearest step, halfway cases to the even one), or nothing when the
    // window has no such step: above the longest, below 0, not a number.
    static std::optional<double> delay_step(double seconds);

    // For the program's own use; neither properties nor invokable, so the
    // window does not see them.
    const Settings& settings() const { return settings_; }
    // Applies the record's keystrokes, delay and light cues through the
    // property setters, in the order forward_a, forward_b, back_a, back_b,
    // blank_a, blank_b, delay, multiplier_a, multiplier_b, speed.
    void set_settings(const Settings& settings);
    void restore_defaults();

signals:
    void forward_a_changed();
    void back_a_changed();
    void blank_a_changed();
    void forward_b_changed();
    void back_b_changed();
    void blank_b_changed();
    void delay_changed();
    void multiplier_a_changed();
    void multiplier_b_changed();
    void speed_changed();
    void forward_sound_changed();
    void back_sound_changed();
    void blank_sound_changed();
    void unsaved_changes_signal();

private:
    template <class Value, class Signal>
    void set_field(Value& field, const Value& value, Signal signal);

    Settings::LightCues& light_cues();

    Settings settings_;
    bool unsaved_changes_ = false;
};

}  // namespace lumen
