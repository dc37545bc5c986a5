// Start-up through the real executable: the data folder, the application
// settings file, the log outputs, the bridge for Qt's messages and the window.
#include <filesystem>
#include <fstream>
#include <functional>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <sys/stat.h>

#include <sstream>

#include "app.h"
#include "bad_files.h"
#include "options.h"
#include "sample_files.h"
#include "test_support.h"
#include "util/logging.h"

using namespace lumen::test;

namespace {

// A program folder of its own: a copy of the executable with a main document
// that warns, chats and quits at once.
class AppRun : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid() && program_.isValid());
        app_ = program_.filePath(QStringLiteral("lumenstave-configuration"));
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(LUMEN_APP_PATH), app_));
        QFile::setPermissions(app_, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);
    }

    void with_main_document(const QByteArray& qml) {
        write_file(program_.filePath(QStringLiteral("qml/main.qml")), qml);
    }

    void with_settings_file(const QByteArray& content) { write_file(config(QStringLiteral("config.json")), content); }

    // The program's folder for its settings, and the one for its state and logs.
    QString config(const QString& name = {}) const {
        return home_.filePath(QStringLiteral(".config/lumenstave-configuration")) +
               (name.isEmpty() ? QString() : QStringLiteral("/") + name);
    }
    QString data(const QString& name = {}) const {
        return home_.filePath(QStringLiteral(".local/state/lumenstave-configuration")) +
               (name.isEmpty() ? QString() : QStringLiteral("/") + name);
    }
    QString log_file() const { return data(QStringLiteral("logs/lumenstaveconfiguration.log")); }

    RunResult run() { return run_program(app_, {}, app_environment(home_.path())); }

    QTemporaryDir home_;
    QTemporaryDir program_;
    QString app_;
};

const QByteArray kQuittingDocument = R"(import QtQuick
Window {
    Component.onCompleted: {
        console.warn("careful now")
        console.log("just chatting")
        console.info("for your information")
        Qt.callLater(Qt.quit)
    }
}
)";

}  // namespace

TEST_F(AppRun, ValidSettingsFilesStartAndLog) {
    struct Case {
        const char* what;
        std::optional<QByteArray> file;
        bool debug_lines;
        bool dangling_link = false;  // a link to no file in the file's place
    };
    const std::vector<Case> cases = {
        {"no file", std::nullopt, false},
        {"a link that leads to no file", std::nullopt, false, true},
        {"numbers a double would change, in keys nobody reads",
         QByteArray(R"({"colour": 1e-400, "logging": {"shade": 1.0000000000000001, "log_level": "DEBUG"}})"), true},
        {"empty object", QByteArray("{}"), false},
        {"unknown keys at both levels", QByteArray(R"({"colour": 1, "logging": {"shade": "x", "max_backups": 3}})"),
         false},
        {"only the level", QByteArray(R"({"logging": {"log_level": "DEBUG"}})"), true},
        {"whole numbers written with a zero fraction",
         QByteArray(R"({"logging": {"max_size_kb": 64.0, "log_level": "DEBUG"}})"), true},
    };
    with_main_document(kQuittingDocument);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(config(QStringLiteral("config.json")));
        QFile::remove(log_file());
        if (c.file) with_settings_file(*c.file);
        if (c.dangling_link) {
            std::filesystem::create_directories(config().toStdString());
            std::filesystem::create_symlink(config(QStringLiteral("nowhere.json")).toStdString(),
                                            config(QStringLiteral("config.json")).toStdString());
        }
        const RunResult r = run();
        ASSERT_FALSE(r.crashed) << r.standard_error.toStdString();
        EXPECT_EQ(r.exit_code, 0) << r.standard_error.toStdString();
        EXPECT_EQ(r.standard_output.contains(" DEBUG app.main() Loading file://"), c.debug_lines)
            << r.standard_output.toStdString();
        // The controller starts once the event loop runs and stops when it ends.
        EXPECT_TRUE(r.standard_output.contains(" INFO main_controller.startup() Starting up\n"));
        EXPECT_TRUE(r.standard_output.endsWith(" INFO main_controller.shutdown() Shutting down\n"));
        EXPECT_EQ(read_file(log_file()), r.standard_output);
        EXPECT_TRUE(QFileInfo::exists(log_file()));
    }
}

