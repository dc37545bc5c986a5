// The main controller against a folder that plays the remote's volume: start,
// poll, read, save, the links, and the firmware update.
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bad_files.h"
#include "controller_fixture.h"
#include "sample_files.h"
#include "test_support.h"
#include "silent_server.h"
#include "tick_recorder.h"
#include "util/backups.h"
#include "util/config.h"
#include "file_io_faults.h"
#include "util/file_io.h"
#include "util/settings_translation.h"

using namespace lumen;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Both messages are held as std::string so that the tests can join them to a level prefix, as in
// "ERROR " + kNotDetected, and compare them with error_text().toStdString().
const std::string kNotDetected(NOT_DETECTED_MESSAGE);
const std::string kReadFailure(READ_FAILURE_MESSAGE);

// A remote's config.json: Lumenstave family, firmware 2.1.0, PAGEDOWN/PAGEUP/B
// in set A, CTRL + F5 for forward in set B, 250 ms delay; with another
// product number or key code for forward in set B where asked.
std::string remote_config(std::int64_t product = 4, std::int64_t forward_b_key = 132) {
    // Both replacements run on each call. With the default arguments they put back the values the
    // sample already has, so remote_config() describes the plain record, remote_config(2) is the
    // one the tests expect to read as "Bough", and remote_config(3) has a product number without a
    // family. The searched texts must match the sample's spelling, spaces included.
    std::string text = test::sample_config("lumenstave-2.1.0.json");
    text = test::with_replaced(text, R"("productType":4)", fmt::format(R"("productType":{})", product));
    return test::with_replaced(text, R"("forwardBKey":132)", fmt::format(R"("forwardBKey":{})", forward_b_key));
}

// Receives the URLs that the controller hands to the browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // The URLs stand in the order in which they were opened, so an index tells which link method a
    // URL came from.
    QStringList urls;
public slots:
    // QDesktopServices finds this method by its name, "open", through Qt's meta-object system. It
    // therefore has to stay a slot of a Q_OBJECT class with one QUrl parameter; a plain method
    // would compile but not be found at run time.
    void open(const QUrl& url) { urls << url.toString(); }
};

// The remote's volume as Windows would name it, so that saves run attrib.
class Controller : public test::ControllerFixture {
public:
    // The base fixture is set up first and the operating system is named after it. Tests in which
    // attrib has no part set fake_.os to "Linux" themselves before they save.
    void SetUp() override {
        ControllerFixture::SetUp();
        fake_.os = "Windows";
    }
};

}  // namespace

TEST_F(Controller, OffersTheWindowItsPropertiesAndSlotsOnly) {
    const QMetaObject* mo = controller_.metaObject();
    QStringList properties, signal_names, slot_names;
    // The window's own surface first, every property writable; additions
    // after it, read-only.
    const QStringList writable{"error_text", "family_type", "firmware_version"};
    // propertyOffset() skips what the base classes declare, such as QObject's objectName, so the
    // list holds this class's own properties in the order of their declaration. Moving a
    // declaration therefore fails the comparison below just as adding or removing one does.
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
        const QString name = QString::fromLatin1(mo->property(i).name());
        properties << name;
        // The check works both ways: one of the three named properties that lost its setter fails,
        // and so does an added property that can be written.
        EXPECT_EQ(mo->property(i).isWritable(), writable.contains(name)) << name.toStdString();
    }
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        // Whatever is not a signal lands in slot_names, so a method marked Q_INVOKABLE would show
        // up there as well. The signatures are in Qt's normalized form, without parameter names
        // and without const references, as in update_firmware(QString).
        const QMetaMethod m = mo->method(i);
        (m.methodType() == QMetaMethod::Signal ? signal_names : slot_names) << QString::fromLatin1(m.methodSignature());
    }
    EXPECT_EQ(properties, (QStringList{"error_text",
                                       "family_type",
                                       "firmware_version",
                                       "settings_loaded",
                                       "busy",
                                       "firmware_step",
                                       "firmware_elapsed",
                                       "firmware_wait_limit",
                                       "firmware_copied",
                                       "firmware_size",
                                       "firmware_remote_restarted",
                                       "firmware_cancelled",
                                       "firmware_updated",
                                       "firmware_leftover",
                                       "read_problem",
                                       "volume_note",
                                       "other_remote",
                                       "save_detail",
                                       "remote_changed",
                                       "simulated_remote",
                                       "firmware_check_failure"}));
    EXPECT_EQ(signal_names, (QStringList{"firmware_version_changed()",
                                         "family_type_changed()",
                                         "error_text_changed()",
                                         "settings_loaded_changed()",
                                         "settings_read()",
                                         "busy_changed()",
                                         "firmware_step_changed()",
                                         "firmware_elapsed_changed()",
                                         "firmware_wait_limit_changed()",
                                         "firmware_copied_changed()",
                                         "firmware_size_changed()",
                                         "firmware_remote_restarted_changed()",
                                         "firmware_cancelled_changed()",
                                         "firmware_updated_changed()",
                                         "firmware_leftover_changed()",
                                         "read_problem_changed()",
                                         "save_detail_changed()",
                                         "volume_note_changed()",
                                         "other_remote_changed()",
                                         "firmware_check_failure_changed()",
                                         "remote_changed_changed()",
                                         "remote_read_again()"}));
    EXPECT_EQ(slot_names,
              (QStringList{"TODO()", "TODO(QString)", "check_for_firmware_update()", "update_firmware(QString)",
                           "save_settings_to_file()", "save_over_remote_change()", "restore_defaults()",
                           "upload_sound_file(QString)", "open_documentation_site()", "open_website()",
                           "open_firmware_download_site()", "cancel_firmware_operation()", "repair_backups()",
                           "repair_from_backup(QString)"}));
}

TEST_F(Controller, FreshControllerAndItsNotificationRules) {
    EXPECT_EQ(controller_.firmware_version(), QStringLiteral("unknown"));
    EXPECT_EQ(controller_.family_type(), QStringLiteral("unknown"));
    EXPECT_EQ(controller_.error_text(), QString());
    // The timer exists with its one-second interval from construction on, but it does not run
    // until startup().
    EXPECT_FALSE(controller_.poll_timer().isActive());
    EXPECT_EQ(controller_.poll_timer().interval(), 1000);

    QSignalSpy error(&controller_, &MainController::error_text_changed);
    QSignalSpy family(&controller_, &MainController::family_type_changed);
    QSignalSpy version(&controller_, &MainController::firmware_version_changed);
    // The calls are picked to show the difference between the setters: the error text is set twice
    // to one value, the family first to the value it already has and then to a new one, and the
    // version just to the value it already has.
    controller_.set_error_text(QStringLiteral("x"));
    controller_.set_error_text(QStringLiteral("x"));
    controller_.set_family_type(QStringLiteral("unknown"));
    controller_.set_family_type(QStringLiteral("Bough"));
    controller_.set_firmware_version(QStringLiteral("unknown"));
    // Error text and version notify even when the value stays the same, hence 2 for "x" set twice
    // and 1 for "unknown" set over "unknown". The family notifies on a change alone, so the first
    // of its two calls is silent. A guard against equal values in set_error_text would also break
    // the repeated message that the ticks without a remote rely on.
    EXPECT_EQ(error.count(), 2);
    EXPECT_EQ(family.count(), 1);
    EXPECT_EQ(version.count(), 1);
}

TEST_F(Controller, StartWithoutRemote) {
    // The volume's folder stands for the plugged-in remote, so removing it before startup() means
    // that none is connected.
    fs::remove_all(volume_);
    QSignalSpy error(&controller_, &MainController::error_text_changed);
    controller_.startup();
    // The whole log is compared, so the number of repeated messages and their order count too. The
    // cached path is dropped even though none was ever set.
    EXPECT_EQ(log_.messages(),
              (std::vector<std::string>{"INFO Starting up", "ERROR " + kNotDetected, "ERROR " + kNotDetected,
                                        "ERROR " + kNotDetected, "INFO unsetting the config file path"}));
    EXPECT_EQ(controller_.error_text().toStdString(), kNotDetected);
    EXPECT_TRUE(controller_.poll_timer().isActive());
    EXPECT_FALSE(controller_.has_cached_path());

    // Every tick without a remote shows the message again.
    error.clear();
    controller_.check_device_connection();
    controller_.check_device_connection();
    EXPECT_EQ(error.count(), 2);
    // shutdown() has to stop the timer, since a later tick would go on looking for the remote.
    controller_.shutdown();
    EXPECT_FALSE(controller_.poll_timer().isActive());
    EXPECT_EQ(log_.messages().back(), "INFO Shutting down");
}

