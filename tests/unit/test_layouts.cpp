// Layouts: the keystrokes and the delay kept under a name of the person's own
// in the data folder's layouts folder, listed, applied, renamed and deleted
// through `profiles`; layout files read with the same checks as an import.
#include <cerrno>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <QSignalSpy>
#include <QUrl>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "bad_files.h"
#include "controller_fixture.h"
#include "edit_session.h"
#include "file_io_faults.h"
#include "layout_file.h"
#include "layout_list.h"
#include "profiles.h"
#include "sample_files.h"
#include "util/paths.h"

using namespace lumen;
namespace fs = std::filesystem;
namespace faults = lumen::file_io::testing;

namespace {

void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
std::string in_layouts(const std::string& name) { return (paths::layout_dir() / name).string(); }

// The files in the layouts folder, by name.
std::vector<std::string> layout_files() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(paths::layout_dir(), ec)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string layout_json(const std::string& members) {
    return R"({"format": "lumenstave-layout", "version": 1, "name": "Hand made", )" + members + "}";
}
const std::string kKeys =
    R"("forward_a": "F5", "back_a": "LEFT", "blank_a": "B", "forward_b": "PAGEDOWN", "back_b": "PAGEUP", )"
    R"("blank_b": "CTRL + SHIFT + W")";

// A remote whose settings were read, and no layouts yet.
class Layouts : public test::ControllerFixture {
public:
    void SetUp() override {
        fs::remove_all(paths::layout_dir());
        ControllerFixture::SetUp();
        write_config(test::sample_config("lumenstave-2.1.0.json"));
        controller_.startup();
        controller_.shutdown();
        ASSERT_TRUE(controller_.settings_loaded());
    }
    void TearDown() override {
        faults::clear_failures();
        ControllerFixture::TearDown();
    }

    void show(const std::vector<QString>& keys) {
        settings_.set_forward_a(keys[0]);
        settings_.set_back_a(keys[1]);
        settings_.set_blank_a(keys[2]);
        settings_.set_forward_b(keys[3]);
        settings_.set_back_b(keys[4]);
        settings_.set_blank_b(keys[5]);
        settings_.set_delay(keys[6].toDouble());
    }
    QVariantMap only_layout() {
        const QVariantList list = profiles_.layouts();
        EXPECT_EQ(list.size(), 1);
        return list.isEmpty() ? QVariantMap() : list[0].toMap();
    }
    // The id of the listed entry named `name`; empty when none is.
    QString id_listed(const QString& name) {
        for (const QVariant& item : profiles_.layouts())
            if (item.toMap()[QStringLiteral("name")] == name) return item.toMap()[QStringLiteral("id")].toString();
        return {};
    }
    static QString url(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)).toString(); }

    ProfilesInterface profiles_{&settings_, &controller_};
};

const std::vector<QString> kTalk{"F5", "HOME", ".", "CTRL + F5", "LEFT", "B", "0.5"};
const std::vector<QString> kOther{"RIGHT", "LEFT", "B", "DOWN", "UP", "W", "0.75"};

QString u8(const char8_t* text) { return QString::fromUtf8(reinterpret_cast<const char*>(text)); }

}  // namespace

