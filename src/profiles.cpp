#include "profiles.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>
#include <fmt/format.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "keystroke_text.h"
#include "layout_list.h"
#include "main_controller.h"
#include "settings.h"
#include "util/backups.h"
#include "util/paths.h"
#include "util/local_time.h"
#include "util/config.h"
#include "util/file_io.h"
#include "util/logging.h"
#include "util/settings_translation.h"
#include "util/write_lock.h"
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

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A name as the layouts keep it: without the spaces around it, and in one
// Unicode form, so that a name typed on one system finds its layout on another.
QString layout_name(const QString& typed) { return typed.trimmed().normalized(QString::NormalizationForm_C); }

// The path for a new file of the layout `name` in the layouts folder. A file
// of the derived name that holds something else (another layout copied there
// by hand, a stray file) is left alone.
std::expected<std::string, std::string> free_layout_path(const std::string& name) {
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string file = layout_file::file_name_for(name, attempt);
        const std::string path =
            utf8(paths::layout_dir() / std::filesystem::path(std::u8string(file.begin(), file.end())));
        if (!file_io::exists(path)) return path;
    }
    return std::unexpected("every file name for it is taken in the layouts folder");
}

// An export: a whole new file in the folder the person chose, or one in
// place of the file there (a link there is replaced, not written through).
std::expected<void, std::string> write_export(const std::string& path, std::string_view bytes, bool replace) {
    const auto folder = std::filesystem::path(std::u8string(path.begin(), path.end())).parent_path();
    return file_io::write_whole(utf8(folder), path, bytes,
                                replace ? file_io::Existing::replace : file_io::Existing::keep);
}

// A layouts folder that someone filled with files beyond reason is listed
// only this far: far more than a person keeps, and still listed within a
// second or two the first time (later listings read only what changed).
constexpr std::size_t kMostLayoutFiles = 100000;

// The size and time of change of the regular file at `path` (not following a
// link), or nothing for anything else: one look at the file system.
std::optional<ProfilesInterface::FileStamp> stamp_of(const std::filesystem::path& path) {
#ifdef _WIN32
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)) || ec) return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    const auto changed = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return ProfilesInterface::FileStamp{size, static_cast<std::int64_t>(changed.time_since_epoch().count()), 0};
#else
    struct stat seen {};
    if (::lstat(path.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) return std::nullopt;
    return ProfilesInterface::FileStamp{
        static_cast<std::uintmax_t>(seen.st_size),
        static_cast<std::int64_t>(seen.st_mtim.tv_sec) * 1000000000 + seen.st_mtim.tv_nsec,
        static_cast<std::uintmax_t>(seen.st_ino)};
#endif
}

// A file's own name as the entry's id, and back: percent-encoding keeps every
// byte, so that a name that is not valid UTF-8 still names its file.
QString id_of(const std::string& file_name) {
    return QString::fromLatin1(
        QByteArray(file_name.data(), static_cast<qsizetype>(file_name.size())).toPercentEncoding());
}
std::string file_name_of(const QString& id) {
    const QByteArray bytes = QByteArray::fromPercentEncoding(id.toLatin1());
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

ProfilesInterface::ProfilesInterface(SettingsInterface* settings_interface, MainController* controller, QObject* parent)
    : QObject(parent),
      _settings_interface(settings_interface),
      _controller(controller),
      _all_layouts(new LayoutList(this, this)) {
    // A list the person has open follows every change.
    connect(this, &ProfilesInterface::layouts_changed, _all_layouts, &LayoutList::refresh);
}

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
        const auto record = layout_file::read_record(*backups::path_of(id));
        entry[QStringLiteral("readable")] = record.has_value();
        if (record) {
            entry[QStringLiteral("family")] = qt(*family_name(record->record->productType));
            entry[QStringLiteral("firmware")] = qt(record->record->firmwareVersion);
            entry[QStringLiteral("summary")] = summary_of(Settings{record->keystrokes, {}, {}});
        } else {
            LOG_INFO(log(), "The backup {} cannot be read: {}", id, record.error().cause);
            entry[QStringLiteral("firmware")] = QString();
            entry[QStringLiteral("summary")] = qt("This backup cannot be read: " + record.error().plain + ".");
        }
        list << entry;
    }
    return list;
}

void ProfilesInterface::succeed() {
    set_notice(QString());
    set_error_text(QString());
}

