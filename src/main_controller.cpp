#include "main_controller.h"

#include <cstdio>
#include <filesystem>
#include <thread>

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <fmt/format.h>

#include "platform/platform.h"
#include "util/config.h"
#include "util/file_io.h"
#include "util/logging.h"
#include "util/settings_translation.h"

namespace lumen {

namespace {

constexpr std::string_view kWriteFailure = "Failed to write settings to device";

std::shared_ptr<spdlog::logger> log() {
    static const auto channel = logging::channel("main_controller");
    return channel;
}

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

bool on_windows() { return platform::current().os_name() == "Windows"; }

bool file_exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(std::filesystem::path(std::u8string(path.begin(), path.end())), ec);
}

// The system's attrib command on the settings file; its exit status does not matter.
void attrib(const char* flag, const std::string& path) { (void)platform::current().run_hidden("attrib", {flag, path}); }

void open_in_browser(std::string_view url) { QDesktopServices::openUrl(QUrl(qt(url))); }

}  // namespace

MainController::MainController(SettingsInterface* settings_interface, QObject* parent)
    : QObject(parent), _settings_interface(settings_interface), _check_connected_timer(new QTimer(this)) {
    _check_connected_timer->setInterval(POLL_INTERVAL_MS);
    connect(_check_connected_timer, &QTimer::timeout, this, &MainController::check_device_connection);
}

void MainController::set_error_text(const QString& value) {
    _error_text = value;
    emit error_text_changed();
}

void MainController::set_family_type(const QString& value) {
    if (value == _family_type) return;
    _family_type = value;
    emit family_type_changed();
}

void MainController::set_firmware_version(const QString& value) {
    _firmware_version = value;
    emit firmware_version_changed();
}

void MainController::set_boot_wait(std::chrono::milliseconds limit, std::chrono::milliseconds interval) {
    boot_wait_limit_ = limit;
    boot_look_interval_ = interval;
}

void MainController::set_version_source(std::string url, web::FetchOptions options) {
    version_url_ = std::move(url);
    fetch_options_ = std::move(options);
}

void MainController::startup() {
    LOG_INFO(log(), "Starting up");
    _read_settings_from_device();
    _check_connected_timer->start();
}

void MainController::shutdown() {
    _check_connected_timer->stop();
    LOG_INFO(log(), "Shutting down");
}

void MainController::check_device_connection() {
    if (_cached_config_file_path && QFileInfo::exists(*_cached_config_file_path)) return;
    const PathResult path = get_config_file_path();
    set_error_text(qt(path.error));
    if (path.error.empty()) {
        _read_settings_from_device(qt(path.path));
    } else {
        set_cached_path(std::nullopt);
    }
}

void MainController::_read_settings_from_device(const QString& config_file_path) {
    std::string path = config_file_path.toStdString();
    if (path.empty()) path = get_config_file_path().path;
    const ReadResult read = read_config_json(path);
    set_error_text(qt(read.error));

    // A record the window cannot show (a product number without a family, a
    // key code without a character) counts as a failed read: nothing of it is
    // taken, and the person sees why.
    std::string failure;
    std::optional<std::string> family;
    std::optional<Settings> settings;
    if (read.record) {
        family = family_name(read.record->productType);
        if (!family) {
            failure = fmt::format("product number {} names no family", read.record->productType);
        } else if (auto translated = translate_json_to_settings(*read.record)) {
            settings = std::move(*translated);
        } else {
            failure = translated.error();
        }
        if (!failure.empty()) {
            LOG_ERROR(log(), "{}: {}", READ_FAILURE_MESSAGE, failure);
            set_error_text(qt(READ_FAILURE_MESSAGE));
        }
    }

    if (!read.record || !failure.empty()) {
        LOG_INFO(log(), "unsetting the config file path");
        set_cached_path(std::nullopt);
        return;
    }
    set_family_type(qt(*family));
    set_firmware_version(qt(read.record->firmwareVersion));
    _settings_interface->set_settings(*settings);
    _settings_interface->set_unsaved_changes(false);
    LOG_INFO(log(), "setting the cached file path to {}", path);
    set_cached_path(qt(path));
    emit settings_read();
}

void MainController::set_cached_path(std::optional<QString> path) {
    const bool was_loaded = settings_loaded();
    _cached_config_file_path = std::move(path);
    if (was_loaded != settings_loaded()) emit settings_loaded_changed();
}

void MainController::save_settings_to_file() {
    const Settings& held = _settings_interface->settings();
    LOG_INFO(log(), "Saving settings {}", to_text(held));
    const std::string path = get_config_file_path().path;

    // The record takes its product number and firmware version from the last
    // successful read, so it may only go to the remote that was read: one that
    // is connected now and has not gone since. Anything else (no remote, a
    // settings file that could not be read, another remote) is refused before
    // the volume is touched.
    std::string failure;
    const bool same_remote = _cached_config_file_path && qt(path) == *_cached_config_file_path && file_exists(path);
    bool windows = on_windows() && same_remote;
    // A remote swapped for another within a poll interval keeps the path; its
    // file tells it apart (and so does a file that changed by other means).
    // Then nothing is written, and the next tick reads the remote afresh.
    const auto current = same_remote ? read_device_record(path) : std::nullopt;
    if (!same_remote) {
        failure = path.empty() ? "no remote is connected; nothing was written"
                               : "the remote's settings have not been read; nothing was written";
    } else if (!current || qt(family_name(current->productType).value_or("")) != _family_type ||
               qt(current->firmwareVersion) != _firmware_version) {
        failure =
            "the remote's settings file is not the one that was read (another remote, or a file changed since); "
            "nothing was written, and it will be read again";
        set_cached_path(std::nullopt);
        windows = false;
    } else {
        if (windows && file_exists(path)) attrib("-h", path);
        // The record is built before the file is opened, so a record that
        // cannot be built leaves the remote's file as it was.
        const auto record =
            translate_settings_to_json(held, _firmware_version.toStdString(), _family_type.toStdString());
        if (!record) {
            failure = record.error().describe();
        } else if (!family_name(record->productType)) {
            failure = fmt::format("product number {} names no family; nothing was written", record->productType);
        } else if (auto written = file_io::write_in_place(path, record->to_json_text()); !written) {
            failure = written.error();
        }
    }
    if (!failure.empty()) {
        LOG_ERROR(log(), "{}:{}", kWriteFailure, failure);
        set_error_text(qt(kWriteFailure));
    } else if (_error_text == qt(kWriteFailure)) {
        // This save worked: an earlier failed save no longer stands.
        set_error_text(QString());
    }

    if (windows && !path.empty()) attrib("+h", path);
    if (_error_text.isEmpty()) _settings_interface->set_unsaved_changes(false);
}