TEST_F(AppRun, BrokenSettingsFilesEndStartUpBeforeLogging) {
    struct Case {
        const char* what;
        QByteArray file;
        const char* in_description;
    };
    const std::vector<Case> cases = {
        {"level in small letters", R"({"logging": {"log_level": "debug"}})", "log_level"},
        {"empty file", "", "JSON"},
        {"broken JSON", R"({"logging": )", "JSON"},
        {"logging is null", R"({"logging": null})", "logging"},
        {"text where a whole number belongs", R"({"logging": {"max_size_kb": "128"}})", "max_size_kb"},
        {"fraction where a whole number belongs", R"({"logging": {"max_backups": 2.5}})", "max_backups"},
        {"number where a text belongs", R"({"logging": {"file_name": 7}})", "file_name"},
        {"a list at the top", R"([])", "object"},
        {"not UTF-8", "{\"logging\": {\"file_name\": \"\xff\"}}", "JSON"},
    };
    with_main_document(kQuittingDocument);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        with_settings_file(c.file);
        const RunResult r = run();
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.standard_error.contains(c.in_description)) << r.standard_error.toStdString();
        EXPECT_TRUE(r.standard_output.isEmpty()) << r.standard_output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(log_file()));
    }
}

// What can stand in the settings file's place, or spoil its text: nothing of
// it may hang the start or fill memory, and each gives its own reason. (No
// file at all is no failure: the defaults hold.)
TEST_F(AppRun, SettingsFilesThatAreNoFilesEndStartUpAtOnce) {
    with_main_document(kQuittingDocument);
    for (const BadFile& bad : bad_files()) {
        if (bad.kind == BadFile::Kind::absent) continue;
        SCOPED_TRACE(bad.what);
        const std::string file = config(QStringLiteral("config.json")).toStdString();
        std::filesystem::create_directories(config().toStdString());
        std::filesystem::remove_all(file);
        bad.make(file, "{}");
        const RunResult r = run_program(app_, {}, app_environment(home_.path()), 20000);
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.standard_error.contains(bad.reason)) << r.standard_error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(log_file()));
        std::filesystem::remove_all(file);
    }
}

// A remote whose settings file is a FIFO: the window starts, says the file
// cannot be read (in the log once, with the cause, however many ticks read
// it again), and keeps polling.
TEST_F(AppRun, ARemoteWithAFifoForItsFileDoesNotHangTheWindow) {
    QTemporaryDir volume;
    ASSERT_EQ(::mkfifo(volume.filePath(QStringLiteral("config.json")).toLocal8Bit().constData(), 0600), 0);
    QProcessEnvironment env = app_environment(home_.path());
    env.insert(QStringLiteral("LUMENSTAVE_SIMULATED_VOLUME"), volume.path());
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QString::fromUtf8(LUMEN_APP_PATH), {});
    ASSERT_TRUE(process.waitForStarted(10000));
    // The start's read fails at once; the ticks after it read again (a tick
    // each second) and the program goes on running; however slow the
    // machine, within 30 s.
    const QString failure =
        QStringLiteral("Could not read settings from device: '%1/config.json' is not a regular file")
            .arg(volume.path());
    QString out;
    QElapsedTimer clock;
    clock.start();
    qint64 seen_at = -1;
    while (process.state() == QProcess::Running && clock.elapsed() < 30000 &&
           (seen_at < 0 || clock.elapsed() < seen_at + 2500)) {
        process.waitForReadyRead(500);
        out += QString::fromUtf8(process.readAllStandardOutput());
        if (seen_at < 0 && out.contains(failure)) seen_at = clock.elapsed();
    }
    EXPECT_EQ(process.state(), QProcess::Running);
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(5000));
    out += QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(out.count(failure), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("ERROR main_controller."))) << out.toStdString();
}

