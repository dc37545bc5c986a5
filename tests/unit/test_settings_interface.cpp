// The settings interface: property reads, setters, notifications and their order.
#include <limits>
#include <optional>

#include <QMetaProperty>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "settings.h"

using namespace lumen;

namespace {

// Records the names of the interface's notifications in the order they come.
class Recorder {
public:
    // The connections made here hold this recorder's address and last as long as s, so s must not
    // send anything after the recorder is gone. The tests declare the recorder after s, which
    // destroys it first.
    explicit Recorder(SettingsInterface& s) { connect_all(s); }

    QStringList order() const { return order_; }
    void clear() { order_.clear(); }

private:
    void connect_all(SettingsInterface& s) {
// The macro uses one name twice, as the signal to connect and, through #sig, as the text to
// record, so the two cannot drift apart.
#define LUMEN_RECORD(sig) QObject::connect(&s, &SettingsInterface::sig, [this] { order_ << QStringLiteral(#sig); })
        LUMEN_RECORD(forward_a_changed);
        LUMEN_RECORD(back_a_changed);
        LUMEN_RECORD(blank_a_changed);
        LUMEN_RECORD(forward_b_changed);
        LUMEN_RECORD(back_b_changed);
        LUMEN_RECORD(blank_b_changed);
        LUMEN_RECORD(delay_changed);
        LUMEN_RECORD(multiplier_a_changed);
        LUMEN_RECORD(multiplier_b_changed);
        LUMEN_RECORD(speed_changed);
        LUMEN_RECORD(forward_sound_changed);
        LUMEN_RECORD(back_sound_changed);
        LUMEN_RECORD(blank_sound_changed);
        LUMEN_RECORD(unsaved_changes_signal);
#undef LUMEN_RECORD
    }

    QStringList order_;
};

}  // namespace

TEST(SettingsInterface, DeclaresPropertiesAndSignalsInOrder) {
    SettingsInterface s(nullptr);
    const QMetaObject* mo = s.metaObject();
    QStringList properties, writable;
    // Starting at propertyOffset() skips what QObject itself declares, such as objectName, and
    // leaves only the properties of SettingsInterface.
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
        properties << QString::fromLatin1(mo->property(i).name());
        if (mo->property(i).isWritable()) writable << QString::fromLatin1(mo->property(i).name());
    }
    EXPECT_EQ(properties, (QStringList{"unsaved_changes", "forward_a", "back_a", "blank_a", "forward_b", "back_b",
                                       "blank_b", "delay", "multiplier_a", "multiplier_b", "speed", "forward_sound",
                                       "back_sound", "blank_sound"}));
    // Eleven of the fourteen properties can be written. A setter added to or taken from a property
    // changes this count.
    EXPECT_EQ(writable.size(), 11);
    QStringList signal_names, invokable;
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        (m.methodType() == QMetaMethod::Signal ? signal_names : invokable) << QString::fromLatin1(m.name());
    }
    // The list is compared whole, so moving a signal in the class fails here just as adding or
    // removing one does.
    EXPECT_EQ(signal_names, (QStringList{"forward_a_changed", "back_a_changed", "blank_a_changed", "forward_b_changed",
                                         "back_b_changed", "blank_b_changed", "delay_changed", "multiplier_a_changed",
                                         "multiplier_b_changed", "speed_changed", "forward_sound_changed",
                                         "back_sound_changed", "blank_sound_changed", "unsaved_changes_signal"}));
    // settings and restore_defaults stay out of the window's reach.
    EXPECT_TRUE(invokable.isEmpty()) << invokable.join(u',').toStdString();
}

TEST(SettingsInterface, FreshInterfaceReadsTheDefaults) {
    SettingsInterface s(nullptr);
    const std::vector<std::pair<const char*, QVariant>> expected = {
        {"forward_a", QStringLiteral("RIGHT")},
        {"forward_b", QStringLiteral("RIGHT")},
        {"back_a", QStringLiteral("LEFT")},
        {"back_b", QStringLiteral("LEFT")},
        {"blank_a", QStringLiteral("B")},
        {"blank_b", QStringLiteral("B")},
        {"delay", 0.0},
        {"multiplier_a", 1},
        {"multiplier_b", 1},
        {"speed", QStringLiteral("Slow")},
        {"forward_sound", QStringLiteral("forward")},
        {"back_sound", QStringLiteral("back")},
        {"blank_sound", QStringLiteral("blank")},
        {"unsaved_changes", false},
    };
    // property() gives an invalid QVariant for a name the class does not have, so a misspelt or
    // renamed property fails here instead of passing unseen.
    for (const auto& [name, value] : expected) EXPECT_EQ(s.property(name), value) << name;
}

