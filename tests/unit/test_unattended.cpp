// The runs without a window (--apply, --export) and the command line
// (--help, --version, options the program does not take), through the real
// executable on a simulated remote, with no display at all.
#include <filesystem>
#include <optional>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "bad_files.h"
#include "file_io_faults.h"
#include "options.h"
#include "sample_files.h"
#include "test_support.h"
#include "unattended.h"
#include "version.h"

using namespace lumen::test;
namespace options = lumen::options;

namespace {

const std::string kDefaults = sample_config("defaults.json");
const std::string kTalk = sample_config("lumenstave-2.1.0.json");

// The keystrokes and delay of lumenstave-2.1.0.json on a new remote, which
// keeps its own firmware version and product number; the light fields are
// the window's, not the file's.
const std::string kTalkOnANewRemote =
    R"({"firmwareVersion":"1.0.0","productType":4,"forwardAKey":147,"forwardAModifier":0,"backAKey":146,)"
    R"("backAModifier":0,"blankAKey":66,"blankAModifier":0,"forwardBKey":132,"forwardBModifier":1,"backBKey":149,)"
    R"("backBModifier":0,"blankBKey":66,"blankBModifier":0,"keystrokeDelayTime":250,"lightRepeatA":null,)"
    R"("lightRepeatB":null,"lightCueAnimation":null})";

// What the window exports from a remote that holds lumenstave-2.1.0.json.
const std::string kTalkExported = with_replaced(kTalkOnANewRemote, "1.0.0", "2.1.0");

class Unattended : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home_.isValid() && place_.isValid()); }

    // The remote's volume, present only while plugged in.
    QString volume() const { return place_.filePath(QStringLiteral("LUMENSTAVE")); }
    std::string remote_file() const { return volume().toStdString() + "/config.json"; }
    void plug(const std::optional<std::string>& config) {
        QDir().mkpath(volume());
        if (config) write_file(QString::fromStdString(remote_file()), QByteArray::fromStdString(*config));
    }
    std::optional<std::string> remote() const {
        if (!QFileInfo(QString::fromStdString(remote_file())).isFile()) return std::nullopt;
        return read_file(QString::fromStdString(remote_file())).toStdString();
    }
    QString file(const QString& name) const { return place_.filePath(name); }
    QStringList backups() const {
        return QDir(home_.filePath(QStringLiteral(".local/share/lumenstave-configuration/backups")))
            .entryList(QDir::Files);
    }

    // No display: neither an X server nor Wayland nor Qt's offscreen
    // platform.
    RunResult run(const QStringList& arguments) {
        QProcessEnvironment env = app_environment(home_.path());
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LUMENSTAVE_SIMULATED_VOLUME"), volume());
        QElapsedTimer clock;
        clock.start();
        RunResult result = run_program(QString::fromUtf8(LUMEN_APP_PATH), arguments, env);
        seconds_ = static_cast<double>(clock.elapsed()) / 1000.0;
        return result;
    }
    QString log() const {
        return QString::fromUtf8(read_file(
            home_.filePath(QStringLiteral(".local/state/lumenstave-configuration/logs/lumenstaveconfiguration.log"))));
    }

    QTemporaryDir home_;
    QTemporaryDir place_;  // the volume's parent folder and the files named on the command line
    double seconds_ = 0;
};

}  // namespace

