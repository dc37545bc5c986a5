// Entry of the window's Qt Quick tests. Every test file gets its own engine
// with fresh objects as the program makes them (`settings`, `main`,
// `profiles` and the edit session), the controller reading a simulated
// remote: a temporary folder holding the remote's default config.json. The object `volume` lets the tests read and
// change that folder, and set how long the controller waits and where it
// asks for the newest version.
#include <chrono>
#include <string>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQuickTest>

#include "app.h"
#include "edit_session.h"
#include "main_controller.h"
#include "util/file_io.h"
#include "util/paths.h"
#include "util/settings_translation.h"
#include "../support/silent_server.h"

namespace {

// What a new remote keeps: the default settings in the remote's own form.
std::string remote_defaults() {
    return lumen::translate_settings_to_json(lumen::DEFAULT_SETTINGS, "1.0.0", "Lumenstave")->to_json_text();
}

// The waits of the tests: a short wait for BOOT.TXT, and a version check that
// fails at once on a closed local port.
constexpr std::chrono::milliseconds kBootWait{300};
constexpr std::chrono::milliseconds kBootLook{20};
constexpr const char* kDeadVersionSource = "http://127.0.0.1:9/";

}  // namespace

// The simulated remote's folder, as the tests see it.
class Volume : public QObject {
    Q_OBJECT

public:
    Volume(QString folder, lumen::MainController* controller, lumen::EditSession* session, QObject* parent)
        : QObject(parent), folder_(std::move(folder)), controller_(controller), session_(session) {}

    // Writes `content` to the file `name` in the folder; false on any failure.
    Q_INVOKABLE bool put(const QString& name, const QString& content) const {
        return lumen::file_io::write_in_place(QDir(folder_).filePath(name).toStdString(), content.toStdString())
            .has_value();
    }

    Q_INVOKABLE QString read(const QString& name) const {
        QFile file(QDir(folder_).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll());
    }

    Q_INVOKABLE bool exists(const QString& name) const { return QFileInfo::exists(QDir(folder_).filePath(name)); }

    Q_INVOKABLE bool remove(const QString& name) const {
        return !exists(name) || QFile::remove(QDir(folder_).filePath(name));
    }

    // Writes a file outside the remote, as a downloaded one, and gives the
    // URL a file dialog gives for it; empty text on failure.
    Q_INVOKABLE QString download(const QString& name, const QString& content) const {
        const QString path = QDir(downloads_.path()).filePath(name);
        const bool ok = downloads_.isValid() &&
                        lumen::file_io::write_in_place(path.toStdString(), content.toStdString()).has_value();
        return ok ? QUrl::fromLocalFile(path).toString() : QString();
    }

    // The folder of download() as a URL, where file dialogs may be pointed,
    // and the content of a file there (empty text when there is none).
    Q_INVOKABLE QString downloads() const { return QUrl::fromLocalFile(downloads_.path()).toString(); }
    Q_INVOKABLE QString downloaded(const QString& name) const {
        QFile file(QDir(downloads_.path()).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll());
    }

