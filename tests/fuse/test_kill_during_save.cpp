// A save through the real controller, stopped at random points: on a slow
// file system of our own (FUSE), a kill at any moment leaves the remote's
// file with its old bytes or the new ones (or the new record followed by
// blanks, for the moment between the write of a shorter record and its cut),
// and another program writing meanwhile is never reported as our success:
// afterwards the file holds one whole record, ours or theirs, and the save's
// words say which. Skipped where FUSE cannot be mounted.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include "sample_files.h"
#include "slow_fs_mount.h"
#include "settings.h"
#include "util/settings_model.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int kDelayMs = 15;

// The remote's record as the simulator makes it; forward A is RIGHT (148).
const std::string kOld = lumen::test::sample_config("defaults.json");

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class SlowVolume : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        backing_ = temp_.filePath(QStringLiteral("backing")).toStdString();
        mount_ = temp_.filePath(QStringLiteral("LUMENSTAVE")).toStdString();
        fs::create_directories(backing_);
        fs::create_directories(mount_);
        fs::create_directories(temp_.filePath(QStringLiteral("home")).toStdString());
        if (!fs_.mount(QStringLiteral(LUMEN_SLOW_FS_PATH), backing_, mount_, kDelayMs, writer_))
            GTEST_SKIP() << "FUSE cannot be mounted here";
    }
    void TearDown() override { fs_.stop(); }

    // Starts one save of forward A = `key` through the controller.
    void start_save(QProcess& save, const char* key, bool keep_output = false) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUMENSTAVE_SIMULATED_VOLUME"), QString::fromStdString(mount_));
        env.insert(QStringLiteral("HOME"), temp_.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        save.setProcessEnvironment(env);
        if (!keep_output) save.setStandardOutputFile(QProcess::nullDevice());
        save.start(QStringLiteral(LUMEN_SAVE_ONCE_PATH), {QString::fromUtf8(key)});
        ASSERT_TRUE(save.waitForStarted());
    }
    std::string file() const { return backing_ + "/config.json"; }

    QTemporaryDir temp_;
    // Another program's write at one point of the save (see lumen-slow-fs).
    QString writer_;
    std::string backing_, mount_;
    lumen::test::SlowFsMount fs_;
};

}  // namespace

TEST_F(SlowVolume, AKillAtAnyPointLeavesOldOrNewBytes) {
    struct Variant {
        const char* key;
        std::string saved;  // what a save that runs to its end leaves
        double seconds = 0;
    };
    // "A" (65) makes the record one byte shorter, a snowman (9731) one longer.
    std::vector<Variant> variants{{"A", {}}, {"\u2603", {}}};
    for (auto& v : variants) {
        put(file(), kOld);
        QProcess save;
        const auto start = std::chrono::steady_clock::now();
        start_save(save, v.key);
        ASSERT_TRUE(save.waitForFinished(30000));
        v.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(save.exitCode(), 0);
        v.saved = slurp(file());
        ASSERT_NE(v.saved, kOld);
    }

    std::mt19937 random(20261216);
    constexpr int kRuns = 30;
    for (auto& v : variants) {
        const std::string blanked =
            v.saved + std::string(v.saved.size() < kOld.size() ? kOld.size() - v.saved.size() : 0, ' ');
        int old_left = 0, new_left = 0, blanked_left = 0, mixed = 0;
        for (int run = 0; run < kRuns; ++run) {
            put(file(), kOld);
            QProcess save;
            start_save(save, v.key);
            std::uniform_int_distribution<int> at(0, static_cast<int>(v.seconds * 1000));
            const int kill_after = at(random);
            std::this_thread::sleep_for(std::chrono::milliseconds(kill_after));
            save.kill();
            save.waitForFinished(10000);
            // A call the file system had begun finishes after the kill.
            std::this_thread::sleep_for(std::chrono::milliseconds(3 * kDelayMs));
            const std::string left = slurp(file());
            if (left == kOld) {
                ++old_left;
            } else if (left == v.saved) {
                ++new_left;
            } else if (left == blanked) {
                ++blanked_left;
                // Such a file still reads as the new record.
                EXPECT_TRUE(lumen::FirmwareSettings::from_json_text(left));
            } else {
                ++mixed;
                ADD_FAILURE() << "killed after " << kill_after << " ms: " << left;
            }
        }
        std::printf(
            "[ figures  ] %zu-byte record over %zu bytes, a save of %.2f s (%d ms per file system call), "
            "%d kills: %d old, %d new, %d new with blanks, %d mixed\n",
            v.saved.size(), kOld.size(), v.seconds, kDelayMs, kRuns, old_left, new_left, blanked_left, mixed);
        EXPECT_EQ(mixed, 0);
    }
}