// A file exported from the window, or a layout, goes onto the remote: the old settings are
// kept as a backup, the remote's file holds the new ones, and one line says so.
TEST_F(Unattended, ApplyPutsAFileOnTheRemote) {
    struct Case {
        const char* what;
        std::string content;
        std::string on_the_remote;  // afterwards
        const char* in_line;
        std::string before = kDefaults;  // on the remote
    };
    // What the remote holds that the program does not own stays as it was.
    const auto with_members = [](const std::string& record) {
        return with_replaced(with_replaced(record, R"("lightRepeatA":null)", R"("lightRepeatA":3)"),
                             R"("lightCueAnimation":null})", R"("lightCueAnimation":1,"extra":[1, 3.50]})");
    };
    const std::vector<Case> cases = {
        {"a record exported from another remote", kTalk, kTalkOnANewRemote, "its earlier settings are in the backups"},
        {"a delay between the remote's steps",
         with_replaced(kTalk, R"("keystrokeDelayTime":250)", R"("keystrokeDelayTime":1001)"),
         with_replaced(kTalkOnANewRemote, R"("keystrokeDelayTime":250)", R"("keystrokeDelayTime":1000)"),
         "rounded to 1000 ms"},
        {"a layout the window saved",
         R"({"format": "lumenstave-layout", "version": 1, "name": "Talk", "forward_a": "PAGEDOWN", )"
         R"("back_a": "PAGEUP", "blank_a": "B", "forward_b": "CTRL + F5", "back_b": "LEFT", "blank_b": "B", )"
         R"("delay_ms": 250})",
         kTalkOnANewRemote, "its earlier settings are in the backups"},
        {"a remote with light values and a newer firmware's member", kTalk, with_members(kTalkOnANewRemote),
         "its earlier settings are in the backups", with_members(kDefaults)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(home_.filePath(QStringLiteral(".local/share/lumenstave-configuration/backups"))).removeRecursively();
        plug(c.before);
        write_file(file(QStringLiteral("talk.json")), QByteArray::fromStdString(c.content));
        const RunResult r = run({QStringLiteral("--apply"), file(QStringLiteral("talk.json")), QStringLiteral("--wait"),
                                 QStringLiteral("5")});
        ASSERT_FALSE(r.crashed) << r.standard_error.toStdString();
        EXPECT_EQ(r.exit_code, 0) << r.standard_error.toStdString();
        EXPECT_EQ(remote(), c.on_the_remote);
        ASSERT_EQ(backups().size(), 1);
        EXPECT_EQ(read_file(home_.filePath(QStringLiteral(".local/share/lumenstave-configuration/backups/")) +
                            backups().first())
                      .toStdString(),
                  c.before);
        // The log as ever on standard output, then the outcome's line.
        const QStringList lines = QString::fromUtf8(r.standard_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().startsWith(
            QStringLiteral("Applied %1 to the Lumenstave remote at %2 (firmware 1.0.0) and read it back")
                .arg(file(QStringLiteral("talk.json")), volume())))
            << lines.last().toStdString();
        EXPECT_TRUE(lines.last().contains(QString::fromUtf8(c.in_line))) << lines.last().toStdString();
        EXPECT_TRUE(log().contains(QStringLiteral(" INFO main_controller.startup() Starting up")));
        EXPECT_TRUE(log().contains(QStringLiteral(" INFO main_controller.shutdown() Shutting down")));
    }
}

// Whatever stops --apply or --export leaves the remote's file as it was,
// keeps no backup, and ends with its own exit status and the reason. A file
// that cannot be taken is refused before any wait.
TEST_F(Unattended, FailuresLeaveTheRemoteAsItWas) {
    struct Case {
        std::string what;
        std::optional<std::optional<std::string>> remote;  // none: unplugged; an empty inner one: no config.json
        std::function<void(const std::string& path)> make_file;
        QStringList arguments;
        int status;
        std::string in_error;
        std::string in_log{};  // the technical cause, which the log keeps
    };
    const QString named = file(QStringLiteral("named.json"));
    const auto writes = [](const std::string& content) {
        return [content](const std::string& path) {
            write_file(QString::fromStdString(path), QByteArray::fromStdString(content));
        };
    };
    const QStringList apply{QStringLiteral("--apply"), named};
    const QStringList apply_briefly = apply + QStringList{QStringLiteral("--wait"), QStringLiteral("1")};
    const QStringList export_briefly{QStringLiteral("--export"), named, QStringLiteral("--wait"), QStringLiteral("1")};
    std::vector<Case> cases = {
        {"no remote within the wait", std::nullopt, writes(kTalk), apply_briefly, options::EXIT_NO_REMOTE,
         "no remote was found within 1 s; nothing was written"},
        {"no remote to export", std::nullopt, nullptr, export_briefly, options::EXIT_NO_REMOTE,
         "no remote was found within 1 s; nothing was exported"},
        {"a remote whose file is damaged", std::optional<std::string>("{\"firmwareVersion\":"), writes(kTalk),
         apply_briefly, options::EXIT_REMOTE_UNREADABLE, "the remote's settings file is damaged"},
        {"a remote without a settings file", std::optional<std::string>(), writes(kTalk), apply_briefly,
         options::EXIT_REMOTE_UNREADABLE, "has no settings file"},
        {"exporting a damaged remote", std::optional<std::string>("[]"), nullptr, export_briefly,
         options::EXIT_REMOTE_UNREADABLE, "the remote's settings file is damaged"},
        {"exporting over a file there", std::optional<std::string>(kTalk), writes("mine"), export_briefly,
         options::EXIT_BAD_FILE, "exists already; nothing was written"},
        {"a delay the remote cannot keep", std::optional<std::string>(kDefaults),
         writes(with_replaced(kTalk, R"("keystrokeDelayTime":250)", R"("keystrokeDelayTime":1200)")), apply,
         options::EXIT_BAD_FILE, "longer than the 1000 ms"},
        {"a record of no family", std::optional<std::string>(kDefaults),
         writes(with_replaced(kTalk, R"("productType":4)", R"("productType":9)")), apply, options::EXIT_BAD_FILE,
         "names a product number (9) that this program does not know"},
        {"JSON that is no record", std::optional<std::string>(kDefaults), writes("{}"), apply, options::EXIT_BAD_FILE,
         "Could not import settings"},
    };
    for (const BadFile& bad : bad_files())
        cases.push_back({std::string("the file to apply is ") + bad.what, std::optional<std::string>(kDefaults),
                         [&bad](const std::string& path) { bad.make(path, kTalk); }, apply, options::EXIT_BAD_FILE,
                         "Could not import settings", bad.reason});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(volume()).removeRecursively();
        std::filesystem::remove_all(named.toStdString());
        if (c.remote) plug(*c.remote);
        if (c.make_file) c.make_file(named.toStdString());
        const std::optional<std::string> before = remote();
        const RunResult r = run(c.arguments);
        ASSERT_FALSE(r.crashed) << r.standard_error.toStdString();
        EXPECT_EQ(r.exit_code, c.status) << r.standard_error.toStdString();
        EXPECT_TRUE(r.standard_error.contains(QByteArray::fromStdString(c.in_error))) << r.standard_error.toStdString();
        EXPECT_TRUE(r.standard_error.contains("lumenstave-configuration: ")) << r.standard_error.toStdString();
        EXPECT_TRUE(log().contains(QString::fromStdString(c.in_log))) << log().toStdString();
        EXPECT_EQ(remote(), before);
        EXPECT_TRUE(backups().isEmpty()) << backups().join(QLatin1Char(' ')).toStdString();
        // The default wait is 30 s; a refused file does not wait for it.
        EXPECT_LT(seconds_, 20) << "took " << seconds_ << " s";
        std::filesystem::remove_all(named.toStdString());
    }
}

