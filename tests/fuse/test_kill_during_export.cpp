// Files on the computer's own disk are written whole: the real program's
// --export, killed at random points while it writes its file to a slow file
// system of our own (FUSE), leaves no file or the whole new one, never an
// empty or partial one. Skipped where FUSE cannot be mounted.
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
#include "test_support.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int kDelayMs = 40;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SlowDisk : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        backing_ = temp_.filePath(QStringLiteral("backing")).toStdString();
        mount_ = temp_.filePath(QStringLiteral("slow")).toStdString();
        volume_ = temp_.filePath(QStringLiteral("LUMENSTAVE")).toStdString();
        for (const auto& dir : {backing_, mount_, volume_}) fs::create_directories(dir);
        fs::create_directories(temp_.filePath(QStringLiteral("home")).toStdString());
        std::ofstream(volume_ + "/config.json", std::ios::binary) << lumen::test::sample_config("defaults.json");
        if (!fs_.mount(QStringLiteral(LUMEN_SLOW_FS_PATH), backing_, mount_, kDelayMs))
            GTEST_SKIP() << "FUSE cannot be mounted here";
    }
    void TearDown() override { fs_.stop(); }

    // Each run exports to a name of its own, so that a file system call of
    // an earlier, killed run that finishes late cannot count in this one.
    void start_export(QProcess& run, int number) {
        QProcessEnvironment env = lumen::test::app_environment(temp_.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("LUMENSTAVE_SIMULATED_VOLUME"), QString::fromStdString(volume_));
        run.setProcessEnvironment(env);
        run.setStandardOutputFile(QProcess::nullDevice());
        run.setStandardErrorFile(QProcess::nullDevice());
        run.start(QStringLiteral(LUMEN_APP_PATH), {QStringLiteral("--export"), QString::fromStdString(target(number)),
                                                   QStringLiteral("--wait"), QStringLiteral("5")});
        ASSERT_TRUE(run.waitForStarted());
    }
    std::string target(int number) const { return mount_ + "/talk-" + std::to_string(number) + ".json"; }
    std::string in_backing(int number) const { return backing_ + "/talk-" + std::to_string(number) + ".json"; }

    QTemporaryDir temp_;
    std::string backing_, mount_, volume_;
    lumen::test::SlowFsMount fs_;
};

}  // namespace

TEST_F(SlowDisk, AKillAtAnyPointOfAnExportLeavesNoFileOrTheWholeFile) {
    QProcess probe;
    const auto start = std::chrono::steady_clock::now();
    start_export(probe, 0);
    ASSERT_TRUE(probe.waitForFinished(30000));
    const int duration_ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    ASSERT_EQ(probe.exitCode(), 0);
    const std::string whole = slurp(in_backing(0));
    ASSERT_FALSE(whole.empty());

    std::mt19937 random(20270105);
    // Some kills come after the end, for the whole file.
    std::uniform_int_distribution<int> at(0, duration_ms * 3 / 2);
    constexpr int kRuns = 20;
    int none = 0, complete = 0, broken = 0;
    for (int run = 0; run < kRuns; ++run) {
        QProcess exporter;
        start_export(exporter, run + 1);
        const int kill_after = at(random);
        std::this_thread::sleep_for(std::chrono::milliseconds(kill_after));
        exporter.kill();
        exporter.waitForFinished(10000);
        // A call the file system had begun finishes after the kill.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * kDelayMs));
        std::error_code ec;
        const std::string left = in_backing(run + 1);
        if (!fs::exists(left, ec)) {
            ++none;
        } else if (slurp(left) == whole) {
            ++complete;
        } else {
            ++broken;
            ADD_FAILURE() << "killed after " << kill_after << " ms: '" << slurp(left) << "'";
        }
    }
    std::printf(
        "[ figures  ] an export of %.2f s (%d ms per file system call), %d kills: %d no file, %d whole, "
        "%d empty or partial\n",
        duration_ms / 1000.0, kDelayMs, kRuns, none, complete, broken);
    EXPECT_EQ(broken, 0);
}
