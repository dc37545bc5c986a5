/*
 * Turns the command line into a Choice of what the program does, and makes the help and version
 * texts. The window's own Qt options go first: without_qt_options drops them, and platform_option
 * reads the value of one of them from a list that still holds them. parse expects the reduced
 * list, since any option its Parser was not told of counts as an error. No state is carried
 * between calls: parse and help_text each build a Parser of their own.
 */
#include "options.h"

#include <cmath>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include "version.h"

namespace lumen::options {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// The program's own options; everything else on the command line is either
// Qt's (taken out before the window parses) or a mistake.
struct Parser {
    // Must stay the first member: members are initialised in the order they are declared, and the
    // initialisers of help and version already call it.
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();
    QCommandLineOption apply{
        QStringLiteral("apply"),
        QCoreApplication::translate("options",
                                    "Without a window: wait for a remote, put the keystrokes and "
                                    "delay of FILE (a layout or a file exported from the window) on it, "
                                    "keeping a backup of what it held, and read it back."),
        QStringLiteral("FILE")};
    QCommandLineOption export_to{
        QStringLiteral("export"),
        QCoreApplication::translate("options",
                                    "Without a window: wait for a remote and write its settings to FILE, "
                                    "a new file, as the window's export does."),
        QStringLiteral("FILE")};
    QCommandLineOption wait{QStringLiteral("wait"),
                            QCoreApplication::translate(
                                "options", "How long --apply or --export waits for a remote, in seconds (default 30)."),
                            QStringLiteral("SECONDS")};

    Parser() {
        // "-apply" is "--apply": Qt's own options are written with one dash,
        // and letters run together would read as unknown one-letter options.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(QCoreApplication::translate(
            "options",
            "Sets the keystrokes of a Lumenstave presentation remote. Without options it opens the window; Qt's own "
            "options (such as -platform) go to the window.\n\nExit status: 0 done; 1 the program could not start; 2 "
            "an option it does not take; 3 no remote within the wait; 4 FILE cannot be read as settings (--apply) or "
            "written (--export); 5 the remote's settings file cannot be read; 6 the settings did not reach the "
            "remote."));
        // The members only describe these options. Until they are added here, the parser would
        // take them for unknown ones and parse could not ask for their values.
        parser.addOption(apply);
        parser.addOption(export_to);
        parser.addOption(wait);
    }
};

// Expects `what` to be a whole sentence with its full stop, since the hint about --help follows it
// directly.
QString usage_error(const QString& what) {
    return QCoreApplication::translate("options", "lumenstave-configuration: %1 See --help for what it takes.")
        .arg(what);
}

}  // namespace

namespace {

// What Qt 6's window application object and its X11 platform take out of
// the command line: the options with a value, and those without.
bool qt_option_with_value(QStringView name) {
    static const QStringList names = {
        QStringLiteral("platform"),
        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"),
        QStringLiteral("geometry"),
        QStringLiteral("qwindowtitle"),
        QStringLiteral("title"),
        QStringLiteral("qwindowicon"),
        QStringLiteral("icon"),
        QStringLiteral("session"),
        QStringLiteral("display"),
        QStringLiteral("name"),
        QStringLiteral("visual"),
    };
    return names.contains(name);
}

bool qt_flag(QStringView name) {
    static const QStringList names = {QStringLiteral("reverse"), QStringLiteral("testability"),
                                      QStringLiteral("nograb"), QStringLiteral("dograb")};
    // The debugger option carries its value in the same argument, after the equals sign, so it is
    // matched by its beginning and no following argument is dropped with it.
    return names.contains(name) || name.startsWith(QLatin1StringView("qmljsdebugger="));
}

// The option's name without its one or two dashes; empty for what is no
// option.
QStringView option_name(const QString& argument) {
    // The result is a view into `argument` and holds no text of its own, so the caller's string
    // must outlive it.
    QStringView name(argument);
    if (!name.startsWith(u'-') || name == u"-" || name == u"--") return {};
    // One dash or two give the same name: "-platform" and "--platform" both become "platform".
    name = name.mid(name.startsWith(u"--") ? 2 : 1);
    return name;
}

}  // namespace

QStringList without_qt_options(const QStringList& arguments) {
    QStringList left;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // The program's name comes first, whatever it looks like. Like Qt,
        // this reads the whole line: "--" ends nothing here.
        if (i == 0) {
            left << arguments[i];
            continue;
        }
        const QStringView name = option_name(arguments[i]);
        if (!name.isEmpty() && qt_option_with_value(name)) {
            // For example, "prog -platform offscreen --apply f" leaves "prog --apply f". When the
            // option comes last, i moves past the end and the loop simply stops.
            ++i;  // and its value, when there is one
            continue;
        }
        if (!name.isEmpty() && qt_flag(name)) continue;
        left << arguments[i];
    }
    return left;
}

