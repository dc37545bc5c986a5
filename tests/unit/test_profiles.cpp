// Backups taken before every save, restoring one, and export and import of
// settings in the remote's own format, against a folder that plays the remote.
#include <filesystem>
#include <fstream>
#include <optional>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bad_files.h"
#include "controller_fixture.h"
#include "profiles.h"
#include "sample_files.h"
#include "test_support.h"
#include "util/backups.h"
#include "util/paths.h"

using namespace lumen;
namespace fs = std::filesystem;

namespace {

// Lumenstave family, firmware 2.1.0; PAGEDOWN, PAGEUP, B / CTRL + F5, LEFT, B; 250 ms.
const std::string kRemote = test::sample_config("lumenstave-2.1.0.json");
// Another family and firmware: Sprig, 0.9; A, B, C / D, E, F; 750 ms.
const std::string kOther = test::sample_config("sprig-0.9.json");

// A path that cannot be opened gives an empty string instead of an error, so a missing file shows
// up as a failed comparison with the expected bytes. Binary mode keeps the bytes as they are
// stored.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// Replaces whatever the file held. It makes no parent folder and reports no failure, so the folder
// must exist first. The stream is a temporary that closes at the end of the statement, so the
// bytes can be read back on the next line.
void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A remote whose settings were read, and no backups yet.
class Profiles : public test::ControllerFixture {
public:
    // The remote's file has to be written before startup, since the settings the tests compare
    // with come from it. The last assertion stops a test whose settings were never read, which
    // would otherwise fail later in confusing ways.
    void SetUp() override {
        fs::remove_all(paths::backup_dir());
        ControllerFixture::SetUp();
        put(config_path(), kRemote);
        controller_.startup();
        controller_.shutdown();
        ASSERT_TRUE(controller_.settings_loaded());
    }
    // Gives the file URL form of a path. It is static so that the load lambdas in the tests below,
    // which capture nothing, can call it.
    static QString url(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)).toString(); }

    // Holds pointers to the fixture's settings and controller. As a member of the derived class it
    // is built after them and destroyed before them.
    ProfilesInterface profiles_{&settings_, &controller_};
};

// The order is forward, back and blank of set A, the same three of set B, then the delay in
// seconds as text, so 250 ms in the file reads "0.25". "B" stands here twice, while kOtherKeys has
// six different keys, so a mix-up of two fields shows after loading those.
const std::vector<QString> kRemoteKeys{"PAGEDOWN", "PAGEUP", "B", "CTRL + F5", "LEFT", "B", "0.25"};
const std::vector<QString> kOtherKeys{"A", "B", "C", "D", "E", "F", "0.75"};

}  // namespace

// The edit makes the saved bytes differ from kRemote, so the test can tell whether a backup holds
// the state before or after a save.
TEST_F(Profiles, EverySaveKeepsWhatTheRemoteHeldBefore) {
    settings_.set_back_b(QStringLiteral("HOME"));
    controller_.save_settings_to_file();
    const std::string saved = slurp(config_path());
    ASSERT_NE(saved, kRemote);
    auto ids = backups::list();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_NE(ids[0].find("Z-Lumenstave"), std::string::npos) << ids[0];
    // The backup must hold the bytes from before the save. A backup taken after writing would
    // equal the saved text instead.
    EXPECT_EQ(slurp(*backups::path_of(ids[0])), kRemote);
    const auto perms = fs::status(paths::backup_dir()).permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

    // The next save keeps the first save's bytes; one more with nothing new
    // finds them identical to the newest backup and keeps nothing.
    controller_.save_settings_to_file();
    controller_.save_settings_to_file();
    ids = backups::list();
    ASSERT_EQ(ids.size(), 2u);
    // The list runs newest first: index 0 is what the first save wrote, backed up by the second
    // save, and index 1 is the remote's first content.
    EXPECT_EQ(slurp(*backups::path_of(ids[0])), saved);
    EXPECT_EQ(slurp(*backups::path_of(ids[1])), kRemote);
}

TEST_F(Profiles, TheNewestFiftyAreKept) {
    const auto start = std::chrono::system_clock::now();
    std::vector<std::string> kept;
    // Times one second apart, passed in by hand, give each backup its own place in the order
    // without waiting for the clock.
    for (int i = 0; i < 51; ++i) {
        auto id = backups::keep("backup " + std::to_string(i), "Bough", start + std::chrono::seconds(i));
        // The result has two layers: the outer one is false on failure, the inner one is empty
        // when nothing was kept. Both are checked before **id reads the name.
        ASSERT_TRUE(id && *id);
        kept.push_back(**id);
    }
    const auto ids = backups::list();
    ASSERT_EQ(ids.size(), backups::KEEP);
    EXPECT_EQ(ids.front(), kept.back());
    // Backups 0 to 50 make 51, one more than stays. Number 0 is pruned, so the oldest left is
    // number 1.
    EXPECT_EQ(ids.back(), kept[1]);  // the first one went
    // Two in one millisecond both stay.
    const auto same = std::chrono::system_clock::now() + std::chrono::hours(1);
    // An hour ahead puts both after the 51 above, which span less than a minute. They share time
    // and family, so the second needs a counter in its name, and it must still sort as the newer
    // one.
    ASSERT_TRUE(backups::keep("x", "Bough", same));
    ASSERT_TRUE(backups::keep("y", "Bough", same));
    EXPECT_EQ(slurp(*backups::path_of(backups::list()[0])), "y");
}

