// lumenstave-screenshots: loads the real window (qml/main.qml of the source
// tree) with the real settings interface and main controller on a simulated
// remote, and saves pictures of the whole window and of each pop-up, in the
// light and the dark theme.
//
//   lumenstave-screenshots OUTPUT_FOLDER [--width W --height H]
//
// Run it on a display with OpenGL (Xvfb with Mesa will do); see
// scripts/screenshots.sh.
#include <cstdio>
#include <functional>
#include <string>

#include <QCommandLineParser>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QPixmap>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include "app.h"
#include "main_controller.h"
#include "profiles.h"
#include "settings.h"
#include "util/file_io.h"
#include "util/settings_translation.h"

namespace {

// Material's theme values.
constexpr int LIGHT = 0;
constexpr int DARK = 1;

void say(const QString& text) {
    std::printf("lumenstave-screenshots: %s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// Lets the event loop run for `ms` milliseconds: transitions end, frames paint.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Puts the remote's default settings file into the simulated volume.
bool plug_in_remote(const QTemporaryDir& volume) {
    const std::string defaults =
        lumen::translate_settings_to_json(lumen::DEFAULT_SETTINGS, "1.0.0", "Lumenstave")->to_json_text();
    return lumen::file_io::write_in_place(volume.filePath(QStringLiteral("config.json")).toStdString(), defaults)
        .has_value();
}

class Camera {
public:
    Camera(QQuickWindow* window, QString folder) : window_(window), folder_(std::move(folder)) {}

    // from_screen reads the picture back from the display instead of
    // rendering the scene once more: animators (the busy indicator's ring)
    // keep their state only on the screen.
    bool shoot(const QString& name, bool from_screen = false) {
        settle(400);
        if (from_screen) {
            window_->requestUpdate();
            settle(200);
        }
        QImage image;
        if (from_screen && window_->screen()) image = window_->screen()->grabWindow(window_->winId()).toImage();
        if (image.isNull()) image = window_->grabWindow();
        const QString path = QDir(folder_).filePath(name + QStringLiteral(".png"));
        if (image.isNull() || !image.save(path)) {
            say(QStringLiteral("could not save %1").arg(path));
            failed_ = true;
            return false;
        }
        say(QStringLiteral("%1 (%2x%3)").arg(path).arg(image.width()).arg(image.height()));
        return true;
    }

    bool failed() const { return failed_; }

private:
    QQuickWindow* window_;
    QString folder_;
    bool failed_ = false;
};

QObject* find(QObject* root, const char* name) {
    QObject* found = root->findChild<QObject*>(QString::fromLatin1(name));
    if (!found) say(QStringLiteral("no object named %1").arg(QString::fromLatin1(name)));
    return found;
}

bool call(QObject* object, const char* method, const QVariantList& arguments = {}) {
    if (!object) return false;
    QGenericArgument args[3];
    for (qsizetype i = 0; i < arguments.size() && i < 3; ++i) args[i] = Q_ARG(QVariant, arguments[i]);
    const bool ok = QMetaObject::invokeMethod(object, method, args[0], args[1], args[2]);
    if (!ok) say(QStringLiteral("could not call %1").arg(QString::fromLatin1(method)));
    return ok;
}

void send_key(QQuickWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(type, key, modifiers);
    QCoreApplication::sendEvent(window, &event);
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir volume;
    if (!volume.isValid() || !plug_in_remote(volume)) {
        std::fprintf(stderr, "cannot make the simulated remote\n");
        return 1;
    }
    qputenv("LUMENSTAVE_SIMULATED_VOLUME", volume.path().toUtf8());
    // The backups that saves make go to a data folder of this run's own.
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    qputenv("HOME", home.path().toUtf8());

    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Saves pictures of the window and its pop-ups."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("where the PNG files go"));
    QCommandLineOption width_option(QStringLiteral("width"), QStringLiteral("window width"), QStringLiteral("pixels"),
                                    QStringLiteral("880"));
    QCommandLineOption height_option(QStringLiteral("height"), QStringLiteral("window height"),
                                     QStringLiteral("pixels"), QStringLiteral("1100"));
    QCommandLineOption minimum_option(QStringLiteral("minimum"),
                                      QStringLiteral("also shoot the window at its minimum size"));
    parser.addOptions({width_option, height_option, minimum_option});
    parser.process(application);
    if (parser.positionalArguments().size() != 1) parser.showHelp(1);
    const QString folder = parser.positionalArguments().first();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", folder.toUtf8().constData());
        return 1;
    }

    QQmlApplicationEngine engine;
    const lumen::app::WindowObjects objects = lumen::app::make_window_objects(engine, &application);
    lumen::SettingsInterface& settings = *objects.settings;
    lumen::MainController& controller = *objects.controller;
    // The version check goes to a closed local port: no network is used.
    controller.set_version_source("http://127.0.0.1:9/", {});
    engine.load(QUrl::fromLocalFile(QStringLiteral(LUMEN_SOURCE_DIR "/qml/main.qml")));
    if (engine.rootObjects().isEmpty()) {
        std::fprintf(stderr, "the window did not load\n");
        return 1;
    }
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) return 1;
    controller._read_settings_from_device();

    window->resize(parser.value(width_option).toInt(), parser.value(height_option).toInt());
    window->show();
    window->requestActivate();
    Camera camera(window, folder);
    // The settings and the footer come in the frame after the window's first.
    QElapsedTimer waited;
    waited.start();
    while (!window->property("bodyReady").toBool() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!window->property("bodyReady").toBool()) {
        std::fprintf(stderr, "the window's settings did not show\n");
        return 1;
    }

    // A downloaded firmware file, for the update's confirmation.
    QTemporaryDir downloads;
    QString firmware_file;
    const QString firmware_path = downloads.filePath(QStringLiteral("lumenstave-1.2.0.bin"));
    if (downloads.isValid() &&
        lumen::file_io::write_in_place(firmware_path.toStdString(), std::string(196 * 1024, '\x5a')).has_value())
        firmware_file = QUrl::fromLocalFile(firmware_path).toString();

    // The window makes its pop-ups when they are first needed: the firmware
    // pop-ups here at once, the others by opening them.
    QObject* button_table = find(window, "buttonTable");
    QObject* firmware = find(window, "firmwareSection");
    if (!button_table || !firmware || !call(firmware, "preparePopups")) return 1;
    QObject* required = find(window, "firmwareUpdateRequired");
    QObject* no_update = find(window, "noFirmwareUpdate");
    QObject* firmware_error = find(window, "firmwareError");
    QObject* working = find(window, "firmwareWorking");
    if (!required || !no_update || !firmware_error || !working) return 1;

    // `popup` names the pop-up that prepare() opens.
    const auto shoot_popup = [&](const char* popup, const QString& name, const std::function<void()>& prepare,
                                 bool from_screen = false) {
        prepare();
        camera.shoot(name, from_screen);
        call(find(window, popup), "close");
        settle(300);
    };

    for (const int theme : {LIGHT, DARK}) {
        const QString suffix = theme == LIGHT ? QStringLiteral("-light") : QStringLiteral("-dark");
        window->setProperty("themeOverride", theme);
        settings.restore_defaults();
        controller._read_settings_from_device();
        window->setProperty("closeConfirmed", false);

        camera.shoot(QStringLiteral("window") + suffix);

        // The remote unplugged: the message under the header.
        if (QDir(volume.path()).removeRecursively()) {
            controller.check_device_connection();
            camera.shoot(QStringLiteral("window-no-remote") + suffix);
        }
        if (!QDir().mkpath(volume.path()) || !plug_in_remote(volume)) {
            say(QStringLiteral("cannot plug the simulated remote in again"));
            return 1;
        }
        controller._read_settings_from_device();

        // A damaged settings file: the remote is there, its file unreadable.
        if (QDir(volume.path()).removeRecursively()) controller.check_device_connection();
        if (!QDir().mkpath(volume.path()) ||
            !lumen::file_io::write_in_place(volume.filePath(QStringLiteral("config.json")).toStdString(),
                                            "{\"firmwareVersion\": ")) {
            say(QStringLiteral("cannot damage the simulated remote's settings file"));
            return 1;
        }
        controller.check_device_connection();
        camera.shoot(QStringLiteral("window-damaged-file") + suffix);
        if (!plug_in_remote(volume)) return 1;
        controller.check_device_connection();

        // Edits kept across an unplug and a replug, with the note that says so.
        settings.set_forward_a(QStringLiteral("F5"));
        settings.set_delay(0.5);
        settle(100);
        if (QDir(volume.path()).removeRecursively()) controller.check_device_connection();
        if (!QDir().mkpath(volume.path()) || !plug_in_remote(volume)) return 1;
        controller.check_device_connection();
        camera.shoot(QStringLiteral("window-reconnected") + suffix);

        // The outcome of a save: written, and failed with the remote pulled out.
        call(window, "save");
        camera.shoot(QStringLiteral("save-note-saved") + suffix);
        settings.set_back_b(QStringLiteral("PAGEUP"));
        settle(100);
        if (QDir(volume.path()).removeRecursively()) {
            call(window, "save");
            controller.check_device_connection();
            camera.shoot(QStringLiteral("save-note-failed") + suffix);
        }
        if (!QDir().mkpath(volume.path()) || !plug_in_remote(volume)) return 1;
        controller.check_device_connection();
        if (QObject* note = find(window, "note")) call(note, "dismiss");
        settings.restore_defaults();
        controller._read_settings_from_device();

        // Another program rewrites the remote's file: with nothing edited it
        // is read again at once; with edits they stay, and a save asks first.
        const auto other_program_writes = [&](const char* forward_a) {
            auto record = lumen::translate_settings_to_json(lumen::DEFAULT_SETTINGS, "1.0.0", "Lumenstave");
            record->forwardAKey = lumen::_translate_keystroke_to_key_modifier(forward_a).first;
            return lumen::file_io::write_in_place(volume.filePath(QStringLiteral("config.json")).toStdString(),
                                                  record->to_json_text())
                .has_value();
        };
        if (!other_program_writes("F1")) return 1;
        controller.check_device_connection();
        camera.shoot(QStringLiteral("remote-read-again") + suffix);
        settings.set_back_b(QStringLiteral("PAGEUP"));
        settle(100);
        if (!other_program_writes("F2")) return 1;
        controller.check_device_connection();
        camera.shoot(QStringLiteral("remote-changed-under-edits") + suffix);
        shoot_popup("remoteChangedQuestion", QStringLiteral("remote-changed-question") + suffix,
                    [&] { call(window, "save"); });
        if (QObject* note = find(window, "note")) call(note, "dismiss");
        settings.restore_defaults();
        if (!plug_in_remote(volume)) return 1;
        controller.check_device_connection();
        controller._read_settings_from_device();

        // Edited: set B from a preset, a clash in set A, unsaved changes.
        call(button_table, "applyPreset", {0});
        settings.set_blank_a(QStringLiteral("RIGHT"));
        settings.set_delay(0.25);
        camera.shoot(QStringLiteral("window-edited") + suffix);

        // Keyboard focus, as Tab gives it: a keystroke and a button.
        for (const char* name : {"keystroke_back_a", "saveButton"}) {
            if (auto* item = qobject_cast<QQuickItem*>(find(window, name))) item->forceActiveFocus(Qt::TabFocusReason);
            camera.shoot(QStringLiteral("focus-%1%2").arg(QString::fromLatin1(name), suffix));
        }
        // The remote tester, with those edits not saved: a keystroke the
        // remote sends, then one that only the edits would send.
        if (auto* tester = qobject_cast<QQuickItem*>(find(window, "remoteTester"))) {
            tester->forceActiveFocus(Qt::TabFocusReason);
            for (const auto& [key, name] : {std::pair{Qt::Key_Right, QStringLiteral("remote-tester")},
                                            std::pair{Qt::Key_PageDown, QStringLiteral("remote-tester-none")}}) {
                send_key(window, QEvent::KeyPress, key, Qt::NoModifier);
                send_key(window, QEvent::KeyRelease, key, Qt::NoModifier);
                camera.shoot(name + suffix);
            }
            // As a new window shows it, for the next theme's pictures.
            tester->setProperty("heard", false);
            tester->setFocus(false);
        }
        if (window->contentItem()) window->contentItem()->forceActiveFocus();

        // Recording Ctrl+Shift+F5 for forward, set A.
        shoot_popup("enterKeystroke", QStringLiteral("enter-keystroke") + suffix, [&] {
            call(button_table, "edit", {QStringLiteral("forward_a"), QStringLiteral("Forward, set A")});
            settle(400);
            send_key(window, QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
            send_key(window, QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier);
            send_key(window, QEvent::KeyPress, Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
            send_key(window, QEvent::KeyRelease, Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
            send_key(window, QEvent::KeyRelease, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
            send_key(window, QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
        });

        // A search for a key the remote cannot send: the pop-up says so.
        shoot_popup("enterKeystroke", QStringLiteral("enter-keystroke-search") + suffix, [&] {
            call(button_table, "edit", {QStringLiteral("forward_a"), QStringLiteral("Forward, set A")});
            settle(400);
            if (QObject* popup = find(window, "enterKeystroke"))
                if (QObject* search = find(popup, "keySearch")) search->setProperty("text", QStringLiteral("esc"));
            settle(200);
        });

        shoot_popup("firmwareUpdateRequired", QStringLiteral("firmware-update-required") + suffix, [&] {
            required->setProperty("installedVersion", QStringLiteral("1.0.0"));
            required->setProperty("newestVersion", QStringLiteral("1.2.0"));
            call(required, "open");
        });
        if (!firmware_file.isEmpty()) {
            call(firmware, "confirmUpdate", {firmware_file});
            settle(300);
            QObject* confirm = firmware->property("confirmPopup").value<QObject*>();
            if (confirm) shoot_popup("confirmFirmwareUpdate", QStringLiteral("firmware-confirm") + suffix, [] {});
        }
        shoot_popup("noFirmwareUpdate", QStringLiteral("no-firmware-update") + suffix, [&] {
            no_update->setProperty("updated", false);
            no_update->setProperty("version", QStringLiteral("1.0.0"));
            call(no_update, "open");
        });
        shoot_popup("firmwareError", QStringLiteral("firmware-error") + suffix, [&] {
            firmware_error->setProperty("duringUpdate", true);
            firmware_error->setProperty("cancelled", true);
            firmware_error->setProperty("remoteRestarted", true);
            call(firmware_error, "open");
        });
        // The working pop-up mid-wait and mid-copy. The controller's own
        // figures are replaced by fixed ones: the real steps pass too quickly
        // on a simulated remote to be caught.
        const auto show_step = [&](const QString& step, const QVariantMap& figures) {
            call(firmware, "showWorking", {QStringLiteral("update"), QStringLiteral("lumenstave-1.2.0.bin")});
            if (!working) return;
            working->setProperty("step", step);
            for (auto it = figures.begin(); it != figures.end(); ++it)
                working->setProperty(it.key().toUtf8().constData(), *it);
        };
        shoot_popup(
            "firmwareWorking", QStringLiteral("firmware-working-wait") + suffix,
            [&] {
                show_step(QStringLiteral("waiting"),
                          {{QStringLiteral("elapsed"), 12.4}, {QStringLiteral("waitLimit"), 5000.0}});
            },
            true);
        shoot_popup(
            "firmwareWorking", QStringLiteral("firmware-working-copy") + suffix,
            [&] {
                show_step(QStringLiteral("copying"),
                          {{QStringLiteral("copied"), 131072.0}, {QStringLiteral("size"), 200704.0}});
            },
            true);
        // The question on closing during an update, over the working pop-up.
        show_step(QStringLiteral("waiting"),
                  {{QStringLiteral("elapsed"), 75.0}, {QStringLiteral("waitLimit"), 5000.0}});
        shoot_popup("stopQuestion", QStringLiteral("stop-question") + suffix, [&] { call(window, "askToStop"); });
        call(working, "close");
        settle(300);

        // The backups that two saves kept, in the menu beside the presets.
        settings.set_forward_a(QStringLiteral("F5"));
        controller.save_settings_to_file();
        settings.set_forward_a(QStringLiteral("CTRL + F5"));
        settings.set_delay(0.5);
        controller.save_settings_to_file();
        if (QObject* profiles_button = find(window, "profilesButton")) {
            shoot_popup("profilesMenu", QStringLiteral("backups-menu") + suffix,
                        [&] { call(profiles_button, "clicked"); });
            call(profiles_button, "openRestore");
            settle(300);
            if (find(window, "restoreBackup"))
                shoot_popup("restoreBackup", QStringLiteral("restore-backup") + suffix, [] {});
            // The question before an export replaces a file that exists.
            const QString existing = downloads.filePath(QStringLiteral("talk.json"));
            if (lumen::file_io::write_in_place(existing.toStdString(), "{}").has_value() &&
                call(profiles_button, "exportChosen", {QUrl::fromLocalFile(existing).toString()})) {
                settle(300);
                if (find(window, "replaceQuestion"))
                    shoot_popup("replaceQuestion", QStringLiteral("replace-question") + suffix, [] {});
            }
        }
        // Two layouts of the person's own in the Layouts menu beside the
        // presets, one of them opened, and the dialog that names a new one.
        if (QObject* layouts_button = find(window, "layoutsButton")) {
            QObject* profiles = objects.profiles;
            settings.set_forward_a(QStringLiteral("PAGEDOWN"));
            settings.set_back_a(QStringLiteral("PAGEUP"));
            QMetaObject::invokeMethod(profiles, "save_layout", Q_ARG(QString, QStringLiteral("Keynote talk")),
                                      Q_ARG(bool, true));
            settings.set_forward_a(QStringLiteral("RIGHT"));
            settings.set_delay(0.25);
            QMetaObject::invokeMethod(profiles, "save_layout", Q_ARG(QString, QStringLiteral("Lecture hall B")),
                                      Q_ARG(bool, true));
            // The pointer out of the menu's way, so that it opens no layout's menu.
            const QPoint pointer = QCursor::pos();
            QCursor::setPos(window->mapToGlobal(QPoint(8, window->height() - 8)));
            shoot_popup("layoutsMenu", QStringLiteral("layouts-menu") + suffix,
                        [&] { call(layouts_button, "clicked"); });
            shoot_popup("layoutsMenu", QStringLiteral("layout-actions") + suffix, [&] {
                call(layouts_button, "clicked");
                settle(300);
                // Down to the first layout of the person's own, and into its menu.
                for (int i = 0; i < 6; ++i) {
                    send_key(window, QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                    send_key(window, QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
                }
                send_key(window, QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
                send_key(window, QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
            });
            QCursor::setPos(pointer);
            shoot_popup("layoutName", QStringLiteral("save-layout-as") + suffix, [&] {
                call(layouts_button, "openSaveAs");
                settle(300);
                for (const char c : std::string("Board meeting")) {
                    const QString text(QChar::fromLatin1(c));
                    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
                    QCoreApplication::sendEvent(window, &press);
                }
            });
            // Many layouts: the menu holds the first ones and "All … layouts…",
            // which opens the list of every one, searched here for "talk 1".
            const QStringList places{QStringLiteral("Aula"), QStringLiteral("Boardroom"), QStringLiteral("Club"),
                                     QStringLiteral("Depot"), QStringLiteral("Expo hall")};
            for (int i = 0; i < 40; ++i) {
                settings.set_forward_a(i % 3 == 0 ? QStringLiteral("PAGEDOWN") : QStringLiteral("F5"));
                QMetaObject::invokeMethod(
                    profiles, "save_layout",
                    Q_ARG(QString, QStringLiteral("Talk %1, %2").arg(i + 1).arg(places[i % places.size()])),
                    Q_ARG(bool, true));
            }
            QCursor::setPos(window->mapToGlobal(QPoint(8, window->height() - 8)));
            shoot_popup("layoutsMenu", QStringLiteral("layouts-menu-many") + suffix,
                        [&] { call(layouts_button, "clicked"); });
            shoot_popup("layoutSearch", QStringLiteral("layouts-all") + suffix, [&] {
                call(layouts_button, "openAllLayouts");
                settle(300);
                for (const char c : std::string("talk 1")) {
                    const QString text(QChar::fromLatin1(c));
                    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
                    QCoreApplication::sendEvent(window, &press);
                }
                send_key(window, QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                send_key(window, QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
            });
            QCursor::setPos(pointer);
            // Only the two layouts again, for the other theme's pictures.
            QVariantList listed;
            QMetaObject::invokeMethod(profiles, "layouts", Q_RETURN_ARG(QVariantList, listed), Q_ARG(int, -1));
            for (const QVariant& entry : listed)
                if (entry.toMap()[QStringLiteral("name")].toString().startsWith(QStringLiteral("Talk ")))
                    QMetaObject::invokeMethod(profiles, "delete_layout",
                                              Q_ARG(QString, entry.toMap()[QStringLiteral("id")].toString()));
            settings.set_forward_a(QStringLiteral("RIGHT"));
        }

        // The remote back at its defaults, and an edit for the close question.
        settings.restore_defaults();
        controller.save_settings_to_file();
        settings.set_delay(0.25);

        // The question on closing with unsaved changes.
        shoot_popup("closeQuestion", QStringLiteral("close-question") + suffix, [&] { window->close(); });

        if (parser.isSet(minimum_option)) {
            const QSize size = window->size();
            window->resize(window->minimumSize());
            camera.shoot(QStringLiteral("window-minimum") + suffix);
            window->resize(size);
        }
    }

    // Leave without the close question.
    window->setProperty("closeConfirmed", true);
    window->close();
    return camera.failed() ? 1 : 0;
}
