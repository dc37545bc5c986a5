// The window's `profiles` object: the backups taken before every save, export
// and import of settings in the remote's own file format, and the layouts the
// person keeps under names of their own.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QObject>
#include <QString>
#include <QVariantList>

#include "layout_file.h"

namespace lumen {

class LayoutList;
class MainController;
class SettingsInterface;

// One entry of the list of layouts, as the window shows it.
struct ListedLayout {
    // The file's own name, percent-encoded, so that any file name (one that
    // is not valid UTF-8 among them) comes back whole: what delete_layout
    // takes to remove exactly this file.
    QString id;
    // The file's name as text, for the person.
    QString file;
    // The layout's own name, or the file's name when it cannot be read.
    QString name;
    bool readable = false;
    // Why it cannot be read, in plain words; empty when it can.
    QString reason;
    // What a readable layout holds.
    Settings::Keystrokes keystrokes;
};

class ProfilesInterface : public QObject {
    Q_OBJECT
    // Why the last restore, export, import or layout action failed; empty
    // after a success.
    Q_PROPERTY(QString error_text READ error_text NOTIFY error_text_changed)
    // What the last successful restore or import changed on the way into the
    // window, in plain words (a delay rounded to the nearest step); empty when
    // it took everything as it was.
    Q_PROPERTY(QString notice READ notice NOTIFY notice_changed)
    // How many layouts (readable or not) the last listing found.
    Q_PROPERTY(int layout_count READ layout_count NOTIFY layout_count_changed)
    // Every layout, for a list the person searches (see LayoutList).
    Q_PROPERTY(lumen::LayoutList* all_layouts READ all_layouts CONSTANT)

public:
    ProfilesInterface(SettingsInterface* settings_interface, MainController* controller, QObject* parent = nullptr);

    QString error_text() const { return _error_text; }
    QString notice() const { return _notice; }
    int layout_count() const { return _layout_count; }
    LayoutList* all_layouts() const { return _all_layouts; }

    // The layouts in the data folder's `layouts` folder, by name. A file is
    // read again only when its size or time of change differs from the last
    // listing's, so that listing a folder of thousands costs a look at each
    // file, not a read of each.
    std::vector<ListedLayout> list_layouts();
    // What tells whether a file changed since it was last read: its size,
    // its time of change and, where the system has one, its file number.
    struct FileStamp {
        std::uintmax_t size;
        std::int64_t changed;
        std::uintmax_t file;
        bool operator==(const FileStamp&) const = default;
    };

    // The six keystrokes and the delay of a layout as text.
    static QString summary_text(const Settings::Keystrokes& keystrokes);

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
    // Reads a file of the remote's format, or a layout file, and puts its
    // keystrokes and delay into the window as unsaved edits, under the same
    // delay rules as restore_backup; the connected remote's product number
    // and firmware version stay.
    bool import_from(const QString& url);

    // The first `most` layouts (all of them when `most` is negative) in the
    // data folder's `layouts` folder, by name, each a map of `id` (what
    // delete_layout takes), `file`, `name`, `summary` (the six keystrokes and
    // the delay as text), `readable` and `reason` (why it cannot be read;
    // empty when it can). A file that cannot be read is listed under its file
    // name. `layout_count` says how many there are in all.
    QVariantList layouts(int most = -1);
    // True when a layout has this name (as save_layout would store it).
    bool layout_exists(const QString& name);
    // Keeps the six keystrokes and the delay shown under `name`. A layout of
    // that name is replaced only with `replace`; without it nothing is
    // written and `error_text` says so, and the window asks first.
    bool save_layout(const QString& name, bool replace = false);
    // Puts a layout's keystrokes and delay into the window as unsaved edits,
    // as an import does.
    bool apply_layout(const QString& name);
    // Gives a layout another name that no other layout has.
    bool rename_layout(const QString& old_name, const QString& new_name);
    // Removes the file of the listed entry `id` (a layout, or a file in the
    // layouts folder listed as unreadable), whatever its name.
    bool delete_layout(const QString& id);
    // Writes a layout's file to export_target(url), for another computer's
    // layouts or an import; replaces an existing file only with `replace`.
    bool export_layout(const QString& name, const QString& url, bool replace = false);

signals:
    void error_text_changed();
    void notice_changed();
    void layout_count_changed();
    // A layout was saved, renamed or deleted.
    void layouts_changed();

private:
    struct LayoutEntry;
    std::vector<LayoutEntry> scan_layouts();
    std::optional<LayoutEntry> find_layout(const QString& name);
    // Says in error_text what failed and why, in plain words; the log also
    // gets the cause in technical terms, when there is one.
    bool fail(const std::string& what, const std::string& reason, const std::string& cause = {});
    bool take(const std::string& path, const std::expected<layout_file::Taken, layout_file::Refusal>& read,
              const std::string& done, const std::string& failed);
    void succeed();
    void set_error_text(const QString& value);
    void set_notice(const QString& value);

    SettingsInterface* _settings_interface;
    MainController* _controller;
    QString _error_text;
    QString _notice;
    int _layout_count = 0;
    LayoutList* _all_layouts;
    // What each file in the layouts folder held at the last listing, by the
    // file's own name, with the size and time of change it had then.
    struct CachedRead {
        FileStamp stamp;
        std::expected<layout_file::Taken, layout_file::Refusal> read;
        // The layout's name as the layouts compare it; empty when unreadable.
        QString name;
    };
    std::unordered_map<std::string, CachedRead> _read_cache;
};

}  // namespace lumen
