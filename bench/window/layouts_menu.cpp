// lumen-layouts-menu: how long the Layouts menu takes to open with many
// layouts in the data folder, split into the listing (the profiles object
// reading the folder, as the menu asks it) and the whole opening (listing,
// the menu's items made, the first frame with the menu presented). Runs the
// real window (the program folder's compiled documents) on a simulated remote
// with a data folder of its own, filled with layout files written directly.
// Figures only, the median and the slowest of each: nothing here passes or
// fails on time.
//
//   lumen-layouts-menu [--count N]... [--rounds R]   (defaults: 0 100 1000 10000, 5 rounds)
//
// Run it on a display (QT_QPA_PLATFORM=offscreen works; scripts/bench.sh
// runs it under Xvfb).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include "app.h"
#include "layout_file.h"
#include "profiles.h"
#include "settings.h"
#include "util/file_io.h"
#include "util/paths.h"
#include "util/settings_translation.h"

namespace {

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits (at most 10 s) until `done` holds, running the event loop.
template <typename Done>
bool wait_until(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// `count` layouts named as people name them, each in a file of its own.
bool fill_layouts(int count) {
    const std::filesystem::path folder = lumen::paths::layout_dir();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (!std::filesystem::create_directories(folder, ec)) return false;
    const lumen::Settings::Keystrokes keystrokes = lumen::DEFAULT_SETTINGS.keystrokes;
    for (int i = 0; i < count; ++i) {
        const std::string name = "Talk " + std::to_string(i * 7919 % (count + 1)) + " of the series";
        const auto text = lumen::layout_file::layout_text(name, keystrokes);
        if (!text) return false;
        std::ofstream out(folder / lumen::layout_file::file_name_for(name), std::ios::binary);
        out << *text;
        if (!out) return false;
    }
    return true;
}

struct Figures {
    std::vector<double> list_ms;
    std::vector<double> call_ms;
    std::vector<double> open_ms;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double slowest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir volume;
    QTemporaryDir home;
    if (!volume.isValid() || !home.isValid()) return 1;
    const std::string defaults =
        lumen::translate_settings_to_json(lumen::DEFAULT_SETTINGS, "1.0.0", "Lumenstave")->to_json_text();
    if (!lumen::file_io::write_in_place(volume.filePath(QStringLiteral("config.json")).toStdString(), defaults))
        return 1;
    qputenv("LUMENSTAVE_SIMULATED_VOLUME", volume.path().toUtf8());
    // Every folder of the program's own goes into this run's home.
    qputenv("HOME", home.path().toUtf8());
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) qunsetenv(variable);

    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("count"), QStringLiteral("layouts in the folder (repeatable)"), QStringLiteral("N")});
    parser.addOption(
        {QStringLiteral("rounds"), QStringLiteral("openings of each count"), QStringLiteral("R"), QStringLiteral("5")});
    parser.process(application);
    std::vector<int> counts;
    for (const QString& value : parser.values(QStringLiteral("count"))) counts.push_back(value.toInt());
    if (counts.empty()) counts = {0, 100, 1000, 10000};
    const int rounds = std::max(1, parser.value(QStringLiteral("rounds")).toInt());

    QQmlApplicationEngine engine;
    const lumen::app::WindowObjects objects = lumen::app::make_window_objects(engine, &engine);
    engine.load(QUrl::fromLocalFile(QStringLiteral(LUMEN_PROGRAM_QML "/main.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) return 1;
    window->resize(900, 900);
    window->show();
    if (!wait_until([&] { return window->property("bodyReady").toBool(); })) return 1;
    settle(300);
    QObject* button = window->findChild<QObject*>(QStringLiteral("layoutsButton"));
    if (!button) return 1;

    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });

    std::printf("%8s %14s %14s %14s %14s %14s %14s\n", "layouts", "list median", "list slowest", "call median",
                "call slowest", "frame median", "frame slowest");
    for (const int count : counts) {
        if (!fill_layouts(count)) {
            std::fprintf(stderr, "cannot write %d layouts\n", count);
            return 1;
        }
        Figures figures;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            QVariantList listed;
            QMetaObject::invokeMethod(objects.profiles, "layouts", Q_RETURN_ARG(QVariantList, listed));
            figures.list_ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);

            // From the click to the first frame presented with the menu on
            // the screen (its opening transition has begun then).
            const int before = frames;
            timer.restart();
            QMetaObject::invokeMethod(button, "openMenu");
            figures.call_ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            QObject* menu = window->findChild<QObject*>(QStringLiteral("layoutsMenu"));
            if (!menu || !wait_until([&] { return frames > before; })) return 1;
            figures.open_ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            if (!wait_until([&] { return menu->property("opened").toBool(); })) return 1;
            QMetaObject::invokeMethod(menu, "close");
            wait_until([&] { return !menu->property("visible").toBool(); });
            settle(50);
        }
        std::printf("%8d %11.1f ms %11.1f ms %11.1f ms %11.1f ms %11.1f ms %11.1f ms\n", count, median(figures.list_ms),
                    slowest(figures.list_ms), median(figures.call_ms), slowest(figures.call_ms),
                    median(figures.open_ms), slowest(figures.open_ms));
        std::fflush(stdout);
    }
    return 0;
}
