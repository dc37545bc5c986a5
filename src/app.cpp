#include "app.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <fmt/format.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "accessible_states.h"
#include "data_folders.h"
#include "edit_session.h"
#include "keystroke_text.h"
#include "window_words.h"
#include "main_controller.h"
#include "options.h"
#include "profiles.h"
#include "platform/platform.h"
#include "settings.h"
#include "single_instance.h"
#include "startup_warmup.h"
#include "unattended.h"
#include "util/config.h"
#include "util/logging.h"
#include "util/paths.h"
#include "window_state.h"

namespace lumen::app {

const std::map<QtMsgType, spdlog::level::level_enum> _msg_severity_map = {
    {QtDebugMsg, spdlog::level::debug},  {QtInfoMsg, spdlog::level::info},      {QtWarningMsg, spdlog::level::warn},
    {QtCriticalMsg, spdlog::level::err}, {QtFatalMsg, spdlog::level::critical},
};

void qt_message_handler(QtMsgType mode, const QMessageLogContext& context, const QString& message) {
    const auto it = _msg_severity_map.find(mode);
    const auto level = it == _msg_severity_map.end() ? spdlog::level::critical : it->second;
    // Qt's own messages (from its C++ code, not from a document) carry no
    // file; the line says so rather than naming a file "unknown".
    const bool has_file = context.file != nullptr && *context.file != '\0';
    logging::qml_channel()->log(level, "QML error in '{}' - {}", has_file ? context.file : NO_FILE_NAME,
                                message.toStdString());
}

namespace {

void fail_start(const std::string& description) {
    std::fprintf(stderr, "%s\n", description.c_str());
    std::fflush(stderr);
}

// Steps 3 to 5: the formatter, standard output and the rotating file on the
// top-level channel, at the configured level.
void set_up_logging(const LogSettings& settings) {
    auto stdout_sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    stdout_sink->set_formatter(std::make_unique<logging::LayoutFormatter>(settings.log_string));
    std::vector<spdlog::sink_ptr> sinks{stdout_sink};
    try {
        const std::int64_t max_bytes =
            settings.max_size_kb > 0 && settings.max_size_kb < (INT64_MAX >> 10) ? settings.max_size_kb * 1024 : 0;
        const int backups =
            settings.max_backups > 0 ? static_cast<int>(std::min(settings.max_backups, MAX_LOG_BACKUPS)) : 0;
        auto file_sink = std::make_shared<logging::RotatingFileSink>(
            paths::log_dir() / logging::path_from_utf8(settings.file_name), max_bytes, backups);
        file_sink->set_formatter(std::make_unique<logging::LayoutFormatter>(settings.log_string));
        sinks.push_back(file_sink);
    } catch (const spdlog::spdlog_ex& e) {
        // The program runs on without its log file; say so where a person sees it.
        fail_start(fmt::format("Logging to standard output only: {}", e.what()));
    }
    logging::attach_outputs(std::move(sinks), to_spdlog(settings.log_level));
}

QStringList arguments_of(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Writes `text` to `stream`; false when it did not get there whole.
bool print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    const bool written = std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream) ==
                         static_cast<std::size_t>(bytes.size());
    return std::fflush(stream) == 0 && written;
}

// The edit session of each engine, for the engine's singleton.
constexpr const char* kEditSessionProperty = "lumenEditSession";

void register_types() {
    static const bool registered = [] {
        qmlRegisterSingletonType<EditSession>(
            "Lumenstave", 1, 0, "EditSession", [](QQmlEngine* engine, QJSEngine*) -> QObject* {
                auto* session = engine->property(kEditSessionProperty).value<QObject*>();
                // It belongs to its owner, not to the engine.
                if (session) QJSEngine::setObjectOwnership(session, QJSEngine::CppOwnership);
                return session;
            });
        qmlRegisterSingletonType<KeystrokeText>("Lumenstave", 1, 0, "Keystrokes",
                                                [](QQmlEngine*, QJSEngine*) -> QObject* { return new KeystrokeText; });
        qmlRegisterType<KeyChord>("Lumenstave", 1, 0, "KeyChord");
        qmlRegisterSingletonType<WindowWords>("Lumenstave", 1, 0, "Words",
                                              [](QQmlEngine*, QJSEngine*) -> QObject* { return new WindowWords; });
        // The window's size, place and theme between runs; the engine owns it.
        qmlRegisterSingletonType<WindowState>("Lumenstave", 1, 0, "WindowState",
                                              [](QQmlEngine*, QJSEngine*) -> QObject* { return new WindowState; });
        return true;
    }();
    (void)registered;
}

// What the window asks of Qt through its environment, unless the person has
// set the same variables. All of it is set before the start-up helper runs:
// the helper reads the environment (fontconfig, the OpenGL driver) while the
// main thread goes on, and a variable added meanwhile can move the
// environment's table under the helper's feet.
void set_window_environment() {
    // Qt Quick gathers small images into one shared texture sized for the
    // screen, 4 MB at 1024 x 1024 pixels. The window's icons and logo fit
    // one of 256 x 256 pixels (larger images get a texture of their own),
    // unless the person sets these themselves. The logo goes in too, so that
    // the first frame samples one texture rather than two.
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") && !qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT")) {
        qputenv("QSG_ATLAS_WIDTH", "256");
        qputenv("QSG_ATLAS_HEIGHT", "256");
        if (!qEnvironmentVariableIsSet("QSG_ATLAS_SIZE_LIMIT")) qputenv("QSG_ATLAS_SIZE_LIMIT", "256");
    }
    // The window is still nearly all the time, so it draws on this thread: a
    // render thread of its own would cost about 2 MB and start the first
    // frame no sooner, and the pop-ups' animations run between the firmware
    // copy's steps either way. The person's own choice stands.
    if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP")) qputenv("QSG_RENDER_LOOP", "basic");
    // The window follows the system's light or dark theme unless the person
    // asks for one through the Material style's own variable.
    if (!qEnvironmentVariableIsSet("QT_QUICK_CONTROLS_MATERIAL_THEME"))
        qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", "System");
}