// What can stand where the log file goes: a FIFO (which would block an
// ordinary open for ever), a device, a folder. Each is refused with its
// reason on standard error, and the program runs on, logging to standard
// output only.
TEST_F(AppRun, ALogFileThatIsNoFileIsRefusedAndStartUpGoesOn) {
    struct Case {
        const char* what;
        QByteArray settings;  // the application settings file
        std::function<void(const std::string& logs)> make;
        const char* in_description;
    };
    const std::vector<Case> cases = {
        {"a FIFO at the log file's name", "{}",
         [](const std::string& logs) { ::mkfifo((logs + "/lumenstaveconfiguration.log").c_str(), 0600); },
         "lumenstaveconfiguration.log: it is not a regular file"},
        {"file_name naming a FIFO elsewhere", R"({"logging": {"file_name": "../pipe"}})",
         [](const std::string& logs) { ::mkfifo((logs + "/../pipe").c_str(), 0600); },
         "pipe: it is not a regular file"},
        {"file_name naming a device", R"({"logging": {"file_name": "/dev/null"}})", [](const std::string&) {},
         "/dev/null: it is not a regular file"},
        {"a folder at the log file's name", "{}",
         [](const std::string& logs) { std::filesystem::create_directory(logs + "/lumenstaveconfiguration.log"); },
         "it is a folder, not a file"},
    };
    with_main_document(kQuittingDocument);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string logs = data(QStringLiteral("logs")).toStdString();
        std::filesystem::remove_all(data().toStdString());
        std::filesystem::create_directories(logs);
        with_settings_file(c.settings);
        c.make(logs);
        const RunResult r = run_program(app_, {}, app_environment(home_.path()), 20000);
        ASSERT_FALSE(r.crashed) << r.standard_error.toStdString();
        EXPECT_EQ(r.exit_code, 0) << r.standard_error.toStdString();
        EXPECT_TRUE(r.standard_error.contains("Logging to standard output only: cannot open log file "))
            << r.standard_error.toStdString();
        EXPECT_TRUE(r.standard_error.contains(c.in_description)) << r.standard_error.toStdString();
        EXPECT_TRUE(r.standard_output.contains(" INFO main_controller.startup() Starting up\n"))
            << r.standard_output.toStdString();
    }
}

// Qt's own options are Qt's: with no display but -platform on the command
// line, the window starts on the platform it names.
TEST_F(AppRun, QtsOwnOptionsReachQt) {
    with_main_document(kQuittingDocument);
    QProcessEnvironment env = app_environment(home_.path());
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QString::fromLatin1(name));
    const RunResult r = run_program(app_, {QStringLiteral("-platform"), QStringLiteral("offscreen")}, env);
    ASSERT_FALSE(r.crashed) << r.standard_error.toStdString();
    EXPECT_EQ(r.exit_code, 0) << r.standard_error.toStdString();
    EXPECT_TRUE(r.standard_output.contains(" INFO main_controller.startup() Starting up\n"))
        << r.standard_output.toStdString();
}

TEST_F(AppRun, QtMessagesGoToStandardErrorOnlyAndOnlyFromWarningUp) {
    with_main_document(kQuittingDocument);
    const RunResult r = run();
    ASSERT_EQ(r.exit_code, 0);
    const QString expected =
        QStringLiteral("QML error in '%1' - careful now\n")
            .arg(QUrl::fromLocalFile(program_.filePath(QStringLiteral("qml/main.qml"))).toString());
    EXPECT_TRUE(QString::fromUtf8(r.standard_error).contains(expected)) << r.standard_error.toStdString();
    for (const QByteArray& where : {r.standard_output, read_file(log_file())})
        EXPECT_FALSE(where.contains("careful now"));
    for (const QByteArray& where : {r.standard_output, r.standard_error, read_file(log_file())}) {
        EXPECT_FALSE(where.contains("just chatting"));
        EXPECT_FALSE(where.contains("for your information"));
    }
}

