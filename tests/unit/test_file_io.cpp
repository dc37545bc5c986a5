// Reading and writing files on the remote's volume when things go wrong: a
// failure at each step of a save, a volume that fills up, things that are not
// regular files in a file's place, and firmware copies that cannot finish.
//
// Built for Windows too, and run there under Wine; the cases that need what
// only POSIX systems have (FIFOs, device nodes, a tmpfs) are left out there.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "temp_folder.h"
#ifndef _WIN32
#include "bad_files.h"
#endif
#include "file_io_faults.h"
#include "util/file_io.h"

using namespace lumen;
using Step = file_io::testing::Step;
namespace fs = std::filesystem;

namespace {

fs::path native(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string slurp(const std::string& path) {
    std::ifstream in(native(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const std::string& path, const std::string& bytes) { std::ofstream(native(path), std::ios::binary) << bytes; }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class FileIo : public testing::Test {
protected:
    void TearDown() override { file_io::testing::clear_failures(); }
    std::string path(const char* name) const { return temp_.file(name); }
    test::TempFolder temp_;
};

#ifndef _WIN32

// A small tmpfs that fills up for real; skipped where mounting is not allowed.
class SmallVolume {
public:
    explicit SmallVolume(const std::string& where, const char* size) : where_(where) {
        fs::create_directories(where_);
        mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    ~SmallVolume() {
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // Takes all the free space but `keep` bytes.
    void fill(const std::string& name, std::uintmax_t keep = 0) {
        const auto free = fs::space(where_).available;
        put(where_ + "/" + name, std::string(free > keep ? free - keep : 0, 'x'));
    }

private:
    std::string where_;
    bool mounted_ = false;
};

#endif

const std::string kOld = R"({"firmwareVersion":"2.1.0","productType":4,"forwardAKey":147})";
const std::string kLonger = R"({"firmwareVersion":"2.1.0","productType":4,"forwardAKey":78,"backAKey":80,"x":1})";
const std::string kShorter = R"({"productType":4})";

}  // namespace

TEST_F(FileIo, AFailureAtAnyStepLeavesTheOldBytes) {
    struct Case {
        Step step;
        int error;
        const char* described;
        bool before_writing;  // no byte of the new content reached the file
    };
    const Case cases[] = {
        {Step::reserve, ENOSPC, "no room on the volume", true},
        {Step::reserve, EIO, "cannot reserve room", true},
        {Step::write, ENOSPC, "cannot write", true},
        {Step::write, EIO, "cannot write", true},
        {Step::truncate, EIO, "cannot truncate", false},
        {Step::sync, EIO, "cannot sync", false},
        {Step::close, EIO, "cannot close", false},
        {Step::read, EIO, "cannot read", true},
        {Step::open, ENOENT, "cannot open", true},
    };
    for (const auto& c : cases) {
        for (const std::string& next : {kLonger, kShorter}) {
            // Room is reserved only when the file grows, and a file is cut
            // only when it shrinks.
            if (c.step == Step::reserve && next.size() < kOld.size()) continue;
            if (c.step == Step::truncate && next.size() > kOld.size()) continue;
            SCOPED_TRACE(std::string(c.described) + " while writing " + std::to_string(next.size()) + " bytes");
            const std::string file = path("config.json");
            put(file, kOld);
            file_io::testing::fail_at(c.step, c.error);
            const auto written = file_io::write_in_place(file, next);
            ASSERT_FALSE(written);
            EXPECT_TRUE(contains(written.error(), c.described)) << written.error();
            EXPECT_TRUE(contains(written.error(), std::strerror(c.error))) << written.error();
            EXPECT_TRUE(
                contains(written.error(), c.before_writing ? "nothing was written" : "old content was put back"))
                << written.error();
            EXPECT_EQ(slurp(file), kOld);
        }
    }
}

TEST_F(FileIo, AWriteReplacesTheWholeContent) {
    const std::string file = path("config.json");
    for (const std::string& next : {kLonger, kShorter, std::string(), kOld}) {
        put(file, std::string(300, 'y'));
        ASSERT_TRUE(file_io::write_in_place(file, next));
        EXPECT_EQ(slurp(file), next);
    }
    // A missing file is made.
    fs::remove(file);
    ASSERT_TRUE(file_io::write_in_place(file, kOld));
    EXPECT_EQ(slurp(file), kOld);
}

// The volume goes away between any two steps of a save (every call from
// then on fails, the restore's too). The file then holds the old bytes, the
// new ones, or (between the write of a shorter record and its cut) the new
// record followed by blanks; never the old record's tail. Only a save that
// got through every step, read back included, is a success.
TEST_F(FileIo, AnUnplugBetweenAnyTwoStepsLeavesOldOrNew) {
    const std::string file = path("config.json");
    for (const std::string& next : {kLonger, kShorter}) {
        put(file, kOld);
        file_io::testing::unplug_at(1000, ENODEV);
        ASSERT_TRUE(file_io::write_in_place(file, next));
        const int steps = file_io::testing::calls_made();
        const std::string blanked = next + std::string(next.size() < kOld.size() ? kOld.size() - next.size() : 0, ' ');
        int old_left = 0, blanked_left = 0;
        for (int call = 1; call <= steps; ++call) {
            SCOPED_TRACE(std::to_string(next.size()) + " bytes, unplugged from call " + std::to_string(call));
            put(file, kOld);
            file_io::testing::unplug_at(call, ENODEV);
            const auto written = file_io::write_in_place(file, next);
            file_io::testing::clear_failures();
            const std::string left = slurp(file);
            if (written) {
                // Only the close of the read-back's own descriptor comes after
                // the check, and a read-only close loses nothing.
                EXPECT_EQ(left, next);
                continue;
            }
            EXPECT_TRUE(left == kOld || left == next || left == blanked) << left;
            old_left += left == kOld;
            blanked_left += left == blanked && left != next;
            // Whatever is left, the description never claims the old bytes
            // stand when they do not.
            if (left != kOld) {
                EXPECT_FALSE(contains(written.error(), "keeps its old content")) << written.error();
            }
            if (contains(written.error(), "nothing was written")) {
                EXPECT_EQ(left, kOld);
            }
        }
        std::printf(
            "[ figures  ] %zu-byte record over %zu: %d steps; unplugged before each: %d left the old bytes, "
            "%d the new record with blanks, %d the new bytes\n",
            next.size(), kOld.size(), steps, old_left, blanked_left, steps - old_left - blanked_left);
    }
}

TEST_F(FileIo, AFileThatASaveMadeIsRemovedWhenTheSaveFails) {
    const std::string file = path("config.json");
    file_io::testing::fail_at(Step::sync, EIO);
    const auto written = file_io::write_in_place(file, kOld);
    ASSERT_FALSE(written);
    EXPECT_TRUE(contains(written.error(), "the new file was removed")) << written.error();
    EXPECT_FALSE(fs::exists(file));
}

#ifndef _WIN32
TEST_F(FileIo, OnlyRegularFilesAreReadOrWritten) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* described;
    };
    std::vector<Case> cases = {
        {"a link to /dev/null", [](const std::string& p) { fs::create_symlink("/dev/null", p); }, "not a regular file"},
        {"a link to /dev/full", [](const std::string& p) { fs::create_symlink("/dev/full", p); }, "not a regular file"},
        {"a dangling link", [](const std::string& p) { fs::create_symlink(p + ".nowhere", p); }, "cannot open"},
    };
    for (const test::BadFile& bad : test::bad_files()) {
        if (bad.kind == test::BadFile::Kind::not_regular)
            cases.push_back({bad.what, [&bad](const std::string& p) { bad.make(p, kOld); }, bad.reason});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = path("config.json");
        fs::remove_all(file);
        c.make(file);
        const auto start = std::chrono::steady_clock::now();
        const auto read = file_io::read_regular_file(file, file_io::SETTINGS_FILE_LIMIT);
        ASSERT_FALSE(read);
        EXPECT_TRUE(contains(read.error(), c.described)) << read.error();
        const auto written = file_io::write_in_place(file, kOld);
        ASSERT_FALSE(written);
        EXPECT_TRUE(contains(written.error(), c.described) || contains(written.error(), "cannot open"))
            << written.error();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));  // nothing blocked
        EXPECT_FALSE(fs::exists(file + ".nowhere"));
    }
}

#endif

TEST_F(FileIo, ReadsAreBounded) {
    const std::string file = path("config.json");
    // 200 MB that take no room: refused from its size, without being read.
    put(file, "");
    fs::resize_file(file, 200u * 1024 * 1024);
    const auto start = std::chrono::steady_clock::now();
    const auto read = file_io::read_regular_file(file, file_io::SETTINGS_FILE_LIMIT);
    ASSERT_FALSE(read);
    EXPECT_TRUE(contains(read.error(), "too large")) << read.error();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

    put(file, std::string(file_io::SETTINGS_FILE_LIMIT, '{'));
    EXPECT_TRUE(file_io::read_regular_file(file, file_io::SETTINGS_FILE_LIMIT));
    EXPECT_FALSE(file_io::read_regular_file(file, file_io::SETTINGS_FILE_LIMIT - 1));
    // Nor is such a file replaced: its old bytes could not be put back.
    fs::resize_file(file, file_io::SETTINGS_FILE_LIMIT + 1);
    EXPECT_FALSE(file_io::write_in_place(file, kOld));
    EXPECT_EQ(fs::file_size(file), file_io::SETTINGS_FILE_LIMIT + 1);
}

#ifndef _WIN32
TEST_F(FileIo, AFullVolumeKeepsTheOldRecord) {
    const std::string where = path("volume");
    SmallVolume volume(where, "8k");
    if (!volume.mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    const std::string file = where + "/config.json";
    const std::string old(4000, 'o');
    put(file, old);
    volume.fill("filler");
    // The new record needs one more block than the volume has.
    const auto written = file_io::write_in_place(file, std::string(5000, 'n'));
    ASSERT_FALSE(written);
    EXPECT_TRUE(contains(written.error(), "no room on the volume")) << written.error();
    EXPECT_EQ(slurp(file), old);
    // A record that fits in the blocks the file has is written.
    ASSERT_TRUE(file_io::write_in_place(file, std::string(4096, 'n')));
    EXPECT_EQ(slurp(file), std::string(4096, 'n'));
}

TEST_F(FileIo, FirmwareCopiesAreCheckedFirstAndNeverLeftHalfDone) {
    const std::string where = path("volume");
    SmallVolume volume(where, "64k");
    if (!volume.mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    const std::string image = path("fw.bin");
    put(image, std::string(20000, 'f'));
    put(where + "/config.json", kOld);

    // The plan refuses what cannot work, before anything is touched.
    EXPECT_TRUE(file_io::plan_copy(image, where + "/fw.bin"));
    const auto same = file_io::plan_copy(where + "/config.json", where + "/config.json");
    ASSERT_FALSE(same);
    EXPECT_TRUE(contains(same.error(), "is the file it would be copied to")) << same.error();
    fs::create_hard_link(where + "/config.json", where + "/other-name.bin");
    EXPECT_FALSE(file_io::plan_copy(where + "/other-name.bin", where + "/config.json"));
    EXPECT_FALSE(file_io::plan_copy(path("missing.bin"), where + "/missing.bin"));
    EXPECT_FALSE(file_io::plan_copy(temp_.path().string(), where + "/folder"));
    volume.fill("filler", 8192);
    const auto full = file_io::plan_copy(image, where + "/fw.bin");
    ASSERT_FALSE(full);
    EXPECT_TRUE(contains(full.error(), "not enough room")) << full.error();
    EXPECT_EQ(slurp(where + "/config.json"), kOld);

    // A copy that fails on the way removes what it wrote.
    fs::remove(where + "/filler");
    for (const Step step : {Step::reserve, Step::write, Step::sync, Step::close, Step::read}) {
        file_io::testing::fail_at(step, EIO);
        const auto copied = file_io::copy_synced(image, where + "/fw.bin");
        ASSERT_FALSE(copied);
        EXPECT_TRUE(contains(copied.error(), "the partial copy was removed")) << copied.error();
        EXPECT_FALSE(fs::exists(where + "/fw.bin"));
    }
    // A volume that fills during the copy, and a copy that is cancelled.
    volume.fill("filler", 8192);
    EXPECT_FALSE(file_io::copy_synced(image, where + "/fw.bin"));
    EXPECT_FALSE(fs::exists(where + "/fw.bin"));
    fs::remove(where + "/filler");
    const auto cancelled = file_io::copy_synced(
        image, where + "/fw.bin", [](file_io::CopyStage, std::uint64_t copied, std::uint64_t) { return copied == 0; });
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(contains(cancelled.error(), "cancelled")) << cancelled.error();
    EXPECT_FALSE(fs::exists(where + "/fw.bin"));

    std::uint64_t last = 0;
    bool synced = false;
    ASSERT_TRUE(file_io::copy_synced(image, where + "/fw.bin",
                                     [&](file_io::CopyStage stage, std::uint64_t copied, std::uint64_t total) {
                                         EXPECT_EQ(total, 20000u);
                                         EXPECT_GE(copied, last);
                                         last = copied;
                                         synced = synced || stage == file_io::CopyStage::syncing;
                                         return true;
                                     }));
    EXPECT_EQ(last, 20000u);
    EXPECT_TRUE(synced);
    EXPECT_EQ(slurp(where + "/fw.bin"), std::string(20000, 'f'));
}
#endif
