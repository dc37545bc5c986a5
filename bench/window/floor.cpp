// lumen-floor: a bare Qt Quick Controls window in the Material style, of the
// application's default size and with one label. Nothing with this stack
// starts faster or smaller, so scripts/bench.sh measures the application
// against it, side by side under one display.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char** argv) {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 880
    height: 820
    visible: true
    title: "floor"
    Label { anchors.centerIn: parent; text: "Hello" }
}
)");
    if (engine.rootObjects().isEmpty()) return 1;
    return application.exec();
}
