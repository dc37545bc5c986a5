// Saves one layout again and again through the real `profiles` object, as a
// window does when the person saves it under the same name: the first
// argument is the name, the second how often, the third the forward key of
// set A. It begins when a line comes on standard input, so that two of them
// begin together. Prints one line per failed save; exit status 0 when every
// save succeeded.
#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>

#include "main_controller.h"
#include "profiles.h"
#include "settings.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) return 2;
    lumen::SettingsInterface settings(nullptr);
    lumen::MainController controller(&settings);
    lumen::ProfilesInterface profiles(&settings, &controller);
    settings.set_forward_a(QString::fromUtf8(argv[3]));
    char go[8];
    if (!std::fgets(go, sizeof go, stdin)) return 2;
    int failed = 0;
    for (int n = 0, times = std::atoi(argv[2]); n < times; ++n) {
        if (profiles.save_layout(QString::fromUtf8(argv[1]), true)) continue;
        ++failed;
        std::printf("%s\n", profiles.error_text().toUtf8().constData());
    }
    return failed == 0 ? 0 : 1;
}