// The window's export: the remote's record in its own compact form, in a new
// file, ".json" added to a name without an extension.
TEST_F(Unattended, ExportWritesTheRemotesRecord) {
    plug(kTalk);
    const RunResult r = run({QStringLiteral("--export"), file(QStringLiteral("talk"))});
    ASSERT_FALSE(r.crashed) << r.standard_error.toStdString();
    EXPECT_EQ(r.exit_code, 0) << r.standard_error.toStdString();
    EXPECT_EQ(read_file(file(QStringLiteral("talk.json"))).toStdString(), kTalkExported);
    EXPECT_EQ(remote(), kTalk);
    EXPECT_TRUE(
        QString::fromUtf8(r.standard_output)
            .endsWith(QStringLiteral("Exported the settings of the Lumenstave remote at %1 (firmware 2.1.0) to %2\n")
                          .arg(volume(), file(QStringLiteral("talk.json")))))
        << r.standard_output.toStdString();
}

// The save itself fails (the volume refuses the write): the remote keeps its
// old bytes and the run ends with the save's status.
TEST_F(Unattended, ASaveThatFailsEndsWithItsOwnStatus) {
    plug(kDefaults);
    write_file(file(QStringLiteral("talk.json")), QByteArray::fromStdString(kTalk));
    qputenv("LUMENSTAVE_SIMULATED_VOLUME", volume().toUtf8());
    lumen::file_io::testing::fail_at(lumen::file_io::testing::Step::write, ENOSPC, 1, 1, remote_file());
    const int status = lumen::unattended::apply(file(QStringLiteral("talk.json")), std::chrono::seconds(5));
    lumen::file_io::testing::clear_failures();
    qunsetenv("LUMENSTAVE_SIMULATED_VOLUME");
    EXPECT_EQ(status, options::EXIT_SAVE_FAILED);
    EXPECT_EQ(remote(), kDefaults);
}

