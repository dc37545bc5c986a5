#include "unattended.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <fmt/format.h>

#include "edit_session.h"
#include "main_controller.h"
#include "options.h"
#include "profiles.h"
#include "settings.h"
#include "util/config.h"
#include "util/file_io.h"
#include "util/logging.h"
#include "util/settings_translation.h"

namespace lumen::unattended {

namespace {

std::shared_ptr<spdlog::logger> log() {
    static const auto channel = logging::channel("unattended");
    return channel;
}

// The objects the window works with, without the window; owned by `owner`.
struct Objects {
    explicit Objects(QObject* owner)
        : settings(new SettingsInterface(owner)),
          controller(new MainController(settings, owner)),
          profiles(new ProfilesInterface(settings, controller, owner)),
          session(new EditSession(settings, controller, owner)) {}
    // The poll ends with the run, as with the window.
    ~Objects() { controller->shutdown(); }
    Objects(const Objects&) = delete;
    Objects& operator=(const Objects&) = delete;
    SettingsInterface* settings;
    MainController* controller;
    ProfilesInterface* profiles;
    EditSession* session;
};

// How a run ended: the exit status and the line that says so.
struct Outcome {
    int status;
    std::string line;
};

Outcome done(const std::string& line) {
    LOG_INFO(log(), "{}", line);
    return {0, line};
}

Outcome failed(int status, const std::string& reason) {
    LOG_ERROR(log(), "{}", reason);
    return {status, reason};
}

// The outcome's line comes last, after the log's: on standard output when
// done, on standard error when not.
int report(const Outcome& outcome) {
    std::FILE* stream = outcome.status == 0 ? stdout : stderr;
    const char* prefix = outcome.status == 0 ? "" : "lumenstave-configuration: ";
    const bool written = std::fprintf(stream, "%s%s\n", prefix, outcome.line.c_str()) >= 0;
    // A reader that went away leaves the status as it is: the log file has
    // the outcome too.
    if (std::fflush(stream) != 0 || !written)
        LOG_WARNING(log(), "The outcome's line could not be written to standard {}",
                    outcome.status == 0 ? "output" : "error");
    return outcome.status;
}

std::string text(const QString& value) { return value.toStdString(); }

// A name from the command line, as the file dialogs give one: absolute.
QString absolute(const QString& file) { return QDir::cleanPath(QFileInfo(file).absoluteFilePath()); }

// Takes the settings of `path` into `profiles`' settings as edits, with the
// import's checks; false with the reason in the profiles' error text. The
// one place that knows which kinds of file --apply takes.
bool take_file(ProfilesInterface& profiles, const QString& path) { return profiles.import_from(path); }

enum class Found { Read, Unreadable, None };

// Starts the controller and waits until it has read a remote, or found one
// whose settings file it cannot take, or the wait is over. The poll goes on
// until the objects go.
Found wait_for_remote(MainController& controller, std::chrono::milliseconds wait) {
    const auto found = [&] {
        if (controller.settings_loaded()) return Found::Read;
        if (!controller.read_problem().isEmpty()) return Found::Unreadable;
        return Found::None;
    };
    controller.startup();
    if (found() == Found::None && wait.count() > 0) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        const auto look = [&] {
            if (found() != Found::None) loop.quit();
        };
        QObject::connect(&controller, &MainController::settings_loaded_changed, &loop, look);
        QObject::connect(&controller, &MainController::read_problem_changed, &loop, look);
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
        deadline.start(wait);
        loop.exec();
    }
    return found();
}

std::string seconds_text(std::chrono::milliseconds wait) {
    return fmt::format("{:g} s", static_cast<double>(wait.count()) / 1000.0);
}

// Why a wait ended without a remote whose settings could be taken, or
// nothing when one was read.
std::optional<Outcome> no_remote(Found found, const MainController& controller, std::chrono::milliseconds wait,
                                 const std::string& nothing_done) {
    if (found == Found::Unreadable)
        return failed(options::EXIT_REMOTE_UNREADABLE,
                      fmt::format("a remote was found, but {}; {}", text(controller.read_problem()), nothing_done));
    if (found == Found::None) {
        const std::string why = text(controller.error_text());
        return failed(options::EXIT_NO_REMOTE, fmt::format("no remote was found within {}; {}.{}", seconds_text(wait),
                                                           nothing_done, why.empty() ? "" : " " + why));
    }
    return std::nullopt;
}

std::string remote_text(const MainController& controller, const std::string& path) {
    const std::string folder = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
    return fmt::format("the {} remote at {} (firmware {})", text(controller.family_type()), folder,
                       text(controller.firmware_version()));
}

Outcome run_apply(const QString& file, std::chrono::milliseconds wait) {
    const QString path = absolute(file);
    LOG_INFO(log(), "Applying {} to the next remote", text(path));
    QObject owner;
    {
        // A file that cannot be taken fails at once, without waiting for a
        // remote: it is checked on settings of its own first.
        SettingsInterface scratch(nullptr);
        ProfilesInterface check(&scratch, nullptr);
        if (!take_file(check, path))
            return failed(options::EXIT_BAD_FILE, text(check.error_text()) + "; no remote was touched");
    }
    Objects objects(&owner);
    const Found found = wait_for_remote(*objects.controller, wait);
    if (auto status = no_remote(found, *objects.controller, wait, "nothing was written")) return *status;
    const std::string remote_path = get_config_file_path().path;
    if (!take_file(*objects.profiles, path))
        return failed(options::EXIT_BAD_FILE, text(objects.profiles->error_text()) + "; nothing was written");
    if (!objects.session->save())
        return failed(options::EXIT_SAVE_FAILED,
                      fmt::format("not saved to {}: {}", remote_text(*objects.controller, remote_path),
                                  text(objects.session->save_detail())));

    // What the remote's file must hold now, byte for byte, read back afresh.
    const auto record =
        translate_settings_to_json(objects.settings->settings(), text(objects.controller->firmware_version()),
                                   text(objects.controller->family_type()));
    const auto bytes = file_io::read_regular_file(remote_path, file_io::SETTINGS_FILE_LIMIT);
    if (!record || !bytes ||
        *bytes != record->to_json_text(KeptMembers::from_json_text(objects.controller->remote_text())))
        return failed(options::EXIT_SAVE_FAILED,
                      fmt::format("saved to {}, but its settings file does not read back as written{}",
                                  remote_text(*objects.controller, remote_path),
                                  bytes ? std::string() : " (" + bytes.error() + ")"));

    std::string line =
        fmt::format("Applied {} to {} and read it back", text(path), remote_text(*objects.controller, remote_path));
    if (objects.session->save_outcome() == EditSession::SaveOutcome::SavedWithWarning)
        line += fmt::format(", but {}", text(objects.session->save_detail()));
    else
        line += "; its earlier settings are in the backups";
    if (!objects.profiles->notice().isEmpty()) line += " (" + text(objects.profiles->notice()) + ")";
    return done(line);
}

Outcome run_export(const QString& file, std::chrono::milliseconds wait) {
    QObject owner;
    Objects objects(&owner);
    const QString target = objects.profiles->export_target(absolute(file));
    if (target.isEmpty()) return failed(options::EXIT_BAD_FILE, text(objects.profiles->error_text()));
    LOG_INFO(log(), "Exporting the next remote's settings to {}", text(target));
    const Found found = wait_for_remote(*objects.controller, wait);
    if (auto status = no_remote(found, *objects.controller, wait, "nothing was exported")) return *status;
    const std::string remote_path = get_config_file_path().path;
    if (!objects.profiles->export_to(target))
        return failed(options::EXIT_BAD_FILE, text(objects.profiles->error_text()));
    return done(
        fmt::format("Exported the settings of {} to {}", remote_text(*objects.controller, remote_path), text(target)));
}

}  // namespace

int apply(const QString& file, std::chrono::milliseconds wait) { return report(run_apply(file, wait)); }

int export_settings(const QString& file, std::chrono::milliseconds wait) { return report(run_export(file, wait)); }

}  // namespace lumen::unattended
