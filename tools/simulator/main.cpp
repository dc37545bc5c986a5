// lumenstave-simulator: keeps a folder that plays the remote's volume.
//
// Plugged in, the folder exists and holds config.json (the remote's defaults
// when it is missing). An empty REBOOT.TXT written there is answered, after a
// pause, by BOOT.TXT: the remote is then in update mode and takes the next
// file copied into the folder as its firmware, after which it leaves update
// mode again. Unplugged, the folder is gone; its files come back when the
// remote is plugged in again.
#include <csignal>
#include <cstdio>
#include <map>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

namespace {

const QString SETTINGS_FILE = QStringLiteral("config.json");
const QString REBOOT_FILE = QStringLiteral("REBOOT.TXT");
const QString BOOT_FILE = QStringLiteral("BOOT.TXT");

// What a new remote keeps: product 4, forward RIGHT, back LEFT, blank B in
// both sets, no delay, in the compact form the program writes.
const QByteArray DEFAULT_SETTINGS =
    R"({"firmwareVersion":"1.0.0","productType":4,"forwardAKey":148,"forwardAModifier":0,"backAKey":149,)"
    R"("backAModifier":0,"blankAKey":66,"blankAModifier":0,"forwardBKey":148,"forwardBModifier":0,"backBKey":149,)"
    R"("backBModifier":0,"blankBKey":66,"blankBModifier":0,"keystrokeDelayTime":0,"lightRepeatA":null,)"
    R"("lightRepeatB":null,"lightCueAnimation":null})";

const char* const HELP_TEXT = R"(

Keeps FOLDER as the remote's volume: run the program with the environment
variable LUMENSTAVE_SIMULATED_VOLUME naming the same folder, and it finds
the remote there on any system.

  - Plugged in, FOLDER exists and holds config.json; the remote's defaults are
    written when the file is missing.
  - An empty REBOOT.TXT in FOLDER restarts the remote into update mode: after
    the reboot delay REBOOT.TXT is gone and BOOT.TXT appears.
  - In update mode the next file copied into FOLDER is taken as firmware: it
    is logged and removed, and after the update delay BOOT.TXT is removed.
  - Unplugged, FOLDER does not exist; its files return when plugged in again.

Commands, as signals or as lines on standard input:
  SIGUSR1  or  unplug     unplug the remote
  SIGUSR2  or  plug       plug it in again
  SIGINT, SIGTERM or quit end (FOLDER is left as it is)
  status                  print the state)";

// Carries signals into the event loop: on_signal writes to end 1 and the notifier in main reads
// end 0. It is global because a signal handler receives nothing but the signal number.
int g_signal_pipe[2] = {-1, -1};

// Runs in signal context, where Qt calls, allocation and printf are not allowed, so it only passes
// one byte on through write(). The work itself happens later in main's notifier. SIGINT and
// SIGTERM both become 'q'.
void on_signal(int number) {
    const char command = number == SIGUSR1 ? 'u' : number == SIGUSR2 ? 'p' : 'q';
    [[maybe_unused]] const auto written = ::write(g_signal_pipe[1], &command, 1);
}

void say(const QString& text) {
    std::printf("lumenstave-simulator: %s\n", text.toUtf8().constData());
    // Output to a pipe or file is block buffered, so without the flush a program reading these
    // lines would see them late.
    std::fflush(stdout);
}

