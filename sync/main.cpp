// SPDX-License-Identifier: MIT
// lmsync: publishes a local folder to the site from a shell or a build pipeline, by the rules of
// lmclient's Copy and Match, on the same host layer.
#include "ignorerules.h"
#include "logon.h"
#include "options.h"
#include "report.h"
#include "syncrun.h"

#include "host/hostsettings.h"
#include "host/localhost.h"
#include "host/nethost.h"
#include "host/tracinghost.h"
#include "host/workerpool.h"

#include "larkloom/suite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

enum Exit { Done = 0, SomeFailed = 1, Usage = 2, LogOn = 3 };

int complain(int code, const QString& text)
{
    std::fprintf(stderr, "lmsync: %s\n", text.toUtf8().constData());
    if (code == Usage)
        std::fputs("Try 'lmsync --help'.\n", stderr);
    return code;
}

// The request trace of host.conf, around the host it owns.
struct OwnedHost {
    std::unique_ptr<host::Host> inner;
};
class OwningTracingHost : private OwnedHost, public host::TracingHost {
public:
    OwningTracingHost(std::unique_ptr<host::Host> h, const QString& traceFile)
        : OwnedHost{std::move(h)}
        , TracingHost(*inner, traceFile, true)
    {
    }
};

} // namespace

int main(int argc, char** argv)
{
    host::boundThreadHeaps();
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const lmsync::Parsed parsed = lmsync::parseArguments(arguments);
    const lmsync::Options& o = parsed.options;
    if (o.help) {
        std::fputs(lmsync::helpText().toUtf8().constData(), stdout);
        return Done;
    }
    if (o.version) {
        std::printf("%s\n", larkloom::versionLine("lmsync").c_str());
        return Done;
    }
    if (!parsed.error.isEmpty())
        return complain(Usage, parsed.error);

    // Made absolute before the host changes the current directory.
    QString localDir;
    if (!o.localDir.isEmpty()) {
        localDir = QDir::cleanPath(QFileInfo(o.localDir).absoluteFilePath());
        if (o.command == lmsync::Options::Command::Push && !QFileInfo(localDir).isDir())
            return complain(Usage, QStringLiteral("%1 is not a folder").arg(o.localDir));
    }
    const QString remoteFolder = *lmsync::remoteFolderOf(o.remoteDir);

    lmsync::IgnoreRules ignore;
    for (const QString& pattern : o.excludes)
        ignore.add(pattern);
    const bool copies = o.command == lmsync::Options::Command::Push || o.command == lmsync::Options::Command::Pull;
    if (copies && !ignore.addFile(QDir(localDir).filePath(QStringLiteral(".lmsyncignore"))))
        return complain(SomeFailed, QStringLiteral("cannot read %1/.lmsyncignore").arg(o.localDir));

    host::HostSettings settings = host::HostSettings::load();
    if (!o.server.isEmpty())
        settings.server = o.server.toStdString();
    if (!o.user.isEmpty())
        settings.userId = o.user.toStdString();

    std::unique_ptr<host::Host> chosen;
    lmsync::ScriptLogOn* logOn = nullptr;
    if (settings.server.empty()) {
        auto local = std::make_unique<host::LocalHost>(settings);
        if (!local->error().empty())
            return complain(LogOn, QString::fromStdString(local->error()));
        chosen = std::move(local);
    } else {
        lmsync::PasswordSource source;
        source.file = o.passwordFile.toStdString();
        if (source.file.empty())
            if (const char* env = std::getenv("LMSYNC_PASSWORD_FILE"); env && *env)
                source.file = env;
        // The host changes the current directory when the program registers: a relative name is
        // taken from where lmsync was started.
        if (!source.file.empty())
            source.file = QFileInfo(QString::fromStdString(source.file)).absoluteFilePath().toStdString();
        source.terminal = ::isatty(STDIN_FILENO) != 0;
        auto ui = std::make_unique<lmsync::ScriptLogOn>(o.user.toStdString(), source, o.trustNew);
        logOn = ui.get();
        chosen = std::make_unique<host::NetHost>(settings, std::move(ui));
    }
    if (settings.trace) {
        std::error_code ec;
        std::filesystem::create_directories(settings.traceFile.parent_path(), ec);
        chosen = std::make_unique<OwningTracingHost>(std::move(chosen), QString::fromStdString(settings.traceFile.string()));
    }
    host::Host& h = *chosen;

    const lmsync::Report::Style style = o.json ? lmsync::Report::Style::Json
        : ::isatty(STDOUT_FILENO) ? lmsync::Report::Style::Progress
                                  : lmsync::Report::Style::Plain;
    lmsync::Report report(style, o.quiet, o.verbose);
    lmsync::SyncRun run(h, o, report, std::move(ignore));

    if (h.regapp("LOOMSITE", &run.control()) == 0) {
        const std::string why = h.startError();
        return complain(LogOn, why.empty() ? QStringLiteral("the host did not take the program") : QString::fromStdString(why));
    }
    if (!h.connected() && !(h.connect("default") && h.connected())) {
        std::string why = logOn ? logOn->failure() : std::string();
        if (why.empty())
            why = h.startError();
        h.unrapp();
        return complain(LogOn, QStringLiteral("cannot log on to %1: %2")
                                   .arg(QString::fromStdString(settings.server),
                                        why.empty() ? QStringLiteral("the log-on failed") : QString::fromStdString(why)));
    }
    QString error;
    if (!run.readSite(error)) {
        h.unrapp();
        return complain(SomeFailed, error);
    }

    switch (o.command) {
    case lmsync::Options::Command::Push: run.push(localDir, o.localDir, remoteFolder); break;
    case lmsync::Options::Command::Pull: run.pull(remoteFolder, localDir, o.localDir); break;
    case lmsync::Options::Command::Ls: run.list(remoteFolder); break;
    case lmsync::Options::Command::Info: run.info(); break;
    case lmsync::Options::Command::None: break;
    }
    if (copies)
        report.summary();
    h.unrapp();
    if (!run.connectionLost().isEmpty())
        return complain(LogOn, QStringLiteral("the connection was lost: ") + run.connectionLost());
    const lmsync::Totals& t = report.totals();
    return t.refused + t.failed > 0 ? SomeFailed : Done;
}
