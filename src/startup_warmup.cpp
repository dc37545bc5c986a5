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
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <fontconfig/fontconfig.h>
#include <malloc.h>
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
// first request for a frame buffer configuration would. Then makes a small
// context of its own and draws once: a driver spends several milliseconds on
// its first context and its first shaders in a process (Mesa's software
// driver sets up its compiler), which the window's context then skips.
//
// An X error on the way (a display without pbuffers, say) goes to the error
// handler that Qt installs on this connection, which ignores it; the driver
// is loaded by then all the same.
void prepare_glx(Display* display) {
    int error_base = 0;
    int event_base = 0;
    if (!glXQueryExtension(display, &error_base, &event_base)) return;
    const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (!configs) return;
    if (count > 0) {
        const int size[] = {GLX_PBUFFER_WIDTH, 16, GLX_PBUFFER_HEIGHT, 16, None};
        if (const GLXPbuffer surface = glXCreatePbuffer(display, configs[0], size)) {
            if (GLXContext context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True)) {
                if (glXMakeContextCurrent(display, surface, surface, context)) {
                    glClear(GL_COLOR_BUFFER_BIT);
                    glEnable(GL_BLEND);
                    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                    glBegin(GL_TRIANGLES);
                    glColor4f(0.f, 0.f, 0.f, 0.5f);
                    glVertex2f(-1.f, -1.f);
                    glVertex2f(1.f, -1.f);
                    glVertex2f(0.f, 1.f);
                    glEnd();
                    glFinish();
                    glXMakeContextCurrent(display, None, None, nullptr);
                }
                glXDestroyContext(display, context);
            }
            glXDestroyPbuffer(display, surface);
        }
    }
    XFree(configs);
    // What that context took goes back to the system rather than staying in
    // this thread's heap.
    malloc_trim(0);
}

}  // namespace

StartupWarmup::StartupWarmup() {
    // The helper uses the display connection that Qt's main thread uses too;
    // Xlib then has to lock it, which it does once this has been called
    // before any other Xlib call (newer Xlibs do it by themselves).
    XInitThreads();
}

void StartupWarmup::application_ready(const QGuiApplication& application) {
    if (started_) return;
    started_ = true;
    void* display = nullptr;
    if (draws_with_glx()) {
        if (auto* x11 = application.nativeInterface<QNativeInterface::QX11Application>()) display = x11->display();
    }
    try {
        helper_ = std::thread([display] {
            FcInit();
            if (display) prepare_glx(static_cast<Display*>(display));
        });
    } catch (const std::system_error&) {
        // No thread to spare: Qt does all of it on the main thread, as ever.
    }
}

void StartupWarmup::finish() {
    started_ = true;
    if (helper_.joinable()) helper_.join();
}

#else

StartupWarmup::StartupWarmup() = default;

void StartupWarmup::application_ready(const QGuiApplication&) { started_ = true; }

void StartupWarmup::finish() {}

#endif

StartupWarmup::~StartupWarmup() { finish(); }

}  // namespace lumen
