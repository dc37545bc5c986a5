#pragma once

#include <future>
#include <thread>

class QGuiApplication;

namespace lumen {

// Two pieces of set-up that Qt does on the main thread while it makes the
// first frame, each taking tens of milliseconds on Linux, done ahead on a
// helper thread while the main thread starts Qt and loads the documents:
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
class StartupWarmup {
public:
    // Starts the helper with the font configuration. Before the application
    // object: the helper's display calls need Xlib's threads set up first.
    // After the program's own changes to the environment: the helper reads
    // it (fontconfig, the driver) while the main thread goes on.
    StartupWarmup();
    // Waits for the helper, if finish() has not.
    ~StartupWarmup();
    StartupWarmup(const StartupWarmup&) = delete;
    StartupWarmup& operator=(const StartupWarmup&) = delete;

    // Once the application object exists: hands the helper the window's
    // display, when the window will draw through GLX on X11.
    void application_ready(const QGuiApplication& application);

    // Waits for the helper. Before the application object goes, since the
    // helper may still use its display connection.
    void finish();

private:
    std::promise<void*> display_;
    bool display_given_ = false;
    std::thread helper_;
};

}  // namespace lumen
