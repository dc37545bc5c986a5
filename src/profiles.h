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

public:
    ProfilesInterface(SettingsInterface* settings_interface, MainController* controller, QObject* parent = nullptr);

    QString error_text() const { return _error_text; }

public slots:
    // The backups, newest first, each a map of `id`, `time` (as text),
    // `family`, `firmware`, `summary` (the six keystrokes and the delay as
    // text) and `readable` (false for a backup that cannot be read or shown;
    // `summary` then says why).
    QVariantList backups();
    // Puts the keystrokes and the delay of a backup into the window as unsaved
    // edits; nothing is written to the remote.
    bool restore_backup(const QString& id);
    // Writes the window's settings to the file a file dialog gives (a file
    // URL), in the remote's compact format, with ".json" added when missing.
    bool export_to(const QString& url);
    // Reads a file of the remote's format and puts its keystrokes and delay
    // into the window as unsaved edits; the connected remote's product number
    // and firmware version stay.
    bool import_from(const QString& url);

signals:
    void error_text_changed();

private:
    bool fail(const std::string& what, const std::string& reason);
    bool apply(const std::string& path, const std::string& done, const std::string& failed);
    void set_error_text(const QString& value);

    SettingsInterface* _settings_interface;
    MainController* _controller;
    QString _error_text;
};

}  // namespace lumen
