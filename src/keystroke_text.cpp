/*
 * Breaks keystroke strings into parts, rebuilds them, words them for key caps, screen readers and
 * the key search, and makes them from Qt key events. The names and their order come from
 * MODIFIER_TRANSLATION and KEY_TRANSLATION; the wording tables fall back from hint to description
 * to label to the bare part. split() followed by compose() brings a string to one normal form,
 * which actions_of() compares. KeystrokeText keeps no state, while KeyChord tracks held modifiers
 * through fields that only set() writes. It needs presses and releases in the order they happen,
 * and a reset() when releases may be missed.
 */
#include "keystroke_text.h"

#include <array>

#include <QHash>

#include "util/settings_translation.h"

namespace lumen {

namespace {

// The size is passed along because a string_view need not end in a null character.
QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

#ifdef Q_OS_MACOS
constexpr bool kMac = true;
#else
constexpr bool kMac = false;
#endif

}  // namespace

// The table's order matters: split() and compose() both walk this list, so it decides how the
// modifiers of every composed string are sorted.
QStringList KeystrokeText::modifiers() const {
    QStringList names;
    for (const auto& [name, bit] : MODIFIER_TRANSLATION) names << qt(name);
    return names;
}

QStringList KeystrokeText::keys() const {
    QStringList names;
    for (const auto& [name, code] : KEY_TRANSLATION) names << qt(name);
    return names;
}

QString KeystrokeText::separator() const { return qt(KEYSTROKE_SEPARATOR); }

bool KeystrokeText::is_modifier(const QString& part) const { return modifiers().contains(part); }

bool KeystrokeText::is_key_name(const QString& part) const { return keys().contains(part); }

// Counts code points, not QString's UTF-16 units: an emoji stored as two units passes, while a
// letter followed by a separate combining accent is two code points and does not.
bool KeystrokeText::is_character(const QString& part) const { return part.toUcs4().size() == 1; }

QStringList KeystrokeText::parts(const QString& keystroke) const {
    // Splitting an empty QString gives a list with one empty part, not an empty list. Without this
    // case spoken() and shown() would never reach their texts for no keystroke.
    return keystroke.isEmpty() ? QStringList() : keystroke.split(separator());
}

QVariantMap KeystrokeText::split(const QString& keystroke) const {
    // An empty string still gives one empty part here, so last() always has an element to return.
    const QStringList all = keystroke.split(separator());
    const QString& last = all.last();
    QStringList present;
    for (const QString& name : modifiers())
        if (all.contains(name)) present << name;
    // The last part may be a modifier: "CTRL" alone gives the modifier CTRL and an empty key,
    // since it is neither a key name nor one character. Parts that are not recognised are dropped
    // without an error.
    return {{QStringLiteral("modifiers"), present},
            {QStringLiteral("key"), is_key_name(last) || is_character(last) ? last : QString()}};
}

// Walking the table rather than `chosen` sorts the modifiers, drops repeats and leaves out names
// the table lacks. The key is appended as given, unchecked and with its case kept, so "b" and "B"
// stay different keystrokes.
QString KeystrokeText::compose(const QStringList& chosen, const QString& key) const {
    QStringList ordered;
    for (const QString& name : modifiers())
        if (chosen.contains(name)) ordered << name;
    if (!key.isEmpty()) ordered << key;
    return ordered.join(separator());
}

QString KeystrokeText::label(const QString& part) const {
    // The table is built once but holds untranslated source text; tr() runs at each lookup, so the
    // wording follows the translation installed at that moment. A key must be spelled as in the
    // translation tables, or its entry is passed over and the bare name shows.
    static const QHash<QString, const char*> labels{
        {QStringLiteral("CTRL"), QT_TR_NOOP("Ctrl")},
        {QStringLiteral("SHIFT"), QT_TR_NOOP("Shift")},
        {QStringLiteral("ALT"), QT_TR_NOOP("Alt")},
        {QStringLiteral("LOGO"), QT_TR_NOOP("Logo")},
        {QStringLiteral("RCTRL"), QT_TR_NOOP("Right Ctrl")},
        {QStringLiteral("RSHIFT"), QT_TR_NOOP("Right Shift")},
        {QStringLiteral("RALT"), QT_TR_NOOP("Right Alt")},
        {QStringLiteral("RLOGO"), QT_TR_NOOP("Right Logo")},
        {QStringLiteral("PRINTSCREEN"), QT_TR_NOOP("Print Screen")},
        {QStringLiteral("SCROLLLOCK"), QT_TR_NOOP("Scroll Lock")},
        {QStringLiteral("CAPSLOCK"), QT_TR_NOOP("Caps Lock")},
        {QStringLiteral("NUMLOCK"), QT_TR_NOOP("Num Lock")},
        {QStringLiteral("INSERT"), QT_TR_NOOP("Insert")},
        {QStringLiteral("HOME"), QT_TR_NOOP("Home")},
        {QStringLiteral("PAGEUP"), QT_TR_NOOP("Page Up")},
        {QStringLiteral("PAGEDOWN"), QT_TR_NOOP("Page Down")},
        {QStringLiteral("RIGHT"), QT_TR_NOOP("Right →")},
        {QStringLiteral("LEFT"), QT_TR_NOOP("← Left")},
        {QStringLiteral("DOWN"), QT_TR_NOOP("Down ↓")},
        {QStringLiteral("UP"), QT_TR_NOOP("Up ↑")},
        {QStringLiteral(" "), QT_TR_NOOP("Space")},
    };
    const auto found = labels.constFind(part);
    return found == labels.constEnd() ? part : tr(*found);
}

QString KeystrokeText::description(const QString& part) const {
    static const QHash<QString, const char*> descriptions{
        {QStringLiteral("LOGO"), QT_TR_NOOP("Windows or Command key, left")},
        {QStringLiteral("RLOGO"), QT_TR_NOOP("Windows or Command key, right")},
        {QStringLiteral("RIGHT"), QT_TR_NOOP("Right arrow")},
        {QStringLiteral("LEFT"), QT_TR_NOOP("Left arrow")},
        {QStringLiteral("DOWN"), QT_TR_NOOP("Down arrow")},
        {QStringLiteral("UP"), QT_TR_NOOP("Up arrow")},
        {QStringLiteral(" "), QT_TR_NOOP("Space bar")},
    };
    const auto found = descriptions.constFind(part);
    return found == descriptions.constEnd() ? label(part) : tr(*found);
}

namespace {

// Characters that programs commonly give a use, offered in the list beside
// the named keys so that a search for what they do finds them.
const QStringList& useful_characters() {
    static const QStringList characters{QStringLiteral(" "), QStringLiteral("B"), QStringLiteral("W"),
                                        QStringLiteral("M")};
    return characters;
}

// Keys a person may look for that the remote has no code for: neither the
// key table names them, nor is their character one the remote types.
struct Unsendable {
    // The name is marked for translation outside the class, so its context is spelled out; it has
    // to match the class for tr() in search_note() to find it. The words stay in lower case
    // because they are compared with a lowered query.
    const char* name;
    QStringList words;
};
const std::array<Unsendable, 5>& unsendable_keys() {
    static const std::array<Unsendable, 5> keys{{
        {QT_TRANSLATE_NOOP("lumen::KeystrokeText", "Escape"), {QStringLiteral("esc"), QStringLiteral("escape")}},
        {QT_TRANSLATE_NOOP("lumen::KeystrokeText", "Enter"), {QStringLiteral("enter"), QStringLiteral("return")}},
        {QT_TRANSLATE_NOOP("lumen::KeystrokeText", "Tab"), {QStringLiteral("tab")}},
        {QT_TRANSLATE_NOOP("lumen::KeystrokeText", "Backspace"), {QStringLiteral("backspace")}},
        {QT_TRANSLATE_NOOP("lumen::KeystrokeText", "Delete"), {QStringLiteral("delete"), QStringLiteral("del")}},
    }};
    return keys;
}

}  // namespace

QString KeystrokeText::hint(const QString& part) const {
    static const QHash<QString, const char*> hints{
        {QStringLiteral("F5"), QT_TR_NOOP("F5: starts the slide show in many programs")},
        {QStringLiteral("PRINTSCREEN"), QT_TR_NOOP("Print Screen: desktops often keep it for screenshots")},
        {QStringLiteral("SCROLLLOCK"), QT_TR_NOOP("Scroll Lock")},
        {QStringLiteral("CAPSLOCK"), QT_TR_NOOP("Caps Lock")},
        {QStringLiteral("NUMLOCK"), QT_TR_NOOP("Num Lock")},
        {QStringLiteral("INSERT"), QT_TR_NOOP("Insert")},
        {QStringLiteral("HOME"), QT_TR_NOOP("Home: first slide or top of the page")},
        {QStringLiteral("PAGEUP"), QT_TR_NOOP("Page Up: previous slide or page")},
        {QStringLiteral("PAGEDOWN"), QT_TR_NOOP("Page Down: next slide or page")},
        {QStringLiteral("RIGHT"), QT_TR_NOOP("Right arrow: next slide")},
        {QStringLiteral("LEFT"), QT_TR_NOOP("Left arrow: previous slide")},
        {QStringLiteral("DOWN"), QT_TR_NOOP("Down arrow")},
        {QStringLiteral("UP"), QT_TR_NOOP("Up arrow")},
        {QStringLiteral("CTRL"), QT_TR_NOOP("Ctrl, left (modifier)")},
        {QStringLiteral("SHIFT"), QT_TR_NOOP("Shift, left (modifier)")},
        {QStringLiteral("ALT"), QT_TR_NOOP("Alt, left (modifier)")},
        {QStringLiteral("LOGO"), QT_TR_NOOP("Windows or Command key, left (modifier)")},
        {QStringLiteral("RCTRL"), QT_TR_NOOP("Ctrl, right (modifier)")},
        {QStringLiteral("RSHIFT"), QT_TR_NOOP("Shift, right (modifier)")},
        {QStringLiteral("RALT"), QT_TR_NOOP("Alt, right, also AltGr (modifier)")},
        {QStringLiteral("RLOGO"), QT_TR_NOOP("Windows or Command key, right (modifier)")},
        {QStringLiteral(" "), QT_TR_NOOP("Space: next slide, or play and pause in media players")},
        {QStringLiteral("B"), QT_TR_NOOP("B: black screen in many slide shows")},
        {QStringLiteral("W"), QT_TR_NOOP("W: white screen in many slide shows")},
        {QStringLiteral("M"), QT_TR_NOOP("M: mute in many media players")},
    };
    const auto found = hints.constFind(part);
    if (found != hints.constEnd()) return tr(*found);
    // Characters and other parts that are no key name leave here, so the last line sees only key
    // names and can cut off the "F": "F7" gives 7. A new named key of another form needs its own
    // entry in the table above.
    if (!is_key_name(part)) return description(part);
    // The function keys F1 to F12 that the table above leaves out.
    return tr("Function key %1").arg(part.mid(1));
}

QString KeystrokeText::spoken(const QString& keystroke) const {
    const QStringList list = parts(keystroke);
    if (list.isEmpty()) return tr("nothing");
    QStringList described;
    for (const QString& part : list) described << description(part);
    return described.join(QStringLiteral(" + "));
}

QString KeystrokeText::shown(const QString& keystroke) const {
    const QStringList list = parts(keystroke);
    if (list.isEmpty()) return tr("None");
    QStringList labels;
    for (const QString& part : list) labels << label(part);
    return labels.join(separator());
}

QVariantList KeystrokeText::search(const QString& query) const {
    QVariantList items;
    QStringList offered;
    // Remembers the keys already listed, so that a typed "B" or space does not come up again among
    // the useful characters.
    const auto offer = [&](const QString& key, bool modifier, const QString& caption) {
        items << QVariantMap{
            {QStringLiteral("key"), key}, {QStringLiteral("modifier"), modifier}, {QStringLiteral("caption"), caption}};
        if (!modifier) offered << key;
    };
    // The size test comes first because front() must not be called on an empty string. For "b"
    // this offers "B", and the next step offers "b" as well.
    if (query.size() == 1 && query.front() >= QLatin1Char('a') && query.front() <= QLatin1Char('z'))
        offer(query.toUpper(), false, tr("The %1 key, as pressing it records").arg(query.toUpper()));
    if (is_character(query)) offer(query, false, tr("The character “%1”, exactly as typed").arg(query));

    // A query of one space is offered as a character above, then trims to nothing here and so
    // lists everything, like an empty query.
    const QString wanted = query.trimmed().toLower();
    const auto matches = [&](const QString& name) {
        if (wanted.isEmpty()) return true;
        // Labels, descriptions and hints are compared as translated, so a search works in the
        // language on screen: in English "slide" finds F5 through its hint alone.
        for (const QString& text : {name, label(name), description(name), hint(name)})
            if (text.toLower().contains(wanted)) return true;
        return false;
    };
    for (const QString& name : keys())
        if (matches(name)) offer(name, false, hint(name));
    for (const QString& character : useful_characters())
        if (!offered.contains(character) && matches(character)) offer(character, false, hint(character));
    for (const QString& name : modifiers())
        if (matches(name)) offer(name, true, hint(name));
    return items;
}

QString KeystrokeText::search_note(const QString& query) const {
    const QString wanted = query.trimmed().toLower();
    if (wanted.isEmpty()) return {};
    for (const Unsendable& key : unsendable_keys()) {
        for (const QString& word : key.words) {
            // A beginning counts only from three letters on: "ent" already brings up the note for
            // Enter, while "en" does not. Shorter text would match too much by chance.
            if (wanted == word || (wanted.size() >= 3 && word.startsWith(wanted)))
                return tr("The remote can't send %1: it has no code for that key. Choose another key.")
                    .arg(tr(key.name));
        }
    }
    // Asks search() itself, so this note appears exactly when the list is empty.
    if (search(query).isEmpty())
        return tr("No key is called “%1”. To use a character, type just that one character.").arg(query.trimmed());
    return {};
}

// Qt has one code each for Shift and Control, whichever side is pressed, so these give the
// left-hand name; only AltGr and the right Super key give a right-hand one here.
QString KeystrokeText::modifier_of_key(int key) const {
    switch (key) {
        case Qt::Key_Shift:
            return QStringLiteral("SHIFT");
        case Qt::Key_Control:
            return kMac ? QStringLiteral("LOGO") : QStringLiteral("CTRL");
        case Qt::Key_Meta:
            return kMac ? QStringLiteral("CTRL") : QStringLiteral("LOGO");
        case Qt::Key_Alt:
            return QStringLiteral("ALT");
        case Qt::Key_AltGr:
            return QStringLiteral("RALT");
        case Qt::Key_Super_L:
            return QStringLiteral("LOGO");
        case Qt::Key_Super_R:
            return QStringLiteral("RLOGO");
        default:
            return {};
    }
}

QStringList KeystrokeText::modifiers_of_flags(int flags) const {
    QStringList names;
    // The macOS swap must be the same as in modifier_of_key(): press() merges both results, and if
    // they differed one physical key would count as two modifiers.
    if (flags & Qt::ControlModifier) names << (kMac ? QStringLiteral("LOGO") : QStringLiteral("CTRL"));
    if (flags & Qt::ShiftModifier) names << QStringLiteral("SHIFT");
    if (flags & Qt::AltModifier) names << QStringLiteral("ALT");
    if (flags & Qt::MetaModifier) names << (kMac ? QStringLiteral("CTRL") : QStringLiteral("LOGO"));
    return names;
}

QString KeystrokeText::key_of_event(int key, const QString& text) const {
    // Qt's key codes of the named keys, in the order of the key table.
    static const QHash<int, QString> named = [] {
        static constexpr int codes[] = {
            Qt::Key_F1,     Qt::Key_F2,         Qt::Key_F3,       Qt::Key_F4,      Qt::Key_F5,     Qt::Key_F6,
            Qt::Key_F7,     Qt::Key_F8,         Qt::Key_F9,       Qt::Key_F10,     Qt::Key_F11,    Qt::Key_F12,
            Qt::Key_Print,  Qt::Key_ScrollLock, Qt::Key_CapsLock, Qt::Key_NumLock, Qt::Key_Insert, Qt::Key_Home,
            Qt::Key_PageUp, Qt::Key_PageDown,   Qt::Key_Right,    Qt::Key_Left,    Qt::Key_Down,   Qt::Key_Up,
        };
        // Checks only that the lengths agree. The pairing is by position, so a change in the order
        // of KEY_TRANSLATION must be repeated in `codes`, or keys get each other's names without a
        // build error.
        static_assert(std::size(codes) == KEY_TRANSLATION.size());
        QHash<int, QString> table;
        for (std::size_t i = 0; i < KEY_TRANSLATION.size(); ++i) table.insert(codes[i], qt(KEY_TRANSLATION[i].first));
        return table;
    }();
    if (const auto found = named.constFind(key); found != named.constEnd()) return *found;
    // Below 0x01000000 Qt's key codes are the key's character, letters in
    // capitals; that is what the remote's own defaults use ("B").
    const bool control = key >= 0x7f && key < 0xa0;
    // Leaves out control codes and surrogates, which are no characters of their own. Qt's codes
    // for keys without a character start above 0x10FFFF and go on to the text below.
    if (key >= 0x20 && key <= 0x10FFFF && !control && !(key >= 0xD800 && key <= 0xDFFF)) {
        const char32_t code = static_cast<char32_t>(key);
        const QString character = QString::fromUcs4(&code, 1);
        return key >= 'a' && key <= 'z' ? character.toUpper() : character;
    }
    // Takes a key whose code says nothing but which typed one character. Escape, Enter, Tab,
    // Backspace and Delete may bring text too, but as control characters such as 0x1b or 0x7f, so
    // they end as empty text.
    if (is_character(text)) {
        const char32_t code = text.toUcs4().first();
        if (code >= 0x20 && code != 0x7f) return text;
    }
    return {};
}

QStringList KeystrokeText::actions_of(const QString& keystroke, const QVariantMap& settings) const {
    static const QStringList kActions{QStringLiteral("forward_a"), QStringLiteral("back_a"), QStringLiteral("blank_a"),
                                      QStringLiteral("forward_b"), QStringLiteral("back_b"), QStringLiteral("blank_b")};
    // As the remote reads them: modifiers in any order and repeated count once.
    const auto as_sent = [this](const QString& text) {
        const QVariantMap parts = split(text);
        return compose(parts.value(QStringLiteral("modifiers")).toStringList(),
                       parts.value(QStringLiteral("key")).toString());
    };
    const QString wanted = as_sent(keystroke);
    QStringList found;
    // Text without a recognised key or modifier also reduces to nothing; stopping here keeps it
    // from matching every button whose setting is empty.
    if (wanted.isEmpty()) return found;
    for (const QString& action : kActions) {
        const QVariant value = settings.value(action);
        if (value.isValid() && as_sent(value.toString()) == wanted) found << action;
    }
    return found;
}

namespace {

// A union that keeps the order of `a` and appends what is new from `b`.
QStringList joined(QStringList a, const QStringList& b) {
    for (const QString& name : b)
        if (!a.contains(name)) a << name;
    return a;
}

}  // namespace

void KeyChord::set(QStringList held, QStringList chord, bool has_key) {
    // pending() depends on both the chord and has_key_, so it is compared before and after all the
    // fields change. The signal then goes out at most once, with the state complete; a change of
    // held_ alone sends none.
    const QStringList before = pending();
    held_ = std::move(held);
    chord_ = std::move(chord);
    has_key_ = has_key;
    if (pending() != before) emit pending_changed();
}

QVariantMap KeyChord::press(int key, int modifiers, const QString& text) {
    const QStringList flags = names_.modifiers_of_flags(modifiers);
    if (const QString modifier = names_.modifier_of_key(key); !modifier.isEmpty()) {
        // The first modifier down begins a chord, whatever keys came before.
        const bool fresh = held_.isEmpty();
        // Joining the held names makes auto-repeat harmless, and the flags add modifiers whose own
        // press did not arrive here. A fresh chord also clears has_key_, which a plain key pressed
        // earlier leaves set; without that, the modifiers would not be pending.
        const QStringList held = joined(held_, {modifier});
        set(held, joined(joined(fresh ? QStringList() : chord_, flags), held), fresh ? false : has_key_);
        return {{QStringLiteral("modifier"), true}};
    }
    set(held_, chord_, true);
    // The key has been counted already, even if the remote lacks it: after Ctrl+Escape, letting
    // Ctrl go must not yield "CTRL".
    const QString part = names_.key_of_event(key, text);
    QVariantMap result{{QStringLiteral("modifier"), false},
                       {QStringLiteral("keystroke"), QString()},
                       {QStringLiteral("typed"), QString()}};
    if (part.isEmpty()) return result;
    // Qt's flags tell left from right only by the keys held here.
    QStringList right_hand;
    for (const QString& name : held_)
        if (name.startsWith(QLatin1Char('R'))) right_hand << name;
    // Left-hand modifiers come from the event's flags, not from held_, so one pressed before the
    // focus arrived still counts.
    QStringList chosen = joined(flags, right_hand);
    // The flag for the right Logo key reads as LOGO. Unless the left one is held too, that name
    // goes, so that the result is "RLOGO + L" and not both.
    if (right_hand.contains(QStringLiteral("RLOGO")) && !held_.contains(QStringLiteral("LOGO")))
        chosen.removeAll(QStringLiteral("LOGO"));
    result[QStringLiteral("keystroke")] = names_.compose(chosen, part);
    // The character typed, with the shift that made it left out: what a
    // keystroke holding that character sends ("!" rather than SHIFT + 1).
    const char32_t code = names_.is_character(text) ? text.toUcs4().first() : 0;
    const bool printable = code >= 0x20 && !(code >= 0x7f && code < 0xa0);
    const bool shifted = chosen.contains(QStringLiteral("SHIFT")) || chosen.contains(QStringLiteral("RSHIFT"));
    // Shift+1 with the text "!" gives "SHIFT + 1" and typed "!". A plain B key gives "B" and typed
    // "b", as the two differ. Ctrl+B usually brings a control character, so nothing counts as
    // typed.
    if (printable && (text != part || shifted)) {
        chosen.removeAll(QStringLiteral("SHIFT"));
        chosen.removeAll(QStringLiteral("RSHIFT"));
        result[QStringLiteral("typed")] = names_.compose(chosen, text);
    }
    return result;
}

QString KeyChord::release(int key) {
    const QString modifier = names_.modifier_of_key(key);
    if (modifier.isEmpty()) return {};
    // Modifiers pressed and let go without a key are a keystroke of their
    // own; the first release ends it.
    QString keystroke;
    // Setting this after the first release silences the rest: with Ctrl and Shift down, letting
    // Shift go returns both as one keystroke, and letting Ctrl go returns nothing. chord_ is used
    // rather than held_, so modifiers seen only in the flags are included.
    bool has_key = has_key_;
    if (!has_key && !chord_.isEmpty()) {
        keystroke = names_.compose(chord_, QString());
        has_key = true;
    }
    QStringList held = held_;
    held.removeAll(modifier);
    // The chord is forgotten only when the last modifier is up; until then, pressing another one
    // does not start a new chord.
    if (held.isEmpty())
        set({}, {}, false);
    else
        set(held, chord_, has_key);
    return keystroke;
}

// Drops a pending chord without returning it as a keystroke; pending_changed goes out if there was
// one.
void KeyChord::reset() { set({}, {}, false); }

}  // namespace lumen