// A reader of standard output that goes away early (`... | head -c 10`): the
// program neither dies of the next line nor stops logging to its file.
TEST_F(AppRun, StandardOutputClosedEarlyLeavesTheLogFileAndTheWindowRunning) {
    with_main_document(R"(import QtQuick
Window {
    Timer { interval: 2500; running: true; onTriggered: Qt.quit() }
}
)");
    with_settings_file(R"({"logging": {"log_level": "DEBUG"}})");
    const RunResult r = run_program(
        QStringLiteral("bash"),
        {QStringLiteral("-c"), QStringLiteral(R"("$0" | head -c 10 >/dev/null; exit "${PIPESTATUS[0]}")"), app_},
        app_environment(home_.path()));
    ASSERT_FALSE(r.crashed) << r.standard_error.toStdString();
    EXPECT_EQ(r.exit_code, 0) << r.standard_error.toStdString();
    const QByteArray log = read_file(log_file());
    // The first line reached the pipe; the poll's lines each second and the
    // last line came after the reader had gone.
    EXPECT_TRUE(log.contains(" DEBUG app.main() Loading file://")) << log.toStdString();
    EXPECT_GE(log.count(" ERROR config.get_drive_caption() Finding the remote needs the UDisks2 service"), 2)
        << log.toStdString();
    EXPECT_TRUE(log.endsWith(" INFO main_controller.shutdown() Shutting down\n")) << log.toStdString();
}

TEST_F(AppRun, MissingMainDocumentEndsWithStatusOne) {
    const RunResult r = run();
    EXPECT_EQ(r.exit_code, 1);
    const QRegularExpression line(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} ERROR app\.main\(\) Failed to start the UI\.$)"),
        QRegularExpression::MultilineOption);
    EXPECT_TRUE(line.match(QString::fromUtf8(r.standard_output)).hasMatch()) << r.standard_output.toStdString();
    EXPECT_TRUE(line.match(QString::fromUtf8(read_file(log_file()))).hasMatch());
    // Qt's own complaint about the missing document reaches standard error through the bridge.
    EXPECT_TRUE(r.standard_error.contains("QML error in '")) << r.standard_error.toStdString();
}

TEST_F(AppRun, DataFolderIsPrivateAndKeptWhenPresent) {
    with_main_document(kQuittingDocument);
    ASSERT_EQ(run().exit_code, 0);
    for (const QString& dir : {data(), data(QStringLiteral("logs"))}) {
        const auto perms = std::filesystem::status(dir.toStdString()).permissions() & std::filesystem::perms::all;
        EXPECT_EQ(perms, std::filesystem::perms::owner_all) << dir.toStdString();
    }
    write_file(data(QStringLiteral("keep.txt")), "mine");
    ASSERT_EQ(run().exit_code, 0);
    EXPECT_EQ(read_file(data(QStringLiteral("keep.txt"))), QByteArray("mine"));
}

TEST_F(AppRun, DataFolderThatCannotBeMadeEndsWithStatusOne) {
    write_file(data(), "a file in the way");
    with_main_document(kQuittingDocument);
    const RunResult r = run();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.standard_error.contains(".local/state/lumenstave-configuration")) << r.standard_error.toStdString();
    EXPECT_TRUE(r.standard_output.isEmpty());
}

// The real window, on a simulated remote: every document loads and binds
// without a single warning from the QML engine, through a read at start, an
// unplug and a plug seen by later ticks (by then the whole window is made).
TEST_F(AppRun, RealWindowLoadsWithoutQmlWarnings) {
    QTemporaryDir volume;
    const QString config = volume.filePath(QStringLiteral("config.json"));
    const QString aside = volume.filePath(QStringLiteral("aside.json"));
    write_file(config, QByteArray::fromStdString(sample_config("lumenstave-2.1.0.json")));
    QProcessEnvironment env = app_environment(home_.path());
    env.insert(QStringLiteral("LUMENSTAVE_SIMULATED_VOLUME"), volume.path());
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QString::fromUtf8(LUMEN_APP_PATH), {});
    ASSERT_TRUE(process.waitForStarted(10000));

    QString out;
    // Waits until the log has shown `line` `times` times in all.
    const auto logged = [&](const QString& line, int times) {
        QElapsedTimer clock;
        clock.start();
        while (out.count(line) < times && clock.elapsed() < 15000 && process.state() == QProcess::Running) {
            process.waitForReadyRead(200);
            out += QString::fromUtf8(process.readAllStandardOutput());
        }
        return out.count(line) >= times;
    };
    const QString read = QStringLiteral("setting the cached file path to ");
    ASSERT_TRUE(logged(read, 1)) << out.toStdString();
    ASSERT_TRUE(QFile::rename(config, aside));
    EXPECT_TRUE(logged(QStringLiteral("unsetting the config file path"), 1)) << out.toStdString();
    ASSERT_TRUE(QFile::rename(aside, config));
    EXPECT_TRUE(logged(read, 2)) << out.toStdString();
    EXPECT_EQ(process.state(), QProcess::Running);

    process.terminate();
    if (!process.waitForFinished(5000)) process.kill();
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_FALSE(err.contains(QStringLiteral("QML error in 'file:"))) << err.toStdString();
}

