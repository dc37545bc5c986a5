#include "startup_warmup.h"

#include <system_error>

#include <QByteArray>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QString>

#if LUMEN_STARTUP_WARMUP
#include <QtGui/qguiapplication_platform.h>
// Xlib's macros (Bool, None, Status, ...) would clash with Qt's names: these
// come after every Qt header.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <fontconfig/fontconfig.h>
#endif

namespace lumen {

#if LUMEN_STARTUP_WARMUP

namespace {

// Whether the window will draw through GLX: Qt Quick on OpenGL, on X11, with
// Qt's GLX integration (its default there) rather than EGL.
bool draws_with_glx() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return false;
    if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL) return false;
    const QByteArray integration = qgetenv("QT_XCB_GL_INTEGRATION");
    return integration.isEmpty() || integration == "xcb_glx";
}

// Loads the display's OpenGL driver and lets it prepare the screen, as Qt's
// first request for a frame buffer configuration would.
void prepare_glx(Display* display) {
    int error_base = 0;
    int event_base = 0;
    if (!glXQueryExtension(display, &error_base, &event_base)) return;
    int count = 0;
    if (GLXFBConfig* configs = glXGetFBConfigs(display, DefaultScreen(display), &count)) XFree(configs);
}

}  // namespace

StartupWarmup::StartupWarmup() {
    // The helper uses the display connection that Qt's main thread uses too;
    // Xlib then has to lock it, which it does once this has been called
    // before any other Xlib call (newer Xlibs do it by themselves).
    XInitThreads();
    try {
        helper_ = std::thread([display = display_.get_future()]() mutable {
            FcInit();
            if (void* x_display = display.get()) prepare_glx(static_cast<Display*>(x_display));
        });
    } catch (const std::system_error&) {
        // No thread to spare: Qt does all of it on the main thread, as ever.
    }
}

void StartupWarmup::application_ready(const QGuiApplication& application) {
    if (display_given_) return;
    void* display = nullptr;
    if (draws_with_glx()) {
        if (auto* x11 = application.nativeInterface<QNativeInterface::QX11Application>()) display = x11->display();
    }
    display_.set_value(display);
    display_given_ = true;
}

void StartupWarmup::finish() {
    if (!display_given_) {
        display_.set_value(nullptr);
        display_given_ = true;
    }
    if (helper_.joinable()) helper_.join();
}

#else

StartupWarmup::StartupWarmup() = default;

void StartupWarmup::application_ready(const QGuiApplication&) { display_given_ = true; }

void StartupWarmup::finish() {}

#endif

StartupWarmup::~StartupWarmup() { finish(); }

}  // namespace lumen