TEST_F(Controller, StartReadsTheRemoteInOrder) {
    write_config(remote_config());
    // One list shared by all the connections keeps the order between signals of two different
    // objects, the controller and the settings, which separate signal spies could not show.
    QStringList order;
    // Direct connections that note each notification as it comes.
    QObject::connect(&controller_, &MainController::error_text_changed, [&] { order << QStringLiteral("error_text"); });
    QObject::connect(&controller_, &MainController::family_type_changed,
                     [&] { order << QStringLiteral("family_type"); });
    QObject::connect(&controller_, &MainController::firmware_version_changed,
                     [&] { order << QStringLiteral("firmware_version"); });
    QObject::connect(&settings_, &SettingsInterface::forward_a_changed, [&] { order << QStringLiteral("forward_a"); });
    QObject::connect(&settings_, &SettingsInterface::back_a_changed, [&] { order << QStringLiteral("back_a"); });
    QObject::connect(&settings_, &SettingsInterface::forward_b_changed, [&] { order << QStringLiteral("forward_b"); });
    QObject::connect(&settings_, &SettingsInterface::delay_changed, [&] { order << QStringLiteral("delay"); });
    QObject::connect(&settings_, &SettingsInterface::unsaved_changes_signal,
                     [&] { order << QStringLiteral("unsaved"); });

    controller_.startup();
    // The error text is settled first, then family and version, then the settings. The first
    // "unsaved" comes with forward_a, because loading a value goes through the same change
    // tracking as an edit; the later values find the flag already set and add no signal. The last
    // "unsaved" is the read clearing the flag once all values are in place.
    EXPECT_EQ(order, (QStringList{"error_text", "family_type", "firmware_version", "forward_a", "unsaved", "forward_b",
                                  "back_a", "delay", "unsaved"}));
    EXPECT_EQ(controller_.family_type(), QStringLiteral("Lumenstave"));
    EXPECT_EQ(controller_.firmware_version(), QStringLiteral("2.1.0"));
    EXPECT_EQ(settings_.forward_a(), QStringLiteral("PAGEDOWN"));
    EXPECT_EQ(settings_.forward_b(), QStringLiteral("CTRL + F5"));
    // The record holds 250 milliseconds, and the settings object gives the delay in seconds.
    EXPECT_EQ(settings_.delay(), 0.25);
    EXPECT_FALSE(settings_.unsaved_changes());
    EXPECT_TRUE(controller_.has_cached_path());
    EXPECT_EQ(log_.messages().back(), "INFO setting the cached file path to " + config_path());
}

// A tick looks at the file that was read, never for the remote again: while
// the file holds what was read, nothing happens; once another program has
// changed it (nothing being edited), it is read again at once.
TEST_F(Controller, TickWithTheRemoteReadDoesNothingUntilTheFileChanges) {
    write_config(remote_config());
    controller_.startup();
    // The count of disk queries is noted after the start, so that the comparison at the end shows
    // that neither tick searched for the volume again, not even the one that read the file anew.
    const int queries = fake_.disk_queries;
    log_.clear();
    QSignalSpy error(&controller_, &MainController::error_text_changed);
    QSignalSpy read_again(&controller_, &MainController::remote_read_again);
    controller_.check_device_connection();
    EXPECT_EQ(error.count(), 0);
    EXPECT_TRUE(log_.lines().empty());
    EXPECT_EQ(read_again.count(), 0);
    // The new record differs from the old one in a single digit, productType 4 against 2, and has
    // the same length. A check that went by the file's size alone would miss this change.
    write_config(remote_config(2));  // changed by other means
    controller_.check_device_connection();
    EXPECT_EQ(read_again.count(), 1);
    EXPECT_EQ(fake_.disk_queries, queries);
    EXPECT_EQ(controller_.family_type(), QStringLiteral("Bough"));
    // remote_changed() stays false because there was no unsaved edit that the new record could
    // clash with. The controller simply took the new values.
    EXPECT_FALSE(controller_.remote_changed());
}

TEST_F(Controller, UnplugAndReplug) {
    write_config(remote_config());
    controller_.startup();
    settings_.set_blank_a(QStringLiteral("C"));  // an edit the person has not saved

    unplug();
    // The controller learns of the removal from a tick, so the test drives one by hand instead of
    // waiting for the timer.
    controller_.check_device_connection();
    EXPECT_EQ(controller_.error_text().toStdString(), kNotDetected);
    EXPECT_FALSE(controller_.has_cached_path());
    // Losing the remote drops the cached path but not what the window shows: family, version and
    // the unsaved edit stay, so pulling the plug does not cost the person their work.
    EXPECT_EQ(controller_.family_type(), QStringLiteral("Lumenstave"));
    EXPECT_EQ(controller_.firmware_version(), QStringLiteral("2.1.0"));
    EXPECT_EQ(settings_.blank_a(), QStringLiteral("C"));

    // The window hears of the read once it is over: the remote's values are
    // in place and the flag is clear, so it can put its edits back.
    QString blank_a_when_told;
    // This starts as true so that the check for false below also fails when settings_read does not
    // arrive at all.
    bool unsaved_when_told = true;
    QSignalSpy read(&controller_, &MainController::settings_read);
    QObject::connect(&controller_, &MainController::settings_read, [&] {
        blank_a_when_told = settings_.blank_a();
        unsaved_when_told = settings_.unsaved_changes();
    });
    replug();
    controller_.check_device_connection();
    EXPECT_EQ(controller_.error_text(), QString());
    EXPECT_TRUE(controller_.has_cached_path());
    // The fresh read replaces the edit "C" with the remote's own "B". The controller does not
    // merge the two; putting the edit back is left to whoever listens for settings_read.
    EXPECT_EQ(settings_.blank_a(), QStringLiteral("B"));
    EXPECT_FALSE(settings_.unsaved_changes());
    EXPECT_EQ(read.count(), 1);
    EXPECT_EQ(blank_a_when_told, QStringLiteral("B"));
    EXPECT_FALSE(unsaved_when_told);
    EXPECT_TRUE(controller_.settings_loaded());
}

