// SPDX-License-Identifier: MIT
#include "options.h"

#include "protocol/remotepath.h"

namespace lmsync {

namespace {

bool takesValue(const QString& option)
{
    static const QStringList valued{QStringLiteral("--server"), QStringLiteral("--user"), QStringLiteral("--password-file"),
                                    QStringLiteral("--jobs"), QStringLiteral("-j"), QStringLiteral("--exclude")};
    return valued.contains(option);
}

} // namespace

std::optional<QString> remoteFolderOf(const QString& given)
{
    QString folder = QStringLiteral("\\");
    for (const QString& name : QString(given).replace(u'/', u'\\').split(u'\\', Qt::SkipEmptyParts)) {
        if (!protocol::isSafeRemoteName(name.toStdString()))
            return std::nullopt;
        folder += name.toUpper() + u'\\';
    }
    return folder;
}

Parsed parseArguments(const QStringList& arguments)
{
    Parsed out;
    Options& o = out.options;
    QStringList operands;
    bool optionsEnd = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString arg = arguments.at(i);
        if (optionsEnd || !arg.startsWith(u'-') || arg == QLatin1String("-")) {
            operands << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnd = true;
            continue;
        }
        QString value;
        bool hasValue = false;
        if (const qsizetype eq = arg.indexOf(u'='); arg.startsWith(QLatin1String("--")) && eq > 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
            hasValue = true;
        }
        if (arg == QLatin1String("--password")) {
            out.error = QStringLiteral("a password is never given on the command line, where other users can read "
                                       "it: use --password-file FILE or LMSYNC_PASSWORD_FILE, or run on a terminal");
            return out;
        }
        if (takesValue(arg) && !hasValue) {
            if (i + 1 >= arguments.size()) {
                out.error = arg + QStringLiteral(" needs a value");
                return out;
            }
            value = arguments.at(++i);
            hasValue = true;
        } else if (!takesValue(arg) && hasValue) {
            out.error = arg + QStringLiteral(" takes no value");
            return out;
        }
        if (arg == QLatin1String("--server"))
            o.server = value;
        else if (arg == QLatin1String("--user"))
            o.user = value.toUpper();
        else if (arg == QLatin1String("--password-file"))
            o.passwordFile = value;
        else if (arg == QLatin1String("--exclude"))
            o.excludes << value;
        else if (arg == QLatin1String("--jobs") || arg == QLatin1String("-j")) {
            bool ok = false;
            o.jobs = value.toInt(&ok);
            if (!ok || o.jobs < 1 || o.jobs > 64) {
                out.error = QStringLiteral("--jobs takes a number from 1 to 64, not \"%1\"").arg(value);
                return out;
            }
        } else if (arg == QLatin1String("--trust-new"))
            o.trustNew = true;
        else if (arg == QLatin1String("--json"))
            o.json = true;
        else if (arg == QLatin1String("--quiet") || arg == QLatin1String("-q"))
            o.quiet = true;
        else if (arg == QLatin1String("--verbose") || arg == QLatin1String("-v"))
            o.verbose = true;
        else if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            o.help = true;
        else if (arg == QLatin1String("--version"))
            o.version = true;
        else if (arg == QLatin1String("--delete"))
            o.deleteExtra = true;
        else if (arg == QLatin1String("--dry-run") || arg == QLatin1String("-n"))
            o.dryRun = true;
        else {
            out.error = QStringLiteral("unknown option %1").arg(arg);
            return out;
        }
    }
    if (o.help || o.version)
        return out;
    if (operands.isEmpty()) {
        out.error = QStringLiteral("name a command: push, pull, ls or info");
        return out;
    }
    const QString command = operands.takeFirst();
    auto wrongCount = [&](const char* usage) {
        out.error = QStringLiteral("usage: lmsync [OPTIONS] %1").arg(QLatin1String(usage));
        return out;
    };
    if (command == QLatin1String("push")) {
        if (operands.isEmpty() || operands.size() > 2)
            return wrongCount("push LOCAL_DIR [REMOTE_DIR]");
        o.command = Options::Command::Push;
        o.localDir = operands.at(0);
        if (operands.size() == 2)
            o.remoteDir = operands.at(1);
    } else if (command == QLatin1String("pull")) {
        if (operands.size() != 2)
            return wrongCount("pull REMOTE_DIR LOCAL_DIR");
        o.command = Options::Command::Pull;
        o.remoteDir = operands.at(0);
        o.localDir = operands.at(1);
    } else if (command == QLatin1String("ls")) {
        if (operands.size() > 1)
            return wrongCount("ls [REMOTE_DIR]");
        o.command = Options::Command::Ls;
        if (!operands.isEmpty())
            o.remoteDir = operands.at(0);
    } else if (command == QLatin1String("info")) {
        if (!operands.isEmpty())
            return wrongCount("info");
        o.command = Options::Command::Info;
    } else {
        out.error = QStringLiteral("unknown command \"%1\": push, pull, ls or info").arg(command);
        return out;
    }
    if (o.deleteExtra && o.command != Options::Command::Push) {
        out.error = QStringLiteral("--delete goes with push only");
        return out;
    }
    if (!remoteFolderOf(o.remoteDir)) {
        out.error = QStringLiteral("\"%1\" cannot name a folder of the site").arg(o.remoteDir);
        return out;
    }
    return out;
}

