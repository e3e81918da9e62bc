// SPDX-License-Identifier: MIT
// The members of scripts/cluster.sh: many sessions of the network host through a load balancer,
// each logging on, sending mixed requests for a while and logging off, and making its session
// again when its node goes away. It counts what was served, what failed and whether each failure
// was cut off by a lost node and told to its program.
//
//   cluster_driver setup --data DIR [--database CONNINFO] --users N --secret FILE
//       accounts SIM001..N, each with a site of 20 pages and a folder at the default site's domain, and the
//       statistics counting every hit; the password is made here and written to FILE (0600)
//   cluster_driver run --server HOST:PORT --users N --secret FILE [--sessions 1000]
//       [--concurrent 200] [--seconds 60] [--dir FOLDER]
//       prints key=value lines: sessions, requests, failed, excused, reported, reconnected,
//       gave_up, rps, p50_ms, p99_ms
//
// A member's password is checked at every log-on; the simulated ones are hashed with few
// iterations, so that the figures measure the cluster and not PBKDF2.

#include "host/callbackcontrol.h"
#include "host/hostsettings.h"
#include "host/nethost.h"
#include "protocol/directorylisting.h"
#include "protocol/events.h"
#include "protocol/requests.h"
#include "protocol/webconfig.h"
#include "server/requests/application.h"
#include "server/requests/firststart.h"
#include "server/store/accounts.h"
#include "server/store/config.h"
#include "server/store/database.h"
#include "server/store/passwordhash.h"
#include "server/store/sites.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <openssl/rand.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string userName(int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "SIM%03d", i + 1);
    return name;
}

std::string readSecret(const fs::path& file)
{
    std::ifstream in(file);
    std::string secret;
    std::getline(in, secret);
    return secret;
}

int setup(const fs::path& data, const std::string& database, int users, const fs::path& secretFile)
{
    unsigned char random[18];
    if (RAND_bytes(random, sizeof random) != 1)
        return 1;
    std::string secret;
    for (unsigned char c : random) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", c);
        secret += hex;
    }
    {
        const mode_t old = ::umask(077);
        std::ofstream(secretFile) << secret << '\n';
        ::umask(old);
    }
    server::Application app(data, database);
    server::setUpOwner(app, userName(0));
    const std::string hash = server::hashPassword(secret, 1000);
    std::string domain;
    std::vector<fs::path> roots;
    app.withDatabase([&](server::Database& db) {
        auto config = server::loadConfig(db);
        // Every request is a hit: the members of the simulation all come from one address.
        config.set(protocol::WebConfig::SameIpMinutes, 0);
        server::storeConfig(db, config);
        domain = config.get(protocol::WebConfig::DefaultSite);
        server::AccountStore accounts(db);
        const auto owner = accounts.find(userName(0));
        for (int i = 0; i < users; ++i) {
            const std::string id = userName(i);
            if (i > 0 && !accounts.exists(id)) {
                accounts.create(id, false, std::time(nullptr));
                for (const auto& key : owner->keys)
                    accounts.addKey(id, key);
            }
            accounts.setPasswordHash(id, hash);
            server::SiteRow site;
            site.userId = id;
            site.siteDir = id;
            site.domain = domain;
            site.spaceLimit = 0;
            site.canCreateSubdirs = true;
            server::SiteStore(db).put(site);
            roots.push_back(server::siteRoot(app.paths(), site));
        }
    });
    for (const auto& root : roots) {
        // A folder, so that the root's DIR listing is never empty.
        fs::create_directories(root / "SUB");
        for (int p = 0; p < 20; ++p)
            std::ofstream(root / ("F" + std::to_string(p) + ".HTM")) << std::string(1000 + 100 * p, 'f');
    }
    std::printf("domain=%s\n", domain.c_str());
    return 0;
}

/// Logs on with what it is given and trusts the cluster's one certificate on first use.
class MemberUi : public host::NetHostUi {
public:
    explicit MemberUi(host::LogOnEntry entry)
        : m_entry(std::move(entry))
    {
    }
    std::optional<host::LogOnEntry> askLogOn(const host::LogOnPrompt& prompt) override
    {
        // Once: a second question means the first try failed.
        if (m_asked++ > 0) {
            m_error = prompt.error;
            return std::nullopt;
        }
        return m_entry;
    }
    bool trustNewServer(const std::string&, const std::string&, const std::string&) override { return true; }
    bool trustChangedServer(const std::string&, const host::ServerPin&, const std::string&, const std::string&) override
    {
        return false;
    }
    std::string error() const { return m_error; }

private:
    host::LogOnEntry m_entry;
    int m_asked = 0;
    std::string m_error;
};