TEST_F(Controller, RecordTheWindowCannotShowIsAFailedRead) {
    struct Case {
        const char* what;
        std::string config;
        const char* cause;
    };
    // 0x110000 is one past 0x10FFFF, the last Unicode code point, so no character can stand for
    // it. Product number 3 is well-formed JSON but belongs to no family. Both records parse, and
    // both fail only when their values are turned into what the window shows.
    const std::vector<Case> cases = {
        {"product number without a family", remote_config(3), "product number 3"},
        {"key code without a character", remote_config(4, 0x110000), "forwardBKey"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_config(c.config);
        log_.clear();
        QSignalSpy read(&controller_, &MainController::settings_read);
        // The read is called directly instead of through startup(), which keeps the log down to
        // the two lines checked below.
        controller_._read_settings_from_device();
        EXPECT_EQ(read.count(), 0);
        EXPECT_EQ(controller_.error_text().toStdString(), kReadFailure);
        EXPECT_FALSE(controller_.has_cached_path());
        // A record is taken whole or not at all. Its version, 2.1.0, is perfectly readable, but
        // neither it nor any key reaches the window, so the fresh values remain: "unknown" twice
        // and "RIGHT" for forward_a. The second case can expect the same because the first one
        // left nothing behind.
        EXPECT_EQ(controller_.family_type(), QStringLiteral("unknown"));
        EXPECT_EQ(controller_.firmware_version(), QStringLiteral("unknown"));
        EXPECT_EQ(settings_.forward_a(), QStringLiteral("RIGHT"));
        const auto lines = log_.lines();
        // The size is asserted, not just expected, because the next lines index into the list and
        // must not run when it is shorter.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].level, spdlog::level::err);
        EXPECT_NE(lines[0].message.find(c.cause), std::string::npos) << lines[0].message;
        EXPECT_EQ(lines[1].message, "unsetting the config file path");
    }
}

TEST_F(Controller, SaveWritesTheCompactRecord) {
    fake_.os = "Linux";
    write_config(remote_config());
    controller_.startup();
    settings_.set_forward_a(QStringLiteral("CTRL + SHIFT + A"));
    settings_.set_delay(0.5);
    log_.clear();
    controller_.save_settings_to_file();
    // CTRL + SHIFT + A becomes key 65 with modifier 3: CTRL counts 1, as in forwardBModifier, and
    // SHIFT adds 2. The delay of 0.5 seconds becomes 500 milliseconds. Members the program does
    // not own, such as "extra", come through unchanged, and the exact comparison also fixes the
    // order of the members and the absence of spaces.
    EXPECT_EQ(read_config(),
              R"({"firmwareVersion":"2.1.0","productType":4,"forwardAKey":65,"forwardAModifier":3,"backAKey":146,)"
              R"("backAModifier":0,"blankAKey":66,"blankAModifier":0,"forwardBKey":132,"forwardBModifier":1,)"
              R"("backBKey":149,"backBModifier":0,"blankBKey":66,"blankBModifier":0,"keystrokeDelayTime":500,)"
              R"("lightRepeatA":3,"lightRepeatB":null,"lightCueAnimation":1,"extra":"kept?"})");
    EXPECT_FALSE(settings_.unsaved_changes());
    EXPECT_TRUE(fake_.hidden_runs.empty());
    ASSERT_FALSE(log_.lines().empty());
    // rfind with start position 0 can match at the very beginning of the text or nowhere, so a
    // result of 0 means "starts with". The same idiom is used for log messages throughout these
    // tests.
    EXPECT_EQ(
        log_.lines()[0].message.rfind("Saving settings Settings(keystrokes=Keystrokes(forward_a='CTRL + SHIFT + A'", 0),
        0u);
}

TEST_F(Controller, FailedSavesAreReportedAndKeepTheFlag) {
    struct Case {
        const char* what;
        // Runs after a good read and with an edit pending, so each case changes one thing between
        // a state that could be saved and the save itself.
        std::function<void(Controller&)> arrange;
        const char* description;  // part of the logged failure
        // False where the failure comes late enough that bytes have already been written. The old
        // content must be back in that case too, but its modification time may have moved.
        bool untouched = true;    // the file is not even rewritten alike
    };
    // The cases fail at different stages. Most are refused before anything is written: no volume,
    // no successful read, or a file that no longer matches what was read. The sync case fails
    // after the write. The last one cannot be put into a record at all, since 0.5000001 seconds is
    // 500.0001 milliseconds and the record takes whole ones.
    const std::vector<Case> cases = {
        {"no remote", [](Controller& t) { fs::remove_all(t.volume_); }, "no remote is connected"},
        {"a settings file that could not be read",
         [](Controller& t) {
             // The text breaks off in the middle, so the read that follows fails and leaves the
             // controller without a record it could save over.
             t.write_config("{\"productType\":");
             t.controller_._read_settings_from_device();
         },
         "have not been read"},
        {"another remote with an unreadable file in the same place",
         [](Controller& t) {
             // The first volume is moved away and a new folder takes its place at the same path.
             // The path alone thus looks unchanged, and the save has to notice that the file
             // behind it is a different one.
             t.unplug();
             fs::create_directories(t.volume_);
             t.write_config("not JSON");
             t.controller_.check_device_connection();
         },
         "not the one that was read"},
        {"a link to a device that takes no bytes",
         [](Controller& t) {
             // Writes to /dev/full fail with "no space left". The expected message shows that the
             // save is refused by comparing the file before any write could run into that error.
             fs::remove(t.config_path());
             fs::create_symlink("/dev/full", t.config_path());
         },
         "not the one that was read"},
        {"a FIFO",
         [](Controller& t) {
             fs::remove(t.config_path());
             ASSERT_EQ(::mkfifo(t.config_path().c_str(), 0600), 0);
         },
         "not the one that was read"},
        {"a volume that fails the sync",
         [](Controller& t) { file_io::testing::fail_at(file_io::testing::Step::sync, EIO, 1, 1, t.config_path()); },
         "cannot sync", false},
        {"a delay without whole milliseconds", [](Controller& t) { t.settings_.set_delay(0.5000001); },
         "keystrokeDelayTime"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This undoes what earlier cases left behind: the folder that unplug() moved aside, and
        // the volume that the first case removed.
        fs::remove_all(volume_ + ".away");
        fs::create_directories(volume_);
        // The path may still be the link to /dev/full or the FIFO of an earlier case. It is
        // removed first, because writing the record through the link would fail and opening the
        // FIFO for writing would wait for a reader.
        fs::remove(config_path());
        write_config(remote_config());
        controller_._read_settings_from_device();
        settings_.set_back_b(QStringLiteral("HOME"));
        c.arrange(*this);
        // The content is read from regular files alone. Reading /dev/full gives zero bytes without
        // end, and opening a FIFO with no writer blocks, so either would hang the test.
        const std::string before = fs::is_regular_file(config_path()) ? read_config() : "";
        // Taken after arrange() and before the save, so that it catches a save that rewrites the
        // file with the very same bytes.
        const auto modified = fs::exists(config_path()) ? fs::last_write_time(config_path()) : fs::file_time_type{};
        log_.clear();
        controller_.save_settings_to_file();
        // The injected failure is lifted before the checks, which read files themselves, and
        // before the next case writes its record.
        file_io::testing::clear_failures();
        EXPECT_EQ(controller_.error_text(), QStringLiteral("Failed to write settings to device"));
        EXPECT_TRUE(settings_.unsaved_changes());
        int errors = 0;
        for (const auto& l : log_.lines()) {
            if (l.level != spdlog::level::err) continue;
            // Other errors may be in the log as well, such as a failed read. The count covers save
            // failures alone, and one save must report exactly one.
            if (l.message.rfind("Failed to write settings to device:", 0) == 0) {
                ++errors;
                EXPECT_NE(l.message.find(c.description), std::string::npos) << l.message;
            }
        }
        EXPECT_EQ(errors, 1);
        if (fs::is_regular_file(config_path())) {
            EXPECT_EQ(read_config(), before);
            if (c.untouched) {
                EXPECT_EQ(fs::last_write_time(config_path()), modified);
            }
        }
    }
}

// A settings file that cannot be taken: the window gets the reason in plain
// words, the log the technical cause once per remote and cause, and ticks
// that find nothing new change nothing the window sees.
TEST_F(Controller, AnUnreadableFileSaysWhyOnceAndStaysStill) {
    struct Case {
        const char* what;
        std::function<void(Controller&)> damage;
        const char* plain;  // part of read_problem
        const char* cause;  // part of the logged cause
    };
    std::vector<Case> cases = {
        {"not JSON", [](Controller& t) { t.write_config("{\"productType\":"); }, "damaged", "not valid JSON"},
        {"an unknown product number", [](Controller& t) { t.write_config(remote_config(3)); }, "product number (3)",
         "product number 3"},
    };
    // Every kind of file that no reader takes, each with its plain words.
    for (const test::BadFile& bad : test::bad_files()) {
        using Kind = test::BadFile::Kind;
        // The window's words follow from the kind of bad file, while bad.reason is the technical
        // text expected in the log. A kind not named here falls under "damaged".
        const char* plain = bad.kind == Kind::absent        ? "no settings file"
                            : bad.kind == Kind::not_regular ? "not a regular file"
                            : bad.kind == Kind::too_large   ? "far too large"
                                                            : "damaged";
        cases.push_back(
            {bad.what, [&bad](Controller& t) { bad.make(t.config_path(), remote_config()); }, plain, bad.reason});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A remote plugged in anew: one cause is logged once per plug, and
        // several cases share one.
        unplug();
        // This tick has to run while the remote is away. Without it the controller would not
        // notice the unplugging, would take the next file for one of the same plug, and would stay
        // silent about a cause it had already logged.
        controller_.check_device_connection();
        replug();
        // remove_all also copes with a folder or another odd entry that the previous case put in
        // the file's place.
        fs::remove_all(config_path());
        c.damage(*this);
        log_.clear();
        QSignalSpy error(&controller_, &MainController::error_text_changed);
        QSignalSpy problem(&controller_, &MainController::read_problem_changed);
        // Three ticks over one unchanged bad file: the first may report, the other two must add
        // nothing to the log and send no signal.
        for (int tick = 0; tick < 3; ++tick) controller_.check_device_connection();
        EXPECT_EQ(controller_.error_text().toStdString(), kReadFailure);
        EXPECT_NE(controller_.read_problem().toStdString().find(c.plain), std::string::npos)
            << controller_.read_problem().toStdString();
        EXPECT_LE(error.count(), 1);  // once at most, when it came
        EXPECT_LE(problem.count(), 1);
        const auto errors = log_.count(spdlog::level::err, "");
        int failures = 0;
        for (const auto& l : log_.lines()) {
            if (l.level != spdlog::level::err) continue;
            // Here, unlike in the save test, every error line counts, so an extra error of any
            // other kind fails the case as well.
            ++failures;
            EXPECT_EQ(l.message.rfind(kReadFailure + ": ", 0), 0u) << l.message;
            EXPECT_NE(l.message.find(c.cause), std::string::npos) << l.message;
        }
        EXPECT_EQ(failures, 1) << errors;
    }
    // The same remote plugged in again is logged again; a good file ends it.
    unplug();
    controller_.check_device_connection();
    // Without a remote there is no file to complain about, so the reason goes away with it.
    EXPECT_EQ(controller_.read_problem(), QString());
    replug();
    log_.clear();
    controller_.check_device_connection();
    EXPECT_EQ(log_.count(spdlog::level::err, kReadFailure + ": '" + config_path() + "' is not a regular file"), 0);
    write_config(remote_config());
    controller_.check_device_connection();
    EXPECT_EQ(controller_.error_text(), QString());
    EXPECT_EQ(controller_.read_problem(), QString());
}

// A save names what really happened: a file gone since the read is not
// "not read"; a backup that could not be kept is in the save's outcome.
TEST_F(Controller, SaveOutcomesNameTheirCause) {
    fake_.os = "Linux";
    write_config(remote_config());
    controller_.startup();
    // The file vanishes between the read and the save while the volume stays, which is what
    // separates this outcome from an unplugged remote.
    fs::remove(config_path());
    controller_.save_settings_to_file();
    EXPECT_NE(controller_.save_detail().toStdString().find("gone from its volume"), std::string::npos)
        << controller_.save_detail().toStdString();

    write_config(remote_config());
    // One tick is enough to pick up the file that has come back. The assertion stops the test here
    // if it does not, since the saves below need a record that was read.
    controller_.check_device_connection();
    ASSERT_TRUE(controller_.settings_loaded());
    settings_.set_blank_b(QStringLiteral("W"));
    controller_.save_settings_to_file();  // keeps a backup, which shows where they go
    ASSERT_EQ(controller_.save_detail(), QString());
    const auto ids = backups::list();
    ASSERT_FALSE(ids.empty());
    // The folder is worked out from the path of a real backup, so the test does not depend on
    // where backups are kept.
    const fs::path folder = fs::path(*backups::path_of(ids[0])).parent_path();
    fs::rename(folder, folder.string() + ".away");
    // With a plain file at the folder's path, no backup can be created inside it. The stream is a
    // temporary, so the file is closed by the end of the statement.
    std::ofstream(folder) << "a file where the backups folder belongs";
    // The guard also runs when an assertion leaves the test early, so the backups folder is put
    // back either way. The blocking file has to go first, because a folder cannot be renamed onto
    // a file.
    const auto put_back = qScopeGuard([&] {
        fs::remove(folder);
        fs::rename(folder.string() + ".away", folder);
    });
    settings_.set_blank_b(QStringLiteral("Q"));
    controller_.save_settings_to_file();
    // A missing backup does not stop the save: the record is written, with "Q" as key 81, and
    // there is no error text. The loss is told in save_detail() alone.
    EXPECT_EQ(controller_.error_text(), QString());
    EXPECT_NE(read_config().find(R"("blankBKey":81)"), std::string::npos);
    EXPECT_NE(controller_.save_detail().toStdString().find("no backup of the remote's old settings could be kept"),
              std::string::npos)
        << controller_.save_detail().toStdString();
}

// A remote whose file cannot be read is repaired from a backup of the same
// family: the backup supplies the product number, the damaged bytes are kept.
TEST_F(Controller, ADamagedRemoteIsRepairedFromItsBackup) {
    fake_.os = "Linux";
    write_config(remote_config());
    controller_.startup();
    settings_.set_blank_b(QStringLiteral("W"));
    controller_.save_settings_to_file();  // the backup holds the remote's record before this save
    ASSERT_EQ(controller_.error_text(), QString());
    EXPECT_TRUE(controller_.repair_backups().isEmpty());  // nothing to repair while the file reads

    // The text breaks off inside a member's name. Version and product number can still be made out
    // by eye, but it is not valid JSON, so the reader takes none of it.
    const std::string damaged = R"({"firmwareVersion":"2.1.0","productType":4,"forwa)";
    write_config(damaged);
    // Being away for one tick makes the controller forget the record it read before. The damaged
    // file then meets it like that of a remote just plugged in, instead of as a change to a file
    // it knows.
    unplug();
    controller_.check_device_connection();
    replug();
    controller_.check_device_connection();
    ASSERT_FALSE(controller_.read_problem().isEmpty());
    // The entries offered are maps with at least "id" and "family"; the id is what
    // repair_from_backup() takes.
    const QVariantList choices = controller_.repair_backups();
    ASSERT_FALSE(choices.isEmpty());
    const QVariantMap newest = choices.first().toMap();
    EXPECT_EQ(newest[QStringLiteral("family")], QStringLiteral("Lumenstave"));

    EXPECT_TRUE(controller_.repair_from_backup(newest[QStringLiteral("id")].toString()));
    // The expected text is built by parsing the sample and writing it again, because the repair
    // writes the program's own compact form, which need not match the sample's layout byte for
    // byte.
    const auto expected = FirmwareSettings::from_json_text(remote_config());
    ASSERT_TRUE(expected);
    // The backup's members that the program does not own come back with it.
    EXPECT_EQ(read_config(), expected->to_json_text(KeptMembers::from_json_text(remote_config())));
    EXPECT_TRUE(controller_.settings_loaded());
    EXPECT_EQ(controller_.read_problem(), QString());
    EXPECT_EQ(controller_.family_type(), QStringLiteral("Lumenstave"));
    bool damaged_kept = false;
    // The damaged bytes may be any one of the backups, so all of them are searched, in binary mode
    // for an exact comparison.
    for (const auto& id : backups::list()) {
        std::ifstream in(*backups::path_of(id), std::ios::binary);
        damaged_kept = damaged_kept || std::string(std::istreambuf_iterator<char>(in), {}) == damaged;
    }
    EXPECT_TRUE(damaged_kept);
    // With a readable file there is nothing to repair, and nothing is written.
    EXPECT_FALSE(controller_.repair_from_backup(newest[QStringLiteral("id")].toString()));
}

// A remote whose volume is full when the new record needs one more block than
// the old one: the save fails and the remote keeps its old record whole.
TEST_F(Controller, AFullVolumeKeepsTheRemotesRecord) {
    fake_.os = "Linux";
    const std::string mount_point = temp_.filePath(QStringLiteral("full")).toStdString();
    fs::create_directory(mount_point);
    // The 8 KiB limit leaves room for two blocks of 4 KiB, one for the record and one for the
    // filler. Mounting needs privileges that many test machines do not grant, so the test is
    // skipped there, not failed.
    if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=8k") != 0)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    // Created after the mount has succeeded, so a skipped test unmounts nothing. It runs when the
    // test body ends, before the fixture is torn down, and MNT_DETACH releases the mount even if a
    // file on it is still open.
    const auto unmount = qScopeGuard([&] { ::umount2(mount_point.c_str(), MNT_DETACH); });
    qputenv("LUMENSTAVE_SIMULATED_VOLUME", QByteArray::fromStdString(mount_point));
    // A record in the form the program writes that fills one 4 KiB block
    // exactly, then a volume without a free block.
    const std::string rest =
        R"(","productType":4,"forwardAKey":147,"forwardAModifier":0,"backAKey":146,"backAModifier":0,)"
        R"("blankAKey":66,"blankAModifier":0,"forwardBKey":132,"forwardBModifier":1,"backBKey":149,)"
        R"("backBModifier":0,"blankBKey":66,"blankBModifier":0,"keystrokeDelayTime":250,"lightRepeatA":null,)"
        R"("lightRepeatB":null,"lightCueAnimation":null})";
    const std::string head = R"({"firmwareVersion":")";
    // The version is padded with nines until the record is exactly 4096 bytes long: head has 20
    // bytes, so the padding is 4076 less the length of rest. Padding a string value keeps the
    // record valid JSON.
    const std::string record = head + std::string(4096 - head.size() - rest.size(), '9') + rest;
    ASSERT_EQ(record.size(), 4096u);
    std::ofstream(mount_point + "/config.json", std::ios::binary) << record;
    // Measured after the record is written, so the filler takes exactly what is left and no block
    // stays free.
    const auto free = fs::space(mount_point).available;
    std::ofstream(mount_point + "/filler", std::ios::binary) << std::string(free, 'x');
    controller_._read_settings_from_device();
    ASSERT_TRUE(controller_.settings_loaded());

    // The character 0x2603 is 9731 in decimal and replaces 147, so the new record has 4097 bytes.
    // That single extra byte needs a second block, which the filler occupies.
    settings_.set_forward_a(QString(QChar(0x2603)));  // a key code of four digits instead of three
    controller_.save_settings_to_file();
    EXPECT_EQ(controller_.error_text(), QStringLiteral("Failed to write settings to device"));
    EXPECT_TRUE(settings_.unsaved_changes());
    std::ifstream in(mount_point + "/config.json", std::ios::binary);
    // The comparison covers all 4096 bytes, so a record that was cut short or emptied on the way
    // to the failure would be noticed.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), record);
    bool described = false;
    for (const auto& l : log_.lines())
        described = described || l.message.find("no room on the volume") != std::string::npos;
    EXPECT_TRUE(described);
}

