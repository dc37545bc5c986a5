// A save changes only what the window edits. The remote's light fields and
// the members of keys this program does not know (a newer firmware's, another
// tool's) come back byte for byte, whichever way the new settings came: the
// window, an import, a layout, a backup restored, a damaged file repaired.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QUrl>
#include <gtest/gtest.h>

#include "controller_fixture.h"
#include "profiles.h"
#include "util/backups.h"
#include "util/paths.h"
#include "util/settings_model.h"

using namespace lumen;
namespace fs = std::filesystem;

namespace {

// The fields this program writes, in its own order and form: RIGHT, LEFT, B
// in both sets but for the first key, no delay.
std::string owned(int forward_a_key) {
    return R"({"firmwareVersion":"1.0.0","productType":4,"forwardAKey":)" + std::to_string(forward_a_key) +
           R"(,"forwardAModifier":0,"backAKey":149,"backAModifier":0,"blankAKey":66,"blankAModifier":0,)"
           R"("forwardBKey":148,"forwardBModifier":0,"backBKey":149,"backBModifier":0,"blankBKey":66,)"
           R"("blankBModifier":0,"keystrokeDelayTime":0)";
}
constexpr int kRight = 148;
constexpr int kF1 = 128;
const std::string kNullLights = R"("lightRepeatA":null,"lightRepeatB":null,"lightCueAnimation":null)";

struct RemoteFile {
    const char* what;
    std::string text;     // what the remote holds when it is read
    std::string lights;   // the three light members a save writes
    std::string unknown;  // and the members that follow them
};

const std::vector<RemoteFile> kRemoteFiles = {
    {"light values set and a newer firmware's member",
     owned(kRight) +
         R"(,"lightRepeatA":3,"lightRepeatB":null,"lightCueAnimation":1,"extra":{"a": [1, 3.50, "\u00e9"]}})",
     R"("lightRepeatA":3,"lightRepeatB":null,"lightCueAnimation":1)", R"(,"extra":{"a": [1, 3.50, "\u00e9"]})"},
    {"light values null", owned(kRight) + "," + kNullLights + "}", kNullLights, ""},
    {"light values absent", owned(kRight) + "}", kNullLights, ""},
    {"light values in the other forms the remote takes",
     owned(kRight) + R"(,"lightRepeatA":"0003","lightRepeatB":2.0,"lightCueAnimation":true})",
     R"("lightRepeatA":"0003","lightRepeatB":2.0,"lightCueAnimation":true)", ""},
    {"unknown members of each kind",
     owned(kRight) + "," + kNullLights +
         R"(, "text" : "a\"b\\c\u00e9\n\/" ,"number":3.50,"exponent":1E+2,"zero":-0,"huge":123456789012345678901,)"
         R"("yes":true,"no":false,"nothing":null,"list":[ 1 , [] , {} ],"object":{ "k" : { "]" : "}" } }})",
     kNullLights,
     R"(,"text":"a\"b\\c\u00e9\n\/","number":3.50,"exponent":1E+2,"zero":-0,"huge":123456789012345678901,)"
     R"("yes":true,"no":false,"nothing":null,"list":[ 1 , [] , {} ],"object":{ "k" : { "]" : "}" } })"},
    {"another tool's order and layout",
     "{\n  \"note\": \"by hand\",\n  \"lightCueAnimation\": 1,\n  \"keystrokeDelayTime\": 0,\n"
     "  \"firmwareVersion\": \"1.0.0\",\n  \"productType\": 4,\n  \"forwardAKey\": 148, \"forwardAModifier\": 0,\n"
     "  \"backAKey\": 149, \"backAModifier\": 0, \"blankAKey\": 66, \"blankAModifier\": 0,\n"
     "  \"forwardBKey\": 148, \"forwardBModifier\": 0, \"backBKey\": 149, \"backBModifier\": 0,\n"
     "  \"blankBKey\": 66, \"blankBModifier\": 0,\n  \"lightRepeatA\": 3,\n  \"tail\": [\n    1\n  ]\n}\n",
     R"("lightRepeatA":3,"lightRepeatB":null,"lightCueAnimation":1)", ",\"note\":\"by hand\",\"tail\":[\n    1\n  ]"},
    {"an escaped name and a repeated one",
     owned(kRight) + "," + kNullLights + R"(,"ext\u0072a":1,"twice":1,"other":2,"twice":[2]})", kNullLights,
     R"(,"ext\u0072a":1,"twice":[2],"other":2)"},
};

