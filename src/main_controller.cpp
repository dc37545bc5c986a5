#include "main_controller.h"

#include <filesystem>

#include <QDesktopServices>
#include <QScopeGuard>
#include <QFileInfo>
#include <QVariantMap>
#include <QUrl>
#include <fmt/format.h>

#include "platform/device_events.h"
#include "platform/platform.h"
#include "util/backups.h"
#include "util/config.h"
#include "util/file_io.h"
#include "util/local_time.h"
#include "util/logging.h"
#include "util/settings_translation.h"
#include "util/write_lock.h"

namespace lumen {

namespace {

constexpr std::string_view kWriteFailure = "Failed to write settings to device";

std::shared_ptr<spdlog::logger> log() {
    static const auto channel = logging::channel("main_controller");
    return channel;
}

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

bool on_windows() { return platform::current().os_name() == "Windows"; }

// Copies the remote's file as it is now into the backups before a save
// replaces it. A backup that cannot be made does not stop the save; the
// reason comes back so that the save's outcome can tell it.
std::string keep_backup(const std::string& path, const std::string& family) {
    const auto bytes = file_io::read_regular_file(path, file_io::SETTINGS_FILE_LIMIT);
    std::string failure = bytes ? std::string() : bytes.error();
    if (bytes) {
        if (auto kept = backups::keep(*bytes, family); !kept) failure = kept.error();
    }
    if (!failure.empty()) LOG_WARNING(log(), "Could not back up the remote's settings before saving: {}", failure);
    return failure;
}

// What writing a record to the remote's settings file came to.
struct RemoteWrite {
    std::string failure;  // empty when the file holds our record
    std::string warning;  // beside a success: what happened on the way
};

// Writes `text` over the remote's settings file, which held `before`, and
// leaves one whole record there. The volume is written in place and other
// programs can write to it whenever they like: one that wrote while our
// write ran can leave its record and ours mixed (ours over the start of a
// longer one, or its record cut to our length). Such a mix, which neither
// program meant, is replaced by our record, written whole once more; a
// record of another program's that came whole after ours is left as it is,
// and the save then failed.
RemoteWrite write_remote_record(const std::string& path, const std::string& text, const std::string& before) {
    constexpr int kTries = 3;
    for (int attempt = 1;; ++attempt) {
        auto written = file_io::write_in_place(path, text);
        if (written) {
            if (attempt == 1) return {};
            return {{},
                    "another program wrote to the remote's settings file at the same time and left it mixed with "
                    "ours, so your settings were written once more over what it left"};
        }
        const auto now = file_io::read_regular_file(path, file_io::SETTINGS_FILE_LIMIT);
        // Our own failure, with the old record put back, or a file that cannot be read: as write_in_place says.
        if (!now || *now == before || *now == text) return {written.error(), {}};
        if (FirmwareSettings::from_json_text(*now)) {
            LOG_WARNING(log(), "Another program wrote the remote's settings file during the save: {}", written.error());
            return {
                "another program wrote its own settings to the remote during the save; the remote holds those, "
                "and yours were not written",
                {}};
        }
        LOG_WARNING(log(),
                    "The remote's settings file was left mixed with another program's write ({}); writing it "
                    "again, try {} of {}",
                    written.error(), attempt + 1, kTries);
        if (attempt == kTries)
            return {
                "another program kept writing to the remote's settings file during the save, and what it "
                "holds is not a whole record; save again",
                {}};
    }
}

// Why a settings file that could not be read is not there for us, in plain words.
std::string plain_read_failure(const std::string& path) {
    std::error_code ec;
    const auto where = std::filesystem::path(std::u8string(path.begin(), path.end()));
    const auto status = std::filesystem::status(where, ec);
    if (!std::filesystem::exists(status)) return "the remote's volume has no settings file (config.json)";
    if (!std::filesystem::is_regular_file(status)) return "config.json on the remote's volume is not a regular file";
    if (std::filesystem::file_size(where, ec) > file_io::SETTINGS_FILE_LIMIT)
        return "config.json on the remote's volume is far too large to be the remote's settings";
    return "the remote's settings file could not be read from its volume";
}

// The system's attrib command on the settings file; its exit status does not matter.
void attrib(const char* flag, const std::string& path) { (void)platform::current().run_hidden("attrib", {flag, path}); }

void open_in_browser(std::string_view url) { QDesktopServices::openUrl(QUrl(qt(url))); }

}  // namespace

// Marks a long slot as running for its lifetime: the poll pauses, the window
// sees `busy`, and another slot called meanwhile returns at once.
class MainController::Running {
public:
    Running(MainController* controller, const char* what) : controller_(controller) {
        if (controller_->busy()) {
            LOG_WARNING(log(), "{} ignored: {} is still running", what, controller_->_running.toStdString());
            controller_ = nullptr;
            return;
        }
        controller_->_running = QString::fromLatin1(what);
        controller_->_firmware->begin(controller_->_running);
        poll_was_active_ = controller_->_check_connected_timer->isActive();
        controller_->_check_connected_timer->stop();
        emit controller_->busy_changed();
    }
    ~Running() {
        if (controller_ == nullptr) return;
        controller_->_firmware->end();
        controller_->_running.clear();
        if (poll_was_active_) controller_->_check_connected_timer->start();
        emit controller_->busy_changed();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    explicit operator bool() const { return controller_ != nullptr; }

private:
    MainController* controller_;
    bool poll_was_active_ = false;
};

template <typename Value>
void MainController::set_state(Value& field, const Value& value, void (MainController::*signal)()) {
    if (field == value) return;
    field = value;
    emit(this->*signal)();
}

MainController::MainController(SettingsInterface* settings_interface, QObject* parent)
    : QObject(parent),
      _settings_interface(settings_interface),
      _check_connected_timer(new QTimer(this)),
      _firmware(new FirmwareUpdater(this)),
      _simulated_remote(!qEnvironmentVariableIsEmpty(SIMULATED_VOLUME_VARIABLE.data())) {
    // The update's state is `main`'s to show: its notifications pass through.
    connect(_firmware, &FirmwareUpdater::step_changed, this, &MainController::firmware_step_changed);
    connect(_firmware, &FirmwareUpdater::elapsed_changed, this, &MainController::firmware_elapsed_changed);
    connect(_firmware, &FirmwareUpdater::wait_limit_changed, this, &MainController::firmware_wait_limit_changed);
    connect(_firmware, &FirmwareUpdater::copied_changed, this, &MainController::firmware_copied_changed);
    connect(_firmware, &FirmwareUpdater::size_changed, this, &MainController::firmware_size_changed);
    connect(_firmware, &FirmwareUpdater::remote_restarted_changed, this,
            &MainController::firmware_remote_restarted_changed);
    connect(_firmware, &FirmwareUpdater::cancelled_changed, this, &MainController::firmware_cancelled_changed);
    connect(_firmware, &FirmwareUpdater::check_failure_changed, this, &MainController::firmware_check_failure_changed);
    connect(_firmware, &FirmwareUpdater::updated_changed, this, &MainController::firmware_updated_changed);
    connect(_firmware, &FirmwareUpdater::leftover_changed, this, &MainController::firmware_leftover_changed);
    _check_connected_timer->setInterval(POLL_INTERVAL_MS);
    connect(_check_connected_timer, &QTimer::timeout, this, &MainController::check_device_connection);
    // A plug or unplug that the system reports is looked at at once, not at
    // the next tick; while the poll pauses (before start-up, during a firmware
    // update) it waits like the poll.
    connect(
        &platform::DeviceEvents::instance(), &platform::DeviceEvents::volumes_changed, this,
        [this] {
            if (_check_connected_timer->isActive()) check_device_connection();
        },
        Qt::QueuedConnection);
}

void MainController::set_error_text(const QString& value) {
    _error_text = value;
    emit error_text_changed();
    const QString note = value == qt(OPENING_VOLUME_MESSAGE)        ? QStringLiteral("opening")
                         : value == qt(DISK_SERVICE_SILENT_MESSAGE) ? QStringLiteral("service_silent")
                                                                    : QString();
    set_state(_volume_note, note, &MainController::volume_note_changed);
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
    _firmware->set_boot_wait(limit, interval);
}

void MainController::set_version_source(std::string url, web::FetchOptions options) {
    _firmware->set_version_source(std::move(url), std::move(options));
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
    // On macOS detection waits for system_profiler while the window goes on
    // drawing; a tick that falls due meanwhile is skipped.
    if (_tick_running) return;
    _tick_running = true;
    const auto done = qScopeGuard([this] { _tick_running = false; });
    // Asked of what the disk service already told: no wait.
    QStringList others;
    for (const std::string& other : other_remotes()) others << qt(other);
    set_state(_other_remote, others.join(QStringLiteral(", ")), &MainController::other_remote_changed);
    if (_cached_config_file_path && QFileInfo::exists(*_cached_config_file_path)) {
        if (!busy()) look_for_outside_change(*_cached_config_file_path);
        return;
    }
    const PathResult path = get_config_file_path();
    if (!path.error.empty()) {
        set_error_text(qt(path.error));
        set_state(_read_problem, QString(), &MainController::read_problem_changed);
        _logged_read_failure.clear();
        set_cached_path(std::nullopt);
        return;
    }
    // A remote that took new firmware shows BOOT.TXT until it has left its
    // update mode; its settings (and new version) are read after that.
    if (_updated_remote_root && file_io::exists(*_updated_remote_root + "/BOOT.TXT")) return;
    // The read sets error_text itself: setting it to empty first would make
    // a message that stands (a file that cannot be read) flicker each tick.
    _read_settings_from_device(qt(path.path));
}

void MainController::look_for_outside_change(const QString& path) {
    // The content itself is compared, not only the size and time: the
    // remote's FAT volume keeps modification times to two seconds, so a
    // rewrite of the same length within them would look unchanged. The file
    // is a few hundred bytes and the read is bounded.
    // While another of our processes (--apply, say) is writing the file in
    // place it would be read half written: the next tick looks instead.
    const auto lock = WriteLock::take(std::chrono::milliseconds(0));
    if (!lock) return;
    const auto bytes = file_io::read_regular_file(path.toStdString(), file_io::SETTINGS_FILE_LIMIT);
    // A file that cannot be read now is the next read's or save's to report.
    if (!bytes) return;
    if (*bytes == _remote_text) {
        // Put back as it was (the other program undid its change).
        set_state(_remote_changed, false, &MainController::remote_changed_changed);
        return;
    }
    if (!_settings_interface->unsaved_changes()) {
        LOG_INFO(log(), "The remote's settings file was changed by another program; reading it again");
        _read_settings_from_device(path);
        if (settings_loaded()) emit remote_read_again();
        return;
    }
    if (!_remote_changed)
        LOG_WARNING(log(),
                    "The remote's settings file was changed by another program while edits are unsaved; "
                    "they are kept, and a save asks before writing over it");
    set_state(_remote_changed, true, &MainController::remote_changed_changed);
}

void MainController::read_failed(const std::string& path, const std::string& plain, const std::string& cause) {
    // Each tick reads such a file again; the log hears of it once per
    // remote and cause, and the window is told only of a change.
    const std::string key = path + '\n' + cause;
    if (key != _logged_read_failure) {
        LOG_ERROR(log(), "{}: {}", READ_FAILURE_MESSAGE, cause);
        LOG_INFO(log(), "unsetting the config file path");
        _logged_read_failure = key;
    } else if (_cached_config_file_path) {
        LOG_INFO(log(), "unsetting the config file path");
    }
    if (_error_text != qt(READ_FAILURE_MESSAGE)) set_error_text(qt(READ_FAILURE_MESSAGE));
    set_state(_read_problem, qt(plain), &MainController::read_problem_changed);
    set_cached_path(std::nullopt);
}

void MainController::_read_settings_from_device(const QString& config_file_path) {
    std::string path = config_file_path.toStdString();
    if (path.empty()) path = get_config_file_path().path;
    if (path.empty()) {
        // No remote: the read without a path logs and gives the not-detected message.
        const ReadResult read = read_config_json(path);
        set_error_text(qt(read.error));
        set_state(_read_problem, QString(), &MainController::read_problem_changed);
        _logged_read_failure.clear();
        LOG_INFO(log(), "unsetting the config file path");
        set_cached_path(std::nullopt);
        return;
    }

    // A record the window cannot show (a product number without a family, a
    // key code without a character) counts as a failed read: nothing of it is
    // taken, and the person sees why.
    const auto bytes = file_io::read_regular_file(path, file_io::SETTINGS_FILE_LIMIT);
    if (!bytes) return read_failed(path, plain_read_failure(path), bytes.error());
    auto record = FirmwareSettings::from_json_text(*bytes);
    if (!record)
        return read_failed(path, "the remote's settings file is damaged: it is not in the remote's format",
                           record.error());
    const auto family = family_name(record->productType);
    if (!family)
        return read_failed(path,
                           fmt::format("the remote's settings file names a product number ({}) that this program "
                                       "does not know",
                                       record->productType),
                           fmt::format("product number {} names no family", record->productType));
    auto settings = translate_json_to_settings(*record);
    if (!settings)
        return read_failed(path, "the remote's settings file holds a key that this program cannot show",
                           settings.error());

    set_error_text(QString());
    set_state(_read_problem, QString(), &MainController::read_problem_changed);
    _logged_read_failure.clear();
    set_family_type(qt(*family));
    set_firmware_version(qt(record->firmwareVersion));
    _settings_interface->set_settings(*settings);
    _settings_interface->set_unsaved_changes(false);
    LOG_INFO(log(), "setting the cached file path to {}", path);
    set_cached_path(qt(path));
    _remote_text = *bytes;
    set_state(_remote_changed, false, &MainController::remote_changed_changed);
    if (_updated_remote_root) {
        _updated_remote_root.reset();
        LOG_INFO(log(), "Firmware update complete. Now you are running version {}.", record->firmwareVersion);
    }
    emit settings_read();
}

void MainController::set_cached_path(std::optional<QString> path) {
    const bool was_loaded = settings_loaded();
    _cached_config_file_path = std::move(path);
    if (was_loaded != settings_loaded()) emit settings_loaded_changed();
}

bool MainController::refuse_while_busy(const char* what) const {
    if (!busy()) return false;
    LOG_WARNING(log(), "{} ignored: {} is still running", what, _running.toStdString());
    return true;
}

void MainController::save_settings_to_file() { save(false); }

void MainController::save_over_remote_change() { save(true); }

void MainController::save(bool over_remote_change) {
    if (refuse_while_busy("save_settings_to_file")) return;
    _save_met_remote_change = false;
    const Settings& held = _settings_interface->settings();
    LOG_INFO(log(), "Saving settings {}", to_text(held));
    const std::string path = get_config_file_path().path;

    // The record takes its product number and firmware version from the last
    // successful read, so it may only go to the remote that was read: one that
    // is connected now and has not gone since. Anything else (no remote, a
    // settings file that could not be read, another remote) is refused before
    // the volume is touched.
    std::string failure;
    std::string warning;
    const bool cached_here = _cached_config_file_path && qt(path) == *_cached_config_file_path;
    const bool same_remote = cached_here && file_io::exists(path);
    bool windows = on_windows() && same_remote;
    // A remote swapped for another within a poll interval keeps the path; its
    // file tells it apart (and so does a file that changed by other means).
    // Then nothing is written, and the next tick reads the remote afresh.
    std::expected<FirmwareSettings, std::string> current = std::unexpected(std::string());
    // Our other processes (--apply, another window) write nothing between
    // the checks below and the write.
    std::expected<WriteLock, std::string> lock = std::unexpected(std::string());
    if (same_remote) lock = WriteLock::take();
    if (same_remote && lock) current = read_device_record(path);
    if (!same_remote) {
        failure = path.empty() ? "no remote is connected; nothing was written"
                  : cached_here
                      ? "the remote's settings file is gone from its volume (the remote was unplugged, or the file "
                        "was removed); nothing was written"
                      : "the remote's settings have not been read; nothing was written";
    } else if (!lock) {
        failure = lock.error();
        windows = false;
    } else if (!current || qt(family_name(current->productType).value_or("")) != _family_type ||
               qt(current->firmwareVersion) != _firmware_version) {
        failure =
            "the remote's settings file is not the one that was read (another remote, or a file changed since); "
            "nothing was written, and it will be read again";
        set_cached_path(std::nullopt);
        windows = false;
    } else if (const auto now = file_io::read_regular_file(path, file_io::SETTINGS_FILE_LIMIT);
               !now || (*now != _remote_text && !over_remote_change)) {
        // Another program wrote the file since it was read: its settings are
        // not written over unless the person chooses to.
        failure = now ? "the remote's settings were changed by another program since they were read; nothing was "
                        "written"
                      : now.error();
        if (now) {
            _save_met_remote_change = true;
            set_state(_remote_changed, true, &MainController::remote_changed_changed);
        }
        windows = false;
    } else {
        // Writing over another program's change keeps its members that this
        // program does not own, as they are now.
        if (over_remote_change) _remote_text = *now;
        if (windows && file_io::exists(path)) attrib("-h", path);
        // The record is built before the file is opened, so a record that
        // cannot be built leaves the remote's file as it was.
        const auto record =
            translate_settings_to_json(held, _firmware_version.toStdString(), _family_type.toStdString());
        if (!record) {
            failure = record.error().describe();
        } else if (!family_name(record->productType)) {
            failure = fmt::format("product number {} names no family; nothing was written", record->productType);
        } else {
            const std::string backup = keep_backup(path, _family_type.toStdString());
            if (!backup.empty()) warning = "no backup of the remote's old settings could be kept (" + backup + ")";
            // Only the fields the window edits change: the light fields and
            // members of other keys go back as they were read.
            std::string text = record->to_json_text(KeptMembers::from_json_text(_remote_text));
            const RemoteWrite written = write_remote_record(path, text, _remote_text);
            if (!written.warning.empty())
                warning = warning.empty() ? written.warning : warning + "; " + written.warning;
            if (!written.failure.empty()) {
                failure = written.failure;
            } else {
                _remote_text = std::move(text);
                set_state(_remote_changed, false, &MainController::remote_changed_changed);
            }
        }
    }
    set_state(_save_detail, qt(failure.empty() ? warning : failure), &MainController::save_detail_changed);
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

QVariantList MainController::repair_backups() {
    QVariantList found;
    if (busy() || _read_problem.isEmpty()) return found;
    for (const std::string& id : backups::list()) {
        const auto where = backups::path_of(id);
        if (!where) continue;
        const auto record = read_device_record(*where);
        if (!record) continue;
        const auto family = family_name(record->productType);
        // The remote's own family, when a read of it told it; a backup of
        // another family would give the remote a wrong product number.
        if (!family || (_family_type != QLatin1String("unknown") && qt(*family) != _family_type)) continue;
        if (!translate_json_to_settings(*record)) continue;
        found.append(QVariantMap{{QStringLiteral("id"), qt(id)},
                                 {QStringLiteral("time"), backup_time_text(id)},
                                 {QStringLiteral("family"), qt(*family)},
                                 {QStringLiteral("firmware"), qt(record->firmwareVersion)}});
    }
    return found;
}

bool MainController::repair_from_backup(const QString& id) {
    if (refuse_while_busy("repair_from_backup")) return false;
    LOG_INFO(log(), "Restoring the remote's settings from the backup {}", id.toStdString());
    const std::string path = get_config_file_path().path;
    std::string failure;
    std::optional<FirmwareSettings> record;
    KeptMembers kept;
    const auto where = backups::path_of(id.toStdString());
    if (path.empty()) {
        failure = "no remote is connected; nothing was written";
    } else if (read_device_record(path)) {
        failure = "the remote's settings file can be read after all; nothing was written, and it will be read again";
    } else if (!where) {
        failure = where.error() + "; nothing was written";
    } else if (auto read = read_device_record(*where); !read) {
        failure = "the backup cannot be read (" + read.error() + "); nothing was written";
    } else if (!family_name(read->productType) || !translate_json_to_settings(*read)) {
        failure = "the backup holds settings this program cannot show; nothing was written";
    } else {
        record = std::move(*read);
        // The backup is what the remote once held: its light fields and
        // members of other keys come back with it.
        if (const auto bytes = file_io::read_regular_file(*where, file_io::SETTINGS_FILE_LIMIT))
            kept = KeptMembers::from_json_text(*bytes);
    }
    if (record) {
        // The damaged file is kept too: nothing a remote held is lost.
        if (const auto damaged = file_io::read_regular_file(path, file_io::SETTINGS_FILE_LIMIT); damaged) {
            if (auto kept = backups::keep(*damaged, *family_name(record->productType)); !kept)
                LOG_WARNING(log(), "Could not back up the remote's damaged settings file: {}", kept.error());
        }
        if (const auto lock = WriteLock::take(); !lock) {
            failure = lock.error();
        } else {
            if (on_windows() && file_io::exists(path)) attrib("-h", path);
            const auto damaged = file_io::read_regular_file(path, file_io::SETTINGS_FILE_LIMIT);
            failure = write_remote_record(path, record->to_json_text(kept), damaged ? *damaged : std::string()).failure;
            if (on_windows() && file_io::exists(path)) attrib("+h", path);
        }
    }
    set_state(_save_detail, qt(failure), &MainController::save_detail_changed);
    if (!failure.empty()) {
        LOG_ERROR(log(), "{}:{}", kWriteFailure, failure);
        set_error_text(qt(kWriteFailure));
        return false;
    }
    _logged_read_failure.clear();
    _read_settings_from_device(qt(path));
    return settings_loaded();
}

void MainController::restore_defaults() {
    if (refuse_while_busy("restore_defaults")) return;
    _settings_interface->restore_defaults();
}

void MainController::TODO() { TODO(QString()); }

void MainController::TODO(const QString& extra) {
    if (refuse_while_busy("TODO")) return;
    LOG_INFO(log(), "TODO: function not implementated {}", extra.toStdString());
}

void MainController::upload_sound_file(const QString& file) {
    if (refuse_while_busy("upload_sound_file")) return;
    LOG_INFO(log(), "Uploading sound file {}", file.toStdString());
}

void MainController::open_documentation_site() {
    if (refuse_while_busy("open_documentation_site")) return;
    open_in_browser(web::DOCUMENTATION_URL);
}

void MainController::open_website() {
    if (refuse_while_busy("open_website")) return;
    open_in_browser(web::HOME_PAGE_URL);
}

void MainController::open_firmware_download_site() {
    if (refuse_while_busy("open_firmware_download_site")) return;
    open_in_browser(web::FIRMWARE_DOWNLOAD_URL);
}

QString MainController::check_for_firmware_update() {
    Running running(this, "check_for_firmware_update");
    if (!running) return {};
    return _firmware->check_for_firmware_update();
}

void MainController::update_firmware(const QString& firmware_path) {
    Running running(this, "update_firmware");
    if (!running) return;
    if (auto root = _firmware->update_firmware(firmware_path, _firmware_version)) {
        // The remote is read again, with the version it runs now, once it
        // has left its update mode (check_device_connection).
        _updated_remote_root = std::move(root);
        set_cached_path(std::nullopt);
    }
}

void MainController::cancel_firmware_operation() {
    if (busy()) _firmware->cancel();
}

}  // namespace lumen