QString platform_option(const QStringList& arguments) {
    QString platform;
    // Stopping one short of the end means a value always follows, so "platform" as the last
    // argument is ignored.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        // A later platform option replaces an earlier one. Moving i on keeps the value from being
        // looked at as an option itself.
        if (option_name(arguments[i]) == u"platform") platform = arguments[++i];
    }
    return platform;
}

std::expected<Choice, QString> parse(const QStringList& arguments) {
    Parser p;
    // Unlike process(), parse() only reports failure and does not end the program. The result is
    // kept for later, so that a request for help or the version still wins over a mistake
    // elsewhere on the line.
    const bool parsed = p.parser.parse(arguments);
    Choice choice;
    // addHelpOption also registers "help-all" but hands back only the help option, hence the
    // look-up by name.
    if (p.parser.isSet(p.help) || p.parser.isSet(QStringLiteral("help-all"))) {
        choice.mode = Mode::Help;
        return choice;
    }
    if (p.parser.isSet(p.version)) {
        choice.mode = Mode::Version;
        return choice;
    }
    if (!parsed) return std::unexpected(usage_error(p.parser.errorText()));
    if (const QStringList extra = p.parser.positionalArguments(); !extra.isEmpty())
        return std::unexpected(
            usage_error(QCoreApplication::translate("options", "Unexpected argument '%1'.").arg(extra.first())));
    // All values are fetched, not just the last, so that a repeated option can be told: "--wait 5
    // --wait 9" gives two values and is refused below.
    const QStringList applied = p.parser.values(p.apply);
    const QStringList exported = p.parser.values(p.export_to);
    const QStringList waits = p.parser.values(p.wait);
    for (const auto& [values, name] :
         {std::pair{applied, QStringLiteral("--apply")}, std::pair{exported, QStringLiteral("--export")},
          std::pair{waits, QStringLiteral("--wait")}}) {
        if (values.size() > 1)
            return std::unexpected(
                usage_error(QCoreApplication::translate("options", "%1 is given more than once.").arg(name)));
    }
    if (!applied.isEmpty() && !exported.isEmpty())
        return std::unexpected(
            usage_error(QCoreApplication::translate("options", "--apply and --export cannot be used together.")));
    // At most one of the two lists is filled by now, so whichever is empty decides the mode.
    if (!applied.isEmpty() || !exported.isEmpty()) {
        choice.mode = applied.isEmpty() ? Mode::Export : Mode::Apply;
        choice.file = applied.isEmpty() ? exported.first() : applied.first();
        // "--apply=" gives a list holding one empty text: the option counts as given, yet names no
        // file.
        if (choice.file.isEmpty())
            return std::unexpected(usage_error(
                QCoreApplication::translate("options", "%1 needs a file name.")
                    .arg(choice.mode == Mode::Apply ? QStringLiteral("--apply") : QStringLiteral("--export"))));
    }
    if (!waits.isEmpty()) {
        // Relies on the mode having been set above; tested earlier, it would refuse --wait beside
        // --apply too.
        if (choice.mode == Mode::Window)
            return std::unexpected(
                usage_error(QCoreApplication::translate("options", "--wait goes with --apply or --export.")));
        bool number = false;
        const double seconds = waits.first().toDouble(&number);
        if (!number || !std::isfinite(seconds) || seconds < 0 || seconds > LONGEST_WAIT_SECONDS)
            return std::unexpected(usage_error(
                QCoreApplication::translate("options", "--wait takes a number of seconds from 0 to %1, not '%2'.")
                    .arg(LONGEST_WAIT_SECONDS)
                    .arg(waits.first())));
        choice.wait_seconds = seconds;
    }
    return choice;
}

// No parse is needed, as the constructor has already added the options that the text lists.
QString help_text() { return Parser().parser.helpText(); }

QString version_text() {
    const auto record = get_versions();
    const auto text = [&](const char* key) {
        const auto& value = record[key];
        // A value that is not text, such as null, becomes empty text here; get would throw on it.
        return value.is_string() ? qt(value.get<std::string>()) : QString();
    };
    QString out = QStringLiteral("lumenstave-configuration %1\n").arg(text("version"));
    out += QCoreApplication::translate("options", "revision %1, built %2").arg(text("full-revisionid"), text("date"));
    // The type is tested first, so a value that is not a boolean adds nothing rather than
    // throwing.
    if (record["dirty"].is_boolean() && record["dirty"].get<bool>())
        out += QCoreApplication::translate("options", ", from sources with changes not committed");
    if (!text("error").isEmpty()) out += QStringLiteral("\n") + text("error");
    return out + QStringLiteral("\n");
}

}  // namespace lumen::options