void MainController::restore_defaults() { _settings_interface->restore_defaults(); }

void MainController::TODO() { TODO(QString()); }

void MainController::TODO(const QString& extra) {
    LOG_INFO(log(), "TODO: function not implementated {}", extra.toStdString());
}

void MainController::upload_sound_file(const QString& file) {
    LOG_INFO(log(), "Uploading sound file {}", file.toStdString());
}

void MainController::open_documentation_site() { open_in_browser(web::DOCUMENTATION_URL); }

void MainController::open_website() { open_in_browser(web::HOME_PAGE_URL); }

void MainController::open_firmware_download_site() { open_in_browser(web::FIRMWARE_DOWNLOAD_URL); }

QString MainController::check_for_firmware_update() {
    return QString::fromStdString(web::fetch_newest_firmware_version(version_url_, fetch_options_));
}

namespace {

// The failure of a firmware update step goes to standard error and to the
// log; the window is not told.
void report_update_failure(const std::string& description, bool logged = true) {
    if (logged) LOG_ERROR(log(), "Firmware update failed: {}", description);
    std::fprintf(stderr, "%s\n", description.c_str());
    std::fflush(stderr);
}

// Files of the remote's own that a firmware file must never replace (the
// volume is FAT, so names match whatever their case).
bool is_protocol_file(const std::string& name) {
    const QString n = qt(name);
    for (const char* own : {"config.json", "REBOOT.TXT", "BOOT.TXT"})
        if (n.compare(QLatin1String(own), Qt::CaseInsensitive) == 0) return true;
    return false;
}

std::expected<file_io::CopyPlan, std::string> check_firmware_source(const std::string& source, const std::string& name,
                                                                    const std::string& destination) {
    if (is_protocol_file(name))
        return std::unexpected(
            fmt::format("'{}' cannot be a firmware file: it would replace the remote's own {}", source, name));
    return file_io::plan_copy(source, destination);
}

}  // namespace

void MainController::update_firmware(const QString& firmware_path) {
    // The dialog's URL without its scheme. On macOS the text after "file://";
    // on Windows after "file:///" (C:/fw/fw.bin). Elsewhere the path keeps its
    // leading slash, as on macOS, since the text after "file:///" would be a
    // path relative to the working folder. Percent escapes (a space as %20)
    // are decoded, so the file is found under its real name.
    const bool windows = on_windows();
    const QString prefix = windows ? QStringLiteral("file:///") : QStringLiteral("file://");
    if (!firmware_path.startsWith(prefix)) {
        report_update_failure(
            fmt::format("Not a local file URL starting with {}: {}", prefix.toStdString(), firmware_path.toStdString()),
            /*logged=*/false);
        return;
    }
    const std::string path = QUrl::fromPercentEncoding(firmware_path.mid(prefix.size()).toUtf8()).toStdString();
    LOG_INFO(log(), "Updating firmware {}", path);

    const DetectionResult detection = get_drive_caption();
    if (!detection.error.empty() || !detection.location) {
        LOG_ERROR(log(), "LUMENSTAVE is not connected.");
        return;
    }
    const std::string root = *detection.location;
    const std::u8string file_name =
        std::filesystem::path(std::u8string(path.begin(), path.end())).filename().u8string();
    const std::string name(file_name.begin(), file_name.end());
    const std::string destination = root + "/" + name;

    // Everything that can be known before the remote restarts is checked
    // first: once REBOOT.TXT is written, the remote waits in its update mode.
    if (auto plan = check_firmware_source(path, name, destination); !plan) {
        report_update_failure(plan.error());
        return;
    }

    if (auto made = file_io::write_in_place(root + "/REBOOT.TXT", {}); !made) {
        report_update_failure(made.error());
        return;
    }
    LOG_INFO(log(), "Rebooting...");

    const std::string boot_file = root + "/BOOT.TXT";
    const auto start = std::chrono::steady_clock::now();
    bool rebooted = false;
    while (std::chrono::steady_clock::now() - start < boot_wait_limit_) {
        if (file_exists(boot_file)) {
            rebooted = true;
            break;
        }
        std::this_thread::sleep_for(boot_look_interval_);
    }
    LOG_INFO(log(), "Reboot Succeed? {}", rebooted ? "True" : "False");
    if (!rebooted) {
        LOG_ERROR(log(), "Reboot Failed: BOOT.TXT not found.");
        return;
    }

    LOG_INFO(log(), "Writing firmware...");
    if (auto copied = file_io::copy_synced(path, destination); !copied) {
        report_update_failure(copied.error());
        return;
    }
    set_firmware_version(check_for_firmware_update());
    LOG_INFO(log(), "Firmware update complete. Now you are running version {}.", _firmware_version.toStdString());
}

}  // namespace lumen
