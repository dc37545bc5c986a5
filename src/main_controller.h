// The window's `main` object: finds the remote, loads and saves its settings,
// updates its firmware and opens the maker's pages.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include "firmware_update.h"
#include "settings.h"
#include "util/web.h"

namespace lumen {

class MainController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString error_text READ error_text WRITE set_error_text NOTIFY error_text_changed)
    Q_PROPERTY(QString family_type READ family_type WRITE set_family_type NOTIFY family_type_changed)
    Q_PROPERTY(
        QString firmware_version READ firmware_version WRITE set_firmware_version NOTIFY firmware_version_changed)
    // True while the remote connected now has been read successfully and not
    // gone since (a path is cached): only then can a save reach it.
    Q_PROPERTY(bool settings_loaded READ settings_loaded NOTIFY settings_loaded_changed)
    // True while a slot runs (a firmware update or version check waits, and
    // the window keeps drawing meanwhile); other slots then return at once.
    Q_PROPERTY(bool busy READ busy NOTIFY busy_changed)
    // What the running firmware operation does now: "checking" (the version
    // request), "restarting" (writing REBOOT.TXT), "waiting" (for BOOT.TXT),
    // "copying", "syncing", or empty text when none runs.
    Q_PROPERTY(QString firmware_step READ firmware_step NOTIFY firmware_step_changed)
    // Seconds spent waiting for BOOT.TXT, and the most it waits.
    Q_PROPERTY(double firmware_elapsed READ firmware_elapsed NOTIFY firmware_elapsed_changed)
    Q_PROPERTY(double firmware_wait_limit READ firmware_wait_limit NOTIFY firmware_wait_limit_changed)
    // Bytes of the firmware file copied so far, and its size.
    Q_PROPERTY(double firmware_copied READ firmware_copied NOTIFY firmware_copied_changed)
    Q_PROPERTY(double firmware_size READ firmware_size NOTIFY firmware_size_changed)
    // After the last update the remote may be in its update mode, or may
    // still restart into it: it was asked to (REBOOT.TXT), and the request
    // was not taken back before the remote took it.
    Q_PROPERTY(bool firmware_remote_restarted READ firmware_remote_restarted NOTIFY firmware_remote_restarted_changed)
    // The last firmware operation was cancelled (or ended as the program quit).
    Q_PROPERTY(bool firmware_cancelled READ firmware_cancelled NOTIFY firmware_cancelled_changed)
    // The last update put the whole firmware file on the remote.
    Q_PROPERTY(bool firmware_updated READ firmware_updated NOTIFY firmware_updated_changed)
    // The name of a file that the last update left on the remote and could
    // not remove (a partial firmware copy, or REBOOT.TXT); empty for none.
    Q_PROPERTY(QString firmware_leftover READ firmware_leftover NOTIFY firmware_leftover_changed)
    // Why the connected remote's settings file cannot be taken, in plain
    // words; empty while there is no such remote. The cause in technical
    // terms goes to the log.
    Q_PROPERTY(QString read_problem READ read_problem NOTIFY read_problem_changed)
    // What error_text says about finding the remote, as a word the window
    // puts in its own language: "opening" (the mount asked for runs),
    // "service_silent" (the disk service does not answer), or empty text.
    Q_PROPERTY(QString volume_note READ volume_note NOTIFY volume_note_changed)
    // Further remotes plugged in beside the one this window edits, as a
    // person tells them apart; empty text for none. The window keeps editing
    // the one it read until that one leaves.
    Q_PROPERTY(QString other_remote READ other_remote NOTIFY other_remote_changed)
    // What the last save has to say beyond its outcome: why it failed, or
    // what it could not do although it saved (keep a backup first).
    Q_PROPERTY(QString save_detail READ save_detail NOTIFY save_detail_changed)
    // Another program changed the remote's settings file while the window
    // held unsaved edits: the edits stay, the file is not read again, and a
    // save writes over the other program's bytes only when asked to
    // (save_over_remote_change). Cleared by the next read or save.
    Q_PROPERTY(bool remote_changed READ remote_changed NOTIFY remote_changed_changed)
    // A folder plays the remote (LUMENSTAVE_SIMULATED_VOLUME is set), so the
    // window can say that it is not a real one.
    Q_PROPERTY(bool simulated_remote READ simulated_remote CONSTANT)
    // What the last version check failed of, for the window to say: "no_network"
    // (no way to the maker's site), "no_answer" (the site did not answer as it
    // should), "no_version" (its page held no version), "cancelled" or
    // "unavailable" (this computer cannot make the request); empty after a
    // check that worked. The cause in technical terms goes to the log.
    Q_PROPERTY(QString firmware_check_failure READ firmware_check_failure NOTIFY firmware_check_failure_changed)

