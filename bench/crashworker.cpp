// SPDX-License-Identifier: MIT
// One upload or download through the embedded host, for scripts/crashcheck.sh to kill at a
// random moment:
//
//   crash_worker DATA HOME init
//   crash_worker DATA HOME upload LOCAL \REMOTE
//   crash_worker DATA HOME download LOCAL \REMOTE
//
// init opens the data directory (which sweeps what a killed upload left) and makes the site.
// Exit status 0 when the transfer ended well, 1 otherwise.

#include "host/callbackcontrol.h"
#include "host/hostsettings.h"
#include "host/localhost.h"

#include "protocol/events.h"
#include "protocol/requests.h"
#include "server/application.h"
#include "server/sitestore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: crash_worker DATA HOME init|upload|download [LOCAL REMOTE]\n");
        return 2;
    }
    host::HostSettings settings;
    settings.dataDir = argv[1];
    settings.homeDir = argv[2];
    settings.userId = "CRASH";
    host::LocalHost h(settings);
    if (!h.error().empty()) {
        std::fprintf(stderr, "crash_worker: %s\n", h.error().c_str());
        return 1;
    }
    const std::string what = argv[3];
    if (what == "init") {
        h.application()->withDatabase([&](server::Database& db) {
            server::SiteRow site;
            site.userId = "CRASH";
            site.siteDir = "CRASH";
            site.domain = "www.larkloom.local";
            server::SiteStore(db).put(site);
            std::filesystem::create_directories(server::siteRoot(h.application()->paths(), site));
        });
        return 0;
    }
    if (argc != 6 || (what != "upload" && what != "download")) {
        std::fprintf(stderr, "crash_worker: upload and download take LOCAL and REMOTE\n");
        return 2;
    }
    host::CallbackControl cb("CallBack2");
    QEventLoop loop;
    QString event;
    QObject::connect(&cb, &host::CallbackControl::notified, &loop, [&](const QString& text) {
        event = text;
        loop.quit();
    });
    QTimer::singleShot(10 * 60 * 1000, &loop, &QEventLoop::quit);
    if (what == "upload")
        h.wrtdpk(protocol::request::UploadRequest(argv[5]), -1, argv[4], &cb);
    else
        h.readpk(protocol::request::DownloadRequest(argv[4], argv[5]), &cb);
    loop.exec();
    const bool ok = event == (what == "upload" ? protocol::event::WriteOk : protocol::event::DynapakReceived);
    if (!ok)
        std::fprintf(stderr, "crash_worker: %s ended with \"%s\"\n", what.c_str(), qPrintable(event));
    return ok ? 0 : 1;
}
