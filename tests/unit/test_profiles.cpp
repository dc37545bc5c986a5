// Backups taken before every save, restoring one, and export and import of
// settings in the remote's own format, against a folder that plays the remote.
#include <filesystem>
#include <fstream>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fake_platform.h"
#include "main_controller.h"
#include "profiles.h"
#include "test_support.h"
#include "util/backups.h"
#include "util/paths.h"

using namespace lumen;
namespace fs = std::filesystem;

namespace {

// Lumenstave family, firmware 2.1.0; PAGEDOWN, PAGEUP, B / CTRL + F5, LEFT, B; 250 ms.
const std::string kRemote =
    R"({"firmwareVersion":"2.1.0","productType":4,"forwardAKey":147,"forwardAModifier":0,"backAKey":146,)"
    R"("backAModifier":0,"blankAKey":66,"blankAModifier":0,"forwardBKey":132,"forwardBModifier":1,)"
    R"("backBKey":149,"backBModifier":0,"blankBKey":66,"blankBModifier":0,"keystrokeDelayTime":250})";
// Another family and firmware: Sprig, 0.9; A, B, C / D, E, F; 750 ms.
const std::string kOther =
    R"({"firmwareVersion":"0.9","productType":1,"forwardAKey":65,"forwardAModifier":0,"backAKey":66,)"
    R"("backAModifier":0,"blankAKey":67,"blankAModifier":0,"forwardBKey":68,"forwardBModifier":0,)"
    R"("backBKey":69,"backBModifier":0,"blankBKey":70,"blankBModifier":0,"keystrokeDelayTime":750})";

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class Profiles : public testing::Test {
public:
    void SetUp() override {
        fs::remove_all(paths::backup_dir());
        volume_ = temp_.filePath(QStringLiteral("LUMENSTAVE")).toStdString();
        fs::create_directory(volume_);
        qputenv("LUMENSTAVE_SIMULATED_VOLUME", QByteArray::fromStdString(volume_));
        put(config_path(), kRemote);
        controller_.startup();
        controller_.shutdown();
        ASSERT_TRUE(controller_.settings_loaded());
    }
    void TearDown() override { qunsetenv("LUMENSTAVE_SIMULATED_VOLUME"); }
    std::string config_path() const { return volume_ + "/config.json"; }
    std::string file(const char* name) const { return temp_.filePath(QString::fromLatin1(name)).toStdString(); }
    static QString url(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)).toString(); }
    std::vector<QString> keystrokes() const {
        return {settings_.forward_a(),
                settings_.back_a(),
                settings_.blank_a(),
                settings_.forward_b(),
                settings_.back_b(),
                settings_.blank_b(),
                QString::number(settings_.delay())};
    }

    QTemporaryDir temp_;
    std::string volume_;
    test::FakePlatform fake_;
    platform::ScopedPlatform scoped_{fake_};
    test::LogCapture log_;
    SettingsInterface settings_{nullptr};
    MainController controller_{&settings_};
    ProfilesInterface profiles_{&settings_, &controller_};
};

const std::vector<QString> kRemoteKeys{"PAGEDOWN", "PAGEUP", "B", "CTRL + F5", "LEFT", "B", "0.25"};
const std::vector<QString> kOtherKeys{"A", "B", "C", "D", "E", "F", "0.75"};

}  // namespace

TEST_F(Profiles, EverySaveKeepsWhatTheRemoteHeldBefore) {
    settings_.set_back_b(QStringLiteral("HOME"));
    controller_.save_settings_to_file();
    const std::string saved = slurp(config_path());
    ASSERT_NE(saved, kRemote);
    auto ids = backups::list();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_NE(ids[0].find("Z-Lumenstave"), std::string::npos) << ids[0];
    EXPECT_EQ(slurp(*backups::path_of(ids[0])), kRemote);
    const auto perms = fs::status(paths::backup_dir()).permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

    // The next save keeps the first save's bytes; one more with nothing new
    // finds them identical to the newest backup and keeps nothing.
    controller_.save_settings_to_file();
    controller_.save_settings_to_file();
    ids = backups::list();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(slurp(*backups::path_of(ids[0])), saved);
    EXPECT_EQ(slurp(*backups::path_of(ids[1])), kRemote);
}

