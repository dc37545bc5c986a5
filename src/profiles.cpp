#include "profiles.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>
#include <fmt/format.h>

#include "keystroke_text.h"
#include "main_controller.h"
#include "settings.h"
#include "util/backups.h"
#include "util/local_time.h"
#include "util/config.h"
#include "util/file_io.h"
#include "util/logging.h"
#include "util/settings_translation.h"
#include "window_words.h"

namespace lumen {

namespace {

std::shared_ptr<spdlog::logger> log() {
    static const auto channel = logging::channel("profiles");
    return channel;
}

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The six keystrokes and the delay in the window's own words: key names as
// its key caps show them, the delay as its delay choice gives it.
QString summary_of(const Settings& settings) {
    const auto& k = settings.keystrokes;
    const KeystrokeText text;
    const auto key = [&text](const std::string& keystroke) { return text.shown(QString::fromStdString(keystroke)); };
    return ProfilesInterface::tr(
               "Set A: forward %1, back %2, blank %3 · Set B: forward %4, back %5, blank %6 · "
               "Keystroke delay: %7")
        .arg(key(k.forward_a), key(k.back_a), key(k.blank_a), key(k.forward_b), key(k.back_b), key(k.blank_b),
             WindowWords::delay_text(k.delay));
}

// The local path a file dialog gives: a file URL, or (as some dialogs give a
// typed name) an absolute path without a scheme. Nothing for anything else.
std::optional<QString> local_path(const QString& url) {
    const QUrl parsed(url);
    if (parsed.isLocalFile()) return parsed.toLocalFile();
    if (parsed.scheme().isEmpty() && QDir::isAbsolutePath(url)) return QDir::cleanPath(url);
    return std::nullopt;
}

// The delay a file holds, as the window can take it: the step it rounds to,
// or why there is none. `rounded` tells whether the file's value was between
// steps.
struct DelayTaken {
    double seconds = 0;
    bool rounded = false;
};
std::expected<DelayTaken, std::string> delay_for_window(std::int64_t milliseconds, double seconds) {
    const auto step = SettingsInterface::delay_step(seconds);
    const auto longest = std::llround(SettingsInterface::LONGEST_DELAY * 1000);
    const auto step_ms = std::llround(SettingsInterface::DELAY_STEP * 1000);
    if (!step && milliseconds < 0)
        return std::unexpected(fmt::format("its keystroke delay of {} ms is below 0 ms; the remote takes 0 to {} ms",
                                           milliseconds, longest));
    if (!step)
        return std::unexpected(fmt::format(
            "its keystroke delay of {} ms is longer than the {} ms the remote takes at most (0 to {} ms in steps of "
            "{} ms)",
            milliseconds, longest, longest, step_ms));
    return DelayTaken{*step, *step != seconds};
}

// Why a file cannot be taken: in plain words for the window, and the cause in
// technical terms for the log.
struct ReadFailure {
    std::string plain;
    std::string cause;
};

std::string plain_file_failure(const std::string& path) {
    std::error_code ec;
    const auto where = std::filesystem::path(std::u8string(path.begin(), path.end()));
    const auto status = std::filesystem::status(where, ec);
    if (!std::filesystem::exists(status)) return "the file is not there (it may have been moved or deleted)";
    if (!std::filesystem::is_regular_file(status)) return "it is a folder or a device, not a file";
    if (std::filesystem::file_size(where, ec) > file_io::SETTINGS_FILE_LIMIT)
        return "it is far too large to be a settings file";
    return "the file could not be read";
}

// The record in a file of the remote's format, taken as far as the window
// shows it: every read failure comes back with its reason.
std::expected<std::pair<FirmwareSettings, Settings>, ReadFailure> read_record(const std::string& path) {
    const auto bytes = file_io::read_regular_file(path, file_io::SETTINGS_FILE_LIMIT);
    if (!bytes) return std::unexpected(ReadFailure{plain_file_failure(path), bytes.error()});
    auto record = FirmwareSettings::from_json_text(*bytes);
    if (!record)
        return std::unexpected(ReadFailure{"it is not a settings file in the remote's format", record.error()});
    if (!family_name(record->productType))
        return std::unexpected(ReadFailure{
            fmt::format("it names a product number ({}) that this program does not know", record->productType),
            fmt::format("product number {} names no family", record->productType)});
    auto settings = translate_json_to_settings(*record);
    if (!settings)
        return std::unexpected(ReadFailure{"it holds a keystroke that this program cannot show", settings.error()});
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

void ProfilesInterface::set_notice(const QString& value) {
    if (value == _notice) return;
    _notice = value;
    emit notice_changed();
}

bool ProfilesInterface::fail(const std::string& what, const std::string& reason, const std::string& cause) {
    if (cause.empty())
        LOG_ERROR(log(), "{}: {}", what, reason);
    else
        LOG_ERROR(log(), "{}: {} ({})", what, reason, cause);
    set_notice(QString());
    set_error_text(qt(what + ": " + reason));
    return false;
}

QVariantList ProfilesInterface::backups() {
    QVariantList list;
    for (const std::string& id : backups::list()) {
        QVariantMap entry;
        entry[QStringLiteral("id")] = qt(id);
        const auto taken = backups::taken_at(id);
        entry[QStringLiteral("time")] = taken ? local_time_text(*taken) : QString();
        entry[QStringLiteral("family")] = qt(backups::family_in(id));
        const auto record = read_record(*backups::path_of(id));
        entry[QStringLiteral("readable")] = record.has_value();
        if (record) {
            entry[QStringLiteral("family")] = qt(*family_name(record->first.productType));
            entry[QStringLiteral("firmware")] = qt(record->first.firmwareVersion);
            entry[QStringLiteral("summary")] = summary_of(record->second);
        } else {
            LOG_INFO(log(), "The backup {} cannot be read: {}", id, record.error().cause);
            entry[QStringLiteral("firmware")] = QString();
            entry[QStringLiteral("summary")] = qt("This backup cannot be read: " + record.error().plain + ".");
        }
        list << entry;
    }
    return list;
}

bool ProfilesInterface::apply(const std::string& path, const std::string& done, const std::string& failed) {
    const auto record = read_record(path);
    if (!record) return fail(failed, record.error().plain, fmt::format("{}: {}", path, record.error().cause));
    // The delay is checked before anything changes: a file is taken whole or
    // not at all.
    const Settings::Keystrokes& k = record->second.keystrokes;
    const auto delay = delay_for_window(record->first.keystrokeDelayTime, k.delay);
    if (!delay) return fail(failed, delay.error() + "; nothing was changed");
    // Only what the remote's keystrokes are: the connected remote keeps its
    // own product number and firmware version, and the light cues stay.
    _settings_interface->set_forward_a(qt(k.forward_a));
    _settings_interface->set_back_a(qt(k.back_a));
    _settings_interface->set_blank_a(qt(k.blank_a));
    _settings_interface->set_forward_b(qt(k.forward_b));
    _settings_interface->set_back_b(qt(k.back_b));
    _settings_interface->set_blank_b(qt(k.blank_b));
    _settings_interface->set_delay(delay->seconds);
    QString notice;
    if (delay->rounded) {
        const long long taken_ms = std::llround(delay->seconds * 1000);
        LOG_INFO(log(), "{}: the keystroke delay of {} ms was rounded to {} ms", path, record->first.keystrokeDelayTime,
                 taken_ms);
        notice = tr("The file's keystroke delay of %1 ms lies between the remote's steps; it was rounded to %2 ms.")
                     .arg(record->first.keystrokeDelayTime)
                     .arg(taken_ms);
    }
    LOG_INFO(log(), "{}: {}", done, path);
    set_notice(notice);
    set_error_text(QString());
    return true;
}

bool ProfilesInterface::restore_backup(const QString& id) {
    const auto path = backups::path_of(id.toStdString());
    if (!path) return fail("Could not restore the backup", path.error());
    // Only what the list shows: not a link or anything else that merely
    // carries a backup's name.
    const auto ids = backups::list();
    if (std::find(ids.begin(), ids.end(), id.toStdString()) == ids.end())
        return fail("Could not restore the backup", fmt::format("'{}' is not among the backups", id.toStdString()));
    return apply(*path, "Restored the backup", "Could not restore the backup");
}

bool ProfilesInterface::import_from(const QString& url) {
    const auto path = local_path(url);
    if (!path)
        return fail("Could not import settings", "it is not a file on this computer",
                    fmt::format("'{}' is not a local file", url.toStdString()));
    return apply(path->toStdString(), "Imported settings", "Could not import settings");
}

QString ProfilesInterface::export_target(const QString& url) {
    auto path = local_path(url);
    if (!path) {
        fail("Could not export settings", fmt::format("'{}' is not a local file", url.toStdString()));
        return {};
    }
    // ".json" only for a name without an extension: "talk" becomes
    // "talk.json", while "talk.txt" stays what the person typed. A name that
    // ends in a dot has none either.
    const QString name = QFileInfo(*path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) {
        *path += QStringLiteral(".json");
    } else if (dot == name.size() - 1) {
        *path += QStringLiteral("json");
    }
    return *path;
}

bool ProfilesInterface::exists(const QString& path) const {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(std::filesystem::path(path.toStdU16String()), ec);
    return status.type() != std::filesystem::file_type::not_found;
}

bool ProfilesInterface::export_to(const QString& url, bool replace) {
    const QString target = export_target(url);
    if (target.isEmpty()) return false;
    const std::string path = target.toStdString();
    // The file could be copied onto a remote by hand, so it carries a real
    // family's product number: that of the remote read last.
    const auto record =
        translate_settings_to_json(_settings_interface->settings(), _controller->firmware_version().toStdString(),
                                   _controller->family_type().toStdString());
    if (!record) return fail("Could not export settings", record.error().describe());
    if (!family_name(record->productType))
        return fail("Could not export settings",
                    "no remote's settings have been read, so the file would name no family; connect the remote first");
    // Checked last, right before the write, so that the file the window asked
    // about is the one written.
    if (!replace && exists(target))
        return fail("Could not export settings", fmt::format("'{}' exists already; nothing was written", path));
    if (auto written = file_io::write_in_place(path, record->to_json_text()); !written)
        return fail("Could not export settings", written.error());
    LOG_INFO(log(), "Exported settings: {}", path);
    set_notice(QString());
    set_error_text(QString());
    return true;
}

}  // namespace lumen
