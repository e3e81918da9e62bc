// SPDX-License-Identifier: MIT
// One upload or download through the embedded host, for scripts/crashcheck.sh to kill at a
// random moment:
//
//   crash_worker DATA HOME init
//   crash_worker DATA HOME upload LOCAL \REMOTE
//   crash_worker DATA HOME download LOCAL \REMOTE
//   crash_worker DATA HOME batch LOCALDIR REMOTEDIR   (REMOTEDIR as \DIR\, with its final backslash)
//
// init opens the data directory (which sweeps what a killed upload left) and makes the site.
// batch uploads every file of LOCALDIR into REMOTEDIR with 16 in flight, as a tree copy runs them.
// Exit status 0 when the transfer ended well, 1 otherwise.

#include "host/callbackcontrol.h"
#include "host/hostsettings.h"
#include "host/localhost.h"

#include "protocol/events.h"
#include "protocol/requests.h"
#include "server/requests/application.h"
#include "server/store/sites.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>
#include <filesystem>
#include <string>

namespace {

int batch(host::LocalHost& h, const std::filesystem::path& localDir, const std::string& remoteDir)
{
    constexpr int inFlight = 16;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(localDir))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::vector<std::unique_ptr<host::CallbackControl>> controls;
    QEventLoop loop;
    std::size_t next = 0;
    int running = 0;
    int failed = 0;
    std::function<void()> startMore = [&] {
        while (running < inFlight && next < files.size()) {
            const auto& file = files[next++];
            auto cb = std::make_unique<host::CallbackControl>("CallBack2");
            QObject::connect(cb.get(), &host::CallbackControl::notified, &loop, [&](const QString& text) {
                --running;
                if (text != protocol::event::WriteOk)
                    ++failed;
                if (running == 0 && next == files.size())
                    loop.quit();
                else
                    QTimer::singleShot(0, &loop, startMore);
            });
            ++running;
            h.wrtdpk(protocol::request::UploadRequest(remoteDir + file.filename().string()), -1, file.string(), cb.get());
            controls.push_back(std::move(cb));
        }
    };
    startMore();
    if (running > 0)
        loop.exec();
    if (failed > 0)
        std::fprintf(stderr, "crash_worker: %d of %zu uploads failed\n", failed, files.size());
    return failed == 0 ? 0 : 1;
}

} // namespace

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
    if (argc == 6 && what == "batch")
        return batch(h, argv[4], argv[5]);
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
