// The remote's keystroke strings as the window reads, writes and shows them:
// the names come from the key and modifier tables of the translation, so the
// window knows no key the remote does not, and misses none it does.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace lumen {

class KeystrokeText : public QObject {
    Q_OBJECT
    // Modifier names in the order a keystroke string lists them.
    Q_PROPERTY(QStringList modifiers READ modifiers CONSTANT)
    // The named keys the remote knows; any other key is a single character.
    Q_PROPERTY(QStringList keys READ keys CONSTANT)
    Q_PROPERTY(QString separator READ separator CONSTANT)

public:
    explicit KeystrokeText(QObject* parent = nullptr) : QObject(parent) {}

    QStringList modifiers() const;
    QStringList keys() const;
    QString separator() const;

    Q_INVOKABLE bool is_modifier(const QString& part) const;
    Q_INVOKABLE bool is_key_name(const QString& part) const;
    // One character, counted in code points (an emoji counts as one).
    Q_INVOKABLE bool is_character(const QString& part) const;
    // The parts of a keystroke string as written; the empty string has none.
    Q_INVOKABLE QStringList parts(const QString& keystroke) const;
    // The modifiers and key of a keystroke string, read as the remote reads
    // it: the last part is the key when it is a key name or one character,
    // and every modifier name counts wherever it stands. A map of
    // `modifiers` (in table order) and `key` (empty for none).
    Q_INVOKABLE QVariantMap split(const QString& keystroke) const;
    // A keystroke string from modifier names (any order, repeats allowed)
    // and a key, which may be empty.
    Q_INVOKABLE QString compose(const QStringList& modifiers, const QString& key) const;

    // Short names for key caps; function keys and characters keep their own.
    Q_INVOKABLE QString label(const QString& part) const;
    // A longer description, for the list of keys and for screen readers.
    Q_INVOKABLE QString description(const QString& part) const;
    // What a key is for, in the list of keys.
    Q_INVOKABLE QString hint(const QString& part) const;
    // Readable text of a keystroke string, for screen readers.
    Q_INVOKABLE QString spoken(const QString& keystroke) const;
    // A keystroke string as the window's key caps show it: the short names
    // joined by " + " ("Ctrl + Page Down", "Space"), or "None".
    Q_INVOKABLE QString shown(const QString& keystroke) const;

    // The list of keys for a search text, each a map of `key` (the key part
    // or modifier name), `modifier` (true for a modifier) and `caption`. A
    // letter first offers the key that pressing it records (its capital),
    // and any one character the character as typed; then come the named
    // keys, the characters with a common use (Space, B, W, M) and the
    // modifiers whose name, short name, description or use holds the text.
    // An empty text lists them all.
    Q_INVOKABLE QVariantList search(const QString& query) const;
    // What the list cannot say for a search text: that the key searched for
    // is one the remote cannot send (Escape, Enter, Tab, Backspace, Delete:
    // its key table has no code for them), or that nothing matches. Empty
    // text otherwise.
    Q_INVOKABLE QString search_note(const QString& query) const;

    // The modifier name of a pressed modifier key (a Qt::Key), or empty
    // text for any other key. On macOS Qt reports the Command key as Control
    // and the Control key as Meta.
    Q_INVOKABLE QString modifier_of_key(int key) const;
    // The left-hand modifier names of an event's modifier flags.
    Q_INVOKABLE QStringList modifiers_of_flags(int flags) const;
    // The key part for a pressed key: a key name, a capital letter for a
    // letter key, or the character of any other printable key; empty text
    // when the remote has no such key.
    Q_INVOKABLE QString key_of_event(int key, const QString& text) const;

    // The remote's buttons whose keystroke in `settings` (keystroke strings
    // by property name) reads as `keystroke` does, in the order forward_a,
    // back_a, blank_a, forward_b, back_b, blank_b. A keystroke without key
    // or modifier matches none.
    Q_INVOKABLE QStringList actions_of(const QString& keystroke, const QVariantMap& settings) const;
};

// One keyboard's keys as they go down and up, made into the keystroke
// strings they send: what the keystroke pop-up records and what the remote
// tester recognises, which reads the remote as the keyboard it is.
class KeyChord : public QObject {
    Q_OBJECT
    // The modifiers of the chord being pressed, while no key was pressed in
    // it: they become a keystroke of their own when the first is let go.
    Q_PROPERTY(QStringList pending READ pending NOTIFY pending_changed)

public:
    explicit KeyChord(QObject* parent = nullptr) : QObject(parent) {}

    QStringList pending() const { return has_key_ ? QStringList() : chord_; }

    // A key went down (a Qt::Key, the event's modifier flags and text). For
    // a modifier key, {modifier: true}. For any other key, `keystroke` is
    // the keystroke string it makes with the modifiers held (empty when the
    // remote has no such key) and `typed` the one with the character it
    // typed as its key, where that differs (Shift+1 typed "!"), else empty.
    Q_INVOKABLE QVariantMap press(int key, int modifiers, const QString& text);
    // A key came up; a keystroke string when it ends a chord of modifiers
    // alone ("CTRL"), else empty text.
    Q_INVOKABLE QString release(int key);
    // Forgets the keys held, as when the focus goes elsewhere.
    Q_INVOKABLE void reset();

signals:
    void pending_changed();

private:
    void set(QStringList held, QStringList chord, bool has_key);

    KeystrokeText names_;
    QStringList held_;   // modifier keys down now
    QStringList chord_;  // every modifier held since the chord began
    bool has_key_ = false;
};

}  // namespace lumen