// Whether the window's application object can find a display. On Linux and
// the other X11 and Wayland systems that is the session's display (DISPLAY,
// WAYLAND_DISPLAY or -display); a platform named with -platform or
// QT_QPA_PLATFORM (offscreen, say) is Qt's to judge. Elsewhere there is
// always one.
bool display_in_reach(const QStringList& arguments) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (!options::platform_option(arguments).isEmpty() || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return true;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("-display") || arguments[i] == QStringLiteral("--display")) return true;
    }
    return false;
#else
    (void)arguments;
    return true;
#endif
}

}  // namespace

WindowObjects make_window_objects(QQmlEngine& engine, QObject* owner) {
    register_types();
    accessible_states::install();
    WindowObjects objects{};
    objects.settings = new SettingsInterface(owner);
    objects.controller = new MainController(objects.settings, owner);
    // The backups and the export and import of settings.
    objects.profiles = new ProfilesInterface(objects.settings, objects.controller, owner);
    objects.session = new EditSession(objects.settings, objects.controller, owner);
    engine.rootContext()->setContextProperty(QStringLiteral("main"), objects.controller);
    engine.rootContext()->setContextProperty(QStringLiteral("settings"), objects.settings);
    engine.rootContext()->setContextProperty(QStringLiteral("profiles"), objects.profiles);
    engine.rootContext()->setContextProperty(QStringLiteral("folders"), new DataFolders(owner));
    engine.setProperty(kEditSessionProperty, QVariant::fromValue<QObject*>(objects.session));
    return objects;
}

