// Files on the computer's own disk are written whole and only inside our
// folders: a failure at any step leaves the old file and no stray new one; a
// link in place of the file is replaced, never written through; a link in
// place of a folder of ours is refused.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "file_io_faults.h"
#include "temp_folder.h"
#include "util/file_io.h"

namespace fs = std::filesystem;
using lumen::file_io::Existing;
using lumen::file_io::write_whole;
namespace faults = lumen::file_io::testing;

namespace {

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class WholeFiles : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root() / "layouts");
        fs::create_directories(elsewhere());
    }
    void TearDown() override { faults::clear_failures(); }
    fs::path root() const { return temp_.path() / "ours"; }
    fs::path elsewhere() const { return temp_.path() / "someone-else"; }
    fs::path file() const { return root() / "layouts" / "talk.json"; }
    std::expected<void, std::string> write(const std::string& bytes, Existing existing = Existing::replace) const {
        return write_whole(root().string(), file().string(), bytes, existing);
    }
    // Everything in the layouts folder but the file itself: no temporary
    // file may stay behind.
    int strays() const {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(root() / "layouts"))
            if (entry.path() != file()) ++count;
        return count;
    }

    lumen::test::TempFolder temp_;
};

TEST_F(WholeFiles, ANewFileAndAReplacedOneHoldTheWholeNewContentForTheOwnerOnly) {
    ASSERT_TRUE(write("first"));
    EXPECT_EQ(slurp(file()), "first");
    ASSERT_TRUE(write("second, longer"));
    EXPECT_EQ(slurp(file()), "second, longer");
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(strays(), 0);

    const auto kept = write("third", Existing::keep);
    ASSERT_FALSE(kept);
    EXPECT_NE(kept.error().find("exists already"), std::string::npos) << kept.error();
    EXPECT_EQ(slurp(file()), "second, longer");
    EXPECT_EQ(strays(), 0);
}

TEST_F(WholeFiles, ALinkInPlaceOfTheFileIsReplacedNotWrittenThrough) {
    put(elsewhere() / "theirs.json", "theirs");
    fs::create_symlink(elsewhere() / "theirs.json", file());
    EXPECT_FALSE(write("ours", Existing::keep));
    ASSERT_TRUE(write("ours"));
    EXPECT_FALSE(fs::is_symlink(file()));
    EXPECT_EQ(slurp(file()), "ours");
    EXPECT_EQ(slurp(elsewhere() / "theirs.json"), "theirs");
}

TEST_F(WholeFiles, ALinkedFolderInsideOursIsRefused) {
    fs::remove_all(root() / "layouts");
    fs::create_directory_symlink(elsewhere(), root() / "layouts");
    const auto written = write("ours");
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("is a link or not a folder"), std::string::npos) << written.error();
    EXPECT_TRUE(fs::is_empty(elsewhere()));

    // A file in place of the folder likewise; a path outside the folder is no file of ours.
    fs::remove(root() / "layouts");
    put(root() / "layouts", "in the way");
    EXPECT_FALSE(write("ours"));
    EXPECT_FALSE(write_whole(root().string(), (root() / ".." / "someone-else" / "x.json").string(), "ours"));
    EXPECT_FALSE(fs::exists(elsewhere() / "x.json"));
}

TEST_F(WholeFiles, TheFolderItselfMayBeALink) {
    const fs::path linked = temp_.path() / "linked";
    fs::create_directory_symlink(root(), linked);
    ASSERT_TRUE(write_whole(linked.string(), (linked / "layouts" / "talk.json").string(), "through the top"));
    EXPECT_EQ(slurp(file()), "through the top");
}

TEST_F(WholeFiles, AFolderInPlaceOfTheFileIsRefused) {
    fs::create_directory(file());
    const auto written = write("ours");
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("is a folder"), std::string::npos) << written.error();
    EXPECT_TRUE(fs::is_directory(file()));
}

// Each step failing, as a full or broken disk makes it fail: the failure is
// reported, the old file keeps its bytes, and nothing new stays behind.
TEST_F(WholeFiles, AFailureAtAnyStepLeavesTheOldFileAndNoStray) {
    struct Case {
        const char* what;
        faults::Step step;
        int error;
        const char* said;
    };
    const Case cases[] = {
        {"create", faults::Step::open, EACCES, "cannot create a file in"},
        {"reserve", faults::Step::reserve, ENOSPC, "no room on the volume"},
        {"write", faults::Step::write, ENOSPC, "no room on the volume"},
        {"write_broken", faults::Step::write, EIO, "cannot write"},
        {"sync", faults::Step::sync, EIO, "cannot sync"},
        {"close", faults::Step::close, EIO, "cannot close"},
        {"rename", faults::Step::rename, EXDEV, "cannot put the new file in place"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(file(), "old");
        faults::fail_at(c.step, c.error, 1, 1, file().string());
        const auto written = write("new content");
        faults::clear_failures();
        ASSERT_FALSE(written);
        EXPECT_NE(written.error().find(c.said), std::string::npos) << written.error();
        EXPECT_NE(written.error().find("nothing was written"), std::string::npos) << written.error();
        EXPECT_EQ(slurp(file()), "old");
        EXPECT_EQ(strays(), 0);
    }
    // The folder's sync, after the rename: the new file is there, but the
    // save does not claim to be safe.
    put(file(), "old");
    faults::fail_at(faults::Step::sync, EIO, 2, 1, file().string());
    const auto written = write("new content");
    faults::clear_failures();
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("sync the folder"), std::string::npos) << written.error();
    EXPECT_EQ(slurp(file()), "new content");
    EXPECT_EQ(strays(), 0);
}

}  // namespace
