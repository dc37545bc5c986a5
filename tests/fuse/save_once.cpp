// Saves once through the real controller: reads the remote that
// LUMENSTAVE_SIMULATED_VOLUME names, sets the forward key of set A to the
// first argument, and saves. Exit status 0 when the save reported success.
#include <cstdio>

#include <QCoreApplication>

#include "main_controller.h"
#include "settings.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    lumen::SettingsInterface settings(nullptr);
    lumen::MainController controller(&settings);
    controller._read_settings_from_device();
    if (!controller.settings_loaded()) return 3;
    settings.set_forward_a(QString::fromUtf8(argv[1]));
    controller.save_settings_to_file();
    // What the save said, for the test to hold against what the volume holds.
    std::printf("%s\n", controller.save_detail().toUtf8().constData());
    return controller.error_text().isEmpty() ? 0 : 1;
}
