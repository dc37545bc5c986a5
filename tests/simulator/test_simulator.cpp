// The simulated remote: lumenstave-simulator keeps a folder, and detection
// with LUMENSTAVE_SIMULATED_VOLUME finds the remote there and loses it when
// it is unplugged.
#include <csignal>
#include <functional>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "test_support.h"
#include "util/config.h"

namespace {

using lumen::DetectionResult;

// Waits for a condition that another process brings about; the deadline only
// keeps a broken simulator from hanging the test.
bool eventually(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(30000);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(20);
    }
    return true;
}

class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(parent.isValid());
        qputenv(lumen::SIMULATED_VOLUME_VARIABLE.data(), volume.toUtf8());
        simulator.setProgram(QStringLiteral(LUMEN_SIMULATOR_PATH));
        simulator.setArguments({volume, QStringLiteral("--reboot-delay"), QStringLiteral("100"),
                                QStringLiteral("--update-delay"), QStringLiteral("100")});
        simulator.setProcessChannelMode(QProcess::MergedChannels);
        simulator.start();
        ASSERT_TRUE(simulator.waitForStarted(10000));
    }
    void TearDown() override {
        if (simulator.state() != QProcess::NotRunning) {
            simulator.kill();
            simulator.waitForFinished(10000);
        }
        qunsetenv(lumen::SIMULATED_VOLUME_VARIABLE.data());
    }

    QString file(const char* name) const { return volume + QLatin1Char('/') + QLatin1String(name); }
    bool exists(const char* name) const { return QFileInfo::exists(file(name)); }
    void command(const char* line) {
        simulator.write(line);
        simulator.waitForBytesWritten(10000);
    }
    QByteArray output() {
        simulator.waitForReadyRead(100);
        log += simulator.readAll();
        return log;
    }

    QTemporaryDir parent;
    QString volume = parent.filePath(QStringLiteral("LUMENSTAVE"));
    QProcess simulator;
    QByteArray log;
    lumen::test::FakePlatform linux_host;  // detection must not need the real system
    lumen::platform::ScopedPlatform scoped{linux_host};
};

TEST_F(SimulatorTest, PlaysTheRemoteThroughAFirmwareUpdateAndAReplug) {
    // Plugged in: the folder with the remote's defaults in compact form.
    ASSERT_TRUE(eventually([&] { return exists("config.json"); }));
    const QByteArray defaults = lumen::test::read_file(file("config.json"));
    const auto record = lumen::FirmwareSettings::from_json(nlohmann::ordered_json::parse(defaults.toStdString()));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->productType, 4);
    EXPECT_EQ(record->firmwareVersion, "1.0.0");
    EXPECT_EQ((std::vector<std::int64_t>{record->forwardAKey, record->backAKey, record->blankAKey, record->forwardBKey,
                                         record->backBKey, record->blankBKey}),
              (std::vector<std::int64_t>{148, 149, 66, 148, 149, 66}));
    EXPECT_EQ(record->keystrokeDelayTime, 0);
    EXPECT_EQ(defaults.toStdString(), record->to_json_text());

    // Detection finds it on this Linux host, and the file reads.
    EXPECT_EQ(lumen::get_drive_caption(), (DetectionResult{volume.toStdString(), ""}));
    const auto read = lumen::read_config_json();
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.record, record.value());

    // An empty REBOOT.TXT is answered by BOOT.TXT.
    lumen::test::write_file(file("REBOOT.TXT"), {});
    ASSERT_TRUE(eventually([&] { return exists("BOOT.TXT") && !exists("REBOOT.TXT"); })) << output().constData();

    // A copied firmware file is taken, and update mode ends.
    ASSERT_TRUE(QFile::copy(QStringLiteral(LUMEN_SIMULATOR_PATH), file("lumenstave-1.1.0.bin")));
    ASSERT_TRUE(eventually([&] { return !exists("lumenstave-1.1.0.bin") && !exists("BOOT.TXT"); }))
        << output().constData();
    EXPECT_TRUE(eventually([&] { return output().contains("took firmware lumenstave-1.1.0.bin"); }));

    // Saved settings survive an unplug (by signal) and a replug (by command).
    const QByteArray saved = QByteArray(defaults).replace("\"keystrokeDelayTime\":0", "\"keystrokeDelayTime\":250");
    lumen::test::write_file(file("config.json"), saved);
    ASSERT_EQ(::kill(static_cast<pid_t>(simulator.processId()), SIGUSR1), 0);
    ASSERT_TRUE(eventually([&] { return !QFileInfo::exists(volume); })) << output().constData();
    EXPECT_EQ(lumen::get_drive_caption(), DetectionResult{});
    EXPECT_EQ(lumen::get_config_file_path().error, lumen::NOT_DETECTED_MESSAGE);

    command("plug\n");
    ASSERT_TRUE(eventually([&] { return exists("config.json"); })) << output().constData();
    EXPECT_EQ(lumen::test::read_file(file("config.json")), saved);
    const auto replugged = lumen::read_config_json();
    ASSERT_TRUE(replugged.record.has_value()) << replugged.error;
    EXPECT_EQ(replugged.record->keystrokeDelayTime, 250);

    command("quit\n");
    ASSERT_TRUE(simulator.waitForFinished(10000));
    EXPECT_EQ(simulator.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(simulator.exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(volume));  // left as it is
}

TEST(SimulatorProgram, NeedsAFolder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LUMENSTAVE_SIMULATED_VOLUME"));
    const auto run = lumen::test::run_program(QStringLiteral(LUMEN_SIMULATOR_PATH), {}, environment, 30000);
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_TRUE(run.standard_error.contains("LUMENSTAVE_SIMULATED_VOLUME"));
}

}  // namespace