// Each writable property: an equal value sends nothing; a new value is stored
// unchecked, sends its own notification, then unsaved_changes_signal once.
TEST(SettingsInterface, PlainSettersNotifyOnChangeOnly) {
    const std::vector<std::tuple<const char*, QVariant, QVariant>> cases = {
        {"forward_a", QStringLiteral("RIGHT"), QStringLiteral("CTRL + SHIFT + A")},
        {"back_a", QStringLiteral("LEFT"), QStringLiteral("not a keystroke")},
        {"blank_a", QStringLiteral("B"), QStringLiteral("")},
        {"forward_b", QStringLiteral("RIGHT"), QStringLiteral("PAGEDOWN")},
        {"back_b", QStringLiteral("LEFT"), QStringLiteral("PAGEUP")},
        {"blank_b", QStringLiteral("B"), QStringLiteral("é")},
        {"multiplier_a", 1, -7},
        {"multiplier_b", 1, 1000},
        {"speed", QStringLiteral("Slow"), QStringLiteral("Sideways")},
    };
    for (const auto& [name, same, other] : cases) {
        SCOPED_TRACE(name);
        // A new interface for each case puts the flag back to false. With the flag already raised,
        // the first change would not send unsaved_changes_signal.
        SettingsInterface s(nullptr);
        Recorder r(s);
        // setProperty returns true when it finds a writable property, even if the value is equal
        // and nothing changes, so the silence checked next comes from the setter and not from a
        // wrong name.
        ASSERT_TRUE(s.setProperty(name, same));
        EXPECT_TRUE(r.order().isEmpty());
        EXPECT_FALSE(s.unsaved_changes());
        ASSERT_TRUE(s.setProperty(name, other));
        EXPECT_EQ(s.property(name), other);
        EXPECT_EQ(r.order(), (QStringList{QString::fromLatin1(name) + QStringLiteral("_changed"),
                                          QStringLiteral("unsaved_changes_signal")}));
        r.clear();
        // HOME differs from what back_b holds in each case, also in its own, where it holds
        // PAGEUP. The flag is still raised from the change before, so only back_b_changed comes.
        s.set_back_b(QStringLiteral("HOME"));
        EXPECT_EQ(r.order(), QStringList{QStringLiteral("back_b_changed")});
    }
}

TEST(SettingsInterface, SoundPropertiesAreReadOnly) {
    SettingsInterface s(nullptr);
    // setProperty also returns false for a name the class does not declare, so the getter is read
    // afterwards to show that the property exists and kept its value.
    EXPECT_FALSE(s.setProperty("forward_sound", QStringLiteral("x")));
    EXPECT_EQ(s.forward_sound(), QStringLiteral("forward"));
}

