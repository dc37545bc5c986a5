#include "profiles.h"

#include <cmath>
#include <optional>

#include <QUrl>
#include <QVariantMap>
#include <fmt/format.h>

#include "main_controller.h"
#include "settings.h"
#include "util/backups.h"
#include "util/config.h"
#include "util/file_io.h"
#include "util/logging.h"
#include "util/settings_translation.h"

namespace lumen {

namespace {

std::shared_ptr<spdlog::logger> log() {
    static const auto channel = logging::channel("profiles");
    return channel;
}

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The six keystrokes and the delay, as the keystroke table shows them.
std::string summary_of(const Settings& settings) {
    const auto& k = settings.keystrokes;
    const auto key = [](const std::string& text) { return text.empty() ? std::string("none") : text; };
    return fmt::format(
        "Forward A: {} · Back A: {} · Blank A: {} · Forward B: {} · Back B: {} · Blank B: {} · "
        "Delay: {} ms",
        key(k.forward_a), key(k.back_a), key(k.blank_a), key(k.forward_b), key(k.back_b), key(k.blank_b),
        static_cast<long long>(std::llround(k.delay * 1000.0)));
}

// The local path a file dialog's URL names, or nothing for another kind of URL.
std::optional<std::string> local_path(const QString& url) {
    const QUrl parsed(url);
    if (!parsed.isLocalFile()) return std::nullopt;
    return parsed.toLocalFile().toStdString();
}

// The record in a file of the remote's format, taken as far as the window
// shows it: every read failure comes back with its reason.
std::expected<std::pair<FirmwareSettings, Settings>, std::string> read_record(const std::string& path) {
    auto record = read_device_record(path);
    if (!record) return std::unexpected(record.error());
    if (!family_name(record->productType))
        return std::unexpected(fmt::format("product number {} names no family", record->productType));
    auto settings = translate_json_to_settings(*record);
    if (!settings) return std::unexpected(settings.error());
    return std::pair{std::move(*record), std::move(*settings)};
}

}  // namespace

ProfilesInterface::ProfilesInterface(SettingsInterface* settings_interface, MainController* controller, QObject* parent)
    : QObject(parent), _settings_interface(settings_interface), _controller(controller) {}

void ProfilesInterface::set_error_text(const QString& value) {
    if (value == _error_text) return;
    _error_text = value;
    emit error_text_changed();
}

bool ProfilesInterface::fail(const std::string& what, const std::string& reason) {
    LOG_ERROR(log(), "{}: {}", what, reason);
    set_error_text(qt(what + ": " + reason));
    return false;
}

QVariantList ProfilesInterface::backups() {
    QVariantList list;
    for (const std::string& id : backups::list()) {
        QVariantMap entry;
        entry[QStringLiteral("id")] = qt(id);
        entry[QStringLiteral("time")] = qt(backups::time_text(id));
        entry[QStringLiteral("family")] = qt(backups::family_in(id));
        const auto record = read_record(*backups::path_of(id));
        entry[QStringLiteral("readable")] = record.has_value();
        if (record) {
            entry[QStringLiteral("family")] = qt(*family_name(record->first.productType));
            entry[QStringLiteral("firmware")] = qt(record->first.firmwareVersion);
            entry[QStringLiteral("summary")] = qt(summary_of(record->second));
        } else {
            entry[QStringLiteral("firmware")] = QString();
            entry[QStringLiteral("summary")] = qt("This backup cannot be read: " + record.error());
        }
        list << entry;
    }
    return list;
}

bool ProfilesInterface::apply(const std::string& path, const std::string& done, const std::string& failed) {
    const auto record = read_record(path);
    if (!record) return fail(failed, record.error());
    // Only what the remote's keystrokes are: the connected remote keeps its
    // own product number and firmware version, and the light cues stay.
    const Settings::Keystrokes& k = record->second.keystrokes;
    _settings_interface->set_forward_a(qt(k.forward_a));
    _settings_interface->set_back_a(qt(k.back_a));
    _settings_interface->set_blank_a(qt(k.blank_a));
    _settings_interface->set_forward_b(qt(k.forward_b));
    _settings_interface->set_back_b(qt(k.back_b));
    _settings_interface->set_blank_b(qt(k.blank_b));
    if (_settings_interface->settings().keystrokes.delay != k.delay) _settings_interface->set_delay(k.delay);
    LOG_INFO(log(), "{}: {}", done, path);
    set_error_text(QString());
    return true;
}

bool ProfilesInterface::restore_backup(const QString& id) {
    const auto path = backups::path_of(id.toStdString());
    if (!path) return fail("Could not restore the backup", path.error());
    return apply(*path, "Restored the backup", "Could not restore the backup");
}

bool ProfilesInterface::import_from(const QString& url) {
    const auto path = local_path(url);
    if (!path) return fail("Could not import settings", fmt::format("'{}' is not a local file", url.toStdString()));
    return apply(*path, "Imported settings", "Could not import settings");
}

bool ProfilesInterface::export_to(const QString& url) {
    auto path = local_path(url);
    if (!path) return fail("Could not export settings", fmt::format("'{}' is not a local file", url.toStdString()));
    if (!QString::fromStdString(*path).endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) *path += ".json";
    // The file could be copied onto a remote by hand, so it carries a real
    // family's product number: that of the remote read last.
    const auto record =
        translate_settings_to_json(_settings_interface->settings(), _controller->firmware_version().toStdString(),
                                   _controller->family_type().toStdString());
    if (!record) return fail("Could not export settings", record.error().describe());
    if (!family_name(record->productType))
        return fail("Could not export settings",
                    "no remote's settings have been read, so the file would name no family; connect the remote first");
    if (auto written = file_io::write_in_place(*path, record->to_json_text()); !written)
        return fail("Could not export settings", written.error());
    LOG_INFO(log(), "Exported settings: {}", *path);
    set_error_text(QString());
    return true;
}

}  // namespace lumen