// Another program writes its own record while our save runs. A save
// reported as done left our bytes, or theirs whole when they came after our
// check; never their record cut to our length or ours with their tail.
TEST_F(SlowVolume, AnotherWritersBytesAreNeverOurSuccess) {
    put(file(), kOld);
    QProcess probe;
    const auto start = std::chrono::steady_clock::now();
    start_save(probe, "A");
    ASSERT_TRUE(probe.waitForFinished(30000));
    ASSERT_EQ(probe.exitCode(), 0);
    const std::string ours = slurp(file());
    const int duration_ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    const auto with_their_delay = [](std::string record) {
        return record.replace(record.find("\"keystrokeDelayTime\":0"), 22, "\"keystrokeDelayTime\":750");
    };
    const std::string theirs = with_their_delay(kOld);
    // Our save on top of their record, when theirs came before our read.
    const std::string ours_on_theirs = with_their_delay(ours);

    std::mt19937 random(7);
    std::uniform_int_distribution<int> at(0, duration_ms);
    int ours_left = 0, theirs_after = 0, refused = 0;
    for (int run = 0; run < 20; ++run) {
        put(file(), kOld);
        QProcess save;
        start_save(save, "A");
        std::this_thread::sleep_for(std::chrono::milliseconds(at(random)));
        put(file(), theirs);  // straight to the volume, beside our save
        ASSERT_TRUE(save.waitForFinished(30000));
        const std::string left = slurp(file());
        if (save.exitCode() != 0) {
            ++refused;
            // Refused, the remote still holds one whole record.
            EXPECT_TRUE(lumen::FirmwareSettings::from_json_text(left)) << left;
        } else if (left == ours || left == ours_on_theirs) {
            ++ours_left;
        } else {
            EXPECT_EQ(left, theirs);
            ++theirs_after;
        }
    }
    std::printf(
        "[ figures  ] another writer at a random point of 20 saves: %d saved with our bytes there, %d saved "
        "before their write came, %d reported failed\n",
        ours_left, theirs_after, refused);
}

namespace {

// Their record: ours and theirs differ in length both ways.
const std::string kTheirsLonger = lumen::test::with_replaced(
    kOld, R"("lightCueAnimation":null})", R"("lightCueAnimation":null,"theirs":")" + std::string(100, 'x') + "\"}");
const std::string kTheirsShorter =
    lumen::test::with_replaced(kOld, R"(,"lightRepeatA":null,"lightRepeatB":null,"lightCueAnimation":null)", "");

struct WriterCase {
    const char* name;
    const char* key;   // ours: "A" is one byte shorter than the old record, "RCTRL + F5" one longer
    const char* call;  // their write comes just before our first such call
    const std::string* theirs;
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

class OtherWriter : public SlowVolume, public testing::WithParamInterface<WriterCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        put(temp_.filePath(QStringLiteral("theirs.json")).toStdString(), *GetParam().theirs);
        writer_ = QStringLiteral("%1 1 %2").arg(QString::fromLatin1(GetParam().call),
                                                temp_.filePath(QStringLiteral("theirs.json")));
        SlowVolume::SetUp();
    }
};

}  // namespace

// Another program writes its whole record at one point of our save. After it
// the remote holds one whole record, ours or theirs, and the save's words
// say which: success only for our bytes.
TEST_P(OtherWriter, LeavesOneWholeRecordAndSaysWhose) {
    const WriterCase& c = GetParam();
    put(file(), kOld);
    QProcess save;
    start_save(save, c.key, true);
    ASSERT_TRUE(save.waitForFinished(30000));
    // The log, then what the save said.
    const QStringList lines = QString::fromUtf8(save.readAllStandardOutput()).split(QLatin1Char('\n'));
    const std::string said = lines.size() >= 2 ? lines[lines.size() - 2].toStdString() : std::string();
    const std::string left = slurp(file());
    const auto record = lumen::FirmwareSettings::from_json_text(left);
    ASSERT_TRUE(record) << "not a whole record: " << left;
    const bool ours = record->forwardAKey == (std::string(c.key) == "A" ? 65 : 132);
    if (save.exitCode() == 0) {
        EXPECT_TRUE(ours) << left;
    } else {
        EXPECT_EQ(left, *c.theirs);
        EXPECT_NE(said.find("another program"), std::string::npos) << said;
    }
    std::printf("[ figures  ] %s: exit %d, the remote holds %s; the save said \"%s\"\n", c.name, save.exitCode(),
                ours ? "ours" : "theirs", said.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    SlowVolume, OtherWriter,
    testing::Values(WriterCase{"longer_theirs_before_our_reserve", "RCTRL + F5", "fallocate", &kTheirsLonger},
                    WriterCase{"longer_theirs_before_our_write", "RCTRL + F5", "write", &kTheirsLonger},
                    WriterCase{"shorter_theirs_before_our_write", "RCTRL + F5", "write", &kTheirsShorter},
                    WriterCase{"longer_theirs_before_our_write_of_a_shorter_record", "A", "write", &kTheirsLonger},
                    WriterCase{"longer_theirs_before_our_cut", "A", "truncate", &kTheirsLonger},
                    WriterCase{"shorter_theirs_before_our_cut", "A", "truncate", &kTheirsShorter},
                    WriterCase{"longer_theirs_before_our_sync", "RCTRL + F5", "fsync", &kTheirsLonger},
                    WriterCase{"shorter_theirs_before_our_sync", "A", "fsync", &kTheirsShorter}),
    [](const testing::TestParamInfo<WriterCase>& info) { return info.param.name; });