// The setter keeps the number as written, while the property shows it only if it is exactly one of
// the quarter-second steps, and 0.0 otherwise. Writing 0.3 over 0.0 therefore stores 0.3 and reads
// 0.0.
TEST(SettingsInterface, DelaySetter) {
    struct Case {
        const char* what;
        double start;  // written first, with the flag cleared after it
        double written;
        bool notifies;
        double stored;  // in the held record
        double reads;   // through the property
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Zero is treated apart from the other steps. Writing 0.3 over 0.25 rounds to the held step
    // and is dropped, but writing 0.1 over 0.0 is stored and notified although it rounds to 0.0.
    // Small and negative values are stored as written; values above 1.125, infinity and
    // not-a-number leave the held delay alone.
    const std::vector<Case> cases = {
        {"a step", 0.0, 0.25, true, 0.25, 0.25},
        {"the same step again", 0.25, 0.25, false, 0.25, 0.25},
        {"rounds to the held step", 0.25, 0.3, false, 0.25, 0.25},
        {"zero while zero changes nothing", 0.0, 0.0, false, 0.0, 0.0},
        {"the held value between steps again", 0.1, 0.1, false, 0.1, 0.0},
        {"zero while between steps", 0.1, 0.0, true, 0.0, 0.0},
        {"rounds to zero", 0.0, 0.1, true, 0.1, 0.0},
        {"negative rounding to zero", 0.0, -0.125, true, -0.125, 0.0},
        {"between steps", 0.0, 0.3, true, 0.3, 0.0},
        {"halfway up to even", 0.0, 0.375, true, 0.375, 0.0},
        {"halfway to one", 0.0, 0.875, true, 0.875, 0.0},
        {"1.125 rounds to one", 0.0, 1.125, true, 1.125, 0.0},
        // Beyond the longest step: refused, so the window and what a save
        // writes keep showing the same delay.
        {"above 1.125 is refused", 0.5, 1.2, false, 0.5, 0.5},
        {"far above is refused", 0.75, 2.0, false, 0.75, 0.75},
        {"negative", 0.0, -0.5, true, -0.5, 0.0},
        {"one", 0.0, 1.0, true, 1.0, 1.0},
        {"not a number", 0.5, nan, false, 0.5, 0.5},
        {"infinite", 0.5, inf, false, 0.5, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsInterface s(nullptr);
        s.set_delay(c.start);
        // Writing the start value raises the flag whenever it differs from 0.0. Clearing the flag,
        // and connecting the recorder only afterwards, leaves just the write under test to be
        // seen.
        s.set_unsaved_changes(false);
        Recorder r(s);
        s.set_delay(c.written);
        EXPECT_EQ(r.order(),
                  c.notifies ? (QStringList{QStringLiteral("delay_changed"), QStringLiteral("unsaved_changes_signal")})
                             : QStringList{});
        EXPECT_EQ(s.unsaved_changes(), c.notifies);
        // Refused values are expected to leave the start value, so this comparison never has to
        // match a not-a-number, which is unequal even to itself.
        EXPECT_EQ(s.settings().keystrokes.delay, c.stored);
        EXPECT_EQ(s.delay(), c.reads);
    }
}

TEST(SettingsInterface, RestoreDefaultsOnDefaultsChangesNothing) {
    SettingsInterface s(nullptr);
    Recorder r(s);
    s.restore_defaults();
    // Restoring a value that is already the default counts as no change, so neither a notification
    // nor the flag follows.
    EXPECT_TRUE(r.order().isEmpty()) << r.order().join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(s.unsaved_changes());
}

TEST(SettingsInterface, DelayStepIsWhatTheWindowCanShow) {
    struct Case {
        double seconds;
        std::optional<double> step;
    };
    // The steps follow from rounding seconds / 0.25 to a whole number, with halves going to the
    // even one: 0.375 gives 1.5, then 2, so 0.5, while 1.125 gives 4.5, then 4, so 1.0. Results
    // outside 0.0 to 1.0 are nothing: 1.2 gives 4.8, then 5, which would be 1.25.
    const std::vector<Case> cases = {
        {0.0, 0.0},
        {0.25, 0.25},
        {1.0, 1.0},
        {0.3, 0.25},
        {1.001, 1.0},
        {0.125, 0.0},
        {0.375, 0.5},
        {1.125, 1.0},
        {-0.1, 0.0},
        {1.2, std::nullopt},
        {2.0, std::nullopt},
        {-0.25, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(SettingsInterface::delay_step(c.seconds), c.step);
        // Whatever the setter stores shows as that step, or as nothing stored.
        if (c.step && *c.step == c.seconds) {
            // Only seconds that already are a step get here: 0.0, 0.25 and 1.0. A value such as
            // 0.3 has the step 0.25 but reads back as 0.0, so it would not pass.
            SettingsInterface s(nullptr);
            s.set_delay(c.seconds);
            EXPECT_EQ(s.delay(), *c.step);
        }
    }
}

TEST(SettingsInterface, RestoreDefaultsBringsBackEveryValue) {
    SettingsInterface s(nullptr);
    s.set_forward_a(QStringLiteral("A"));
    s.set_blank_b(QStringLiteral("C"));
    s.set_delay(0.75);
    s.set_multiplier_b(4);
    s.set_speed(QStringLiteral("Fast"));
    s.restore_defaults();
    EXPECT_EQ(s.settings().keystrokes, DEFAULT_SETTINGS.keystrokes);
    EXPECT_EQ(s.settings().light_cues, DEFAULT_SETTINGS.light_cues);
    // The checks above compare with the shared defaults and would still pass if those had changed
    // along with s. This one compares with fixed text.
    EXPECT_EQ(DEFAULT_SETTINGS.keystrokes.forward_a, "RIGHT");
}

TEST(SettingsInterface, SettingsWriteGoesThroughTheSettersInOrder) {
    SettingsInterface s(nullptr);
    Recorder r(s);
    Settings incoming = DEFAULT_SETTINGS;
    incoming.keystrokes.back_a = "HOME";
    incoming.keystrokes.forward_b = "END";
    incoming.keystrokes.delay = 0.5;
    incoming.light_cues->speed = "Still";
    incoming.sound_cues = Settings::SoundCues{"x", "y", "z"};
    s.set_settings(incoming);
    // The notifications follow the order of the setter calls, not the order of the assignments
    // above: forward_b comes before back_a. The flag is raised by the first change, so its signal
    // comes once, straight after forward_b_changed.
    EXPECT_EQ(r.order(), (QStringList{"forward_b_changed", "unsaved_changes_signal", "back_a_changed", "delay_changed",
                                      "speed_changed"}));
    // The incoming record carries the sounds x, y and z, yet the interface keeps its own.
    EXPECT_EQ(s.blank_sound(), QStringLiteral("blank"));

    // Equal values send nothing, at a delay of 0.5 and at a delay of 0.
    s.set_unsaved_changes(false);
    // Clearing a raised flag may itself be recorded, so the list is emptied after it and not
    // before.
    r.clear();
    s.set_settings(incoming);
    EXPECT_TRUE(r.order().isEmpty());
    // The first write after this line is a real change from 0.5 to 0; only the second one, with
    // the list emptied in between, tests the equal value.
    incoming.keystrokes.delay = 0;
    s.set_settings(incoming);
    s.set_unsaved_changes(false);
    r.clear();
    s.set_settings(incoming);
    EXPECT_TRUE(r.order().isEmpty());
}

TEST(SettingsInterface, WritingTheFlagsOwnValueSendsNothing) {
    SettingsInterface s(nullptr);
    QSignalSpy spy(&s, &SettingsInterface::unsaved_changes_signal);
    s.set_unsaved_changes(false);
    EXPECT_EQ(spy.count(), 0);
    s.set_unsaved_changes(true);
    s.set_unsaved_changes(true);
    // Of the three writes only the change from false to true counts; the false before it and the
    // second true add nothing.
    EXPECT_EQ(spy.count(), 1);
}