// On a real X display the window prepares fonts and OpenGL on a helper
// thread that uses the application's display connection. Every way out of the
// start waits for it first: a window that quits at once, a main document that
// does not load and an option the window does not take each end with their
// own status, not with a crash, the helper still at work or not. Started as
// a desktop starts it (DESKTOP_STARTUP_ID set, which Qt's X11 connection
// takes out of the environment), nothing writes the environment while the
// helper reads it: a guard loaded into the program ends it if anything does.
TEST_F(AppRun, OnAnXDisplayEveryWayOutOfTheStartEndsCleanly) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) GTEST_SKIP() << "Xvfb is missing (Debian package xvfb)";
    // A display of the test's own, which names itself on standard output.
    QProcess display;
    display.start(
        xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
               QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24")});
    const auto stop_display = qScopeGuard([&display] {
        display.terminate();
        display.waitForFinished(5000);
    });
    QByteArray number;
    for (QElapsedTimer waited; !number.contains('\n') && waited.elapsed() < 20000;) {
        if (!display.waitForReadyRead(1000) && display.state() != QProcess::Running) break;
        number += display.readAllStandardOutput();
    }
    ASSERT_TRUE(number.contains('\n')) << "Xvfb did not start: " << display.readAllStandardError().toStdString();
    struct Case {
        const char* name;
        bool main_document;
        QStringList arguments;
        int status;
    };
    const Case cases[] = {
        {"a window that quits at once", true, {}, 0},
        {"no main document", false, {}, 1},
        {"an option the window does not take", true, {QStringLiteral("--no-such-option")}, lumen::options::EXIT_USAGE},
    };
    QProcessEnvironment env = app_environment(home_.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number.trimmed()));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XAUTHORITY"));
    // A session bus that is not there, rather than none: without an address,
    // Qt's accessibility bridge has D-Bus start a bus on the test's display
    // (dbus-launch), which at times never answers, and the window then hangs
    // before its first event.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/session_bus_socket"));
    env.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("lumen-test-start_TIME0"));
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(LUMEN_ENV_WRITE_GUARD_PATH));
    // The guard comes before the sanitizers' runtime in a sanitized build.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(program_.filePath(QStringLiteral("qml/main.qml")));
        if (c.main_document) with_main_document(kQuittingDocument);
        for (int run = 0; run < 3; ++run) {
            const RunResult r = run_program(app_, c.arguments, env);
            ASSERT_FALSE(r.crashed) << r.standard_error.toStdString();
            EXPECT_EQ(r.exit_code, c.status) << r.standard_error.toStdString();
            EXPECT_FALSE(r.standard_error.contains("Sanitizer") || r.standard_error.contains("runtime error:"))
                << r.standard_error.toStdString();
            EXPECT_FALSE(r.standard_error.contains("environment written while the start-up helper runs"))
                << r.standard_error.toStdString();
        }
    }
}

// The line of the message bridge for a message with and without a file: one
// that names none says so instead of naming a file "unknown".
TEST(MessageBridge, NamesTheFileOrSaysThereIsNone) {
    struct Case {
        const char* file;
        const char* expected;
    };
    const Case cases[] = {
        {"file:///opt/lumenstave/qml/main.qml", "QML error in 'file:///opt/lumenstave/qml/main.qml' - careful now\n"},
        {nullptr, "QML error in '(no file: from Qt itself)' - careful now\n"},
        {"", "QML error in '(no file: from Qt itself)' - careful now\n"},
    };
    const auto channel = lumen::logging::qml_channel();
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    sink->set_pattern("%v");
    channel->sinks().push_back(sink);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        out.str({});
        const QMessageLogContext context(c.file, 12, "f", "qml");
        lumen::app::qt_message_handler(QtWarningMsg, context, QStringLiteral("careful now"));
        EXPECT_EQ(out.str(), c.expected);
    }
    channel->sinks().pop_back();
}