TEST_F(Profiles, ABackupThatCannotBeMadeDoesNotStopTheSave) {
    // put() makes no folders, so the parent of the backup folder has to be there before a file can
    // take the folder's place.
    fs::create_directories(paths::data_dir());
    put(paths::backup_dir().string(), "a file in the way");
    settings_.set_back_b(QStringLiteral("HOME"));
    controller_.save_settings_to_file();
    EXPECT_EQ(controller_.error_text(), QString());
    EXPECT_NE(slurp(config_path()), kRemote);
    EXPECT_FALSE(settings_.unsaved_changes());
    int warnings = 0;
    // rfind with position 0 matches only at the start of the line, so the rest, which gives the
    // cause, may vary. Counting instead of stopping at the first hit also catches a warning given
    // twice.
    for (const auto& line : log_.lines())
        if (line.level == spdlog::level::warn &&
            line.message.rfind("Could not back up the remote's settings before saving: ", 0) == 0)
            ++warnings;
    EXPECT_EQ(warnings, 1);
    fs::remove(paths::backup_dir());
}

TEST_F(Profiles, RestoreAndImportGiveTheStoredKeystrokesAsUnsavedEdits) {
    ASSERT_EQ(keystrokes(), kRemoteKeys);
    // The stored settings are of another family and firmware than the connected remote, so the
    // checks below can tell if a load changed the remote's identity along with the keystrokes.
    ASSERT_TRUE(backups::keep(kOther, "Sprig"));
    put(file("shared.json"), kOther);
    using Load = std::function<bool(Profiles&)>;
    const std::vector<std::pair<const char*, Load>> loads = {
        {"restore", [](Profiles& t) { return t.profiles_.restore_backup(QString::fromStdString(backups::list()[0])); }},
        {"import", [](Profiles& t) { return t.profiles_.import_from(url(t.file("shared.json"))); }},
    };
    for (const auto& [what, load] : loads) {
        SCOPED_TRACE(what);
        // Reading the remote again drops the edits of the load before. Without it the import would
        // start with kOtherKeys in place already, and could pass without doing anything.
        controller_._read_settings_from_device();
        ASSERT_FALSE(settings_.unsaved_changes());
        ASSERT_TRUE(load(*this)) << profiles_.error_text().toStdString();
        EXPECT_EQ(keystrokes(), kOtherKeys);
        EXPECT_TRUE(settings_.unsaved_changes());
        EXPECT_EQ(profiles_.error_text(), QString());
        // The connected remote stays what it is, and nothing was written to it.
        EXPECT_EQ(controller_.family_type(), QStringLiteral("Lumenstave"));
        EXPECT_EQ(controller_.firmware_version(), QStringLiteral("2.1.0"));
        // A load changes the window only. The remote's file keeps its bytes until the person
        // saves.
        EXPECT_EQ(slurp(config_path()), kRemote);
    }
}