struct Totals {
    std::mutex mutex;
    std::vector<double> latencies; // milliseconds
    long requests = 0;
    long failed = 0;
    long excused = 0;  ///< failed while the session was cut off and made again
    long reported = 0; ///< failed with a word to the program (no reply, a refusal, the interruption notice)
    long reconnected = 0;
    long gaveUp = 0; ///< "Connection down" / "Session shutdown": a session not made again
    long logOnFailed = 0;
    long sessions = 0;
    std::vector<std::string> samples; ///< a few unexcused failures, for the report
};

struct RunOptions {
    std::string host;
    std::uint16_t port = 0;
    int users = 50;
    std::string secret;
    int sessions = 1000;
    int concurrent = 200;
    double seconds = 60;
    fs::path dir;
};

/// One slot: the sessions index, index + concurrent, ... back to back, each for its share of
/// what is left of the run once the slot has started.
void slot(const RunOptions& o, int index, Clock::time_point end, Totals& totals)
{
    std::mt19937 random(static_cast<unsigned>(index));
    const int mine = (o.sessions - index + o.concurrent - 1) / o.concurrent;
    // The slots start one after the other over half of a session's share, so that log-ons and
    // ends spread over the run.
    const double share = o.seconds * o.concurrent / o.sessions;
    QThread::msleep(static_cast<unsigned long>(500 * share * index / o.concurrent));
    const fs::path home = o.dir / ("slot" + std::to_string(index));
    fs::create_directories(home);
    const fs::path local = home / "UP.HTM";
    std::ofstream(local) << std::string(4096, 'u');
    for (int k = 0, n = index; n < o.sessions; ++k, n += o.concurrent) {
        const std::string user = userName(n % o.users);
        host::HostSettings settings;
        settings.dataDir = home / "data";
        settings.homeDir = home;
        settings.userId = user;
        settings.server = o.host + ":" + std::to_string(o.port);
        settings.knownServersFile = home / "known_servers";
        settings.timeoutSeconds = 30;
        auto ui = std::make_unique<MemberUi>(host::LogOnEntry{o.host, o.port, user, o.secret});
        MemberUi* uiSeen = ui.get();
        host::NetHost net(settings, std::move(ui));
        host::CallbackControl control("CallBack1");
        // What the host tells the program, counted as it arrives.
        long reconnects = 0;
        long gaveUp = 0;
        long interrupted = 0;
        std::string lastEvent;
        QObject::connect(&control, &host::CallbackControl::notified, [&](const QString& text) {
            const std::string t = text.toStdString();
            if (t.starts_with(protocol::event::ConnectedAgainPrefix))
                ++reconnects;
            else if (t == protocol::event::ConnectionDown || t == protocol::event::SessionShutdown)
                ++gaveUp;
            else if (t.starts_with(protocol::event::InterruptedPrefix))
                ++interrupted;
            else
                lastEvent = t;
        });
        if (!net.connect("default")) {
            std::lock_guard lock(totals.mutex);
            ++totals.logOnFailed;
            if (totals.samples.size() < 5)
                totals.samples.push_back(user + " log-on: " + uiSeen->error());
            continue;
        }
        net.regapp("LOOMSITE", &control);
        const auto sessionEnd = Clock::now() + (end - Clock::now()) / (mine - k);
        std::vector<double> latencies;
        long requests = 0, failed = 0, excused = 0, reported = 0;
        std::vector<std::string> samples;
        // At least one request, also for a session that started late.
        for (bool first = true; (first || Clock::now() < sessionEnd) && gaveUp == 0; first = false) {
            const int kind = static_cast<int>(random() % 10);
            const long reconnectsBefore = reconnects;
            const long interruptedBefore = interrupted;
            const auto start = Clock::now();
            bool ok = false;
            std::string what;
            if (kind < 4) {
                what = "FIL";
                protocol::DirectoryListing listing;
                ok = static_cast<host::Host&>(net).sreadpk(protocol::request::FilRequest("\\"), listing)
                    == protocol::DirectoryListing::size;
            } else if (kind < 7) {
                what = "DIR";
                ok = !net.sreadpkv(protocol::request::DirRequest("\\")).empty();
            } else if (kind < 9) {
                what = "INF";
                ok = !net.sreadpkv(protocol::request::InfRequest("\\F" + std::to_string(random() % 20) + ".HTM")).empty();
            } else {
                what = "UL";
                lastEvent.clear();
                const auto handle = net.wrtdpk(protocol::request::UploadRequest("\\U" + std::to_string(n % 50) + ".HTM"),
                                               -1, local.string(), &control);
                QElapsedTimer waited;
                waited.start();
                while (handle && lastEvent.empty() && gaveUp == 0 && waited.elapsed() < 120000) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                    QThread::msleep(1);
                }
                ok = lastEvent == protocol::event::WriteOk;
            }
            // The host's word of a session made again comes as an event: take it before judging.
            QCoreApplication::processEvents();
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            ++requests;
            if (!ok) {
                ++failed;
                const bool cut = reconnects > reconnectsBefore || interrupted > interruptedBefore;
                if (cut)
                    ++excused;
                else if (samples.size() < 3)
                    samples.push_back(user + " " + what + ": " + net.refusal() + lastEvent);
                // A read that failed has no reply, which the program sees; an upload ends with
                // the interruption notice and a failed end event.
                if (what != "UL" || interrupted > interruptedBefore)
                    ++reported;
            }
        }
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        net.unrapp();
        net.disconnect();
        std::lock_guard lock(totals.mutex);
        ++totals.sessions;
        totals.latencies.insert(totals.latencies.end(), latencies.begin(), latencies.end());
        totals.requests += requests;
        totals.failed += failed;
        totals.excused += excused;
        totals.reported += reported;
        totals.reconnected += reconnects > 0 ? 1 : 0;
        totals.gaveUp += gaveUp;
        for (auto& s : samples)
            if (totals.samples.size() < 10)
                totals.samples.push_back(std::move(s));
    }
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