// Writes a whole file in place; any failed write, flush or close is reported.
bool write_file(const QString& path, const QByteArray& content) {
    QFile file(path);
    // Each later step runs only while ok still holds, but close() is called in every case. Empty
    // content counts as success, since 0 bytes written equals a size of 0; BOOT.TXT is made that
    // way.
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    ok = ok && file.write(content) == content.size();
    ok = ok && file.flush();
    file.close();
    ok = ok && file.error() == QFileDevice::NoError;
    if (!ok) say(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return ok;
}

// A small state machine driven from the event loop. The tick calls look(), which moves Normal to
// Rebooting when REBOOT.TXT shows up and hands over to take_firmware() in Update; the delayed
// steps make the other moves, Rebooting to Update and Updating back to Normal. plug_in() and
// unplug() both reset the mode to Normal. It has no locking, so every call must come from the
// event loop's thread.
class SimulatedRemote : public QObject {
public:
    SimulatedRemote(QString folder, int reboot_delay_ms, int update_delay_ms)
        : dir_(std::move(folder)), reboot_delay_ms_(reboot_delay_ms), update_delay_ms_(update_delay_ms) {
        connect(&tick_, &QTimer::timeout, this, [this] { look(); });
        tick_.start(100);
    }

    void plug_in() {
        if (plugged_) return;
        // An existing folder is fine too, and files already in it stay unless a saved one has the
        // same name. If the folder can't be made, the remote stays unplugged and the saved files
        // are kept for another try.
        if (!QDir().mkpath(dir_.path())) {
            say(QStringLiteral("cannot make %1").arg(dir_.path()));
            return;
        }
        for (auto it = unplugged_files_.cbegin(); it != unplugged_files_.cend(); ++it) {
            write_file(dir_.filePath(it.key()), it.value());
        }
        unplugged_files_.clear();
        plugged_ = true;
        mode_ = Mode::Normal;
        // Must follow the restore above: a config.json that came back is then found and kept
        // rather than replaced by the defaults.
        ensure_settings();
        say(QStringLiteral("plugged in at %1").arg(dir_.path()));
    }

    void unplug() {
        if (!plugged_) return;
        // Hidden files are listed as well so that they survive unplugging. Subfolders are not
        // saved, though the removal below deletes them.
        const auto names = dir_.entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : names) {
            QFile file(dir_.filePath(name));
            if (file.open(QIODevice::ReadOnly)) unplugged_files_.insert(name, file.readAll());
        }
        if (!dir_.removeRecursively()) say(QStringLiteral("cannot remove %1").arg(dir_.path()));
        plugged_ = false;
        mode_ = Mode::Normal;
        ++generation_;  // pending reboots and updates belong to the old connection
        say(QStringLiteral("unplugged"));
    }

    QString status() const {
        if (!plugged_) return QStringLiteral("unplugged");
        return mode_ == Mode::Update ? QStringLiteral("plugged in, update mode") : QStringLiteral("plugged in");
    }

private:
    // Rebooting and Updating are waiting states in which look() does nothing. With a delay of 1500
    // ms and a tick of 100 ms, about 15 ticks pass meanwhile; without these states each of them
    // could schedule the same step again.
    enum class Mode { Normal, Rebooting, Update, Updating };

    void ensure_settings() {
        if (QFileInfo::exists(dir_.filePath(SETTINGS_FILE))) return;
        if (write_file(dir_.filePath(SETTINGS_FILE), DEFAULT_SETTINGS))
            say(QStringLiteral("wrote default config.json"));
    }

    // Runs `step` after `ms`, unless the remote was unplugged meanwhile.
    template <class Step>
    void later(int ms, Step step) {
        // The lambda holds a copy of the generation as it was when scheduled. If that was 0 and
        // unplug() raises the member to 1, the step is dropped even when the remote is plugged in
        // again before the timer fires. Passing this as context also cancels the call if the
        // object is destroyed.
        QTimer::singleShot(ms, this, [this, step, generation = generation_] {
            if (generation == generation_) step();
        });
    }

    void look() {
        if (!plugged_) return;
        // Only the file's presence counts; its content is not read.
        if (mode_ == Mode::Normal && QFileInfo::exists(dir_.filePath(REBOOT_FILE))) {
            say(QStringLiteral("REBOOT.TXT found, restarting into update mode"));
            mode_ = Mode::Rebooting;
            later(reboot_delay_ms_, [this] { enter_update_mode(); });
        } else if (mode_ == Mode::Update) {
            take_firmware();
        }
    }

    void enter_update_mode() {
        // REBOOT.TXT has to go here, or look() would find it again on returning to Normal and
        // start another reboot.
        QFile::remove(dir_.filePath(REBOOT_FILE));
        if (!write_file(dir_.filePath(BOOT_FILE), QByteArray())) return;
        mode_ = Mode::Update;
        // Sizes left from an earlier update must not count. If fw.bin was 5000 bytes then, a new
        // copy passing through 5000 bytes would otherwise be taken at first sight.
        firmware_sizes_.clear();
        say(QStringLiteral("in update mode: BOOT.TXT written"));
    }

    // A file other than the remote's own, whose size stayed the same for one
    // tick, has been copied whole.
    void take_firmware() {
        // Hidden files are not listed, so a dot file is never taken as firmware.
        const auto files = dir_.entryInfoList(QDir::Files);
        for (const QFileInfo& file : files) {
            const QString name = file.fileName();
            if (name == SETTINGS_FILE || name == BOOT_FILE || name == REBOOT_FILE) continue;
            const auto seen = firmware_sizes_.find(name);
            // For example, a file seen at 4096 bytes, then 9000, then 9000 again is recorded twice
            // and taken on the third tick. Even a file copied at once needs two ticks.
            if (seen == firmware_sizes_.end() || seen->second != file.size()) {
                firmware_sizes_[name] = file.size();
                continue;
            }
            say(QStringLiteral("took firmware %1 (%2 bytes)").arg(name).arg(file.size()));
            QFile::remove(file.filePath());
            mode_ = Mode::Updating;
            later(update_delay_ms_, [this] {
                QFile::remove(dir_.filePath(BOOT_FILE));
                mode_ = Mode::Normal;
                ensure_settings();
                say(QStringLiteral("update done, back in normal mode"));
            });
            // One file is taken per update mode; others stay in the folder.
            return;
        }
    }

    QDir dir_;
    int reboot_delay_ms_;
    int update_delay_ms_;
    bool plugged_ = false;
    Mode mode_ = Mode::Normal;
    // Raised by each unplug() and compared in later() to tell stale steps from current ones.
    int generation_ = 0;
    // File contents by name, filled by unplug() and emptied by plug_in(). They exist in memory
    // only while the remote is unplugged.
    QMap<QString, QByteArray> unplugged_files_;
    std::map<QString, qint64> firmware_sizes_;
    QTimer tick_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumenstave-simulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A folder that plays the Lumenstave remote's volume.") +
                                     QString::fromUtf8(HELP_TEXT));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("FOLDER"),
                                 QStringLiteral("The folder to keep (default: $LUMENSTAVE_SIMULATED_VOLUME)."));
    const QCommandLineOption reboot_delay(QStringLiteral("reboot-delay"),
                                          QStringLiteral("Pause before BOOT.TXT answers REBOOT.TXT (default 1500)."),
                                          QStringLiteral("ms"), QStringLiteral("1500"));
    const QCommandLineOption update_delay(QStringLiteral("update-delay"),
                                          QStringLiteral("Pause after taking firmware before update mode ends "
                                                         "(default 1500)."),
                                          QStringLiteral("ms"), QStringLiteral("1500"));
    const QCommandLineOption unplugged(QStringLiteral("unplugged"), QStringLiteral("Start unplugged."));
    parser.addOptions({reboot_delay, update_delay, unplugged});
    // Prints the help or an error and exits by itself on --help or an unknown option.
    parser.process(app);

    QString folder = parser.positionalArguments().value(0);
    // The argument wins over the environment variable; value(0) gives an empty string when there
    // is no argument.
    if (folder.isEmpty()) folder = qEnvironmentVariable("LUMENSTAVE_SIMULATED_VOLUME");
    bool reboot_ok = false;
    bool update_ok = false;
    const int reboot_ms = parser.value(reboot_delay).toInt(&reboot_ok);
    const int update_ms = parser.value(update_delay).toInt(&update_ok);
    // A delay of 0 is accepted; text such as "abc" fails toInt and ends here.
    if (folder.isEmpty() || parser.positionalArguments().size() > 1 || !reboot_ok || !update_ok || reboot_ms < 0 ||
        update_ms < 0) {
        std::fprintf(stderr, "%s\n", parser.helpText().toUtf8().constData());
        return 2;
    }

    // Made absolute once, so the folder does not depend on the working directory afterwards.
    SimulatedRemote remote(QDir(folder).absolutePath(), reboot_ms, update_ms);

    if (::pipe(g_signal_pipe) != 0) {
        std::perror("lumenstave-simulator: pipe");
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed only after the pipe exists, since the handler writes to it at once.
    for (int number : {SIGUSR1, SIGUSR2, SIGINT, SIGTERM}) sigaction(number, &action, nullptr);

    auto run = [&](const QString& command) {
        if (command == QStringLiteral("unplug"))
            remote.unplug();
        else if (command == QStringLiteral("plug"))
            remote.plug_in();
        else if (command == QStringLiteral("quit"))
            QCoreApplication::quit();
        else if (command == QStringLiteral("status"))
            say(remote.status());
        else if (!command.isEmpty())
            say(QStringLiteral("unknown command '%1'").arg(command));
    };

    QSocketNotifier signal_notifier(g_signal_pipe[0], QSocketNotifier::Read);
    QObject::connect(&signal_notifier, &QSocketNotifier::activated, [&] {
        char command = 0;
        // Takes one byte per activation; bytes still in the pipe activate the notifier again, so
        // signals are handled one by one in order.
        if (::read(g_signal_pipe[0], &command, 1) != 1) return;
        run(command == 'u'   ? QStringLiteral("unplug")
            : command == 'p' ? QStringLiteral("plug")
                             : QStringLiteral("quit"));
    });

    // Commands on standard input, a line each; at its end the simulator goes
    // on, driven by signals alone.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const auto n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // A descriptor at its end stays readable, so an enabled notifier would fire without
            // pause.
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, n);
        // A read may end in the middle of a line. "plu" followed by "g\nstatus\n" runs plug and
        // then status; an unfinished rest waits in pending for the next read.
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            run(QString::fromUtf8(pending.left(end)).trimmed());
            pending.remove(0, end + 1);
        }
    });

    if (!parser.isSet(unplugged)) remote.plug_in();
    const int status = QCoreApplication::exec();
    say(QStringLiteral("ended"));
    return status;
}