// With no display at all (as over SSH): --help and --version answer and touch
// nothing; anything the program does not take is named, with status 2, before
// Qt is asked for a display; the window itself says in one line that there
// is none, with status 1.
TEST_F(Unattended, CommandLine) {
    struct Case {
        QStringList arguments;
        int status;
        const char* on_output;  // standard output holds it
        const char* on_error;   // standard error holds it
    };
    const std::string version = lumen::get_versions()["version"].get<std::string>();
    const std::string revision = lumen::get_versions()["full-revisionid"].get<std::string>();
    const std::string version_line = "lumenstave-configuration " + version + "\nrevision " + revision;
    const std::vector<Case> cases = {
        {{QStringLiteral("--help")}, 0, "--apply <FILE>", ""},
        {{QStringLiteral("-h")}, 0, "--wait <SECONDS>", ""},
        {{QStringLiteral("--export"), QStringLiteral("x"), QStringLiteral("--help")}, 0, "Exit status: 0 done", ""},
        {{QStringLiteral("--version")}, 0, version_line.c_str(), ""},
        {{QStringLiteral("--bogus")}, options::EXIT_USAGE, "", "Unknown option 'bogus'."},
        {{QStringLiteral("--aply"), QStringLiteral("x")}, options::EXIT_USAGE, "", "Unknown option 'aply'."},
        {{QStringLiteral("--wait"), QStringLiteral("5")},
         options::EXIT_USAGE,
         "",
         "--wait goes with --apply or --export."},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("extra")},
         options::EXIT_USAGE,
         "",
         "Unexpected argument 'extra'."},
        {{QStringLiteral("-display"), QStringLiteral(":7"), QStringLiteral("-reverse"), QStringLiteral("--bogus")},
         options::EXIT_USAGE,
         "",
         "Unknown option 'bogus'."},
        // Qt's window options are the window's: a run without one takes none.
        {{QStringLiteral("--export"), QStringLiteral("a"), QStringLiteral("-platform"), QStringLiteral("offscreen")},
         options::EXIT_USAGE,
         "",
         "Unknown option 'platform'."},
        {{}, 1, "", "No display: set DISPLAY, or use --apply/--export without a window\n"},
        {{QStringLiteral("-reverse")}, 1, "", "No display: set DISPLAY, or use --apply/--export without a window\n"},
        {{QStringLiteral("--apply")}, options::EXIT_USAGE, "", "Missing value after '--apply'."},
        {{QStringLiteral("--apply"), QStringLiteral("a"), QStringLiteral("--export"), QStringLiteral("b")},
         options::EXIT_USAGE,
         "",
         "--apply and --export cannot be used together."},
        {{QStringLiteral("--apply"), QStringLiteral("a"), QStringLiteral("--wait"), QStringLiteral("-1")},
         options::EXIT_USAGE,
         "",
         "--wait takes a number of seconds from 0 to 86400, not '-1'."},
        {{QStringLiteral("--export"), QStringLiteral("a"), QStringLiteral("--wait"), QStringLiteral("soon")},
         options::EXIT_USAGE,
         "",
         "not 'soon'"},
        {{QStringLiteral("--apply"), QStringLiteral("a"), QStringLiteral("--apply"), QStringLiteral("b")},
         options::EXIT_USAGE,
         "",
         "--apply is given more than once."},
        {{QStringLiteral("--apply"), QStringLiteral("a"), QStringLiteral("b")},
         options::EXIT_USAGE,
         "",
         "Unexpected argument 'b'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        QDir(home_.filePath(QStringLiteral(".local"))).removeRecursively();
        const RunResult r = run(c.arguments);
        ASSERT_FALSE(r.crashed) << r.standard_error.toStdString();
        EXPECT_EQ(r.exit_code, c.status) << r.standard_error.toStdString();
        EXPECT_TRUE(r.standard_output.contains(c.on_output)) << r.standard_output.toStdString();
        EXPECT_TRUE(r.standard_error.contains(c.on_error)) << r.standard_error.toStdString();
        if (c.status == options::EXIT_USAGE) {
            EXPECT_TRUE(r.standard_error.contains("See --help")) << r.standard_error.toStdString();
        }
        // One line of the program's own, never Qt's abort.
        if (c.status != 0) {
            EXPECT_EQ(r.standard_error.count('\n'), 1) << r.standard_error.toStdString();
        }
        // Nothing is made before the arguments are read and a display found.
        EXPECT_FALSE(QFileInfo::exists(home_.filePath(QStringLiteral(".local"))));
    }
}