// Whatever the name, the layout is kept in a file of the layouts folder
// (never a path the name spells), listed under the name as given, applied
// as one step of unsaved edits, renamed and deleted; a fresh start of the
// program finds it again.
TEST_F(Layouts, SavedListedAppliedRenamedAndDeletedUnderAnyName) {
    struct Case {
        const char* what;
        QString typed;
        QString kept;  // the name listed
    };
    const std::vector<Case> cases = {
        {"a plain name", QStringLiteral("Keynote talk"), QStringLiteral("Keynote talk")},
        {"a slash", QStringLiteral("talks/2027"), QStringLiteral("talks/2027")},
        {"two dots", QStringLiteral(".."), QStringLiteral("..")},
        {"a path out of the folder", QStringLiteral("../../config.json"), QStringLiteral("../../config.json")},
        {"characters Windows refuses", QStringLiteral("a:b*c?\"<d>|e\\f"), QStringLiteral("a:b*c?\"<d>|e\\f")},
        {"Unicode beyond Latin", u8(u8"Vortrag – Grüße 講演 🎤"), u8(u8"Vortrag – Grüße 講演 🎤")},
        {"300 characters", QString(300, QChar(0x00E9)), QString(300, QChar(0x00E9))},
        {"spaces around it", QStringLiteral("  Lecture  "), QStringLiteral("Lecture")},
        {"a line break inside", QStringLiteral("two\nlines"), QStringLiteral("two\nlines")},
    };
    const QString keys_text = QStringLiteral(
        "Set A: forward F5, back Home, blank . · Set B: forward Ctrl + F5, back ← Left, blank B · Keystroke delay: 0.5 "
        "s");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(paths::layout_dir());
        show(kTalk);
        QSignalSpy changed(&profiles_, &ProfilesInterface::layouts_changed);
        ASSERT_TRUE(profiles_.save_layout(c.typed)) << profiles_.error_text().toStdString();
        EXPECT_EQ(profiles_.error_text(), QString());
        EXPECT_EQ(changed.count(), 1);
        // One file, in the folder, owner-only; nothing else anywhere.
        const auto files = layout_files();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(files[0].ends_with(".json")) << files[0];
        EXPECT_EQ(fs::status(paths::layout_dir()).permissions() & (fs::perms::group_all | fs::perms::others_all),
                  fs::perms::none);
        EXPECT_FALSE(fs::exists(paths::data_dir() / "config.json"));
        EXPECT_FALSE(fs::exists(paths::data_dir().parent_path() / "config.json"));

        // A program started afresh lists it and applies it.
        SettingsInterface settings(nullptr);
        MainController controller(&settings);
        ProfilesInterface restarted(&settings, &controller);
        const QVariantList list = restarted.layouts();
        ASSERT_EQ(list.size(), 1);
        const QVariantMap entry = list[0].toMap();
        EXPECT_EQ(entry[QStringLiteral("name")].toString(), c.kept);
        EXPECT_TRUE(entry[QStringLiteral("readable")].toBool());
        EXPECT_EQ(entry[QStringLiteral("reason")].toString(), QString());
        EXPECT_EQ(entry[QStringLiteral("summary")].toString(), keys_text);
        EXPECT_TRUE(restarted.layout_exists(c.typed));
        EditSession session(&settings, &controller);
        ASSERT_TRUE(restarted.apply_layout(c.kept)) << restarted.error_text().toStdString();
        EXPECT_EQ(settings.forward_a(), QStringLiteral("F5"));
        EXPECT_EQ(settings.delay(), 0.5);
        // One step of unsaved edits, taken back by one undo.
        session.commit();
        EXPECT_TRUE(session.differs_from_remote());
        session.undo();
        EXPECT_EQ(settings.forward_a(), QStringLiteral("RIGHT"));
        EXPECT_FALSE(session.can_undo());

        // Renamed: listed under the new name only, the old one gone.
        const QString renamed = c.kept + QStringLiteral(" (2)");
        ASSERT_TRUE(profiles_.rename_layout(c.kept, renamed)) << profiles_.error_text().toStdString();
        EXPECT_EQ(only_layout()[QStringLiteral("name")].toString(), renamed);
        EXPECT_EQ(only_layout()[QStringLiteral("summary")].toString(), keys_text);
        EXPECT_FALSE(profiles_.layout_exists(c.kept));
        EXPECT_EQ(layout_files().size(), 1u);
        EXPECT_FALSE(profiles_.apply_layout(c.kept));
        EXPECT_TRUE(profiles_.error_text().contains(QStringLiteral("there is no layout of that name")));

        // Deleted, by the entry the list gave: nothing left.
        const QString id = only_layout()[QStringLiteral("id")].toString();
        ASSERT_TRUE(profiles_.delete_layout(id)) << profiles_.error_text().toStdString();
        EXPECT_TRUE(profiles_.layouts().isEmpty());
        EXPECT_TRUE(layout_files().empty());
        EXPECT_FALSE(profiles_.delete_layout(id));
    }
}

