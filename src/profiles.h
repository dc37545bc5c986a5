// The window's `profiles` object: the backups taken before every save, and
// export and import of settings in the remote's own file format.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

namespace lumen {

class MainController;
class SettingsInterface;

class ProfilesInterface : public QObject {
    Q_OBJECT
    // Why the last restore, export or import failed; empty after a success.
    Q_PROPERTY(QString error_text READ error_text NOTIFY error_text_changed)
    // What the last successful restore or import changed on the way into the
    // window, in plain words (a delay rounded to the nearest step); empty when
    // it took everything as it was.
    Q_PROPERTY(QString notice READ notice NOTIFY notice_changed)

public:
    ProfilesInterface(SettingsInterface* settings_interface, MainController* controller, QObject* parent = nullptr);

    QString error_text() const { return _error_text; }
    QString notice() const { return _notice; }

public slots:
    // The backups, newest first, each a map of `id`, `time` (local time with
    // its offset from UTC, as text),
    // `family`, `firmware`, `summary` (the six keystrokes and the delay as
    // text) and `readable` (false for a backup that cannot be read or shown;
    // `summary` then says why).
    QVariantList backups();
    // Puts the keystrokes and the delay of a backup into the window as unsaved
    // edits; nothing is written to the remote. A delay the window cannot hold
    // refuses the whole backup with the reason; one between the steps is
    // rounded to the nearest step, and `notice` says so.
    bool restore_backup(const QString& id);
    // The file an export to `url` (a file URL, or an absolute path, as file
    // dialogs give them) writes: that file, with ".json" added when its name
    // has no extension. Empty text, with the reason in `error_text`, when the
    // URL names no local file.
    QString export_target(const QString& url);
    // True when something (a file, a folder, a link) has this path already.
    bool exists(const QString& path) const;
    // Writes the window's settings, in the remote's compact format, to
    // export_target(url). Without `replace` only a new file is made: when
    // something has that name already, nothing is written and `error_text`
    // says so; the window asks first and then calls again with `replace`.
    bool export_to(const QString& url, bool replace = false);
    // Reads a file of the remote's format and puts its keystrokes and delay
    // into the window as unsaved edits, under the same delay rules as
    // restore_backup; the connected remote's product number and firmware
    // version stay.
    bool import_from(const QString& url);

signals:
    void error_text_changed();
    void notice_changed();

private:
    // Says in error_text what failed and why, in plain words; the log also
    // gets the cause in technical terms, when there is one.
    bool fail(const std::string& what, const std::string& reason, const std::string& cause = {});
    bool apply(const std::string& path, const std::string& done, const std::string& failed);
    void set_error_text(const QString& value);
    void set_notice(const QString& value);

    SettingsInterface* _settings_interface;
    MainController* _controller;
    QString _error_text;
    QString _notice;
};

}  // namespace lumen