TEST_F(Profiles, TheListShowsEveryBackupReadableOrNot) {
    const auto now = std::chrono::system_clock::now();
    ASSERT_TRUE(backups::keep(kOther, "Sprig", now));
    // One second later than the good one, so the damaged backup comes first in the list. Its text
    // breaks off before any family is given, so the "Bough" expected below can only come from the
    // file name.
    ASSERT_TRUE(backups::keep("{\"productType\":", "Bough", now + std::chrono::seconds(1)));
    const QVariantList list = profiles_.backups();
    ASSERT_EQ(list.size(), 2);
    const QVariantMap damaged = list[0].toMap();
    EXPECT_FALSE(damaged[QStringLiteral("readable")].toBool());
    EXPECT_EQ(damaged[QStringLiteral("family")], QStringLiteral("Bough"));
    EXPECT_EQ(damaged[QStringLiteral("summary")].toString(),
              QStringLiteral("This backup cannot be read: it is not a settings file in the remote's format."));
    const QVariantMap good = list[1].toMap();
    EXPECT_TRUE(good[QStringLiteral("readable")].toBool());
    EXPECT_EQ(good[QStringLiteral("family")], QStringLiteral("Sprig"));
    EXPECT_EQ(good[QStringLiteral("firmware")], QStringLiteral("0.9"));
    EXPECT_EQ(good[QStringLiteral("summary")],
              QStringLiteral("Set A: forward A, back B, blank C · Set B: forward D, back E, blank F · "
                             "Keystroke delay: 0.75 s"));
    // The machine's time zone is not known here, so only the shape is checked: plain "UTC", a bare
    // offset such as "UTC-03:30", or a zone name with its offset, such as "CEST (UTC+02:00)".
    // Exact texts are checked in TheListGivesLocalTimeWithItsZone.
    const QRegularExpression local_time(QStringLiteral(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (UTC|UTC[+-]\d\d:\d\d|\w+ \(UTC[+-]\d\d:\d\d\)|\w+ \(UTC\))$)"));
    EXPECT_TRUE(local_time.match(good[QStringLiteral("time")].toString()).hasMatch())
        << good[QStringLiteral("time")].toString().toStdString();
    // An id can be refused for its content or for its shape: the first names a listed backup that
    // cannot be read, the second is a path that leads out of the backups folder. The keystrokes
    // must survive both.
    EXPECT_FALSE(profiles_.restore_backup(damaged[QStringLiteral("id")].toString()));
    EXPECT_FALSE(profiles_.restore_backup(QStringLiteral("../../config.json")));
    EXPECT_EQ(keystrokes(), kRemoteKeys);
}

// The list names keystrokes as the window's key caps do, the space and an
// empty keystroke in words, and the delay as the delay choice gives it.
TEST_F(Profiles, TheListSpeaksTheWindowsWords) {
    std::string text = kRemote;
    // Replaces the first place where the text stands. If the sample no longer holds it, the
    // assertion fails the test, but it returns only from this lambda, so the lines after the call
    // still run.
    const auto set = [&text](const std::string& from, const std::string& to) {
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    set("\"blankAKey\":66", "\"blankAKey\":32");
    set("\"blankBKey\":66", "\"blankBKey\":0");
    set("\"keystrokeDelayTime\":250", "\"keystrokeDelayTime\":500");
    ASSERT_TRUE(backups::keep(text, "Lumenstave", std::chrono::system_clock::now()));
    const QVariantList list = profiles_.backups();
    ASSERT_EQ(list.size(), 1);
    // Code 32 must appear as "Space" and code 0 as "None", and 500 ms as "0.5 s". The other
    // keystrokes come unchanged from the sample.
    EXPECT_EQ(list[0].toMap()[QStringLiteral("summary")].toString(),
              QStringLiteral("Set A: forward Page Down, back Page Up, blank Space · Set B: forward Ctrl + F5, back "
                             "← Left, blank None · Keystroke delay: 0.5 s"));
}

TEST_F(Profiles, ExportThenImportRoundTrips) {
    settings_.set_forward_a(QStringLiteral("CTRL + SHIFT + A"));
    settings_.set_delay(1.0);
    const std::vector<QString> edited = keystrokes();
    // The name has no extension, so the export goes to mine.json, which the next line reads.
    ASSERT_TRUE(profiles_.export_to(url(file("mine")))) << profiles_.error_text().toStdString();
    const std::string exported = slurp(file("mine.json"));
    // The family and firmware come from the remote read in SetUp, the keystroke from the edit:
    // CTRL + SHIFT + A is written as key 65 with modifier 3. Only the start of the text is
    // compared.
    EXPECT_EQ(exported.rfind(R"({"firmwareVersion":"2.1.0","productType":4,"forwardAKey":65,"forwardAModifier":3,)", 0),
              0u)
        << exported;
    // The defaults push the edits out of the window, so the import has to bring them back from the
    // file. The check after it makes sure that the defaults really differ from the edits.
    controller_.restore_defaults();
    ASSERT_NE(keystrokes(), edited);
    ASSERT_TRUE(profiles_.import_from(url(file("mine.json"))));
    EXPECT_EQ(keystrokes(), edited);

    // Without a remote's settings the file would name no family.
    SettingsInterface fresh_settings(nullptr);
    // This controller is never started, so it has read no remote. The export must then refuse
    // before it creates the file.
    MainController fresh(&fresh_settings);
    ProfilesInterface unread(&fresh_settings, &fresh);
    EXPECT_FALSE(unread.export_to(url(file("orphan.json"))));
    EXPECT_TRUE(unread.error_text().contains(QStringLiteral("no remote's settings have been read")));
    EXPECT_FALSE(fs::exists(file("orphan.json")));
}

// A file that cannot be taken is named in plain words in the window; the
// technical cause (the JSON reader's, the file system's) goes to the log only.
TEST_F(Profiles, ABadFileToImportChangesNothingAndSaysWhy) {
    // Each bad file has two expected texts, because the log gets the technical cause and the
    // window a sentence without it.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* reason;  // in the log
        const char* plain;   // in the window
    };
    constexpr const char* kNotTheFormat = "it is not a settings file in the remote's format";
    std::vector<Case> cases = {
        {"not JSON", [](const std::string& p) { put(p, "forward: right"); }, "json.exception.parse_error",
         kNotTheFormat},
        {"a list", [](const std::string& p) { put(p, "[]"); }, "object", kNotTheFormat},
        {"a missing field", [](const std::string& p) { put(p, R"({"productType":4})"); }, "firmwareVersion",
         kNotTheFormat},
        {"a product without a family",
         [](const std::string& p) {
             std::string text = kRemote;
             // The length 15 covers the field name, the colon and the digit, so only the product
             // number changes and the file stays valid JSON. The refusal then comes from the
             // number, not from the format.
             text.replace(text.find("\"productType\":4"), 15, "\"productType\":3");
             put(p, text);
         },
         "product number 3 names no family", "it names a product number (3) that this program does not know"},
        {"a key code without a character",
         [](const std::string& p) {
             std::string text = kRemote;
             // 1114112 is 0x110000, one past the last Unicode code point, so no character can
             // stand for it.
             text.replace(text.find("\"forwardAKey\":147"), 17, "\"forwardAKey\":1114112");
             put(p, text);
         },
         "forwardAKey", "it holds a keystroke that this program cannot show"},
    };
    // Turns the kind of a shared bad file into the window's sentence. Bad content leaves the
    // switch and gets the same words as the format cases above. Without a default branch,
    // compilers that check enum switches can warn about a kind added later.
    const auto plain_for = [&](test::BadFile::Kind kind) {
        switch (kind) {
            case test::BadFile::Kind::absent:
                return "the file is not there (it may have been moved or deleted)";
            case test::BadFile::Kind::not_regular:
                return "it is a folder or a device, not a file";
            case test::BadFile::Kind::too_large:
                return "it is far too large to be a settings file";
            case test::BadFile::Kind::content:
                break;
        }
        return kNotTheFormat;
    };
    for (const test::BadFile& bad : test::bad_files())
        cases.push_back(
            {bad.what, [&bad](const std::string& p) { bad.make(p, kOther); }, bad.reason, plain_for(bad.kind)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = file("import.json");
        // remove_all is used rather than remove because a case may leave a folder at this path,
        // even one with something in it.
        fs::remove_all(path);
        c.make(path);
        // Starts each case with no unsaved changes and an empty log, so the checks below see only
        // what this import did.
        settings_.set_unsaved_changes(false);
        log_.clear();
        QSignalSpy error(&profiles_, &ProfilesInterface::error_text_changed);
        EXPECT_FALSE(profiles_.import_from(url(path)));
        const QString said = profiles_.error_text();
        // The whole sentence is compared, not a part of it, so a technical detail that slipped
        // into the window's text would fail the test.
        EXPECT_EQ(said, QStringLiteral("Could not import settings: ") + QString::fromLatin1(c.plain) +
                            QStringLiteral("; nothing was changed"))
            << said.toStdString();
        const auto logged = log_.messages();
        // Exactly one log line per refusal, and it must carry both the cause and the path, since
        // the window's text does not name the file.
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged.front().find(c.reason), std::string::npos) << logged.front();
        EXPECT_NE(logged.front().find(path), std::string::npos) << logged.front();
        EXPECT_EQ(keystrokes(), kRemoteKeys);
        EXPECT_FALSE(settings_.unsaved_changes());
        fs::remove_all(path);
    }
    // A web address is refused for what it is, with words of its own, before any question about a
    // file's content comes up.
    EXPECT_FALSE(profiles_.import_from(QStringLiteral("https://example.invalid/settings.json")));
    EXPECT_EQ(profiles_.error_text(), QStringLiteral("Could not import settings: it is not a file on this computer"));
}

namespace {

// A backup's name for a time given as "YYYYMMDDTHHMMSS.mmm".
std::string backup_name(const std::string& stamp, const std::string& family = "Lumenstave",
                        const std::string& counter = {}) {
    // Puts a name together without checking it, so the tests can also build names that must not
    // count. "20260101T000000.000" with "Sprig" and "02" gives
    // "20260101T000000.000Z-Sprig-02.json".
    return stamp + "Z-" + family + (counter.empty() ? "" : "-" + counter) + ".json";
}
std::string in_backups(const std::string& name) { return (paths::backup_dir() / name).string(); }

}  // namespace

// Anything a person (or another program) may leave in the backups folder:
// none of it stops a save, the list, a restore or the pruning, and only
// regular files with a backup's name count as backups.
TEST_F(Profiles, AHostileBackupsFolderStopsNothing) {
    // listed says whether the entry counts as a backup by name and file type, readable whether its
    // content can be restored. An entry can be listed and still be unreadable, like the damaged
    // file.
    struct Case {
        const char* what;
        std::string name;
        std::function<void(const std::string&)> make;
        bool listed;
        bool readable = false;  // when listed
    };
    // The returned function keeps its own copy of the bytes, because it runs long after the
    // argument, often a temporary, is gone.
    const auto file_of = [](const std::string& bytes) { return [bytes](const std::string& p) { put(p, bytes); }; };
    const bool root = ::geteuid() == 0;  // root reads files of any mode
    const std::vector<Case> cases = {
        {"a counter of twenty digits", backup_name("20260101T000000.000", "Sprig", "99999999999999999999"),
         file_of(kOther), false},
        {"a counter beyond the bound", backup_name("20260101T000000.000", "Sprig", "1000"), file_of(kOther), false},
        {"a counter with a leading zero", backup_name("20260101T000000.000", "Sprig", "02"), file_of(kOther), false},
        {"a counter of 1", backup_name("20260101T000000.000", "Sprig", "1"), file_of(kOther), false},
        {"a date that does not exist", backup_name("20261341T000000.000", "Sprig"), file_of(kOther), false},
        {"a family of another shape", "20260101T000000.000Z-Sprig_2.json", file_of(kOther), false},
        {"another program's file", "notes.json", file_of(kOther), false},
        {"another family", backup_name("20260101T000000.000", "Sprig"), file_of(kOther), true, true},
        {"a name from the year 9999", backup_name("99991231T235959.999"), file_of(kOther), true, true},
        {"a name from the year 0", backup_name("00000101T000000.000"), file_of(kOther), true, true},
        {"a damaged file", backup_name("20260101T000000.000"), file_of("{\"productType\":"), true, false},
        {"a file too large to read", backup_name("20260101T000000.000"),
         [](const std::string& p) {
             put(p, "{}");
             // Grows the file to 2 MiB (2 shifted left by 20 bits is 2,097,152 bytes). Its name
             // still makes it a listed backup, but it must be refused when read.
             fs::resize_file(p, 2u << 20);
         },
         true, false},
        {"a file without read permission", backup_name("20260101T000000.000"),
         [](const std::string& p) {
             put(p, kOther);
             ::chmod(p.c_str(), 0);
         },
         true, root},
        {"a folder with a backup's name", backup_name("20260101T000000.000"),
         [](const std::string& p) { fs::create_directory(p); }, false},
        {"a FIFO with a backup's name", backup_name("20260101T000000.000"),
         [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, false},
        {"a link with a backup's name", backup_name("20260101T000000.000"),
         [this](const std::string& p) { fs::create_symlink(config_path(), p); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(paths::backup_dir());
        ASSERT_TRUE(paths::ensure_backup_folder());
        c.make(in_backups(c.name));
        // The save of the case before left HOME in the remote's file. Writing the sample again and
        // reading it makes each case start from the same bytes, which the search for the new
        // backup relies on.
        put(config_path(), kRemote);
        controller_._read_settings_from_device();

        // Save: the backup comes first, and the save goes through.
        settings_.set_back_b(QStringLiteral("HOME"));
        controller_.save_settings_to_file();
        EXPECT_EQ(controller_.error_text(), QString());
        EXPECT_FALSE(settings_.unsaved_changes());
        EXPECT_NE(slurp(config_path()), kRemote);

        // List: the backup just taken, and the hostile entry only when it is one.
        const auto ids = backups::list();
        // A hostile entry that counts as a backup makes two with the one just taken. Any other
        // must not raise the number.
        EXPECT_EQ(ids.size(), c.listed ? 2u : 1u);
        EXPECT_EQ(std::find(ids.begin(), ids.end(), c.name) != ids.end(), c.listed);
        // The new backup is found by its content, not by its place: an entry dated in the year
        // 9999 comes before it in the list. The hostile name is passed over before anything is
        // read.
        std::optional<std::string> taken;
        for (const auto& id : ids)
            if (id != c.name && slurp(*backups::path_of(id)) == kRemote) taken = id;
        ASSERT_TRUE(taken) << "the backup of the save is missing";

        // The window's list shows each, readable or with its reason.
        const QVariantList shown = profiles_.backups();
        ASSERT_EQ(shown.size(), static_cast<qsizetype>(ids.size()));
        for (const QVariant& entry : shown) {
            const QVariantMap map = entry.toMap();
            // Only the hostile entry is checked for readability here. The restore below proves
            // that the backup just taken can be read.
            if (map[QStringLiteral("id")].toString().toStdString() == c.name) {
                EXPECT_EQ(map[QStringLiteral("readable")].toBool(), c.readable);
            }
        }

        // Restore: the one just taken, and the hostile entry as far as it is a backup.
        EXPECT_TRUE(profiles_.restore_backup(QString::fromStdString(*taken))) << profiles_.error_text().toStdString();
        EXPECT_EQ(keystrokes(), kRemoteKeys);
        // This comes after the keystroke check because a readable entry replaces the keystrokes
        // when it is restored.
        EXPECT_EQ(profiles_.restore_backup(QString::fromStdString(c.name)), c.listed && c.readable);

        // Prune: with the folder full, the oldest go and the entry of
        // another shape stays untouched.
        const auto start = std::chrono::system_clock::now() + std::chrono::hours(1);
        // Two more than the limit, dated from an hour ahead, so the folder overflows whether or
        // not the hostile entry counts. An entry that does not count must neither use up a place
        // nor be removed.
        for (std::size_t i = 0; i < backups::KEEP + 2; ++i)
            ASSERT_TRUE(backups::keep("filler " + std::to_string(i), "Bough", start + std::chrono::seconds(i)));
        EXPECT_EQ(backups::list().size(), backups::KEEP);
        std::error_code ec;
        if (!c.listed) {
            // symlink_status looks at the entry itself, so a link is found as a link and not as
            // its target. With the error code passed in, a failure does not throw.
            EXPECT_NE(fs::symlink_status(in_backups(c.name), ec).type(), fs::file_type::not_found);
        }
        ::chmod(in_backups(c.name).c_str(), 0600);
    }
}

// Whatever the times in the names say (the clock went back, names dated far
// ahead), the backup just taken is never the one pruned.
TEST_F(Profiles, TheBackupJustTakenIsNeverPruned) {
    using namespace std::chrono;
    struct Case {
        const char* what;
        // i runs from 0 to 59, so it fits the minutes of the names dated in 9999: i = 7 gives
        // "99991231T230700.000".
        std::function<std::string(int)> other;  // the name of the i-th backup already there
    };
    // Writes the time in UTC, as the Z in the names requires, with the milliseconds set to 000.
    const auto stamp = [](system_clock::time_point t) {
        const std::time_t seconds = system_clock::to_time_t(t);
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        char text[32];
        std::strftime(text, sizeof text, "%Y%m%dT%H%M%S.000", &utc);
        return std::string(text);
    };
    const auto now = system_clock::now();
    const std::vector<Case> cases = {
        {"the others taken before", [&](int i) { return backup_name(stamp(now - hours(1) + seconds(i))); }},
        {"the others dated an hour ahead (the clock went back)",
         [&](int i) { return backup_name(stamp(now + hours(1) + seconds(i))); }},
        {"the others dated in the year 9999",
         [&](int i) { return backup_name(fmt::format("99991231T23{:02}00.000", i)); }},
        {"the others in the same millisecond, all counters used up to 60",
         [&](int i) { return backup_name(stamp(now), "Bough", i == 0 ? "" : std::to_string(i + 1)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(paths::backup_dir());
        ASSERT_TRUE(paths::ensure_backup_folder());
        std::vector<std::string> others;
        for (int i = 0; i < 60; ++i) {
            others.push_back(c.other(i));
            // The files are written directly, not through keep(), which would prune on the way and
            // never leave 60 in the folder.
            put(in_backups(others.back()), "older " + std::to_string(i));
        }
        const auto kept = backups::keep("the newest bytes", "Lumenstave", now);
        ASSERT_TRUE(kept && *kept) << (kept ? "" : kept.error());
        const auto ids = backups::list();
        EXPECT_EQ(ids.size(), backups::KEEP);
        // Sixty others and the new one make 61, so eleven have to go. Where all the others are
        // dated ahead, the new backup is the oldest by name, and pruning by name alone would
        // remove it.
        EXPECT_NE(std::find(ids.begin(), ids.end(), **kept), ids.end()) << **kept;
        EXPECT_EQ(slurp(*backups::path_of(**kept)), "the newest bytes");
    }
}

TEST_F(Profiles, TheCounterIsBounded) {
    const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'790'000'000'123));
    const auto first = backups::keep("0", "Bough", when);
    ASSERT_TRUE(first && *first);
    // Cuts off the five characters of ".json", so that a counter can be put between the family and
    // the extension.
    const std::string stem = first->value().substr(0, first->value().size() - 5);
    // The first backup of a millisecond has no counter and the next one starts at 2. Filling 2 to
    // MAX_COUNTER leaves no free name for this time and family.
    for (int n = 2; n <= backups::MAX_COUNTER; ++n) put(in_backups(stem + "-" + std::to_string(n) + ".json"), "x");
    const auto full = backups::keep("one more", "Bough", when);
    // With no name left, keep() must fail with a reason instead of writing over a backup that is
    // there.
    ASSERT_FALSE(full);
    EXPECT_NE(full.error().find("in use already"), std::string::npos) << full.error();
}

TEST_F(Profiles, TheListGivesLocalTimeWithItsZone) {
    struct Case {
        const char* zone;  // a POSIX TZ value
        std::int64_t utc_ms;
        const char* shown;
    };
    // The sign in a POSIX TZ value is reversed: CET-1 lies one hour east of UTC. Both instants are
    // 14:00 UTC, shown as 16:00 in July, when summer time adds an hour, and as 15:00 in January.
    // In the last zone 3:30 lies west, giving 10:30, and as its name is only a number, the offset
    // stands alone.
    const std::vector<Case> cases = {
        {"UTC0", 1'783'000'800'000, "2026-07-02 14:00:00 UTC"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1'783'000'800'000, "2026-07-02 16:00:00 CEST (UTC+02:00)"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1'768'485'600'000, "2026-01-15 15:00:00 CET (UTC+01:00)"},
        {"<-0330>3:30", 1'768'485'600'000, "2026-01-15 10:30:00 UTC-03:30"},
    };
    // TZ belongs to the whole process, so it is put back at the end for the tests that run after
    // this one. A null value means it was not set, which differs from set but empty.
    const QByteArray zone_before = qgetenv("TZ");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        qputenv("TZ", c.zone);
        fs::remove_all(paths::backup_dir());
        const auto kept =
            backups::keep(kOther, "Sprig", std::chrono::system_clock::time_point(std::chrono::milliseconds(c.utc_ms)));
        ASSERT_TRUE(kept && *kept);
        const QVariantList shown = profiles_.backups();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].toMap()[QStringLiteral("time")].toString(), QString::fromLatin1(c.shown));
    }
    if (zone_before.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", zone_before);
    }
}

// A file's delay goes into the window only as a step the window has: one
// between steps is rounded and the window says so, one beyond them is
// refused whole, with its reason. Never a silent 0.
TEST_F(Profiles, RestoreAndImportTakeOnlyADelayTheWindowCanHold) {
    struct Case {
        std::int64_t file_ms;
        std::optional<double> window;  // the delay the window shows; absent: refused
        const char* says;              // in the notice, or in the error when refused
    };
    // The upper limit for rounding lies at 1125 ms: that is still taken as 1000 ms, while 1126 ms
    // is refused as too long. Below zero nothing is rounded, so -250 ms is refused too.
    const std::vector<Case> cases = {
        {1000, 1.0, ""},
        {0, 0.0, ""},
        {1001, 1.0, "delay of 1001 ms lies between the remote's steps; it was rounded to 1000 ms"},
        {300, 0.25, "delay of 300 ms lies between the remote's steps; it was rounded to 250 ms"},
        {1125, 1.0, "it was rounded to 1000 ms"},
        {2000, std::nullopt, "its keystroke delay of 2000 ms is longer than the 1000 ms the remote takes at most"},
        {1126, std::nullopt, "1126 ms is longer than"},
        {-250, std::nullopt, "its keystroke delay of -250 ms is below 0 ms"},
    };
    using Load = std::function<bool(Profiles&)>;
    const std::vector<std::pair<const char*, Load>> loads = {
        {"restore", [](Profiles& t) { return t.profiles_.restore_backup(QString::fromStdString(backups::list()[0])); }},
        {"import", [](Profiles& t) { return t.profiles_.import_from(url(t.file("shared.json"))); }},
    };
    for (const auto& c : cases) {
        std::string text = kOther;
        // The length 24 covers the field name, the colon and the three digits of 750, so only the
        // number is exchanged, whatever length the new one has.
        text.replace(text.find("\"keystrokeDelayTime\":750"), 24,
                     "\"keystrokeDelayTime\":" + std::to_string(c.file_ms));
        for (const auto& [what, load] : loads) {
            SCOPED_TRACE(std::string(what) + " of " + std::to_string(c.file_ms) + " ms");
            fs::remove_all(paths::backup_dir());
            ASSERT_TRUE(backups::keep(text, "Sprig"));
            put(file("shared.json"), text);
            put(config_path(), kRemote);
            controller_._read_settings_from_device();
            // The spy starts after the remote is read again, so it counts only the signals of the
            // load itself.
            QSignalSpy delay(&settings_, &SettingsInterface::delay_changed);

            const bool taken = load(*this);
            EXPECT_EQ(taken, c.window.has_value());
            if (c.window) {
                EXPECT_EQ(keystrokes()[0], QStringLiteral("A"));
                EXPECT_EQ(settings_.delay(), *c.window);
                // What the window shows is what a save writes.
                EXPECT_EQ(settings_.settings().keystrokes.delay, *c.window);
                // The remote's own delay is 0.25 s, so a load that ends at 0.25 changes nothing
                // and sends no signal. Any other taken delay sends exactly one, so the unrounded
                // value never shows first.
                EXPECT_EQ(delay.count(), *c.window == 0.25 ? 0 : 1);
                EXPECT_TRUE(profiles_.notice().contains(QString::fromLatin1(c.says)))
                    << profiles_.notice().toStdString();
                // Any text contains the empty string, so the check above proves nothing for a
                // delay that needs no notice. This one makes sure that the notice is then really
                // empty.
                EXPECT_EQ(profiles_.notice().isEmpty(), std::string(c.says).empty());
                controller_.save_settings_to_file();
                EXPECT_EQ(controller_.error_text(), QString());
                // The comma after the number makes the match cover the whole value: for a file
                // delay of 1001 ms the saved text must say 1000.
                EXPECT_NE(slurp(config_path())
                              .find("\"keystrokeDelayTime\":" + std::to_string(std::llround(*c.window * 1000)) + ","),
                          std::string::npos);
            } else {
                EXPECT_TRUE(profiles_.error_text().contains(QString::fromLatin1(c.says)))
                    << profiles_.error_text().toStdString();
                EXPECT_TRUE(profiles_.error_text().endsWith(QStringLiteral("; nothing was changed")));
                // The file's other keystrokes were fine, yet none of them may be taken when the
                // delay is refused.
                EXPECT_EQ(keystrokes(), kRemoteKeys);
                EXPECT_FALSE(settings_.unsaved_changes());
                EXPECT_EQ(delay.count(), 0);
            }
        }
    }
}

// Export makes a new file, adds ".json" only to a name without an
// extension, and replaces an existing file only when asked to.
TEST_F(Profiles, ExportCreatesAndReplacesOnlyWhenAsked) {
    struct Case {
        const char* what;
        std::string chosen;                 // the name the dialog gives, in the temporary folder
        const char* target;                 // the file written
        std::optional<std::string> before;  // what stands at the target first
        bool replace;                       // the person's answer to the question
        bool written;
    };
    const std::vector<Case> cases = {
        {"a new name without an extension", "talk", "talk.json", std::nullopt, false, true},
        {"a new name with .json", "talk.json", "talk.json", std::nullopt, false, true},
        {"a new name with another extension", "talk.txt", "talk.txt", std::nullopt, false, true},
        {"a name ending in a dot", "talk.", "talk.json", std::nullopt, false, true},
        {"an existing file, kept", "mine.json", "mine.json", std::string("keep me"), false, false},
        {"an existing file, replaced", "mine.json", "mine.json", std::string("replace me"), true, true},
        {"no extension, and the .json name exists", "mine", "mine.json", std::string("keep me"), false, false},
        {"another extension, and its .json name exists", "mine.txt", "mine.txt", std::nullopt, false, true},
    };
    // An edit not yet saved to the remote, so that the exported text shows whether it comes from
    // the window or from the remote's file.
    settings_.set_forward_a(QStringLiteral("HOME"));
    for (const bool as_path : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (as_path ? " (a plain path)" : " (a file URL)"));
            // Clears what the case before wrote. Then mine.txt.json is put there as a bystander
            // that no case may touch.
            for (const char* name : {"talk", "talk.json", "talk.txt", "talk.txt.json", "mine.json", "mine.txt"})
                fs::remove(file(name));
            put(file("mine.txt.json"), "not this one");
            if (c.before) put(file(c.target), *c.before);
            const QString chosen =
                as_path ? QString::fromStdString(file(c.chosen.c_str())) : url(file(c.chosen.c_str()));

            // The target is worked out before anything is written, so the question about replacing
            // names the real file: choosing "mine" has to ask about mine.json.
            const QString target = profiles_.export_target(chosen);
            EXPECT_EQ(target, QString::fromStdString(file(c.target)));
            EXPECT_EQ(profiles_.exists(target), c.before.has_value());
            // Gets the chosen name, not the target, so the export has to arrive at the same file
            // by itself.
            const bool done = profiles_.export_to(chosen, c.replace);
            EXPECT_EQ(done, c.written) << profiles_.error_text().toStdString();
            const std::string content = slurp(file(c.target));
            if (c.written) {
                // Key 145 is the HOME edit. The remote's file still holds 147 for this field.
                EXPECT_EQ(content.rfind(R"({"firmwareVersion":"2.1.0","productType":4,"forwardAKey":145,)", 0), 0u)
                    << content;
            } else {
                // Both cases that expect no write put a file there first, so before has a value
                // here.
                EXPECT_EQ(content, *c.before);
                EXPECT_TRUE(profiles_.error_text().endsWith(QStringLiteral("exists already; nothing was written")))
                    << profiles_.error_text().toStdString();
            }
            EXPECT_EQ(slurp(file("mine.txt.json")), "not this one");
            EXPECT_FALSE(fs::exists(file("talk.txt.json")));
        }
    }
    // A bare name without a folder is not taken as relative to the working folder: the target is
    // empty and the error says why.
    EXPECT_EQ(profiles_.export_target(QStringLiteral("talk.json")), QString());
    EXPECT_TRUE(profiles_.error_text().contains(QStringLiteral("is not a local file")));
}