TEST_F(Layouts, NamesThatCannotBeALayoutsAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        QString name;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"empty", QString(), "the name is empty"},
        {"only spaces", QStringLiteral("   "), "the name is empty"},
        {"a NUL", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), "holds a NUL character"},
        {"1001 characters", QString(1001, QLatin1Char('x')),
         "1001 characters long; a layout's name takes at most 1000"},
    };
    show(kTalk);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(profiles_.save_layout(c.name));
        EXPECT_TRUE(profiles_.error_text().contains(QString::fromLatin1(c.reason)))
            << profiles_.error_text().toStdString();
        ASSERT_TRUE(profiles_.save_layout(QStringLiteral("Talk"), true));
        EXPECT_FALSE(profiles_.rename_layout(QStringLiteral("Talk"), c.name));
        EXPECT_TRUE(profiles_.error_text().contains(QString::fromLatin1(c.reason)))
            << profiles_.error_text().toStdString();
        EXPECT_EQ(only_layout()[QStringLiteral("name")].toString(), QStringLiteral("Talk"));
    }
    // 1000 characters are still a name.
    EXPECT_TRUE(profiles_.save_layout(QString(1000, QLatin1Char('x'))));
}

// A name that a layout has already: the window asks, and only `replace`
// writes over it; a rename never takes another layout's name. Names are the
// same when they read the same (spaces around them, one Unicode form or the
// other), and not when they differ in case.
TEST_F(Layouts, AnExistingNameIsReplacedOnlyWhenAsked) {
    struct Case {
        const char* what;
        QString first;
        QString second;
        bool same;
    };
    const std::vector<Case> cases = {
        {"the same name", QStringLiteral("Talk"), QStringLiteral("Talk"), true},
        {"with spaces around it", QStringLiteral("Talk"), QStringLiteral(" Talk "), true},
        {"composed and decomposed", u8(u8"Caf\u00e9"), u8(u8"Cafe\u0301"), true},
        {"another case", QStringLiteral("Talk"), QStringLiteral("talk"), false},
        {"a name and its slug", QStringLiteral("Talk!"), QStringLiteral("Talk?"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(paths::layout_dir());
        show(kTalk);
        ASSERT_TRUE(profiles_.save_layout(c.first));
        EXPECT_EQ(profiles_.layout_exists(c.second), c.same);
        show(kOther);
        EXPECT_EQ(profiles_.save_layout(c.second), !c.same);
        if (c.same) {
            EXPECT_TRUE(profiles_.error_text().endsWith(
                QStringLiteral("a layout of that name exists already; nothing was saved")))
                << profiles_.error_text().toStdString();
            ASSERT_TRUE(profiles_.apply_layout(c.first));
            EXPECT_EQ(keystrokes(), kTalk);
            show(kOther);
            ASSERT_TRUE(profiles_.save_layout(c.second, true));
            EXPECT_EQ(layout_files().size(), 1u);
        } else {
            EXPECT_EQ(profiles_.layouts().size(), 2);
            EXPECT_FALSE(profiles_.rename_layout(c.second, c.first));
            EXPECT_TRUE(profiles_.error_text().endsWith(QStringLiteral("exists already; nothing was changed")));
            EXPECT_EQ(layout_files().size(), 2u);
        }
        show(kTalk);
        ASSERT_TRUE(profiles_.apply_layout(c.second));
        EXPECT_EQ(keystrokes(), kOther);
    }
}

// What a person or another version may leave in the layouts folder: each bad
// file is listed as unreadable with its reason, under its file name, and
// can be deleted; the good layout beside it stays listed and applies.
TEST_F(Layouts, BadLayoutFilesAreListedWithTheirReason) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* reason;  // empty: read as a layout
    };
    const auto file_of = [](const std::string& bytes) { return [bytes](const std::string& p) { put(p, bytes); }; };
    std::vector<Case> cases = {
        {"cut short", file_of(R"({"format": "lumenstave-layout", "version": 1, "na)"), "not valid JSON"},
        {"empty", file_of(""), "not valid JSON"},
        {"a list", file_of("[1, 2]"), "not a layout file: it holds no JSON object"},
        {"another program's settings", file_of(R"({"theme": "dark"})"), "not a layout file: it has no \"format\""},
        {"the remote's own record", file_of(test::sample_config("sprig-0.9.json")), "not a layout file"},
        {"another format", file_of(R"({"format": "keyboard-layout", "version": 1})"), "not a layout file"},
        {"version 0", file_of(R"({"format": "lumenstave-layout", "version": 0})"), "\"version\""},
        {"a version as text", file_of(R"({"format": "lumenstave-layout", "version": "1"})"), "\"version\""},
        {"no name", file_of(R"({"format": "lumenstave-layout", "version": 1, "delay_ms": 0})"), "\"name\" is missing"},
        {"an empty name", file_of(layout_json(kKeys + R"(, "delay_ms": 0, "name": "")")), "\"name\" is empty"},
        {"a NUL in the name", file_of(layout_json(kKeys + R"(, "delay_ms": 0, "name": "a\u0000b")")), "NUL"},
        {"a keystroke missing", file_of(layout_json(R"("forward_a": "F5", "delay_ms": 0)")), "\"back_a\" is missing"},
        {"a keystroke as a number", file_of(layout_json(R"("forward_a": 148, "delay_ms": 0)")), "\"forward_a\""},
        {"an unknown key name",
         file_of(layout_json(R"("forward_a": "HYPER + A", "back_a": "", "blank_a": "", "forward_b": "", )"
                             R"("back_b": "", "blank_b": "", "delay_ms": 0)")),
         "\"forward_a\" of \"HYPER + A\" is no keystroke the remote can send"},
        {"modifiers out of order",
         file_of(layout_json(R"("forward_a": "SHIFT + CTRL + A", "back_a": "", "blank_a": "", "forward_b": "", )"
                             R"("back_b": "", "blank_b": "", "delay_ms": 0)")),
         "no keystroke the remote can send"},
        {"no delay", file_of(layout_json(kKeys)), "\"delay_ms\" is missing"},
        {"a delay with a fraction", file_of(layout_json(kKeys + R"(, "delay_ms": 250.5)")), "\"delay_ms\""},
        {"a delay beyond the longest", file_of(layout_json(kKeys + R"(, "delay_ms": 2000)")),
         "its keystroke delay of 2000 ms is longer than the 1000 ms"},
        {"a delay below 0", file_of(layout_json(kKeys + R"(, "delay_ms": -250)")), "below 0 ms"},
        {"nested past the limit", file_of(std::string(200, '[') + std::string(200, ']')), "nest"},
        {"a later version with members of its own",
         file_of(R"({"format": "lumenstave-layout", "version": 7, "name": "Hand made", "colour": "teal", )" + kKeys +
                 R"(, "delay_ms": 250, "sounds": {"forward": "ding"}})"),
         ""},
        {"written by hand, on one line", file_of(layout_json(kKeys + R"(, "delay_ms": 1000)")), ""},
    };
    for (const test::BadFile& bad : test::bad_files())
        if (bad.kind != test::BadFile::Kind::absent)
            cases.push_back({bad.what,
                             [&bad](const std::string& p) { bad.make(p, layout_json(kKeys + R"(, "delay_ms": 0)")); },
                             bad.reason});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(paths::layout_dir());
        show(kTalk);
        ASSERT_TRUE(profiles_.save_layout(QStringLiteral("Talk")));
        c.make(in_layouts("bad.json"));

        const QVariantList list = profiles_.layouts();
        ASSERT_EQ(list.size(), 2);
        const bool good = std::string(c.reason).empty();
        bool found_talk = false;
        for (const QVariant& item : list) {
            const QVariantMap entry = item.toMap();
            if (entry[QStringLiteral("name")] == QStringLiteral("Talk")) {
                found_talk = entry[QStringLiteral("readable")].toBool();
                continue;
            }
            EXPECT_EQ(entry[QStringLiteral("readable")].toBool(), good);
            if (good) {
                EXPECT_EQ(entry[QStringLiteral("name")].toString(), QStringLiteral("Hand made"));
            } else {
                EXPECT_EQ(entry[QStringLiteral("name")].toString(), QStringLiteral("bad.json"));
                // The reason in plain words, or, where it is the file system's or
                // the JSON reader's, in the log.
                const QString reason = entry[QStringLiteral("reason")].toString();
                const auto messages = log_.messages();
                const bool logged = std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
                    return m.find(c.reason) != std::string::npos;
                });
                EXPECT_FALSE(reason.isEmpty());
                EXPECT_TRUE(reason.contains(QString::fromLatin1(c.reason)) || logged) << reason.toStdString();
                EXPECT_TRUE(entry[QStringLiteral("summary")].toString().startsWith(
                    QStringLiteral("This layout cannot be read: ")));
            }
        }
        EXPECT_TRUE(found_talk);
        show(kOther);
        ASSERT_TRUE(profiles_.apply_layout(QStringLiteral("Talk")));
        EXPECT_EQ(keystrokes(), kTalk);
        if (good) {
            EXPECT_TRUE(profiles_.apply_layout(QStringLiteral("Hand made"))) << profiles_.error_text().toStdString();
            EXPECT_EQ(settings_.blank_b(), QStringLiteral("CTRL + SHIFT + W"));
        } else {
            EXPECT_FALSE(profiles_.apply_layout(QStringLiteral("bad.json")));
            EXPECT_EQ(keystrokes(), kTalk);
            EXPECT_FALSE(profiles_.rename_layout(QStringLiteral("bad.json"), QStringLiteral("Fixed")));
            // A regular file that cannot be read goes when asked.
            std::error_code ec;
            if (fs::is_regular_file(fs::symlink_status(in_layouts("bad.json"), ec))) {
                EXPECT_TRUE(profiles_.delete_layout(id_listed(QStringLiteral("bad.json"))))
                    << profiles_.error_text().toStdString();
                EXPECT_EQ(profiles_.layouts().size(), 1);
            }
        }
        fs::remove_all(in_layouts("bad.json"));
    }
}