// A file of the remote's format whose keystrokes differ from the remote's
// (forward A is F1) and whose other members must never reach the remote.
const std::string kOtherFile =
    owned(kF1) + R"(,"lightRepeatA":9,"lightRepeatB":9,"lightCueAnimation":9,"theirs":"not the remote's"})";

class KeptMembersTest : public test::ControllerFixture, public testing::WithParamInterface<RemoteFile> {
public:
    void SetUp() override {
        ControllerFixture::SetUp();
        fs::remove_all(paths::backup_dir());
        std::ofstream(file("other.json"), std::ios::binary) << kOtherFile;
    }
    void read_remote() {
        write_config(GetParam().text);
        controller_._read_settings_from_device();
        ASSERT_TRUE(controller_.settings_loaded()) << controller_.read_problem().toStdString();
    }
    std::string expected(int forward_a_key) const {
        return owned(forward_a_key) + "," + GetParam().lights + GetParam().unknown + "}";
    }
    static QString url(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)).toString(); }

    ProfilesInterface profiles_{&settings_, &controller_};
};

TEST_P(KeptMembersTest, SavesWriteBackWhatTheProgramDoesNotOwn) {
    struct Way {
        const char* what;
        std::function<bool(KeptMembersTest&)> take;  // changes the settings, or nothing
        int forward_a_key;
    };
    const std::vector<Way> ways = {
        {"nothing edited", [](KeptMembersTest&) { return true; }, kRight},
        {"a keystroke edited",
         [](KeptMembersTest& t) {
             t.settings_.set_forward_a(QStringLiteral("F1"));
             return true;
         },
         kF1},
        {"an imported file", [](KeptMembersTest& t) { return t.profiles_.import_from(url(t.file("other.json"))); },
         kF1},
        {"a layout applied",
         [](KeptMembersTest& t) {
             t.settings_.set_forward_a(QStringLiteral("F1"));
             if (!t.profiles_.save_layout(QStringLiteral("first key F1"), true)) return false;
             t.settings_.set_forward_a(QStringLiteral("RIGHT"));
             return t.profiles_.apply_layout(QStringLiteral("first key F1"));
         },
         kF1},
        {"a backup restored",
         [](KeptMembersTest& t) {
             fs::remove_all(paths::backup_dir());
             if (!backups::keep(kOtherFile, "Lumenstave")) return false;
             return t.profiles_.restore_backup(QString::fromStdString(backups::list().at(0)));
         },
         kF1},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        read_remote();
        ASSERT_TRUE(way.take(*this)) << profiles_.error_text().toStdString();
        controller_.save_settings_to_file();
        ASSERT_EQ(controller_.error_text(), QString()) << controller_.save_detail().toStdString();
        EXPECT_EQ(read_config(), expected(way.forward_a_key));
        // A second save of the same settings writes the same bytes again.
        controller_.save_settings_to_file();
        EXPECT_EQ(read_config(), expected(way.forward_a_key));
    }
}

// The backup is what the remote once held: a damaged file repaired from it
// gets its light values and other members back too.
TEST_P(KeptMembersTest, ARepairFromABackupBringsBackItsMembers) {
    write_config(R"({"firmwareVersion":"1.0.0","productType":4,"forwa)");
    controller_._read_settings_from_device();
    ASSERT_FALSE(controller_.read_problem().isEmpty());
    ASSERT_TRUE(backups::keep(GetParam().text, "Lumenstave"));
    ASSERT_TRUE(controller_.repair_from_backup(QString::fromStdString(backups::list().at(0))))
        << controller_.save_detail().toStdString();
    EXPECT_EQ(read_config(), expected(kRight));
}

INSTANTIATE_TEST_SUITE_P(RemoteFiles, KeptMembersTest, testing::ValuesIn(kRemoteFiles),
                         [](const testing::TestParamInfo<RemoteFile>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.what))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

// Where nothing could be read there is nothing to keep: the light fields are
// written as null and nothing follows them.
TEST(KeptMembers, NothingReadKeepsNothing) {
    for (const std::string text : {"", "not JSON", "[1]", "{\"a\":", "\xEF\xBB\xBF{}"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(KeptMembers::from_json_text(text).members.empty());
    }
    const auto record = FirmwareSettings::from_json_text(owned(kRight) + "}");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->to_json_text(KeptMembers::from_json_text("not JSON")), owned(kRight) + "," + kNullLights + "}");
}

}  // namespace