public:
    // How long the firmware update waits for BOOT.TXT, and how often it looks.
    static constexpr std::chrono::milliseconds BOOT_WAIT_LIMIT = FirmwareUpdater::BOOT_WAIT_LIMIT;
    static constexpr std::chrono::milliseconds BOOT_LOOK_INTERVAL = FirmwareUpdater::BOOT_LOOK_INTERVAL;
    static constexpr int POLL_INTERVAL_MS = 1000;

    explicit MainController(SettingsInterface* settings_interface, QObject* parent = nullptr);

    QString error_text() const { return _error_text; }
    QString family_type() const { return _family_type; }
    QString firmware_version() const { return _firmware_version; }
    bool settings_loaded() const { return _cached_config_file_path.has_value(); }
    bool busy() const { return !_running.isEmpty(); }
    QString firmware_step() const { return _firmware->step(); }
    double firmware_elapsed() const { return _firmware->elapsed(); }
    double firmware_wait_limit() const { return _firmware->wait_limit(); }
    double firmware_copied() const { return _firmware->copied(); }
    double firmware_size() const { return _firmware->size(); }
    bool firmware_remote_restarted() const { return _firmware->remote_restarted(); }
    bool firmware_cancelled() const { return _firmware->cancelled(); }
    bool firmware_updated() const { return _firmware->updated(); }
    QString firmware_leftover() const { return _firmware->leftover(); }
    QString firmware_check_failure() const { return _firmware->check_failure(); }
    QString read_problem() const { return _read_problem; }
    QString save_detail() const { return _save_detail; }
    QString volume_note() const { return _volume_note; }
    QString other_remote() const { return _other_remote; }
    bool simulated_remote() const { return _simulated_remote; }
    bool remote_changed() const { return _remote_changed; }
    // The last save wrote nothing because another program had changed the
    // remote's file since it was read.
    bool save_met_remote_change() const { return _save_met_remote_change; }
    void set_error_text(const QString& value);        // always notifies
    void set_family_type(const QString& value);       // notifies on change only
    void set_firmware_version(const QString& value);  // always notifies

    // For the program's own use; not offered to the window.
    void check_device_connection();
    void _read_settings_from_device(const QString& config_file_path = {});
    void startup();
    void shutdown();
    const QTimer& poll_timer() const { return *_check_connected_timer; }
    bool has_cached_path() const { return _cached_config_file_path.has_value(); }
    // The bytes of the remote's settings file as last read or saved; a save
    // keeps the members of it that the program does not own.
    const std::string& remote_text() const { return _remote_text; }

    // Tests shorten the wait and point the version check at a server of their own.
    void set_boot_wait(std::chrono::milliseconds limit, std::chrono::milliseconds interval);
    void set_version_source(std::string url, web::FetchOptions options);

public slots:
    void TODO();
    void TODO(const QString& extra);
    QString check_for_firmware_update();
    void update_firmware(const QString& firmware_path);
    void save_settings_to_file();
    // Saves although the remote's file is no longer the one last read: the
    // person chose to write over the other program's settings. Its members
    // that the program does not own are kept as they are now.
    void save_over_remote_change();
    void restore_defaults();
    void upload_sound_file(const QString& file);
    void open_documentation_site();
    void open_website();
    void open_firmware_download_site();
    // Stops the running version request, wait for BOOT.TXT or firmware copy;
    // the operation then ends as failed. Does nothing when none runs.
    void cancel_firmware_operation();
    // For a remote whose settings file cannot be read: the backups that can
    // take its place (readable ones of the same family, when the family is
    // known), newest first, each a map of `id`, `time` and `family`.
    QVariantList repair_backups();
    // Writes the backup `id` to the connected remote whose settings file
    // cannot be read (the backup supplies the product number), keeping the
    // damaged file as a backup first, and reads the remote again. True when
    // written; otherwise error_text and save_detail say why.
    bool repair_from_backup(const QString& id);

signals:
    void firmware_version_changed();
    void family_type_changed();
    void error_text_changed();
    void settings_loaded_changed();
    // Sent at the end of every successful read of the remote, after its
    // settings were written into the settings interface and the unsaved flag
    // was cleared, so that the edit session can put back edits not saved yet.
    void settings_read();
    void busy_changed();
    void firmware_step_changed();
    void firmware_elapsed_changed();
    void firmware_wait_limit_changed();
    void firmware_copied_changed();
    void firmware_size_changed();
    void firmware_remote_restarted_changed();
    void firmware_cancelled_changed();
    void firmware_updated_changed();
    void firmware_leftover_changed();
    void read_problem_changed();
    void save_detail_changed();
    void volume_note_changed();
    void other_remote_changed();
    void firmware_check_failure_changed();
    void remote_changed_changed();
    // Another program changed the remote's settings file and, with nothing
    // edited, the window read it again.
    void remote_read_again();

private:
    class Running;
    // True (and a log line) when a long slot runs; the caller then does nothing.
    bool refuse_while_busy(const char* what) const;
    void set_cached_path(std::optional<QString> path);
    // Each tick while a remote is read: has another program changed its file?
    void look_for_outside_change(const QString& path);
    void save(bool over_remote_change);
    // A read of the remote that failed: shown in plain words, logged once
    // per remote and cause.
    void read_failed(const std::string& path, const std::string& plain, const std::string& cause);
    template <typename Value>
    void set_state(Value& field, const Value& value, void (MainController::*signal)());

    SettingsInterface* _settings_interface;
    QString _firmware_version = QStringLiteral("unknown");
    QString _family_type = QStringLiteral("unknown");
    QString _error_text;
    std::optional<QString> _cached_config_file_path;
    std::string _remote_text;  // see remote_text()
    QTimer* _check_connected_timer;
    FirmwareUpdater* _firmware;  // the update's steps and waits, owned

    bool _tick_running = false;
    QString _running;  // the slot that runs now
    QString _read_problem;
    QString _save_detail;
    QString _volume_note;
    QString _other_remote;
    // The remote got new firmware and has not been read since; where its
    // volume is (the BOOT.TXT of its update mode tells it is not back yet).
    std::optional<std::string> _updated_remote_root;
    std::string _logged_read_failure;  // path and cause last logged
    bool _simulated_remote = false;
    bool _remote_changed = false;
    bool _save_met_remote_change = false;
};

}  // namespace lumen