TEST_F(Layouts, TheListIsInOrderAndACopyDoesNotTakeTheNameTwice) {
    show(kTalk);
    for (const char* name : {"beta", "Alpha", "gamma"}) ASSERT_TRUE(profiles_.save_layout(QString::fromLatin1(name)));
    // A copy of a layout's file under another name, as a file manager makes.
    const auto files = layout_files();
    const auto alpha =
        std::find_if(files.begin(), files.end(), [](const std::string& f) { return f.starts_with("alpha"); });
    ASSERT_NE(alpha, files.end());
    fs::copy_file(in_layouts(*alpha), in_layouts("zz-copy.json"));
    put(in_layouts("notes.txt"), "not a layout");
    put(in_layouts(".hidden.json"), "{}");
    fs::create_directory(in_layouts("subfolder"));

    std::vector<QString> names;
    int readable = 0;
    for (const QVariant& item : profiles_.layouts()) {
        names.push_back(item.toMap()[QStringLiteral("name")].toString());
        readable += item.toMap()[QStringLiteral("readable")].toBool();
    }
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("gamma"),
                                           QStringLiteral("zz-copy.json")}));
    EXPECT_EQ(readable, 3);
    // The copy says why; the layout itself renames and deletes as before.
    EXPECT_TRUE(profiles_.layouts()[3].toMap()[QStringLiteral("reason")].toString().contains(
        QStringLiteral("holds the name \"Alpha\" of the layout in")));
    EXPECT_TRUE(profiles_.rename_layout(QStringLiteral("Alpha"), QStringLiteral("Alpha 2")));
}