int runSessions(const RunOptions& o)
{
    Totals totals;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
    std::vector<QThread*> threads;
    for (int i = 0; i < o.concurrent; ++i) {
        // A thread with an event loop of its own: the host hands its events to the thread it lives on.
        QThread* t = QThread::create([&, i] { slot(o, i, end, totals); });
        t->setStackSize(512 * 1024);
        t->start();
        threads.push_back(t);
    }
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("sessions=%ld\nlogon_failed=%ld\nrequests=%ld\nfailed=%ld\nexcused=%ld\nreported=%ld\n"
                "reconnected=%ld\ngave_up=%ld\nrps=%.0f\np50_ms=%.2f\np99_ms=%.2f\n",
                totals.sessions, totals.logOnFailed, totals.requests, totals.failed, totals.excused, totals.reported,
                totals.reconnected, totals.gaveUp, static_cast<double>(totals.requests) / elapsed,
                percentile(totals.latencies, 0.5), percentile(totals.latencies, 0.99));
    for (const auto& s : totals.samples)
        std::printf("sample=%s\n", s.c_str());
    return 0;
}

int usage()
{
    std::fprintf(stderr, "usage: cluster_driver setup --data DIR [--database CONNINFO] --users N --secret FILE\n"
                         "       cluster_driver run --server HOST:PORT --users N --secret FILE [--sessions N]\n"
                         "                          [--concurrent N] [--seconds S] [--dir FOLDER]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return usage();
    const std::string mode = argv[1];
    fs::path data, secretFile, dir = fs::temp_directory_path();
    std::string database, server;
    RunOptions o;
    try {
        for (int i = 2; i < argc; ++i) {
            const std::string a = argv[i];
            if (i + 1 >= argc)
                return usage();
            const std::string v = argv[++i];
            if (a == "--data")
                data = v;
            else if (a == "--database")
                database = v;
            else if (a == "--users")
                o.users = std::stoi(v);
            else if (a == "--secret")
                secretFile = v;
            else if (a == "--server")
                server = v;
            else if (a == "--sessions")
                o.sessions = std::stoi(v);
            else if (a == "--concurrent")
                o.concurrent = std::stoi(v);
            else if (a == "--seconds")
                o.seconds = std::stod(v);
            else if (a == "--dir")
                dir = v;
            else
                return usage();
        }
    } catch (const std::exception&) {
        return usage();
    }
    if (secretFile.empty() || o.users < 1)
        return usage();
    if (mode == "setup")
        return data.empty() ? usage() : setup(data, database, o.users, secretFile);
    if (mode != "run" || o.sessions < 1 || o.concurrent < 1 || o.seconds <= 0)
        return usage();
    const auto colon = server.rfind(':');
    if (colon == std::string::npos)
        return usage();
    o.host = server.substr(0, colon);
    o.port = static_cast<std::uint16_t>(std::stoi(server.substr(colon + 1)));
    o.secret = readSecret(secretFile);
    o.dir = dir / ("cluster-driver-" + std::to_string(::getpid()));
    o.concurrent = std::min(o.concurrent, o.sessions);
    const int status = runSessions(o);
    std::error_code ec;
    fs::remove_all(o.dir, ec);
    return status;
}