TEST_F(Controller, AGoodSaveClearsTheFailureOfAnEarlierOne) {
    fake_.os = "Linux";
    write_config(remote_config());
    controller_.startup();
    settings_.set_blank_b(QStringLiteral("W"));
    // The failure is tied to the path of the settings file, so the backup and other files written
    // during the save are not its target.
    file_io::testing::fail_at(file_io::testing::Step::write, EIO, 1, 1, config_path());
    controller_.save_settings_to_file();
    file_io::testing::clear_failures();
    ASSERT_EQ(controller_.error_text(), QStringLiteral("Failed to write settings to device"));
    ASSERT_TRUE(settings_.unsaved_changes());
    // The failed write must leave the old record in place, or the second save would start from a
    // file that differs from the one that was read.
    ASSERT_EQ(read_config(), remote_config());

    QSignalSpy error(&controller_, &MainController::error_text_changed);
    QSignalSpy flag(&settings_, &SettingsInterface::unsaved_changes_signal);
    controller_.save_settings_to_file();
    EXPECT_NE(read_config().find(R"("blankBKey":87)"), std::string::npos);
    EXPECT_EQ(controller_.error_text(), QString());
    // The old message is cleared with one signal, and the flag falls with one. Together with the
    // checks above this means that the window goes straight from failed to saved, with no state in
    // between.
    EXPECT_EQ(error.count(), 1);
    EXPECT_FALSE(settings_.unsaved_changes());
    EXPECT_EQ(flag.count(), 1);
}