    // Files in the program's data folder (layouts, the window's state), by
    // their path in it: written, read (empty text when there is none) and
    // removed with whatever they hold.
    Q_INVOKABLE bool putData(const QString& name, const QString& content) const {
        const QString path = data_path(name);
        return QDir().mkpath(QFileInfo(path).path()) &&
               lumen::file_io::write_in_place(path.toStdString(), content.toStdString()).has_value();
    }
    Q_INVOKABLE QString readData(const QString& name) const {
        QFile file(data_path(name));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll());
    }
    Q_INVOKABLE bool removeData(const QString& name) const {
        const QString path = data_path(name);
        const QFileInfo info(path);
        if (info.isDir()) return QDir(path).removeRecursively();
        return !info.exists() || QFile::remove(path);
    }

    // Takes the remote away: its folder is gone until plug() or reset().
    Q_INVOKABLE bool unplug() const { return QDir(folder_).removeRecursively(); }

    // Brings the folder back holding `config` (the remote's defaults when
    // empty); the controller notices at its next tick.
    Q_INVOKABLE bool plug(const QString& config = {}) const {
        return QDir().mkpath(folder_) && put(QStringLiteral("config.json"),
                                             config.isEmpty() ? QString::fromStdString(remote_defaults()) : config);
    }

    // How long the next firmware update waits for BOOT.TXT, and how often it
    // looks; restoreWaits() puts the short test values back.
    Q_INVOKABLE void bootWait(int limit_ms, int look_ms) const {
        controller_->set_boot_wait(std::chrono::milliseconds(limit_ms), std::chrono::milliseconds(look_ms));
    }

    // Points the version check at a server that never answers; false when
    // none could be started.
    Q_INVOKABLE bool stallVersionSource() const {
        if (!silent_.ok()) return false;
        controller_->set_version_source("http://127.0.0.1:" + std::to_string(silent_.port()) + "/", {});
        return true;
    }

    Q_INVOKABLE void restoreWaits() const {
        controller_->set_boot_wait(kBootWait, kBootLook);
        controller_->set_version_source(kDeadVersionSource, {});
    }

    // One tick of the controller's poll, as its timer gives it every second.
    Q_INVOKABLE void tick() const { controller_->check_device_connection(); }

    // The remote's default settings file, as JSON text.
    Q_INVOKABLE QString defaults() const { return QString::fromStdString(remote_defaults()); }

    // Puts the remote's defaults back and has the controller read them, as
    // when the remote is plugged in: the window's values follow and the
    // unsaved-changes flag is cleared. The edit session starts afresh first,
    // as with a new window, so that no test inherits the edits of another.
    // Every test starts from the remote's defaults, and the light cues,
    // which no read of the remote changes, from theirs.
    Q_INVOKABLE bool reset() const {
        controller_->restore_defaults();
        session_->restart();
        if (!QDir().mkpath(folder_)) return false;
        for (const QString& name : QDir(folder_).entryList(QDir::Files))
            if (name != QStringLiteral("config.json") && !QFile::remove(QDir(folder_).filePath(name))) return false;
        if (!put(QStringLiteral("config.json"), QString::fromStdString(remote_defaults()))) return false;
        controller_->_read_settings_from_device();
        return controller_->error_text().isEmpty();
    }

private:
    // The window's state lives with the logs, everything else in the data folder.
    static QString data_path(const QString& name) {
        if (name == QLatin1String("window-state.json"))
            return QString::fromStdString(lumen::paths::window_state_file().string());
        return QDir(QString::fromStdString(lumen::paths::data_dir().string())).filePath(name);
    }

    QString folder_;
    lumen::MainController* controller_;
    lumen::EditSession* session_;
    QTemporaryDir downloads_;
    lumen::test::SilentServer silent_;
};

class Setup : public QObject {
    Q_OBJECT

public:
    Setup() {
        // Set before the application exists, so that start-up takes them.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
        qputenv("LUMENSTAVE_SIMULATED_VOLUME", volume_.path().toUtf8());
        // Backups and the like go to a data folder of the run's own.
        qputenv("HOME", home_.path().toUtf8());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) qunsetenv(name);
    }

public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        const lumen::app::WindowObjects objects = lumen::app::make_window_objects(*engine, engine);
        // No network and no long waits: the version check goes to a closed
        // local port, and the update gives up on BOOT.TXT after a moment.
        auto* volume = new Volume(volume_.path(), objects.controller, objects.session, engine);
        volume->restoreWaits();
        if (!volume->reset()) qFatal("cannot prepare the simulated remote in %s", qPrintable(volume_.path()));
        engine->rootContext()->setContextProperty(QStringLiteral("volume"), volume);
    }

private:
    QTemporaryDir volume_;
    QTemporaryDir home_;
};

QUICK_TEST_MAIN_WITH_SETUP(window_qml, Setup)

#include "tst_window_qml.moc"