TEST_F(Profiles, TheNewestFiftyAreKept) {
    const auto start = std::chrono::system_clock::now();
    std::vector<std::string> kept;
    for (int i = 0; i < 51; ++i) {
        auto id = backups::keep("backup " + std::to_string(i), "Bough", start + std::chrono::seconds(i));
        ASSERT_TRUE(id && *id);
        kept.push_back(**id);
    }
    const auto ids = backups::list();
    ASSERT_EQ(ids.size(), backups::KEEP);
    EXPECT_EQ(ids.front(), kept.back());
    EXPECT_EQ(ids.back(), kept[1]);  // the first one went
    // Two in one millisecond both stay.
    const auto same = std::chrono::system_clock::now() + std::chrono::hours(1);
    ASSERT_TRUE(backups::keep("x", "Bough", same));
    ASSERT_TRUE(backups::keep("y", "Bough", same));
    EXPECT_EQ(slurp(*backups::path_of(backups::list()[0])), "y");
}

TEST_F(Profiles, ABackupThatCannotBeMadeDoesNotStopTheSave) {
    fs::create_directories(paths::data_dir());
    put(paths::backup_dir().string(), "a file in the way");
    settings_.set_back_b(QStringLiteral("HOME"));
    controller_.save_settings_to_file();
    EXPECT_EQ(controller_.error_text(), QString());
    EXPECT_NE(slurp(config_path()), kRemote);
    EXPECT_FALSE(settings_.unsaved_changes());
    int warnings = 0;
    for (const auto& line : log_.lines())
        if (line.level == spdlog::level::warn &&
            line.message.rfind("Could not back up the remote's settings before saving: ", 0) == 0)
            ++warnings;
    EXPECT_EQ(warnings, 1);
    fs::remove(paths::backup_dir());
}

TEST_F(Profiles, RestoreAndImportGiveTheStoredKeystrokesAsUnsavedEdits) {
    ASSERT_EQ(keystrokes(), kRemoteKeys);
    ASSERT_TRUE(backups::keep(kOther, "Sprig"));
    put(file("shared.json"), kOther);
    using Load = std::function<bool(Profiles&)>;
    const std::vector<std::pair<const char*, Load>> loads = {
        {"restore", [](Profiles& t) { return t.profiles_.restore_backup(QString::fromStdString(backups::list()[0])); }},
        {"import", [](Profiles& t) { return t.profiles_.import_from(url(t.file("shared.json"))); }},
    };
    for (const auto& [what, load] : loads) {
        SCOPED_TRACE(what);
        controller_._read_settings_from_device();
        ASSERT_FALSE(settings_.unsaved_changes());
        ASSERT_TRUE(load(*this)) << profiles_.error_text().toStdString();
        EXPECT_EQ(keystrokes(), kOtherKeys);
        EXPECT_TRUE(settings_.unsaved_changes());
        EXPECT_EQ(profiles_.error_text(), QString());
        // The connected remote stays what it is, and nothing was written to it.
        EXPECT_EQ(controller_.family_type(), QStringLiteral("Lumenstave"));
        EXPECT_EQ(controller_.firmware_version(), QStringLiteral("2.1.0"));
        EXPECT_EQ(slurp(config_path()), kRemote);
    }
}

TEST_F(Profiles, TheListShowsEveryBackupReadableOrNot) {
    const auto now = std::chrono::system_clock::now();
    ASSERT_TRUE(backups::keep(kOther, "Sprig", now));
    ASSERT_TRUE(backups::keep("{\"productType\":", "Bough", now + std::chrono::seconds(1)));
    const QVariantList list = profiles_.backups();
    ASSERT_EQ(list.size(), 2);
    const QVariantMap damaged = list[0].toMap();
    EXPECT_FALSE(damaged[QStringLiteral("readable")].toBool());
    EXPECT_EQ(damaged[QStringLiteral("family")], QStringLiteral("Bough"));
    EXPECT_TRUE(damaged[QStringLiteral("summary")].toString().startsWith(QStringLiteral("This backup cannot be read")));
    const QVariantMap good = list[1].toMap();
    EXPECT_TRUE(good[QStringLiteral("readable")].toBool());
    EXPECT_EQ(good[QStringLiteral("family")], QStringLiteral("Sprig"));
    EXPECT_EQ(good[QStringLiteral("firmware")], QStringLiteral("0.9"));
    EXPECT_EQ(good[QStringLiteral("summary")],
              QStringLiteral("Forward A: A · Back A: B · Blank A: C · Forward B: D · Back B: E · Blank B: F · "
                             "Delay: 750 ms"));
    EXPECT_TRUE(good[QStringLiteral("time")].toString().endsWith(QStringLiteral(" UTC")));
    EXPECT_FALSE(profiles_.restore_backup(damaged[QStringLiteral("id")].toString()));
    EXPECT_FALSE(profiles_.restore_backup(QStringLiteral("../../config.json")));
    EXPECT_EQ(keystrokes(), kRemoteKeys);
}