TEST_F(Controller, SaveWhileAnOlderErrorStandsWritesButKeepsTheFlag) {
    fake_.os = "Linux";
    write_config(remote_config());
    controller_.startup();
    settings_.set_blank_b(QStringLiteral("W"));
    // This stands for an error that does not come from a save. The previous test shows the other
    // half of the rule, where the text was the save's own failure.
    controller_.set_error_text(QStringLiteral("an older error"));
    controller_.save_settings_to_file();
    EXPECT_NE(read_config().find(R"("blankBKey":87)"), std::string::npos);
    EXPECT_EQ(controller_.error_text(), QStringLiteral("an older error"));
    // The bytes are on the remote, with "W" as key 87, yet the flag stays set. A save clears its
    // own earlier failure but not a foreign error text, and while such a text stands it does not
    // count the edits as saved.
    EXPECT_TRUE(settings_.unsaved_changes());
}

TEST_F(Controller, OnWindowsTheHiddenAttributeIsClearedAndSetAgain) {
    using Run = test::FakePlatform::Run;
    // A volume without a settings file: nothing was read, so nothing is written or hidden.
    controller_.save_settings_to_file();
    EXPECT_TRUE(fake_.hidden_runs.empty());
    EXPECT_FALSE(fs::exists(config_path()));

    write_config(remote_config());
    // After the read there is no edit, and the save still writes, so the attribute runs can be
    // observed without changing a setting.
    controller_._read_settings_from_device();
    controller_.save_settings_to_file();
    // Comparing the lists fixes the order as well: the hidden attribute comes off first and goes
    // back on last, both for the same path.
    EXPECT_EQ(fake_.hidden_runs,
              (std::vector<Run>{{"attrib", {"-h", config_path()}}, {"attrib", {"+h", config_path()}}}));

    // A failing attrib is not noticed.
    fake_.hidden_runs.clear();
    // The status is an error for both runs. The second run must happen even though the first one
    // failed, and the save still succeeds, because attrib's outcome is not passed on to the
    // window.
    fake_.hidden_status = std::unexpected(std::string("attrib is missing"));
    controller_.save_settings_to_file();
    EXPECT_EQ(fake_.hidden_runs.size(), 2u);
    EXPECT_EQ(controller_.error_text(), QString());

    // No remote: no path, so no attrib at all.
    fake_.hidden_runs.clear();
    fs::remove_all(volume_);
    controller_.save_settings_to_file();
    EXPECT_TRUE(fake_.hidden_runs.empty());
}