bool ProfilesInterface::take(const std::string& path,
                             const std::expected<layout_file::Taken, layout_file::Refusal>& read,
                             const std::string& done, const std::string& failed) {
    // Every check (the delay's among them) is made before anything changes:
    // a file is taken whole or not at all.
    if (!read)
        return fail(failed, read.error().plain + "; nothing was changed",
                    read.error().cause.empty() ? std::string() : fmt::format("{}: {}", path, read.error().cause));
    // Only what the remote's keystrokes are: the connected remote keeps its
    // own product number and firmware version, and the light cues stay.
    const Settings::Keystrokes& k = read->keystrokes;
    _settings_interface->set_forward_a(qt(k.forward_a));
    _settings_interface->set_back_a(qt(k.back_a));
    _settings_interface->set_blank_a(qt(k.blank_a));
    _settings_interface->set_forward_b(qt(k.forward_b));
    _settings_interface->set_back_b(qt(k.back_b));
    _settings_interface->set_blank_b(qt(k.blank_b));
    _settings_interface->set_delay(k.delay);
    QString notice;
    if (read->rounded) {
        const long long taken_ms = std::llround(k.delay * 1000);
        LOG_INFO(log(), "{}: the keystroke delay of {} ms was rounded to {} ms", path, read->file_delay_ms, taken_ms);
        notice = tr("The file's keystroke delay of %1 ms lies between the remote's steps; it was rounded to %2 ms.")
                     .arg(read->file_delay_ms)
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
    return take(*path, layout_file::read_record(*path), "Restored the backup", "Could not restore the backup");
}

bool ProfilesInterface::import_from(const QString& url) {
    const auto path = local_path(url);
    if (!path)
        return fail("Could not import settings", "it is not a file on this computer",
                    fmt::format("'{}' is not a local file", url.toStdString()));
    const std::string file = path->toStdString();
    return take(file, layout_file::read_any(file), "Imported settings", "Could not import settings");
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
    // about is the one written; no other process of ours writes in between.
    const auto lock = WriteLock::take();
    if (!lock) return fail("Could not export settings", lock.error());
    if (!replace && exists(target))
        return fail("Could not export settings", fmt::format("'{}' exists already; nothing was written", path));
    if (auto written = write_export(path, record->to_json_text(), replace); !written)
        return fail("Could not export settings", written.error());
    LOG_INFO(log(), "Exported settings: {}", path);
    succeed();
    return true;
}

// One file in the layouts folder.
struct ProfilesInterface::LayoutEntry {
    std::string path;
    // The file's own name, byte for byte, and as text.
    std::string file_bytes;
    QString file_name;
    std::expected<layout_file::Taken, layout_file::Refusal> read;
    // The layout's own name, or the file's name when it cannot be read.
    QString name;
};

std::vector<ProfilesInterface::LayoutEntry> ProfilesInterface::scan_layouts() {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(paths::layout_dir(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = utf8(it->path().filename());
        // Hidden files and the other files a person or an editor leaves
        // there (notes, "talk.json~") are not layouts.
        if (name.empty() || name.front() == '.' || !name.ends_with(".json") || name == ".json") continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    if (names.size() > kMostLayoutFiles) {
        LOG_WARNING(log(), "The layouts folder holds {} files; only the first {} by name are listed", names.size(),
                    kMostLayoutFiles);
        names.resize(kMostLayoutFiles);
    }
    std::unordered_map<std::string, CachedRead> cache;
    cache.reserve(names.size());
    std::vector<LayoutEntry> entries;
    entries.reserve(names.size());
    // The first file by name that holds each layout name.
    QHash<QString, std::size_t> named;
    const fs::path folder = paths::layout_dir();
    for (const std::string& name : names) {
        const fs::path where = folder / fs::path(std::u8string(name.begin(), name.end()));
        const std::string path = utf8(where);
        // A regular file of the size and time of change it had at the last
        // listing holds what it held then; anything else is read (and
        // refused with its reason when it is no regular file).
        std::optional<CachedRead> seen;
        if (const auto stamp = stamp_of(where)) {
            const auto cached = _read_cache.find(name);
            if (cached != _read_cache.end() && cached->second.stamp == *stamp) {
                seen = std::move(cached->second);
            } else {
                auto read = layout_file::read_layout(path);
                const QString layout = read ? layout_name(qt(read->name)) : QString();
                seen = CachedRead{*stamp, std::move(read), layout};
            }
        }
        LayoutEntry entry{path, name, qt(name), seen ? seen->read : layout_file::read_layout(path), qt(name)};
        const QString layout = seen ? seen->name : entry.read ? layout_name(qt(entry.read->name)) : QString();
        if (seen) cache.emplace(name, std::move(*seen));
        if (entry.read) {
            entry.name = layout;
            // A copy of a layout's file under another name holds the same
            // layout name: the first file by name keeps it.
            const auto same = named.constFind(entry.name);
            if (same != named.constEnd()) {
                entry.read = std::unexpected(
                    layout_file::Refusal{fmt::format("it holds the name \"{}\" of the layout in {} again",
                                                     entry.name.toStdString(), entries[*same].file_name.toStdString()),
                                         {}});
                entry.name = entry.file_name;
            } else {
                named.insert(entry.name, entries.size());
            }
        }
        entries.push_back(std::move(entry));
    }
    _read_cache = std::move(cache);
    std::stable_sort(entries.begin(), entries.end(), [](const LayoutEntry& a, const LayoutEntry& b) {
        const int order = a.name.compare(b.name, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    if (const int count = static_cast<int>(entries.size()); count != _layout_count) {
        _layout_count = count;
        emit layout_count_changed();
    }
    return entries;
}

std::optional<ProfilesInterface::LayoutEntry> ProfilesInterface::find_layout(const QString& name) {
    const QString wanted = layout_name(name);
    for (auto& entry : scan_layouts()) {
        if (!entry.read || entry.name != wanted) continue;
        // What is done with a layout is done with what its file holds now,
        // not with what the listing saw.
        entry.read = layout_file::read_layout(entry.path);
        if (!entry.read || layout_name(qt(entry.read->name)) != wanted) return std::nullopt;
        return std::move(entry);
    }
    return std::nullopt;
}

QString ProfilesInterface::summary_text(const Settings::Keystrokes& keystrokes) {
    return summary_of(Settings{keystrokes, {}, {}});
}

std::vector<ListedLayout> ProfilesInterface::list_layouts() {
    std::vector<ListedLayout> list;
    const auto entries = scan_layouts();
    list.reserve(entries.size());
    for (const LayoutEntry& entry : entries) {
        ListedLayout listed{id_of(entry.file_bytes), entry.file_name, entry.name, entry.read.has_value(), {}, {}};
        if (entry.read)
            listed.keystrokes = entry.read->keystrokes;
        else
            listed.reason = qt(entry.read.error().plain);
        list.push_back(std::move(listed));
    }
    return list;
}

QVariantList ProfilesInterface::layouts(int most) {
    QVariantList list;
    const auto entries = scan_layouts();
    const std::size_t shown = most < 0 ? entries.size() : std::min(entries.size(), static_cast<std::size_t>(most));
    list.reserve(static_cast<qsizetype>(shown));
    for (std::size_t i = 0; i < shown; ++i) {
        const LayoutEntry& entry = entries[i];
        QVariantMap map;
        map[QStringLiteral("id")] = id_of(entry.file_bytes);
        map[QStringLiteral("name")] = entry.name;
        map[QStringLiteral("file")] = entry.file_name;
        map[QStringLiteral("readable")] = entry.read.has_value();
        if (entry.read) {
            map[QStringLiteral("summary")] = summary_of(Settings{entry.read->keystrokes, {}, {}});
            map[QStringLiteral("reason")] = QString();
        } else {
            if (!entry.read.error().cause.empty())
                LOG_INFO(log(), "The layout file {} cannot be read: {}", entry.file_name.toStdString(),
                         entry.read.error().cause);
            map[QStringLiteral("summary")] = qt("This layout cannot be read: " + entry.read.error().plain);
            map[QStringLiteral("reason")] = qt(entry.read.error().plain);
        }
        list << map;
    }
    return list;
}

bool ProfilesInterface::layout_exists(const QString& name) { return find_layout(name).has_value(); }

bool ProfilesInterface::save_layout(const QString& typed, bool replace) {
    const QString name = layout_name(typed);
    const std::string what = fmt::format("Could not save the layout \"{}\"", name.toStdString());
    if (auto problem = layout_file::name_problem(name.toStdString())) return fail(what, "the name " + *problem);
    // What the window shows: the delay as its choice reads it.
    Settings::Keystrokes keystrokes{_settings_interface->forward_a().toStdString(),
                                    _settings_interface->back_a().toStdString(),
                                    _settings_interface->blank_a().toStdString(),
                                    _settings_interface->forward_b().toStdString(),
                                    _settings_interface->back_b().toStdString(),
                                    _settings_interface->blank_b().toStdString(),
                                    _settings_interface->delay()};
    const auto text = layout_file::layout_text(name.toStdString(), keystrokes);
    if (!text) return fail(what, text.error());
    if (auto made = paths::ensure_layout_folder(); !made) return fail(what, made.error());
    // The look for a layout of that name and the write are one step: two
    // processes saving the same name make one file, not two.
    const auto lock = WriteLock::take();
    if (!lock) return fail(what, lock.error());

    std::string target;
    if (const auto existing = find_layout(name)) {
        if (!replace) return fail(what, "a layout of that name exists already; nothing was saved");
        target = existing->path;
    } else {
        const auto free = free_layout_path(name.toStdString());
        if (!free) return fail(what, free.error());
        target = *free;
    }
    const auto existing = replace ? file_io::Existing::replace : file_io::Existing::keep;
    if (auto written = file_io::write_whole(utf8(paths::data_dir()), target, *text, existing); !written)
        return fail(what, written.error());
    LOG_INFO(log(), "Saved the layout \"{}\" in {}", name.toStdString(), target);
    succeed();
    emit layouts_changed();
    return true;
}

bool ProfilesInterface::apply_layout(const QString& name) {
    const std::string what = fmt::format("Could not apply the layout \"{}\"", layout_name(name).toStdString());
    const auto entry = find_layout(name);
    if (!entry) return fail(what, "there is no layout of that name");
    return take(entry->path, entry->read, fmt::format("Applied the layout \"{}\"", entry->name.toStdString()), what);
}

bool ProfilesInterface::rename_layout(const QString& old_name, const QString& new_typed) {
    const QString new_name = layout_name(new_typed);
    const std::string what = fmt::format("Could not rename the layout \"{}\" to \"{}\"",
                                         layout_name(old_name).toStdString(), new_name.toStdString());
    const auto lock = WriteLock::take();
    if (!lock) return fail(what, lock.error());
    const auto entry = find_layout(old_name);
    if (!entry) return fail(what, "there is no layout of that name");
    if (auto problem = layout_file::name_problem(new_name.toStdString())) return fail(what, "the name " + *problem);
    if (new_name == entry->name) {
        succeed();
        return true;
    }
    if (find_layout(new_name)) return fail(what, "a layout of that name exists already; nothing was changed");
    const auto text = layout_file::layout_text(new_name.toStdString(), entry->read->keystrokes);
    if (!text) return fail(what, text.error());

    // The new file first, then the old one goes: a failure on the way leaves
    // the layout under its old name.
    const auto free = free_layout_path(new_name.toStdString());
    if (!free) return fail(what, free.error());
    const std::string& target = *free;
    if (auto written = file_io::write_whole(utf8(paths::data_dir()), target, *text, file_io::Existing::keep); !written)
        return fail(what, written.error());
    if (auto removed = file_io::remove_regular_file(entry->path); !removed) {
        if (auto undone = file_io::remove_regular_file(target); !undone)
            return fail(what, removed.error() + "; removing the new file failed too (" + undone.error() +
                                  "), so the layout is there under both names");
        return fail(what, removed.error() + "; the layout keeps its old name");
    }
    LOG_INFO(log(), "Renamed the layout \"{}\" to \"{}\" ({})", entry->name.toStdString(), new_name.toStdString(),
             target);
    succeed();
    emit layouts_changed();
    return true;
}

bool ProfilesInterface::delete_layout(const QString& id) {
    // The file the list showed, by its own name byte for byte: a name made
    // again from what the list shows (trimmed, in another Unicode form)
    // could name another file, or none.
    const std::string file = file_name_of(id);
    const auto lock = WriteLock::take();
    std::optional<LayoutEntry> entry;
    if (lock)
        for (auto& listed : scan_layouts())
            if (listed.file_bytes == file) entry = std::move(listed);
    const QString shown = entry ? entry->name : qt(file);
    const std::string what = fmt::format("Could not delete the layout \"{}\"", shown.toStdString());
    if (!lock) return fail(what, lock.error());
    if (!entry) return fail(what, "it is not in the layouts folder any more");
    if (auto removed = file_io::remove_regular_file(entry->path); !removed) return fail(what, removed.error());
    LOG_INFO(log(), "Deleted the layout \"{}\" ({})", shown.toStdString(), entry->path);
    succeed();
    emit layouts_changed();
    return true;
}

bool ProfilesInterface::export_layout(const QString& name, const QString& url, bool replace) {
    const std::string what = fmt::format("Could not export the layout \"{}\"", layout_name(name).toStdString());
    const auto entry = find_layout(name);
    if (!entry) return fail(what, "there is no layout of that name");
    const QString target = export_target(url);
    if (target.isEmpty()) return false;
    const std::string path = target.toStdString();
    const auto text = layout_file::layout_text(entry->read->name, entry->read->keystrokes);
    if (!text) return fail(what, text.error());
    const auto lock = WriteLock::take();
    if (!lock) return fail(what, lock.error());
    if (!replace && exists(target)) return fail(what, fmt::format("'{}' exists already; nothing was written", path));
    if (auto written = write_export(path, *text, replace); !written) return fail(what, written.error());
    LOG_INFO(log(), "Exported the layout \"{}\": {}", entry->name.toStdString(), path);
    succeed();
    return true;
}

}  // namespace lumen
