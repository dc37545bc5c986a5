// The window's `main` object: finds the remote, loads and saves its settings,
// updates its firmware and opens the maker's pages.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <QObject>
#include <QString>
#include <QTimer>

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

public:
    // How long the firmware update waits for BOOT.TXT, and how often it looks.
    static constexpr std::chrono::milliseconds BOOT_WAIT_LIMIT = std::chrono::seconds(5000);
    static constexpr std::chrono::milliseconds BOOT_LOOK_INTERVAL = std::chrono::milliseconds(500);
    static constexpr int POLL_INTERVAL_MS = 1000;

    explicit MainController(SettingsInterface* settings_interface, QObject* parent = nullptr);

    QString error_text() const { return _error_text; }
    QString family_type() const { return _family_type; }
    QString firmware_version() const { return _firmware_version; }
    bool settings_loaded() const { return _cached_config_file_path.has_value(); }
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

    // Tests shorten the wait and point the version check at a server of their own.
    void set_boot_wait(std::chrono::milliseconds limit, std::chrono::milliseconds interval);
    void set_version_source(std::string url, web::FetchOptions options);

public slots:
    void TODO();
    void TODO(const QString& extra);
    QString check_for_firmware_update();
    void update_firmware(const QString& firmware_path);
    void save_settings_to_file();
    void restore_defaults();
    void upload_sound_file(const QString& file);
    void open_documentation_site();
    void open_website();
    void open_firmware_download_site();

signals:
    void firmware_version_changed();
    void family_type_changed();
    void error_text_changed();
    void settings_loaded_changed();
    // Sent at the end of every successful read of the remote, after its
    // settings were written into the settings interface and the unsaved flag
    // was cleared, so that the window can put back edits it had not saved.
    void settings_read();

private:
    void set_cached_path(std::optional<QString> path);

    SettingsInterface* _settings_interface;
    QString _firmware_version = QStringLiteral("unknown");
    QString _family_type = QStringLiteral("unknown");
    QString _error_text;
    std::optional<QString> _cached_config_file_path;
    QTimer* _check_connected_timer;

    std::chrono::milliseconds boot_wait_limit_ = BOOT_WAIT_LIMIT;
    std::chrono::milliseconds boot_look_interval_ = BOOT_LOOK_INTERVAL;
    std::string version_url_{web::FIRMWARE_VERSION_URL};
    web::FetchOptions fetch_options_;
};

}  // namespace lumen
