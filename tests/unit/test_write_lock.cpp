// The program's one write lock: held by another process it makes a writer
// wait a bounded time and then say so; a holder that was killed never blocks
// the next one; within one process it nests on a thread and keeps other
// threads out; it never follows a link.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <QProcess>
#include <gtest/gtest.h>

#include "layout_file.h"
#include "test_support.h"
#include "util/paths.h"
#include "util/write_lock.h"

using namespace std::chrono_literals;
using lumen::WriteLock;
namespace fs = std::filesystem;

namespace {

// Another process that holds the lock file's lock until it is killed.
class Holder {
public:
    Holder() {
        EXPECT_TRUE(lumen::paths::ensure_data_folder());
        process_.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                                   QStringLiteral("import fcntl, sys, time\n"
                                                                  "f = open(sys.argv[1], 'a')\n"
                                                                  "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                                                  "print('held', flush=True)\n"
                                                                  "time.sleep(60)\n"),
                                                   QString::fromStdString(WriteLock::file().string())});
        held_ = process_.waitForReadyRead(10000) && process_.readAll().startsWith("held");
    }
    ~Holder() { kill(); }
    bool held() const { return held_; }
    void kill() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(5000);
    }

private:
    QProcess process_;
    bool held_ = false;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(WriteLock, AnotherProcessHoldingItCostsABoundedWaitAndAMessage) {
    Holder other;
    ASSERT_TRUE(other.held());
    const auto start = std::chrono::steady_clock::now();
    const auto lock = WriteLock::take(300ms);
    const double waited = seconds_since(start);
    ASSERT_FALSE(lock);
    EXPECT_GE(waited, 0.29);
    EXPECT_LT(waited, 2.0);
    EXPECT_NE(lock.error().find("another copy of Lumenstave Configuration"), std::string::npos) << lock.error();
    EXPECT_NE(lock.error().find("nothing was written"), std::string::npos) << lock.error();

    // Killed while holding it: the next writer gets it at once.
    other.kill();
    const auto again = std::chrono::steady_clock::now();
    const auto taken = WriteLock::take(3s);
    ASSERT_TRUE(taken) << taken.error();
    EXPECT_LT(seconds_since(again), 0.5);
}

// Whether another process can take the lock file's flock at once.
bool another_process_can_lock() {
    QProcess probe;
    probe.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                            QStringLiteral("import fcntl, sys\n"
                                                           "f = open(sys.argv[1], 'a')\n"
                                                           "fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"),
                                            QString::fromStdString(WriteLock::file().string())});
    EXPECT_TRUE(probe.waitForFinished(10000));
    return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

TEST(WriteLock, AWriterThatLetGoLetsTheOtherProcessIn) {
    {
        const auto lock = WriteLock::take();
        ASSERT_TRUE(lock) << lock.error();
        EXPECT_FALSE(another_process_can_lock()) << "another process took the lock while we held it";
    }
    EXPECT_TRUE(another_process_can_lock()) << "the lock was not let go";
}

TEST(WriteLock, NestsOnOneThreadAndKeepsOtherThreadsOut) {
    auto outer = WriteLock::take();
    ASSERT_TRUE(outer) << outer.error();
    {
        const auto inner = WriteLock::take(0ms);
        ASSERT_TRUE(inner) << inner.error();
    }
    // Still held after the inner one let go.
    bool short_wait_failed = false;
    std::thread([&] { short_wait_failed = !WriteLock::take(100ms); }).join();
    EXPECT_TRUE(short_wait_failed);

    bool long_wait_got_it = false;
    std::thread waiter([&] { long_wait_got_it = WriteLock::take(5s).has_value(); });
    std::this_thread::sleep_for(100ms);
    outer = std::unexpected(std::string());  // lets go
    waiter.join();
    EXPECT_TRUE(long_wait_got_it);
}

TEST(WriteLock, ALinkInPlaceOfTheLockFileIsNotFollowed) {
    ASSERT_TRUE(lumen::paths::ensure_data_folder());
    const fs::path elsewhere = lumen::paths::home_dir() / "someone-elses-file";
    std::ofstream(elsewhere) << "theirs";
    fs::remove(WriteLock::file());
    fs::create_symlink(elsewhere, WriteLock::file());
    const auto lock = WriteLock::take(100ms);
    EXPECT_FALSE(lock);
    fs::remove(WriteLock::file());
    std::ifstream in(elsewhere);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "theirs");
}

// Two processes saving the same layout 40 times each, begun together, in
// rounds from an empty layouts folder: every save succeeds, and the folder
// ends with one whole layout file for the name, never two files for it, a
// stray or a file that does not read.
TEST(WriteLock, TwoProcessesSavingOneLayoutLeaveOneWholeFile) {
    const QProcessEnvironment env =
        lumen::test::app_environment(QString::fromStdString(lumen::paths::home_dir().string()));
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(lumen::paths::layout_dir());
        QProcess one, two;
        for (auto [saver, key] : {std::pair{&one, "F5"}, std::pair{&two, "CTRL + F5"}}) {
            saver->setProcessEnvironment(env);
            saver->setProcessChannelMode(QProcess::MergedChannels);
            saver->start(QStringLiteral(LUMEN_LAYOUT_SAVER_PATH),
                         {QStringLiteral("Talk"), QStringLiteral("40"), QString::fromLatin1(key)});
            ASSERT_TRUE(saver->waitForStarted());
        }
        std::this_thread::sleep_for(100ms);  // both ready
        for (QProcess* saver : {&one, &two}) {
            saver->write("go\n");
            saver->closeWriteChannel();
        }
        for (QProcess* saver : {&one, &two}) {
            ASSERT_TRUE(saver->waitForFinished(60000));
            EXPECT_EQ(saver->exitCode(), 0) << saver->readAll().toStdString();
        }
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(lumen::paths::layout_dir())) files.push_back(entry.path());
        EXPECT_EQ(files.size(), 1u) << "duplicate or stray files for one layout";
        for (const fs::path& file : files) {
            const auto read = lumen::layout_file::read_layout(file.string());
            EXPECT_TRUE(read) << file << ": " << (read ? std::string() : read.error().plain);
        }
    }
}

}  // namespace