TEST_F(Controller, PlaceholdersLinksAndDefaults) {
    controller_.TODO();
    controller_.TODO(QStringLiteral("sound preview"));
    controller_.upload_sound_file(QStringLiteral("/tmp/ding.wav"));
    // The messages are compared letter by letter. The first one ends in a space, because the
    // argument, here empty, is joined on behind it.
    EXPECT_EQ(log_.messages(), (std::vector<std::string>{"INFO TODO: function not implementated ",
                                                         "INFO TODO: function not implementated sound preview",
                                                         "INFO Uploading sound file /tmp/ding.wav"}));

    UrlCatcher catcher;
    // The links use both schemes, so both are caught; one left out would open a real browser
    // during the test.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    controller_.open_website();
    controller_.open_documentation_site();
    controller_.open_firmware_download_site();
    // The handlers are taken off before the first assertion that could end the test. Otherwise Qt
    // would keep pointing at the catcher after it is destroyed at the end of this function.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_EQ(catcher.urls.size(), 3);
    EXPECT_TRUE(catcher.urls[0].startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(catcher.urls[1].startsWith(QStringLiteral("http://")) &&
                catcher.urls[1].endsWith(QStringLiteral("/lumenstave/")));
    EXPECT_TRUE(catcher.urls[2].startsWith(QStringLiteral("https://")) &&
                catcher.urls[2].endsWith(QStringLiteral("/lumenstave/download")));

    settings_.set_forward_a(QStringLiteral("X"));
    // Restoring the defaults works on the settings object alone. It counts as an unsaved edit, so
    // the remote keeps its record until the next save.
    controller_.restore_defaults();
    EXPECT_EQ(settings_.forward_a(), QStringLiteral("RIGHT"));
    EXPECT_TRUE(settings_.unsaved_changes());
    EXPECT_FALSE(fs::exists(config_path()));  // nothing written to the remote
}

// Adds a firmware image outside the volume and short waiting times, on a platform named "Linux" so
// that attrib plays no part. The cases' lambdas take this class as a parameter, which is why its
// members are public.
class FirmwareUpdate : public Controller {
public:
    void SetUp() override {
        Controller::SetUp();
        fake_.os = "Linux";
        // The space in the name is deliberate: it has to travel as %20 in the URL, and the copy on
        // the volume must carry the decoded name.
        firmware_ = temp_.filePath(QStringLiteral("fw 2.2.0.bin")).toStdString();
        std::ofstream(firmware_, std::ios::binary) << "firmware bytes";
        // Nothing answers here, so the version check gives empty text at once.
        controller_.set_version_source("https://127.0.0.1:9/lumenstave/w/", {"", 2000, 1000});
        // The first value is the limit of the wait for BOOT.TXT. It is short because several cases
        // let it run out in full.
        controller_.set_boot_wait(600ms, 50ms);
    }
    QString url() const {
        return QStringLiteral("file://") + QString::fromStdString(firmware_).replace(u' ', QStringLiteral("%20"));
    }
    // A firmware file of this name beside the chosen one.
    std::string named(const std::string& name) const {
        const std::string path = temp_.path().toStdString() + "/" + name;
        // Usual Linux file systems refuse names longer than 255 bytes, so for the case with 252 +
        // 4 = 256 characters no file comes into being. The path is returned all the same, and the
        // controller has to reject the name before it finds that the file is missing.
        std::ofstream(path, std::ios::binary) << "firmware bytes";
        return path;
    }
    std::string firmware_;
};

// Whatever way an update ends, the window keeps the version the remote
// reported (never empty text or the web's guess), and the next Save works.
// After a finished update the remote's new version is read from the remote
// once it has left its update mode.
TEST_F(FirmwareUpdate, TheWindowShowsTheRemotesVersionAndTheNextSaveWorks) {
    struct Case {
        const char* what;
        // Compared with firmware_step(), so the text must be one of the step names the controller
        // uses, such as "waiting" or "copying".
        const char* cancel_at_step;  // empty: no cancel
        bool boot_file;              // the remote answers at once
        bool copy_fails;
        bool updated;
        bool reboot_left;  // REBOOT.TXT still on the volume (nothing here plays the remote that takes it)
        const char* last_log;
    };
    const std::vector<Case> cases = {
        {"finished", "", true, false, true, true,
         "INFO Firmware copied. The remote ran version 2.1.0 and restarts with the new firmware now."},
        {"BOOT.TXT never comes", "", false, false, false, true, "ERROR Reboot Failed: BOOT.TXT not found."},
        {"cancelled while waiting", "waiting", false, false, false, false,
         "WARNING Firmware update cancelled while waiting for BOOT.TXT; REBOOT.TXT was removed before the remote "
         "took it, so it stays in its normal mode."},
        {"cancelled while copying", "copying", true, false, false, true,
         "ERROR Firmware update failed: the copy was cancelled; the partial copy was removed"},
        {"a copy that fails", "", true, true, false, true, "ERROR Firmware update failed: cannot write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // These are the traces of the previous case: the remote's answer, the request to restart
        // and the copied image. A BOOT.TXT left over would make the case without an answer
        // succeed.
        for (const char* name : {"BOOT.TXT", "REBOOT.TXT", "fw 2.2.0.bin"}) fs::remove(volume_ + "/" + name);
        write_config(remote_config());
        controller_._read_settings_from_device();
        ASSERT_EQ(controller_.firmware_version(), QStringLiteral("2.1.0"));
        if (c.boot_file) std::ofstream(volume_ + "/BOOT.TXT") << "";
        QMetaObject::Connection cancel =
            QObject::connect(&controller_, &MainController::firmware_step_changed, &controller_, [&] {
                // The test for an empty text is needed because the step itself goes back to empty
                // when an update ends; without it, the cases without a cancel would call it then.
                // The timer with 0 ms lets the cancel come from the event loop once the step is
                // under way, not from inside the signal.
                if (*c.cancel_at_step != 0 && controller_.firmware_step() == QLatin1String(c.cancel_at_step))
                    QTimer::singleShot(0, &controller_, &MainController::cancel_firmware_operation);
            });
        if (c.copy_fails) file_io::testing::fail_at(file_io::testing::Step::write, ENOSPC);
        log_.clear();
        controller_.update_firmware(url());
        file_io::testing::clear_failures();
        // The lambda refers to this round's case, so the connection must not live on into the next
        // round, where it would cancel at the wrong step.
        QObject::disconnect(cancel);
        EXPECT_EQ(controller_.firmware_version(), QStringLiteral("2.1.0"));
        EXPECT_EQ(controller_.firmware_updated(), c.updated);
        // REBOOT.TXT is gone only in the case cancelled while waiting. Taking it back is what
        // keeps the remote from restarting after the person has changed their mind.
        EXPECT_EQ(fs::exists(volume_ + "/REBOOT.TXT"), c.reboot_left);
        EXPECT_EQ(controller_.firmware_leftover(), QString());
        ASSERT_FALSE(log_.messages().empty());
        EXPECT_EQ(log_.messages().back().rfind(c.last_log, 0), 0u)
            << fmt::format("{}", fmt::join(log_.messages(), "\n"));

        if (c.updated) {
            // Still in its update mode: nothing is read yet.
            controller_.check_device_connection();
            // A finished update forgets the old record, so settings_loaded() is false, but the old
            // version stays on display until the remote reports a new one.
            EXPECT_EQ(controller_.firmware_version(), QStringLiteral("2.1.0"));
            EXPECT_FALSE(controller_.settings_loaded());
            // Back with the new firmware, which reports its own version.
            fs::remove(volume_ + "/fw 2.2.0.bin");
            fs::remove(volume_ + "/BOOT.TXT");
            std::string updated = remote_config();
            updated.replace(updated.find("2.1.0"), 5, "2.2.0");
            write_config(updated);
            log_.clear();
            controller_.check_device_connection();
            EXPECT_EQ(controller_.firmware_version(), QStringLiteral("2.2.0"));
            EXPECT_EQ(log_.count(spdlog::level::info, "Firmware update complete. Now you are running version 2.2.0."),
                      1);
        }
        // Each round has read the record anew, which set blank_b back to "B", so "W" is a real
        // edit every time. In the updated case the save must go on top of the 2.2.0 record, not
        // the one read before the update.
        settings_.set_blank_b(QStringLiteral("W"));
        controller_.save_settings_to_file();
        EXPECT_EQ(controller_.error_text(), QString());
        EXPECT_FALSE(settings_.unsaved_changes());
        EXPECT_NE(read_config().find(R"("blankBKey":87)"), std::string::npos);
        EXPECT_NE(read_config().find(c.updated ? "2.2.0" : "2.1.0"), std::string::npos);
    }
}

// A quit while an update waits ends the wait at once: no nested loop that
// returns immediately and spins until BOOT.TXT or the limit.
TEST_F(FirmwareUpdate, AQuitDuringTheWaitEndsItPromptly) {
    controller_.set_boot_wait(60s, 500ms);
    std::chrono::steady_clock::time_point quit_at, returned_at;
    // The update is started from inside the event loop, as a click would start it. quit() then has
    // two loops to end: the one the update waits in and the outer one run by exec() below.
    QTimer::singleShot(0, &controller_, [&] {
        controller_.update_firmware(url());
        returned_at = std::chrono::steady_clock::now();
    });
    QTimer::singleShot(300ms, qApp, [&] {
        quit_at = std::chrono::steady_clock::now();
        QCoreApplication::quit();
    });
    QTimer guard;  // ends the test's event loop if the update never returns
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(20s);
    // std::clock() counts processor time, not elapsed time. A wait that spins would use up close
    // to a full second of it per second, while one that sleeps uses next to none.
    const std::clock_t cpu_before = std::clock();
    QCoreApplication::exec();
    const double cpu = static_cast<double>(std::clock() - cpu_before) / CLOCKS_PER_SEC;
    // returned_at keeps its default value if the update does not come back, for instance when the
    // guard ended the loop. The difference below would mean nothing then, so the test stops here.
    ASSERT_NE(returned_at, std::chrono::steady_clock::time_point{});
    // The 200 ms are less than the 500 ms handed to set_boot_wait, so an update that sat out such
    // a period before it noticed the quit would fail.
    EXPECT_LT(returned_at - quit_at, 200ms);
    EXPECT_LT(cpu, 0.5);
    EXPECT_TRUE(controller_.firmware_cancelled());
    EXPECT_FALSE(controller_.busy());
    EXPECT_EQ(log_.count(spdlog::level::info, "The application is quitting: update_firmware stops waiting"), 1);
}

TEST_F(FirmwareUpdate, BootFileAppearsLater) {
    controller_.set_boot_wait(10s, 50ms);
    // The thread plays the remote. It touches the file system alone and no Qt object, so it needs
    // no event loop and no locking. Writing an empty text still creates the file.
    std::thread remote([this] {
        std::this_thread::sleep_for(300ms);
        std::ofstream(volume_ + "/BOOT.TXT") << "";
    });
    controller_.update_firmware(url());
    // Joined before the checks: destroying a std::thread that is still joinable ends the whole
    // program. The 10 second limit leaves ample room for the 300 ms delay.
    remote.join();
    EXPECT_TRUE(fs::exists(volume_ + "/fw 2.2.0.bin"));
    EXPECT_EQ(log_.count(spdlog::level::info, "Reboot Succeed? True"), 1);
}

TEST_F(FirmwareUpdate, EndsEarlyWithoutCopying) {
    struct Case {
        const char* what;
        std::function<QString(FirmwareUpdate&)> arrange;
        std::vector<std::string> log;
        bool reboot_written;
    };
    const std::vector<Case> cases = {
        {"BOOT.TXT never comes",
         [](FirmwareUpdate& t) { return t.url(); },
         {"INFO Updating firmware ", "INFO Rebooting...", "INFO Reboot Succeed? False",
          "ERROR Reboot Failed: BOOT.TXT not found."},
         true},
        {"no remote",
         [](FirmwareUpdate& t) {
             fs::remove_all(t.volume_);
             return t.url();
         },
         {"INFO Updating firmware ", "ERROR LUMENSTAVE is not connected."},
         false},
        {"not a file URL", [](FirmwareUpdate& t) { return QString::fromStdString(t.firmware_); }, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case without a remote removes the volume, so it is made again for the case after it.
        fs::create_directories(volume_);
        fs::remove(volume_ + "/REBOOT.TXT");
        const QString url = c.arrange(*this);
        log_.clear();
        QSignalSpy version(&controller_, &MainController::firmware_version_changed);
        controller_.update_firmware(url);
        auto messages = log_.messages();
        // The first message ends in the path, which changes from run to run, so it is cut to the
        // length of the expected text: "INFO Updating firmware " has 23 characters. Where no log
        // is expected, any message stays in the list as an empty text and still fails the
        // comparison.
        if (!messages.empty()) messages[0] = messages[0].substr(0, c.log.empty() ? 0 : c.log[0].size());
        EXPECT_EQ(messages, c.log);
        EXPECT_EQ(fs::exists(volume_ + "/REBOOT.TXT"), c.reboot_written);
        EXPECT_FALSE(fs::exists(volume_ + "/fw 2.2.0.bin"));
        EXPECT_EQ(version.count(), 0);
        // No settings file was read in these cases, so the version is still the fresh
        // controller's, and an update that ends early must not put anything else there.
        EXPECT_EQ(controller_.firmware_version(), QStringLiteral("unknown"));
    }
}

TEST_F(FirmwareUpdate, AFirmwareFileThatCannotWorkNeverRestartsTheRemote) {
    struct Case {
        const char* what;
        // Runs once the volume is in order and may create or remove files. Its result is the path
        // that goes into the URL.
        std::function<std::string(FirmwareUpdate&)> choose;  // gives the chosen file's path
        const char* described;
    };
    // The cases fall into three groups: things that cannot be read as an image, files that already
    // lie on the volume, and names that the volume cannot hold or that would replace the remote's
    // own files. The last case has CONFIG.JSON in capitals, which shows that names are compared
    // without regard to case while the message keeps the spelling chosen.
    const std::vector<Case> cases = {
        {"a missing file",
         [](FirmwareUpdate& t) {
             fs::remove(t.firmware_);
             return t.firmware_;
         },
         "No such file"},
        {"a folder", [](FirmwareUpdate& t) { return t.temp_.path().toStdString(); }, "is a folder"},
        {"a FIFO",
         [](FirmwareUpdate& t) {
             const std::string fifo = t.temp_.filePath(QStringLiteral("fw.fifo")).toStdString();
             ::mkfifo(fifo.c_str(), 0600);
             return fifo;
         },
         "not a regular file"},
        {"the image already on the volume",
         [](FirmwareUpdate& t) {
             std::ofstream(t.volume_ + "/fw.bin") << "image";
             return t.volume_ + "/fw.bin";
         },
         "lies on the remote's own volume"},
        {"an image in a folder of the volume",
         [](FirmwareUpdate& t) {
             fs::create_directories(t.volume_ + "/old");
             std::ofstream(t.volume_ + "/old/fw.bin") << "image";
             return t.volume_ + "/old/fw.bin";
         },
         "lies on the remote's own volume"},
        {"a name with a colon", [](FirmwareUpdate& t) { return t.named("fw:2.bin"); }, "holds ':'"},
        {"a name with a question mark", [](FirmwareUpdate& t) { return t.named("fw?.bin"); }, "holds '?'"},
        {"a name with an asterisk", [](FirmwareUpdate& t) { return t.named("fw*.bin"); }, "holds '*'"},
        {"a name with a quote", [](FirmwareUpdate& t) { return t.named("fw\".bin"); }, "holds '\"'"},
        {"a name with angle brackets", [](FirmwareUpdate& t) { return t.named("fw<1>.bin"); }, "holds '<'"},
        {"a name with a bar", [](FirmwareUpdate& t) { return t.named("fw|.bin"); }, "holds '|'"},
        {"a name ending in a dot", [](FirmwareUpdate& t) { return t.named("fw.bin."); }, "ends in a dot or a space"},
        {"a name ending in a space", [](FirmwareUpdate& t) { return t.named("fw.bin "); }, "ends in a dot or a space"},
        {"a name too long for the volume", [](FirmwareUpdate& t) { return t.named(std::string(252, 'f') + ".bin"); },
         "256 characters long"},
        {"the remote's settings file", [](FirmwareUpdate& t) { return t.config_path(); }, "own config.json"},
        {"BOOT.TXT", [](FirmwareUpdate& t) { return t.volume_ + "/BOOT.TXT"; }, "own BOOT.TXT"},
        {"a copy of the settings file elsewhere",
         [](FirmwareUpdate& t) {
             const std::string elsewhere = t.temp_.filePath(QStringLiteral("CONFIG.JSON")).toStdString();
             std::ofstream(elsewhere) << "{}";
             return elsewhere;
         },
         "own CONFIG.JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(volume_);
        fs::remove(volume_ + "/REBOOT.TXT");
        write_config(remote_config());
        // BOOT.TXT is already there, so a file that slipped through the checks would not be held
        // up by the wait and could be copied at once. It is also made empty again, for the size
        // check below.
        std::ofstream(volume_ + "/BOOT.TXT") << "";
        // The case with the missing file deletes the image, so it is written again for the others.
        std::ofstream(firmware_) << "firmware bytes";
        const std::string chosen = c.choose(*this);
        // Read after choose(), so that it reflects whatever the case has set up, and compared
        // after the call to show that the settings file was not overwritten.
        const std::string before = read_config();
        log_.clear();
        QSignalSpy version(&controller_, &MainController::firmware_version_changed);
        // The path goes into the URL without percent-encoding. The first log message must still
        // show it whole, so a '?' in the name may not cut it off as the start of a query would.
        controller_.update_firmware(QStringLiteral("file://") + QString::fromStdString(chosen));
        EXPECT_FALSE(fs::exists(volume_ + "/REBOOT.TXT"));
        EXPECT_EQ(read_config(), before);
        EXPECT_EQ(fs::file_size(volume_ + "/BOOT.TXT"), 0u);
        EXPECT_EQ(version.count(), 0);
        const auto messages = log_.messages();
        // Exactly two messages mean that the refusal comes directly after the opening line, before
        // "Rebooting..." is logged.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0], "INFO Updating firmware " + chosen);
        EXPECT_EQ(messages[1].rfind("ERROR Firmware update failed: ", 0), 0u) << messages[1];
        EXPECT_NE(messages[1].find(c.described), std::string::npos) << messages[1];
        fs::remove(volume_ + "/fw.bin");
    }
}

TEST_F(FirmwareUpdate, ACopyThatFailsLeavesNoPartialImage) {
    std::ofstream(volume_ + "/BOOT.TXT") << "";
    // The failure is set for writing with "no space left", so the copy itself starts and then
    // breaks, which leaves something on the volume to clean up.
    file_io::testing::fail_at(file_io::testing::Step::write, ENOSPC);
    QSignalSpy version(&controller_, &MainController::firmware_version_changed);
    controller_.update_firmware(url());
    file_io::testing::clear_failures();
    EXPECT_EQ(version.count(), 0);
    EXPECT_FALSE(fs::exists(volume_ + "/fw 2.2.0.bin"));
    const auto messages = log_.messages();
    // Needed before the next line: with fewer than two messages, size() - 2 would wrap round to a
    // huge index.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], "INFO Writing firmware...");
    EXPECT_EQ(messages.back().rfind("ERROR Firmware update failed: cannot write", 0), 0u) << messages.back();
}

// macOS: detection waits for system_profiler, which can take seconds. The
// window keeps drawing meanwhile, and a tick that falls due is skipped.
TEST_F(Controller, ASlowUsbListingNeitherFreezesNorOverlapsTicks) {
    // Without the simulated volume, the controller has to look for the remote the way it does on
    // macOS.
    qunsetenv("LUMENSTAVE_SIMULATED_VOLUME");
    fake_.os = "Darwin";
    // Processes are really run, so the system_profiler found through PATH is the script written
    // below.
    fake_.real_processes = true;
    const QByteArray old_path = qgetenv("PATH");
    qputenv("PATH", temp_.path().toUtf8());  // no system_profiler yet: the start fails fast
    controller_.startup();
    ASSERT_TRUE(controller_.poll_timer().isActive());

    const QString runs = temp_.filePath(QStringLiteral("runs"));
    const QString script = temp_.filePath(QStringLiteral("system_profiler"));
    // The script notes each run in a file, takes 1.3 seconds, and then prints a property list with
    // an empty array, that is, no USB devices.
    test::write_file(script, QStringLiteral("#!/bin/sh\necho run >> '%1'\nsleep 1.3\n"
                                            "echo '<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>'\n")
                                 .arg(runs)
                                 .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The script's folder comes first so that it wins over a real system_profiler. The old entries
    // stay behind it because the script needs sleep.
    qputenv("PATH", temp_.path().toUtf8() + ":" + old_path);
    test::TickRecorder ticks;
    // The poll timer's interval is 1000 ms and the listing takes 1300 ms, so one tick falls due in
    // the middle. If it were not skipped, the script would run again and the file would hold two
    // lines.
    controller_.check_device_connection();  // the poll timer falls due during it
    qputenv("PATH", old_path);
    controller_.shutdown();
    // The listing took 1.3 s; the window never stood still for half of it.
    EXPECT_LT(ticks.longest_gap_ms(), 650);
    EXPECT_EQ(test::read_file(runs), QByteArray("run\n"));
    EXPECT_EQ(controller_.error_text(), QString::fromStdString(kNotDetected));
}

TEST_F(FirmwareUpdate, TheWindowLivesThroughTheWaitAndOtherSlotsReturnAtOnce) {
    controller_.set_boot_wait(1500ms, 500ms);
    QSignalSpy busy(&controller_, &MainController::busy_changed);
    QStringList steps;
    QObject::connect(&controller_, &MainController::firmware_step_changed,
                     [&] { steps << controller_.firmware_step(); });
    // A text that the slot does not return, so the check for an empty result also proves that the
    // call was made.
    QString refused_check = QStringLiteral("not called");
    // This can fire only if update_firmware lets the event loop run while it waits. It then plays
    // a person who presses other buttons in the middle of an update.
    QTimer::singleShot(300ms, [&] {
        EXPECT_TRUE(controller_.busy());
        controller_.save_settings_to_file();
        refused_check = controller_.check_for_firmware_update();
    });
    test::TickRecorder ticks;
    controller_.update_firmware(url());
    // A 10 ms timer kept ticking through 1.5 s of waiting: no stop for half of it.
    EXPECT_LT(ticks.longest_gap_ms(), 750);
    EXPECT_EQ(refused_check, QString());
    EXPECT_FALSE(controller_.busy());
    // One signal when the work begins and one when it ends. The two refused calls in between add
    // none.
    EXPECT_EQ(busy.count(), 2);
    EXPECT_EQ(steps, (QStringList{"restarting", "waiting", ""}));
    EXPECT_EQ(controller_.firmware_wait_limit(), 1.5);
    // The limit is 1.5 seconds; the lower bound leaves room for the last reported time to lag
    // behind the real one.
    EXPECT_GE(controller_.firmware_elapsed(), 1.0);
    // True although BOOT.TXT never came: the request to restart was left on the volume, so the
    // remote may have acted on it. Only a cancel that takes REBOOT.TXT back makes this false.
    EXPECT_TRUE(controller_.firmware_remote_restarted());
    EXPECT_FALSE(controller_.firmware_cancelled());
    EXPECT_EQ(log_.messages(),
              (std::vector<std::string>{"INFO Updating firmware " + firmware_, "INFO Rebooting...",
                                        "WARNING save_settings_to_file ignored: update_firmware is still running",
                                        "WARNING check_for_firmware_update ignored: update_firmware is still running",
                                        "INFO Reboot Succeed? False", "ERROR Reboot Failed: BOOT.TXT not found."}));
    EXPECT_FALSE(fs::exists(volume_ + "/config.json"));  // the refused save wrote nothing
}

TEST_F(FirmwareUpdate, AStalledServerKeepsTheWindowAlive) {
    test::SilentServer server;
    ASSERT_TRUE(server.ok());
    // The port comes from the server at run time. The limits of 1500 ms are what ends the request,
    // since this server gives no answer that would.
    controller_.set_version_source(fmt::format("https://127.0.0.1:{}/lumenstave/w/", server.port()), {"", 1500, 1500});
    test::TickRecorder ticks;
    EXPECT_EQ(controller_.check_for_firmware_update(), QString());
    // The request waited 1.5 s for its time limit; the window never stood still for half of it.
    EXPECT_LT(ticks.longest_gap_ms(), 750);
    // Running into the time limit is a failure, not a cancel, and the window can tell the two
    // apart by this flag.
    EXPECT_FALSE(controller_.firmware_cancelled());
    // The window hears what kind of failure it was; the log, its cause.
    EXPECT_EQ(controller_.firmware_check_failure(), QStringLiteral("no_answer"));
    ASSERT_EQ(log_.messages().size(), 1u);
    EXPECT_TRUE(log_.messages().front().starts_with("WARNING The version check failed (no_answer): "))
        << log_.messages().front();
}

TEST_F(FirmwareUpdate, CancelEndsEachWaitAsFailed) {
    struct Case {
        const char* what;
        const char* cancel_at_step;
        bool update;  // or a version check alone
        // False where the cancel came early enough to remove REBOOT.TXT, true once the remote had
        // answered and copying had begun.
        bool remote_restarted;
        std::vector<std::string> log_tail;
    };
    const std::vector<Case> cases = {
        {"waiting for BOOT.TXT",
         "waiting",
         true,
         false,
         {"INFO Reboot Succeed? False",
          "WARNING Firmware update cancelled while waiting for BOOT.TXT; REBOOT.TXT was removed before the remote "
          "took it, so it stays in its normal mode."}},
        {"copying",
         "copying",
         true,
         true,
         {"INFO Writing firmware...",
          "ERROR Firmware update failed: the copy was cancelled; the partial copy was "
          "removed"}},
    };
    test::SilentServer server;
    ASSERT_TRUE(server.ok());
    controller_.set_version_source(fmt::format("https://127.0.0.1:{}/lumenstave/w/", server.port()),
                                   {"", 60000, 60000});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(volume_ + "/BOOT.TXT");
        fs::remove(volume_ + "/fw 2.2.0.bin");
        // BOOT.TXT decides how far the update gets. With it present the wait is over at once and
        // the copy starts; without it the update stays in "waiting" until the cancel.
        if (std::string(c.cancel_at_step) == "copying") std::ofstream(volume_ + "/BOOT.TXT") << "";
        // The limit is 60 seconds and the check below allows 30, so an update that ignored the
        // cancel and ran into its limit could not pass.
        controller_.set_boot_wait(60s, 50ms);
        // Cancel as the window's pop-up would, once the step has begun.
        QMetaObject::Connection cancel =
            QObject::connect(&controller_, &MainController::firmware_step_changed, &controller_, [&] {
                if (controller_.firmware_step() == QLatin1String(c.cancel_at_step))
                    QTimer::singleShot(0, &controller_, &MainController::cancel_firmware_operation);
            });
        log_.clear();
        QSignalSpy version(&controller_, &MainController::firmware_version_changed);
        const auto start = std::chrono::steady_clock::now();
        const QString checked = c.update ? QString() : controller_.check_for_firmware_update();
        if (c.update) controller_.update_firmware(url());
        QObject::disconnect(cancel);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);  // long before the limits
        EXPECT_EQ(checked, QString());
        EXPECT_TRUE(controller_.firmware_cancelled());
        EXPECT_EQ(controller_.firmware_remote_restarted(), c.remote_restarted);
        EXPECT_EQ(version.count(), 0);
        EXPECT_FALSE(fs::exists(volume_ + "/fw 2.2.0.bin"));
        EXPECT_FALSE(controller_.busy());
        const auto messages = log_.messages();
        // The tail is taken by stepping back from the end, which would run past the beginning of a
        // shorter list, so the length is asserted first.
        ASSERT_GE(messages.size(), c.log_tail.size());
        EXPECT_EQ(
            std::vector<std::string>(messages.end() - static_cast<std::ptrdiff_t>(c.log_tail.size()), messages.end()),
            c.log_tail);
    }
}

#include "test_main_controller.moc"