// Import takes a layout file as well as the remote's record; a layout
// exported to a file of the person's choice imports on another computer.
TEST_F(Layouts, ImportAndExportWorkOnLayouts) {
    show(kTalk);
    ASSERT_TRUE(profiles_.save_layout(QStringLiteral("Talk")));
    ASSERT_TRUE(profiles_.export_layout(QStringLiteral("Talk"), url(file("shared"))))
        << profiles_.error_text().toStdString();
    const std::string exported = slurp(file("shared.json"));
    EXPECT_NE(exported.find("\"format\": \"lumenstave-layout\""), std::string::npos) << exported;
    EXPECT_NE(exported.find("\"name\": \"Talk\""), std::string::npos) << exported;
    EXPECT_FALSE(profiles_.export_layout(QStringLiteral("Talk"), url(file("shared.json"))));
    EXPECT_TRUE(profiles_.error_text().endsWith(QStringLiteral("exists already; nothing was written")));
    EXPECT_TRUE(profiles_.export_layout(QStringLiteral("Talk"), url(file("shared.json")), true));
    EXPECT_FALSE(profiles_.export_layout(QStringLiteral("Nothing"), url(file("nothing.json"))));

    struct Case {
        const char* what;
        std::string content;
        std::vector<QString> keys;
        const char* notice;
    };
    const std::vector<Case> cases = {
        {"an exported layout", exported, kTalk, ""},
        {"the remote's record", test::sample_config("sprig-0.9.json"), {"A", "B", "C", "D", "E", "F", "0.75"}, ""},
        {"a layout whose delay lies between steps",
         layout_json(kKeys + R"(, "delay_ms": 300)"),
         {"F5", "LEFT", "B", "PAGEDOWN", "PAGEUP", "CTRL + SHIFT + W", "0.25"},
         "delay of 300 ms lies between the remote's steps; it was rounded to 250 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        show(kOther);
        put(file("incoming.json"), c.content);
        ASSERT_TRUE(profiles_.import_from(url(file("incoming.json")))) << profiles_.error_text().toStdString();
        EXPECT_EQ(keystrokes(), c.keys);
        EXPECT_TRUE(profiles_.notice().contains(QString::fromLatin1(c.notice)));
        // The connected remote stays what it is.
        EXPECT_EQ(controller_.family_type(), QStringLiteral("Lumenstave"));
    }
    put(file("incoming.json"), layout_json(kKeys + R"(, "delay_ms": 5000)"));
    show(kOther);
    EXPECT_FALSE(profiles_.import_from(url(file("incoming.json"))));
    EXPECT_TRUE(profiles_.error_text().startsWith(QStringLiteral("Could not import settings: its keystroke delay")));
    EXPECT_EQ(keystrokes(), kOther);
}

// A full disk (or the owner's quota used up) under the data folder: the save
// fails with the system's reason, leaves no half-written file, and a layout
// being replaced keeps what it held.
TEST_F(Layouts, AFullDataFolderFailsTheSaveWithAPlainReason) {
    struct Case {
        const char* what;
        faults::Step step;
        int error;
        bool replacing;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"no room to reserve, a new layout", faults::Step::reserve, ENOSPC, false, "no room on the volume"},
        {"no room to write, a new layout", faults::Step::write, ENOSPC, false, "No space left on device"},
        {"the quota used up", faults::Step::write, EDQUOT, false, "quota"},
        {"no room to reserve, replacing", faults::Step::reserve, ENOSPC, true, "no room on the volume"},
        {"no room to write, replacing", faults::Step::write, ENOSPC, true, "No space left on device"},
        {"the sync fails, replacing", faults::Step::sync, EIO, true, "cannot sync"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(paths::layout_dir());
        show(kTalk);
        if (c.replacing) {
            ASSERT_TRUE(profiles_.save_layout(QStringLiteral("Talk")));
        }
        const auto before = layout_files();
        const std::string held = before.empty() ? std::string() : slurp(in_layouts(before[0]));
        // Longer keystrokes, so that a replacement needs more room.
        show({"CTRL + SHIFT + ALT + F12", "LEFT", "B", "DOWN", "UP", "W", "0.75"});
        faults::fail_at(c.step, c.error);
        EXPECT_FALSE(profiles_.save_layout(QStringLiteral("Talk"), c.replacing));
        faults::clear_failures();
        EXPECT_TRUE(profiles_.error_text().startsWith(QStringLiteral("Could not save the layout \"Talk\": ")));
        EXPECT_TRUE(profiles_.error_text().contains(QString::fromLatin1(c.reason)))
            << profiles_.error_text().toStdString();
        EXPECT_EQ(layout_files(), before);
        if (c.replacing) {
            EXPECT_EQ(slurp(in_layouts(before[0])), held);
            ASSERT_TRUE(profiles_.apply_layout(QStringLiteral("Talk")));
            EXPECT_EQ(keystrokes(), kTalk);
        }
    }
    // A file where the folder belongs.
    fs::remove_all(paths::layout_dir());
    put(paths::layout_dir().string(), "in the way");
    EXPECT_FALSE(profiles_.save_layout(QStringLiteral("Talk")));
    EXPECT_TRUE(profiles_.error_text().contains(QStringLiteral("a file of that name is in the way")));
    EXPECT_TRUE(profiles_.layouts().isEmpty());
    fs::remove(paths::layout_dir());
}

// A file in the layouts folder goes when its entry's Delete is chosen,
// whatever its name: one with spaces around it, in the decomposed Unicode
// form, that is not valid UTF-8, or that reads as markup; damaged or a
// layout. Only that file goes, and an entry that is not listed deletes
// nothing.
TEST_F(Layouts, AListedFileIsDeletedByItsEntryWhateverItsName) {
    struct Case {
        const char* what;
        std::string file;
        bool damaged;
    };
    const std::vector<Case> cases = {
        {"spaces around the name, damaged", " bad.json", true},
        {"a trailing space before the extension", "bad .json", true},
        {"decomposed Unicode, damaged", "cafe\xcc\x81.json", true},
        {"decomposed Unicode, a layout", "cafe\xcc\x81.json", false},
        {"not valid UTF-8", "\xff\xfe.json", true},
        {"markup", "<img src=x>.json", true},
        {"a percent sign", "100%25.json", true},
        {"a line break", "two\nlines.json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(paths::layout_dir());
        show(kTalk);
        ASSERT_TRUE(profiles_.save_layout(QStringLiteral("Talk")));
        const auto kept = layout_files();
        put(in_layouts(c.file),
            c.damaged ? std::string("{\"format\": \"lumenstave-lay") : layout_json(kKeys + R"(, "delay_ms": 0)"));
        ASSERT_EQ(layout_files().size(), 2u);

        const QVariantList list = profiles_.layouts();
        ASSERT_EQ(list.size(), 2);
        EXPECT_EQ(profiles_.layout_count(), 2);
        QString id;
        for (const QVariant& item : list)
            if (item.toMap()[QStringLiteral("name")] != QStringLiteral("Talk"))
                id = item.toMap()[QStringLiteral("id")].toString();
        ASSERT_FALSE(id.isEmpty());
        // Names that are not the entry's own delete nothing.
        for (const QString& other : {QStringLiteral("bad.json"), QStringLiteral("caf%C3%A9.json"),
                                     QStringLiteral("..%2Fconfig.json"), QString()})
            if (other != id) {
                EXPECT_FALSE(profiles_.delete_layout(other)) << other.toStdString();
            }
        EXPECT_EQ(layout_files().size(), 2u);

        ASSERT_TRUE(profiles_.delete_layout(id)) << profiles_.error_text().toStdString();
        EXPECT_EQ(layout_files(), kept);
        EXPECT_FALSE(profiles_.delete_layout(id));
        EXPECT_TRUE(profiles_.error_text().contains(QStringLiteral("not in the layouts folder any more")));
    }
}

// The menu takes the first layouts only and the count of all; every file is
// listed, however many the folder holds.
TEST_F(Layouts, TheFirstLayoutsAndTheCountOfAll) {
    fs::create_directories(paths::layout_dir());
    constexpr int kCount = 1500;
    for (int i = 0; i < kCount; ++i) {
        const std::string name = fmt::format("Talk {:04}", i);
        put(in_layouts(layout_file::file_name_for(name)), *layout_file::layout_text(name, DEFAULT_SETTINGS.keystrokes));
    }
    QSignalSpy counted(&profiles_, &ProfilesInterface::layout_count_changed);
    const QVariantList first = profiles_.layouts(20);
    ASSERT_EQ(first.size(), 20);
    EXPECT_EQ(profiles_.layout_count(), kCount);
    EXPECT_EQ(counted.count(), 1);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(first[i].toMap()[QStringLiteral("name")].toString(), QString::asprintf("Talk %04d", i));
    const QVariantList all = profiles_.layouts();
    ASSERT_EQ(all.size(), kCount);
    EXPECT_EQ(all.back().toMap()[QStringLiteral("name")].toString(), QStringLiteral("Talk 1499"));
    EXPECT_TRUE(profiles_.apply_layout(QStringLiteral("Talk 1499"))) << profiles_.error_text().toStdString();
}

// The listing reads a file again when it changes; applying, renaming and
// exporting always take what the file holds now, even when a change kept
// the file's size and time.
TEST_F(Layouts, ChangedFilesAreSeenAndActionsTakeTheFileAsItIsNow) {
    show(kTalk);
    ASSERT_TRUE(profiles_.save_layout(QStringLiteral("Talk")));
    const std::string path = in_layouts(layout_files()[0]);
    EXPECT_TRUE(only_layout()[QStringLiteral("summary")].toString().contains(QStringLiteral("forward F5")));

    // Another size: the next listing reads it again.
    std::string text = slurp(path);
    text.replace(text.find("\"F5\""), 4, "\"F12\"");
    put(path, text);
    EXPECT_TRUE(only_layout()[QStringLiteral("summary")].toString().contains(QStringLiteral("forward F12")));

    // The same size and time of change: applied as it is now.
    const auto changed = fs::last_write_time(path);
    text.replace(text.find("\"F12\""), 5, "\"F11\"");
    put(path, text);
    fs::last_write_time(path, changed);
    show(kOther);
    ASSERT_TRUE(profiles_.apply_layout(QStringLiteral("Talk"))) << profiles_.error_text().toStdString();
    EXPECT_EQ(settings_.forward_a(), QStringLiteral("F11"));

    // A file that became damaged is not applied.
    put(path, "{");
    fs::last_write_time(path, changed);
    EXPECT_FALSE(profiles_.apply_layout(QStringLiteral("Talk")));
    EXPECT_EQ(settings_.forward_a(), QStringLiteral("F11"));
}

// The searchable list: typing a part of a name keeps the layouts whose name
// holds it, in any case and either Unicode form; the list follows a save, a
// rename and a delete, and keeps its search.
TEST_F(Layouts, TheListFindsLayoutsByAnyPartOfTheirName) {
    show(kTalk);
    for (const QString& name :
         {QStringLiteral("Keynote talk"), QStringLiteral("Lecture"), u8(u8"Café morning"), QStringLiteral("TALK show")})
        ASSERT_TRUE(profiles_.save_layout(name));
    put(in_layouts("talk notes.json"), "{");
    LayoutList& list = *profiles_.all_layouts();
    list.refresh();
    EXPECT_EQ(list.total(), 5);

    struct Case {
        QString typed;
        std::vector<QString> names;
    };
    const std::vector<Case> cases = {
        {QString(),
         {u8(u8"Café morning"), QStringLiteral("Keynote talk"), QStringLiteral("Lecture"),
          QStringLiteral("talk notes.json"), QStringLiteral("TALK show")}},
        {QStringLiteral("talk"),
         {QStringLiteral("Keynote talk"), QStringLiteral("talk notes.json"), QStringLiteral("TALK show")}},
        {QStringLiteral("  Talk "),
         {QStringLiteral("Keynote talk"), QStringLiteral("talk notes.json"), QStringLiteral("TALK show")}},
        {u8(u8"cafe\u0301"), {u8(u8"Café morning")}},
        {QStringLiteral("CAFÉ"), {u8(u8"Café morning")}},
        {QStringLiteral("nothing like it"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        list.set_filter(c.typed);
        std::vector<QString> names;
        for (int row = 0; row < list.rowCount(); ++row)
            names.push_back(list.get(row)[QStringLiteral("name")].toString());
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(list.count(), static_cast<int>(c.names.size()));
    }

    list.set_filter(QStringLiteral("talk"));
    const QVariantMap damaged = list.get(1);
    EXPECT_FALSE(damaged[QStringLiteral("readable")].toBool());
    EXPECT_TRUE(
        damaged[QStringLiteral("summary")].toString().startsWith(QStringLiteral("This layout cannot be read: ")));
    EXPECT_TRUE(list.get(0)[QStringLiteral("summary")].toString().contains(QStringLiteral("forward F5")));
    EXPECT_TRUE(list.get(3).isEmpty());

    // It follows what is done with the layouts, and keeps the search.
    ASSERT_TRUE(profiles_.delete_layout(damaged[QStringLiteral("id")].toString()));
    ASSERT_TRUE(profiles_.rename_layout(QStringLiteral("Lecture"), QStringLiteral("Lecture talk")));
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.get(1)[QStringLiteral("name")].toString(), QStringLiteral("Lecture talk"));
    EXPECT_EQ(list.filter(), QStringLiteral("talk"));
    EXPECT_EQ(list.total(), 4);
}
