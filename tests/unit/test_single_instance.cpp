// One window per person: a second start of the real program brings the
// first window forward and ends with status 0; a socket left by a window
// that was killed does not keep the next start from becoming the first.
#include <chrono>
#include <thread>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "test_support.h"

using namespace lumen::test;
using namespace std::chrono_literals;

namespace {

// SetUp() writes this as qml/main.qml beside the copied executable, so the tests run with a bare
// 320 by 200 window in place of a full interface.
const QByteArray kWindowDocument = R"(import QtQuick
Window {
    visible: true
    width: 320
    height: 200
}
)";

// Each test gets a fresh fixture with its own home, program and runtime folders. All starts within
// one test share these, so they can find each other's socket but no window outside the test.
class OneWindow : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid() && program_.isValid() && runtime_.isValid());
        app_ = program_.filePath(QStringLiteral("lumenstave-configuration"));
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(LUMEN_APP_PATH), app_));
        QFile::setPermissions(app_, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);
        write_file(program_.filePath(QStringLiteral("qml/main.qml")), kWindowDocument);
        // The XDG rules require the runtime directory to belong to its user alone, with mode 0700.
        QFile::setPermissions(runtime_.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Runs after a failed assertion too, so no window outlives its test. The wait lets each
    // process end before its folders are removed.
    void TearDown() override {
        for (QProcess* window : {&first_, &third_}) {
            if (window->state() == QProcess::NotRunning) continue;
            window->kill();
            window->waitForFinished(5000);
        }
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = app_environment(home_.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        return env;
    }
    // QDir::System is needed because Qt lists Unix sockets as system entries; QDir::Files alone
    // would miss them.
    QStringList sockets() const {
        return QDir(runtime_.path()).entryList({QStringLiteral("*.socket")}, QDir::System | QDir::Files);
    }
    // Starts a window and waits until its event loop runs (it listens for
    // later starts from before its window is made).
    void open(QProcess& window) {
        window.setProcessEnvironment(environment());
        window.setProcessChannelMode(QProcess::MergedChannels);
        window.start(app_, {});
        ASSERT_TRUE(window.waitForStarted());
        const auto until = std::chrono::steady_clock::now() + 30s;
        // Stops early if the process dies, so a failed start is reported with its output at once,
        // not after 30 s.
        while (std::chrono::steady_clock::now() < until && window.state() == QProcess::Running &&
               !said(window, "Starting up"))
            window.waitForReadyRead(100);
        ASSERT_EQ(window.state(), QProcess::Running) << output(window);
    }
    // readAll() empties the process's buffer, so the text is gathered in seen_. A message split
    // over two reads still matches, and one read along with an earlier message is not lost.
    bool said(QProcess& window, const char* text) {
        seen_[&window] += window.readAll();
        return seen_[&window].contains(text);
    }
    std::string output(QProcess& window) {
        seen_[&window] += window.readAll();
        return seen_[&window].toStdString();
    }
    // Waits in slices of at most 100 ms; the last said() also catches output that arrived as the
    // time ran out.
    bool says_within(QProcess& window, const char* text, std::chrono::milliseconds wait) {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (!said(window, text) && std::chrono::steady_clock::now() < until) window.waitForReadyRead(100);
        return said(window, text);
    }
    RunResult second_start() { return run_program(app_, {}, environment(), 20000); }

    // Members are destroyed in reverse order, so the processes go before the folders they use.
    QTemporaryDir home_, program_, runtime_;
    QString app_;
    QProcess first_, third_;
    std::map<QProcess*, QByteArray> seen_;
};

TEST_F(OneWindow, ASecondStartBringsTheFirstForwardAndEnds) {
    open(first_);
    const RunResult second = second_start();
    EXPECT_FALSE(second.crashed);
    EXPECT_EQ(second.exit_code, 0) << second.standard_error.toStdString();
    EXPECT_TRUE(second.standard_output.contains("it was asked to come forward"))
        << second.standard_output.toStdString();
    EXPECT_TRUE(says_within(first_, "Another start asked for this window", 10s)) << output(first_);
    EXPECT_TRUE(says_within(first_, "Brought the window forward (raised, activation requested)", 10s))
        << output(first_);
    EXPECT_EQ(first_.state(), QProcess::Running);

    // A second ask works as the first did.
    EXPECT_EQ(second_start().exit_code, 0);
    // seen_ still holds the first ask's messages, so says_within() would match them at once; the
    // exit status and the running window are checked instead.
    EXPECT_EQ(first_.state(), QProcess::Running);
}

TEST_F(OneWindow, ASocketLeftByAKilledWindowDoesNotBlockTheNextStart) {
    open(first_);
    ASSERT_EQ(sockets().size(), 1);
    // On Unix this is SIGKILL, which gives the window no chance to remove its socket.
    first_.kill();
    first_.waitForFinished(5000);
    ASSERT_EQ(sockets().size(), 1) << "a killed window leaves its socket";

    // The next start becomes the window; the one after it hands over to it.
    open(third_);
    EXPECT_EQ(third_.state(), QProcess::Running);
    const RunResult fourth = second_start();
    EXPECT_EQ(fourth.exit_code, 0) << fourth.standard_error.toStdString();
    EXPECT_TRUE(says_within(third_, "Brought the window forward", 10s)) << output(third_);
}

}  // namespace
