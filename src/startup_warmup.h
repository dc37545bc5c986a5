#pragma once

#include <thread>

class QGuiApplication;

namespace lumen {

// Two pieces of set-up that Qt does on the main thread while it makes the
// first frame, each taking tens of milliseconds on Linux, done ahead on a
// helper thread while the main thread loads the documents:
//
// - the font configuration (fontconfig reads its configuration files and font
//   caches when first asked), which the documents' first text needs;
// - the OpenGL driver for the window's X display: GLX loads the driver
//   (Mesa's with its shader compiler is the largest library of the program)
//   and prepares the screen's frame buffer configurations the first time one
//   is asked for, when Qt makes the window; and a driver's first context and
//   first shaders in a process cost more than any later ones, so the helper
//   makes a small context of its own and draws once.
//
// Qt finds both ready and goes on at once; if it asks first, it does the work
// itself as without the helper, and nothing is done twice that matters. Off
// Linux, off X11, and when the window will not draw with GLX, the OpenGL part
// is left out.
//
// The helper starts once the application object exists, not before: making
// it connects to the display, and Qt's X11 connection then takes
// DESKTOP_STARTUP_ID (set by desktops for startup notification) out of the
// environment, which must not change while another thread reads it
// (fontconfig and the driver do).
class StartupWarmup {
public:
    // Before the application object: the helper's display calls need Xlib's
    // threads set up before Qt's first Xlib call.
    StartupWarmup();
    // Waits for the helper, if finish() has not.
    ~StartupWarmup();
    StartupWarmup(const StartupWarmup&) = delete;
    StartupWarmup& operator=(const StartupWarmup&) = delete;

    // Once the application object exists and the program is done with the
    // environment: starts the helper, with the window's display when the
    // window will draw through GLX on X11. Nothing may change the
    // environment from here until finish().
    void application_ready(const QGuiApplication& application);

    // Waits for the helper. Before the application object goes, since the
    // helper may still use its display connection.
    void finish();

private:
    bool started_ = false;
    std::thread helper_;
};

}  // namespace lumen
