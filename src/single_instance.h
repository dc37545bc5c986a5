// One window per person and data folder: a second start of the window asks
// the first to come forward and ends, instead of opening a second window
// that would overwrite the first one's edits.
//
// The first window listens on a local socket (QLocalServer) named for the
// user and the data folder, in $XDG_RUNTIME_DIR where there is one. A start
// connects to it, says "raise" and waits for "ok". A socket left by a window
// that crashed accepts no connection: it is removed and the new start
// listens in its place. Starts that race are taken one at a time under a
// lock file beside the socket.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QWindow;

namespace lumen {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Start {
        first,        // no other window: this one listens now
        handed_over,  // another window answered and comes forward; this start ends
        failed,       // neither (see message())
    };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's name for the running user and data folder.
    static QString server_name();

    // Hands over to the window already open, or becomes the one others hand
    // over to. Needs an application object.
    Start claim();
    // Why claim() failed, in plain words.
    QString message() const { return message_; }

    // The window to bring forward when another start asks; a request that
    // came before the window existed is answered when it is given.
    void set_window(QWindow* window);

signals:
    // Another start asked for the window (after it was brought forward).
    void asked();

private:
    void bring_forward();

    QLocalServer* server_ = nullptr;
    QPointer<QWindow> window_;
    bool pending_ = false;
    QString message_;
};

}  // namespace lumen
