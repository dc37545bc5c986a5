// Links put into the program's folders lead none of its writes elsewhere:
// a layout saved over a link to someone else's layout file, the window's
// state over a link, a backup or a layout into a linked folder, an export
// over a link. The other file keeps its bytes; ours takes the link's place
// or the write is refused with the reason.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "controller_fixture.h"
#include "layout_file.h"
#include "profiles.h"
#include "sample_files.h"
#include "util/backups.h"
#include "util/paths.h"
#include "window_state.h"

using namespace lumen;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class OwnFileLinks : public test::ControllerFixture {
public:
    void SetUp() override {
        ControllerFixture::SetUp();
        fs::remove_all(paths::data_dir());
        fs::remove_all(paths::state_dir());
        ASSERT_TRUE(paths::ensure_data_folders());
        ASSERT_TRUE(paths::ensure_layout_folder());
        ASSERT_TRUE(paths::ensure_backup_folder());
        write_config(test::sample_config("lumenstave-2.1.0.json"));
        controller_.startup();
        controller_.shutdown();
        ASSERT_TRUE(controller_.settings_loaded());
        // Someone else's file, which a link in our folders points at.
        theirs_ = fs::path(file("someone-else")) / "their-file.json";
        put(theirs_, kTheirs);
    }

    // A layout file of another's, named like one of ours.
    const std::string kTheirs =
        *layout_file::layout_text("Talk", Settings::Keystrokes{"RIGHT", "LEFT", "B", "DOWN", "UP", "W", 0.5});
    fs::path theirs_;
    ProfilesInterface profiles_{&settings_, &controller_};
};

TEST_F(OwnFileLinks, ALinkInPlaceOfOurFileIsReplacedAndTheirFileKept) {
    struct Case {
        const char* what;
        fs::path link;
        std::function<bool()> write;
    };
    const std::vector<Case> cases = {
        {"saving over a layout", paths::layout_dir() / "talk.json",
         [&] { return profiles_.save_layout(QStringLiteral("Talk"), true); }},
        {"the window's state", paths::window_state_file(),
         [&] { return WindowState::write(paths::window_state_file().string(), WindowState::Saved{}).has_value(); }},
        {"an export over a file", fs::path(file("export.json")),
         [&] { return profiles_.export_to(QString::fromStdString(file("export.json")), true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(c.link);
        fs::create_symlink(theirs_, c.link);
        EXPECT_TRUE(c.write()) << profiles_.error_text().toStdString();
        EXPECT_EQ(slurp(theirs_), kTheirs) << "written through the link";
        EXPECT_FALSE(fs::is_symlink(c.link));
        EXPECT_FALSE(slurp(c.link).empty());
    }
}

TEST_F(OwnFileLinks, ALinkedFolderInsideOursIsRefused) {
    const fs::path elsewhere = fs::path(file("their-folder"));
    fs::create_directories(elsewhere);
    struct Case {
        const char* what;
        fs::path folder;
        std::function<std::string()> write;  // the failure's text; empty on success
    };
    const std::vector<Case> cases = {
        {"a new layout", paths::layout_dir(),
         [&] {
             return profiles_.save_layout(QStringLiteral("New one")) ? std::string()
                                                                     : profiles_.error_text().toStdString();
         }},
        {"a backup", paths::backup_dir(),
         [&] {
             const auto kept = backups::keep(R"({"productType":4})", "Lumenstave");
             return kept ? std::string() : kept.error();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(c.folder);
        fs::create_directory_symlink(elsewhere, c.folder);
        const std::string failure = c.write();
        EXPECT_NE(failure.find("is a link or not a folder"), std::string::npos) << failure;
        EXPECT_TRUE(fs::is_empty(elsewhere));
        fs::remove(c.folder);
    }
}

}  // namespace