QString helpText()
{
    return QStringLiteral(
        "Usage: lmsync [GLOBAL OPTIONS] COMMAND ...\n"
        "Publishes a local folder to your Larkloom site, by the rules of lmclient's Copy and Match.\n"
        "\n"
        "Commands:\n"
        "  push LOCAL_DIR [REMOTE_DIR]  copy what is new or changed (REMOTE_DIR: the site's root \"\\\" unless\n"
        "                               named; \"/\" is taken as the separator too)\n"
        "  pull REMOTE_DIR LOCAL_DIR    copy a folder of the site with everything below it to LOCAL_DIR\n"
        "  ls [REMOTE_DIR]              list a folder of the site\n"
        "  info                         space used and limit, hits and charges, as the Info tab shows\n"
        "\n"
        "push and pull:\n"
        "  --delete                     (push) remove the site's files and folders that the local tree lacks\n"
        "  -n, --dry-run                say what would be copied, skipped, refused and deleted; change nothing\n"
        "  -j, --jobs N                 transfers in flight (1 to 64, default 32, as lmclient's window; over\n"
        "                               a daemon its session carries at most 16 at once)\n"
        "  --exclude PATTERN            leave out what matches (gitignore-like; may be repeated); the lines of\n"
        "                               LOCAL_DIR/.lmsyncignore are read the same way\n"
        "\n"
        "Global options:\n"
        "  --server HOST:PORT           log on to this loomsited instead of host.conf's server\n"
        "  --user ID                    the User-ID to log on as\n"
        "  --password-file FILE         read the password from the first line of FILE (also\n"
        "                               LMSYNC_PASSWORD_FILE); without one it is asked on the terminal.\n"
        "                               A password is never taken from the command line.\n"
        "  --trust-new                  trust a server met for the first time and keep its key's fingerprint\n"
        "  --json                       one JSON object per line for each action, then a summary object\n"
        "  -q, --quiet                  print only what was refused or failed\n"
        "  -v, --verbose                print every action, also on a terminal\n"
        "  -h, --help                   show this text\n"
        "  --version                    show the version\n"
        "\n"
        "Without --server and without a server in host.conf, lmsync works on the embedded server of the data\n"
        "directory (LARKLOOM_DATA_DIR), as lmclient does.\n"
        "\n"
        "Exit status: 0 all done; 1 some files were refused or failed (each is listed with its reason);\n"
        "2 the command line is wrong; 3 the log-on or the connection failed.\n");
}

} // namespace lmsync
