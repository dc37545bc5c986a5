// The window opens the way the person left it: its size, its place on the
// screens there are now, whether it was maximised, and the theme they chose.
// Kept in a small file of its own in the data folder (window-state.json),
// apart from the application settings, which the program only reads. A file
// that cannot be read is ignored with one WARNING, and the window opens as on
// a first run. Given to QML as the singleton WindowState.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWindow>

class QQuickItem;

namespace lumen {

class WindowState : public QObject {
    Q_OBJECT

public:
    // What the file keeps. The theme is "automatic", "light" or "dark".
    struct Saved {
        std::optional<QRect> geometry;  // the window's own area, without the frame
        bool maximized = false;
        QString theme = QStringLiteral("automatic");
        bool operator==(const Saved&) const = default;
    };

    // The state in the file at `path`: the defaults when there is no file,
    // and when it cannot be read or holds anything but a state, which is
    // then logged once at WARNING.
    static Saved read(const std::string& path);
    // Writes `saved` to `path` through the program's safe writer; the reason
    // when it cannot.
    static std::expected<void, std::string> write(const std::string& path, const Saved& saved);

    // Where a window that was at `saved` goes among screens whose free areas
    // are `screens` (the primary one first): on the screen that shows most
    // of it (the primary one when none does), no larger than that screen,
    // at least `minimum` where the screen has room, and moved as little as
    // it takes to lie wholly on it.
    static QRect clamped(const QRect& saved, const QList<QRect>& screens, const QSize& minimum);

    explicit WindowState(QObject* parent = nullptr);

    // Puts `window` where the state file says, clamped to the screens there
    // are now, and gives the theme kept ("automatic" when none was).
    Q_INVOKABLE QString place(QWindow* window);
    // Keeps the window's size, place and state and the theme for the next
    // run; false, with a WARNING in the log, when the file cannot be written.
    Q_INVOKABLE bool remember(QWindow* window, const QString& theme);
    // Arranges the layouts and positioners under `item`, outer ones first,
    // now rather than when the next frame is drawn. Items that a frame's
    // arranging moves or resizes ask for one more frame after it, the same
    // picture again; arranged beforehand, a new part of the window shows in
    // a single frame. Let that frame come before any of these items is
    // destroyed: Qt 6.4's nested layouts, destroyed while arranged this way
    // and still waiting for the frame's arranging, call into the dying
    // outer layout.
    Q_INVOKABLE void arrange(QQuickItem* item) const;

private:
    // The window placed last and its size and place while neither
    // maximised nor full screen, which a maximised window comes back to.
    QPointer<QWindow> window_;
    QRect normal_;
};

}  // namespace lumen
