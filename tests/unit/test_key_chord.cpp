// Key events made into the remote's keystroke strings, as the keystroke
// pop-up records them and the remote tester recognises them, and the
// buttons a keystroke belongs to.
#include <QVariantMap>
#include <gtest/gtest.h>

#include "keystroke_text.h"
#include "test_support.h"

using lumen::KeyChord;
using lumen::KeystrokeText;

namespace {

// One key event of a row. `flags` are the modifiers in force once the event has happened, so
// pressing Ctrl carries ControlModifier and letting it go no longer does. `text` is what the key
// types, and is empty for arrows, function keys and modifiers.
struct Event {
    bool down;
    int key;
    Qt::KeyboardModifiers flags = Qt::NoModifier;
    QString text = {};
};
Event down(int key, Qt::KeyboardModifiers flags = Qt::NoModifier, QString text = {}) {
    return {true, key, flags, std::move(text)};
}
// A release has no text, and the loop below passes on only its key, so the flags here just keep a
// row readable.
Event up(int key, Qt::KeyboardModifiers flags = Qt::NoModifier) { return {false, key, flags}; }

}  // namespace

// Each row: the events, then the last keystroke they make and the form
// with the typed character.
TEST(KeyChord, EventsMakeKeystrokes) {
    // SHIFT + B is made without a Shift press, so the modifier has to come from the flags alone.
    // RLOGO needs the earlier press as well: MetaModifier does not tell left from right, only
    // Key_Super_R does.
    const struct {
        const char* what;
        std::vector<Event> events;
        QString keystroke;
        QString typed;
    } cases[] = {
        {"a named key", {down(Qt::Key_PageDown), up(Qt::Key_PageDown)}, QStringLiteral("PAGEDOWN"), {}},
        {"a letter is its capital; the typed form keeps its case",
         {down(Qt::Key_B, Qt::NoModifier, QStringLiteral("b"))},
         QStringLiteral("B"),
         QStringLiteral("b")},
        {"Ctrl held with an arrow",
         {down(Qt::Key_Control, Qt::ControlModifier), down(Qt::Key_Right, Qt::ControlModifier)},
         QStringLiteral("CTRL + RIGHT"),
         {}},
        {"Shift with a digit types a sign",
         {down(Qt::Key_Shift, Qt::ShiftModifier), down(Qt::Key_Exclam, Qt::ShiftModifier, QStringLiteral("!"))},
         QStringLiteral("SHIFT + !"),
         QStringLiteral("!")},
        {"Shift with a letter types its capital",
         {down(Qt::Key_B, Qt::ShiftModifier, QStringLiteral("B"))},
         QStringLiteral("SHIFT + B"),
         QStringLiteral("B")},
        {"the right-hand logo key alone stands for itself",
         {down(Qt::Key_Super_R, Qt::MetaModifier), down(Qt::Key_F5, Qt::MetaModifier)},
         QStringLiteral("RLOGO + F5"),
         {}},
        {"Ctrl let go without a key",
         {down(Qt::Key_Control, Qt::ControlModifier), up(Qt::Key_Control)},
         QStringLiteral("CTRL"),
         {}},
        {"two modifiers alone, in table order",
         {down(Qt::Key_Shift, Qt::ShiftModifier), down(Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier),
          up(Qt::Key_Control, Qt::ShiftModifier), up(Qt::Key_Shift)},
         QStringLiteral("CTRL + SHIFT"),
         {}},
        {"a key, then Ctrl alone",
         {down(Qt::Key_F5), up(Qt::Key_F5), down(Qt::Key_Control, Qt::ControlModifier), up(Qt::Key_Control)},
         QStringLiteral("CTRL"),
         {}},
        {"a key the remote lacks", {down(Qt::Key_End)}, QString(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new chord for each row, since it remembers held modifiers between events.
        KeyChord chord;
        // Neither a keystroke nor empty, so a row that makes nothing differs from End, whose press
        // must give an empty keystroke.
        QString keystroke = QStringLiteral("(none)");
        QString typed;
        for (const Event& e : c.events) {
            if (e.down) {
                const QVariantMap made = chord.press(e.key, e.flags.toInt(), e.text);
                // A modifier's own press makes no keystroke yet, so the last one stands. In the
                // row of F5 then Ctrl, F5 stays through the press of Ctrl and is replaced by CTRL
                // at its release.
                if (made.value(QStringLiteral("modifier")).toBool()) continue;
                keystroke = made.value(QStringLiteral("keystroke")).toString();
                typed = made.value(QStringLiteral("typed")).toString();
            } else if (const QString alone = chord.release(e.key); !alone.isEmpty()) {
                // The last non-empty answer wins, so the CTRL + SHIFT row does not fix which of
                // the two releases gives the name. `typed` stays as the last key press left it.
                keystroke = alone;
            }
        }
        EXPECT_EQ(keystroke, c.keystroke);
        EXPECT_EQ(typed, c.typed);
        // Holds even for rows that end with a modifier still down, such as Ctrl with Right: the
        // key has used it up.
        EXPECT_TRUE(chord.pending().isEmpty()) << chord.pending().join(QLatin1Char(' ')).toStdString();
    }
}

// While modifiers are held with no key, they are pending; a key ends that.
TEST(KeyChord, PendingModifiers) {
    KeyChord chord;
    chord.press(Qt::Key_Control, Qt::ControlModifier, {});
    // Two flags joined make a QFlags, which needs toInt(); the single enum value above converts by
    // itself.
    chord.press(Qt::Key_Alt, (Qt::ControlModifier | Qt::AltModifier).toInt(), {});
    EXPECT_EQ(chord.pending(), (QStringList{QStringLiteral("CTRL"), QStringLiteral("ALT")}));
    chord.press(Qt::Key_F4, (Qt::ControlModifier | Qt::AltModifier).toInt(), {});
    EXPECT_TRUE(chord.pending().isEmpty());
    // A key after them counts for the chord: letting go adds nothing.
    EXPECT_EQ(chord.release(Qt::Key_Alt), QString());
    // Ctrl is still down from the start, so this begins a new chord of modifiers alone. After
    // reset, letting Ctrl go must not name it.
    chord.press(Qt::Key_Shift, (Qt::ControlModifier | Qt::ShiftModifier).toInt(), {});
    chord.reset();
    EXPECT_TRUE(chord.pending().isEmpty());
    EXPECT_EQ(chord.release(Qt::Key_Control), QString());
}

TEST(KeystrokeText, ActionsOfAKeystroke) {
    const KeystrokeText text;
    // SHIFT + CTRL + LEFT is deliberately out of table order, and `delay` is an entry that is no
    // keystroke.
    const QVariantMap held{
        {QStringLiteral("forward_a"), QStringLiteral("RIGHT")},
        {QStringLiteral("back_a"), QStringLiteral("SHIFT + CTRL + LEFT")},
        {QStringLiteral("blank_a"), QStringLiteral("b")},
        {QStringLiteral("forward_b"), QStringLiteral("RIGHT")},
        {QStringLiteral("back_b"), QString()},
        {QStringLiteral("blank_b"), QStringLiteral("CTRL")},
        {QStringLiteral("delay"), 0.5},
    };
    // Modifiers match in any order, but the whole chord must match: LEFT alone does not find
    // back_a, and CTRL finds only blank_b. Case counts, so b and B differ. The actions are
    // compared in order, forward_a before forward_b.
    const struct {
        QString keystroke;
        QStringList actions;
    } cases[] = {
        {QStringLiteral("RIGHT"), {QStringLiteral("forward_a"), QStringLiteral("forward_b")}},
        {QStringLiteral("CTRL + SHIFT + LEFT"), {QStringLiteral("back_a")}},
        {QStringLiteral("b"), {QStringLiteral("blank_a")}},
        {QStringLiteral("B"), {}},
        {QStringLiteral("CTRL"), {QStringLiteral("blank_b")}},
        {QStringLiteral("LEFT"), {}},
        // An empty keystroke is no keystroke, though back_b sends nothing.
        {QString(), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(text.actions_of(c.keystroke, held), c.actions) << c.keystroke.toStdString();
}