TEST_F(Profiles, ExportThenImportRoundTrips) {
    settings_.set_forward_a(QStringLiteral("CTRL + SHIFT + A"));
    settings_.set_delay(1.0);
    const std::vector<QString> edited = keystrokes();
    ASSERT_TRUE(profiles_.export_to(url(file("mine")))) << profiles_.error_text().toStdString();
    const std::string exported = slurp(file("mine.json"));
    EXPECT_EQ(exported.rfind(R"({"firmwareVersion":"2.1.0","productType":4,"forwardAKey":65,"forwardAModifier":3,)", 0),
              0u)
        << exported;
    controller_.restore_defaults();
    ASSERT_NE(keystrokes(), edited);
    ASSERT_TRUE(profiles_.import_from(url(file("mine.json"))));
    EXPECT_EQ(keystrokes(), edited);

    // Without a remote's settings the file would name no family.
    SettingsInterface fresh_settings(nullptr);
    MainController fresh(&fresh_settings);
    ProfilesInterface unread(&fresh_settings, &fresh);
    EXPECT_FALSE(unread.export_to(url(file("orphan.json"))));
    EXPECT_TRUE(unread.error_text().contains(QStringLiteral("no remote's settings have been read")));
    EXPECT_FALSE(fs::exists(file("orphan.json")));
}

TEST_F(Profiles, ABadFileToImportChangesNothingAndSaysWhy) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"missing", [](const std::string&) {}, "No such file"},
        {"a folder", [](const std::string& p) { fs::create_directory(p); }, "is a folder"},
        {"a FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, "not a regular file"},
        {"too large",
         [](const std::string& p) {
             put(p, "{}");
             fs::resize_file(p, 2u << 20);
         },
         "too large"},
        {"not JSON", [](const std::string& p) { put(p, "forward: right"); }, "JSON"},
        {"a list", [](const std::string& p) { put(p, "[]"); }, "object"},
        {"a missing field", [](const std::string& p) { put(p, R"({"productType":4})"); }, "firmwareVersion"},
        {"a product without a family",
         [](const std::string& p) {
             std::string text = kRemote;
             text.replace(text.find("\"productType\":4"), 15, "\"productType\":3");
             put(p, text);
         },
         "product number 3 names no family"},
        {"a key code without a character",
         [](const std::string& p) {
             std::string text = kRemote;
             text.replace(text.find("\"forwardAKey\":147"), 17, "\"forwardAKey\":1114112");
             put(p, text);
         },
         "forwardAKey"},
        {"a byte-order mark", [](const std::string& p) { put(p, "\xEF\xBB\xBF" + kOther); }, "byte-order mark"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = file("import.json");
        fs::remove_all(path);
        c.make(path);
        settings_.set_unsaved_changes(false);
        QSignalSpy error(&profiles_, &ProfilesInterface::error_text_changed);
        EXPECT_FALSE(profiles_.import_from(url(path)));
        EXPECT_TRUE(profiles_.error_text().startsWith(QStringLiteral("Could not import settings: ")));
        EXPECT_TRUE(profiles_.error_text().contains(QString::fromLatin1(c.reason)))
            << profiles_.error_text().toStdString();
        EXPECT_EQ(keystrokes(), kRemoteKeys);
        EXPECT_FALSE(settings_.unsaved_changes());
        fs::remove_all(path);
    }
    EXPECT_FALSE(profiles_.import_from(QStringLiteral("https://example.invalid/settings.json")));
}
