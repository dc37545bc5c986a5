// The settings interface and the main controller against a temporary folder
// that plays the remote's volume (LUMENSTAVE_SIMULATED_VOLUME), behind a fake
// platform, with the log captured: the fixture of every suite that drives
// the controller.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QByteArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "main_controller.h"
#include "settings.h"
#include "test_support.h"

namespace lumen::test {

class ControllerFixture : public testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        volume_ = temp_.filePath(QStringLiteral("LUMENSTAVE")).toStdString();
        std::filesystem::create_directory(volume_);
        qputenv("LUMENSTAVE_SIMULATED_VOLUME", QByteArray::fromStdString(volume_));
    }
    void TearDown() override { qunsetenv("LUMENSTAVE_SIMULATED_VOLUME"); }

    std::string config_path() const { return volume_ + "/config.json"; }
    void write_config(const std::string& text) const { std::ofstream(config_path(), std::ios::binary) << text; }
    std::string read_config() const {
        std::ifstream in(config_path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A file or folder beside the volume.
    std::string file(const std::string& name) const {
        return temp_.filePath(QString::fromStdString(name)).toStdString();
    }
    // The volume goes away (as the remote's does when it is unplugged) and comes back.
    void unplug() const { std::filesystem::rename(volume_, volume_ + ".away"); }
    void replug() const { std::filesystem::rename(volume_ + ".away", volume_); }
    // The six keystrokes and the delay, as the settings show them now.
    std::vector<QString> keystrokes() const {
        return {settings_.forward_a(),
                settings_.back_a(),
                settings_.blank_a(),
                settings_.forward_b(),
                settings_.back_b(),
                settings_.blank_b(),
                QString::number(settings_.delay())};
    }

    QTemporaryDir temp_;
    std::string volume_;
    FakePlatform fake_;
    platform::ScopedPlatform scoped_{fake_};
    LogCapture log_;
    SettingsInterface settings_{nullptr};
    MainController controller_{&settings_};
};

}  // namespace lumen::test