int main(int& argc, char** argv) {
#ifndef _WIN32
    // A reader that goes away (`lumenstave-configuration | head`) must not end
    // the program with the next line on standard output: that write fails
    // instead, and the log file and the window carry on.
    std::signal(SIGPIPE, SIG_IGN);
#endif

    // The program's own options are checked first, before Qt is asked for a
    // display: a mistake is named on any terminal, with a display or not.
    // --help, --version, --apply and --export need no window, nor a display:
    // they run on an application object without one, and take none of Qt's
    // window options. Help and the version touch nothing, not even the data
    // folder.
    const QStringList arguments = arguments_of(argc, argv);
    auto choice = options::parse(options::without_qt_options(arguments));
    if (choice && choice->mode != options::Mode::Window && choice->mode != options::Mode::Help &&
        choice->mode != options::Mode::Version)
        choice = options::parse(arguments);
    if (!choice) {
        fail_start(choice.error().toStdString());
        return options::EXIT_USAGE;
    }
    if (choice->mode == options::Mode::Help || choice->mode == options::Mode::Version) {
        QCoreApplication application(argc, argv);
        const QString text = choice->mode == options::Mode::Help ? options::help_text() : options::version_text();
        return print(stdout, text) ? 0 : 1;
    }
    std::optional<options::Choice> unattended_run;
    if (choice->mode != options::Mode::Window) unattended_run = std::move(*choice);
    // Without a display Qt would end the program with an abort and a hint to
    // reinstall it; one line says what to do instead.
    if (!unattended_run && !display_in_reach(arguments)) {
        fail_start("No display: set DISPLAY, or use --apply/--export without a window");
        return 1;
    }

    // For the window: fonts and the OpenGL driver get ready on a helper
    // thread while the main thread loads the documents. Its set-up comes
    // before Qt's first call to Xlib; the thread itself starts once the
    // application object exists.
    std::optional<StartupWarmup> warmup;
    if (!unattended_run) {
        set_window_environment();
        warmup.emplace();
    }

    // The data folder and its logs folder come before everything else.
    if (auto made = paths::ensure_data_folders(); !made) {
        fail_start(made.error());
        return 1;
    }

    // 1. The application identity (Windows only; the result is ignored).
    if (platform::current().os_name() == "Windows") platform::current().set_app_identity("quor.lumenstave.1");

    // 2. The application settings; a broken file ends the start-up here.
    const auto app_settings = read_app_settings();
    if (!app_settings) {
        fail_start(app_settings.error());
        return 1;
    }

    // 3.-5. Logging.
    set_up_logging(app_settings->logging);
    const auto log = logging::channel();

    // 6. Qt's messages, before the application object exists.
    qInstallMessageHandler(qt_message_handler);

    // Without a window: the same start, then the run, with the log as ever.
    if (unattended_run) {
        QCoreApplication application(argc, argv);
        const auto wait = std::chrono::milliseconds(std::llround(unattended_run->wait_seconds * 1000));
        return unattended_run->mode == options::Mode::Apply ? unattended::apply(unattended_run->file, wait)
                                                            : unattended::export_settings(unattended_run->file, wait);
    }

    // 7.-9. The application object, the style and the window icon.
    QGuiApplication application(argc, argv);
    // Qt's display connection has done with the environment (it takes out
    // DESKTOP_STARTUP_ID); nothing changes it from here on while the helper
    // reads it.
    warmup->application_ready(application);
    // The helper may use the application's display connection until then.
    const auto finish_warmup = qScopeGuard([&warmup] { warmup->finish(); });
    // Qt has taken out its own options (-platform and the like); the window
    // takes no others.
    if (const auto choice = options::parse(QCoreApplication::arguments());
        !choice || choice->mode != options::Mode::Window) {
        fail_start(choice ? "lumenstave-configuration: the options could not be read; see --help"
                          : choice.error().toStdString());
        return options::EXIT_USAGE;
    }
    // One window per person: a second start brings the first one forward.
    SingleInstance instance;
    if (const auto start = instance.claim(); start != SingleInstance::Start::first) {
        if (start == SingleInstance::Start::failed) fail_start(instance.message().toStdString());
        return start == SingleInstance::Start::handed_over ? 0 : 1;
    }
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const QString program_dir = QCoreApplication::applicationDirPath();
    application.setWindowIcon(QIcon(program_dir + QStringLiteral("/qml/assets/app-icon.ico")));

    // 10.-12. The engine; the settings interface, then the controller, both
    // owned by the application object, and the objects beside them, given to
    // the engine.
    QQmlApplicationEngine engine;
    MainController* controller = make_window_objects(engine, &application).controller;

    // 13. The main document.
    const QUrl main_document = QUrl::fromLocalFile(program_dir + QStringLiteral("/qml/main.qml"));
    LOG_DEBUG(log, "Loading {}", main_document.toString().toStdString());
    engine.load(main_document);

    // 14. Without a window there is nothing to run.
    if (engine.rootObjects().isEmpty()) {
        LOG_ERROR(log, "Failed to start the UI.");
        return 1;
    }

    instance.set_window(qobject_cast<QWindow*>(engine.rootObjects().constFirst()));

    // The controller reads the remote as soon as the event loop runs, and
    // stops polling when the application quits.
    QTimer::singleShot(0, controller, &MainController::startup);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, controller, &MainController::shutdown);

    // 15. The event loop.
    const int status = application.exec();
    // The window is closed and its state saved; the engine takes its items
    // down next, without telling the accessibility bridge about each one.
    accessible_states::stop_updates();
    return status;
}

}  // namespace lumen::app
