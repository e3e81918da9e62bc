// SPDX-License-Identifier: MIT
// The network host against a loomsited on loopback: one large file up and down beside scp (its own
// sshd on a loopback port, a temporary host key and client key) and an rsync daemon, each followed
// by a sync of the file it wrote, taking turns (A B A B) for --rounds rounds, medians; then many sessions at once with mixed requests (requests per second, latency, errors),
// a tree of many small files through the site client's copy routines (window offscreen) beside
// rsync -a over ssh, and the daemon's memory per idle session.
//
//   net_bench [--size BYTES[K|M|G]] [--rounds N] [--ports BASE] [--dirs N] [--files N] [--file-size BYTES] [--sessions N] [--requests N]
//             [--members N] [--idle N] [--dir FOLDER] [--skip-peers] [--database postgresql://...]
//             [--load-only] [--baseline LOOMSITED] [--baseline-schema N]
//
// --load-only runs only the sessions of mixed requests. --baseline names another build's loomsited
// (the server before requests ran side by side): the mixed load then runs on it and on this build
// in turns (this, baseline, this, baseline...; --rounds of each), each daemon on a store
// of its own made alike, and the medians are compared. The baseline keeps to the SQLite file;
// --baseline-schema stamps its store with the older schema version that build knows (the steps
// since only added what the mixed load does not touch: 5 for the build before requests ran side
// by side). --members N spreads the sessions over N members in turn, each with a site of their
// own (default 1: every session is ALICE's, and her uploads take turns on her one site's lock).

#include "benchutil.h"
#include "clientcopy.h"
#include "client/mainform.h"
#include "host/callbackcontrol.h"
#include "host/hostsettings.h"
#include "host/nethost.h"
#include "host/netsession.h"
#include "host/qtdialogkit.h"
#include "host/workerpool.h"
#include "protocol/directorylisting.h"
#include "protocol/events.h"
#include "protocol/fileinforecord.h"
#include "protocol/localconfig.h"
#include "protocol/requests.h"
#include "protocol/wireframe.h"
#include "server/requests/application.h"
#include "server/requests/firststart.h"
#include "server/store/accounts.h"
#include "server/store/sites.h"
#include "support/daemonprocess.h"
#include "support/hostkinds.h"
#include "support/testdaemon.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <latch>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace wire = protocol::wire;
using namespace bench;

struct Options {
    std::int64_t size = 1LL << 30;
    int rounds = 3;
    /// The daemon's port, the sshd's the next and the rsync daemon's the one after; 0: any free.
    int ports = 0;
    int sessions = 100;
    /// The members the sessions belong to, in turn: 1 puts every session on ALICE's one site.
    int members = 1;
    int requests = 1000;
    int idle = 200;
    int dirs = 100;
    int files = 100;
    std::int64_t fileSize = 4 << 10;
    fs::path dir;
    bool peers = true;
    /// The daemon's store: "" for the data directory's SQLite file, else a PostgreSQL database.
    std::string database;
    bool loadOnly = false;
    fs::path baseline;
    int baselineSchema = 0; ///< 0: the store as this build makes it
};

std::uint16_t freePort()
{
    // A port the kernel just handed out and took back: free for the peer to bind a moment later.
    larkloom::testing::TcpRelay probe(1);
    // The port is what follows the last colon, so an address ending in ":40123" gives 40123. The
    // relay lives until the return, which is why its address is read first.
    const std::string s = probe.server();
    return static_cast<std::uint16_t>(std::stoi(s.substr(s.rfind(':') + 1)));
}

/// Runs a transfer of the network host and waits for its end event; its text.
QString waitFor(host::NetHost& h, bool upload, const std::string& remote, const fs::path& local)
{
    host::CallbackControl control("CallBack2");
    QEventLoop loop;
    QString event;
    // Connected before the request is made, so the end event finds its receiver. quit() ends only
    // a loop that is already running, so this relies on the event being delivered from within
    // exec().
    QObject::connect(&control, &host::CallbackControl::notified, &loop, [&](const QString& text) {
        event = text;
        loop.quit();
    });
    if (upload)
        h.wrtdpk(protocol::request::UploadRequest(remote), -1, local.string(), &control);
    else
        h.readpk(protocol::request::DownloadRequest(local.string(), remote), &control);
    loop.exec();
    // The first event ends the wait, whatever it says. Callers compare the text with WriteOk or
    // DynapakReceived to tell success from failure.
    return event;
}

// Times a piece of work together with the sync that puts its data on disk. The sync before the
// clock starts writes out what earlier steps left in memory, which would otherwise be charged to
// this one.
double syncedSeconds(const std::function<bool()>& work, bool& ok)
{
    run("sync", {});
    const auto start = Clock::now();
    // The work stands first, so it runs even after an earlier failure, and ok can go from true to
    // false but not back.
    ok = work() && ok;
    run("sync", {});
    return seconds(start);
}

// The time of work and the sync of the one file it wrote (not the whole system's, which would
// wait for others' writes too), from a clean page cache's writes.
double fileSyncedSeconds(const std::function<bool()>& work, const fs::path& written, bool& ok)
{
    run("sync", {});
    const auto start = Clock::now();
    ok = work() && ok;
    ok = run("sync", {QString::fromStdString(written.string())}) && ok;
    return seconds(start);
}

/// scp through an sshd of its own on a loopback port; stopped with the object.
class SshPeer {
public:
    SshPeer(const fs::path& dir, std::uint16_t port)
        : m_dir(dir)
        , m_port(port ? port : freePort())
    {
        fs::create_directories(dir);
        fs::create_directories("/run/sshd"); // sshd's privilege separation folder
        m_ok = run("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", path("host_key")})
            && run("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", path("client_key")});
        fs::copy_file(dir / "client_key.pub", dir / "authorized_keys", fs::copy_options::overwrite_existing);
        std::ofstream(dir / "sshd_config") << "ListenAddress 127.0.0.1\nPort " << m_port << "\nHostKey " << path("host_key").toStdString()
                                           << "\nAuthorizedKeysFile " << path("authorized_keys").toStdString()
                                           << "\nPidFile " << path("sshd.pid").toStdString()
                                           << "\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                                              "PermitRootLogin prohibit-password\nSubsystem sftp internal-sftp\n";
        m_sshd.start("/usr/sbin/sshd", {"-D", "-e", "-f", path("sshd_config")});
        m_ok = m_ok && m_sshd.waitForStarted();
        // Ready when a connection gets through.
        for (int i = 0; m_ok && i < 50 && !ssh({"true"}); ++i)
            QThread::msleep(100);
    }
    ~SshPeer()
    {
        m_sshd.terminate();
        m_sshd.waitForFinished();
    }
    bool ok() const { return m_ok; }
    QStringList options() const
    {
        return {"-i", path("client_key"), "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                "-o", "LogLevel=ERROR", "-o", "BatchMode=yes"};
    }
    bool scp(const QString& from, const QString& to) const
    {
        return run("scp", QStringList{"-q", "-P", QString::number(m_port)} + options() + QStringList{from, to});
    }
    bool ssh(const QStringList& command) const
    {
        return run("ssh", QStringList{"-p", QString::number(m_port)} + options() + QStringList{"127.0.0.1"} + command);
    }
    std::uint16_t port() const { return m_port; }

private:
    QString path(const char* name) const { return QString::fromStdString((m_dir / name).string()); }

    fs::path m_dir;
    std::uint16_t m_port;
    QProcess m_sshd;
    bool m_ok = false;
};

/// An rsync daemon on a loopback port with one writable module.
class RsyncPeer {
public:
    RsyncPeer(const fs::path& dir, std::uint16_t port)
        : m_port(port ? port : freePort())
    {
        fs::create_directories(dir / "module");
        std::ofstream(dir / "rsyncd.conf") << "use chroot = no\nuid = 0\ngid = 0\n[bench]\npath = " << (dir / "module").string()
                                            << "\nread only = false\n";
        m_daemon.start("rsync", {"--daemon", "--no-detach", "--address=127.0.0.1", "--port=" + QString::number(m_port),
                                 "--config=" + QString::fromStdString((dir / "rsyncd.conf").string())});
        m_ok = m_daemon.waitForStarted();
        for (int i = 0; m_ok && i < 50 && !run("rsync", {url()}); ++i)
            QThread::msleep(100);
    }
    ~RsyncPeer()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }
    bool ok() const { return m_ok; }
    QString url(const QString& file = {}) const { return QStringLiteral("rsync://127.0.0.1:%1/bench/").arg(m_port) + file; }

private:
    std::uint16_t m_port;
    QProcess m_daemon;
    bool m_ok = false;
};

struct LoadResult {
    std::vector<double> latencies; // milliseconds
    int errors = 0;
    double seconds = 0;
};

/// The first reason a session could not start, and the first kind of request that failed.
std::mutex failureMutex;
std::string firstFailure;

void noteFailure(const std::string& what)
{
    std::lock_guard held(failureMutex);
    if (firstFailure.empty())
        firstFailure = what;
}

/// What one session measured: each request's latency, and the uploads' apart.
struct SessionLatencies {
    std::vector<double> all;
    std::vector<double> reads;
    std::vector<double> uploads;
};

/// The bench's members: ALICE, the owner, then M002, M003 and so on.
std::string memberId(int m)
{
    if (m == 0)
        return "ALICE";
    char id[16];
    std::snprintf(id, sizeof id, "M%03d", m + 1);
    return id;
}

/// One session's mixed requests: listings (DIR, FIL), INF, and small uploads. loggedOn is counted
/// down once the log-on is answered; done counts the requests answered.
void sessionWork(const std::string& server, const std::string& user, int requests, std::mt19937 random,
                 SessionLatencies& latencies, std::atomic<int>& errors, std::latch& loggedOn, std::atomic<long>& done)
{
    std::string host;
    std::uint16_t port = 0;
    wire::parseAddress(server, host, port);
    auto session = host::NetSession::create(std::chrono::seconds(60));
    host::NetSession::Peer peer;
    std::string error;
    std::string stored;
    bool refused = false;
    const bool in = session->open(host, port, {}, peer, error) && session->logOn(user, "secret", stored, error, refused);
    loggedOn.count_down();
    if (!in) {
        errors += requests;
        noteFailure("no session: " + error);
        return;
    }
    const std::string small(4096, 's');
    for (int i = 0; i < requests; ++i) {
        const int kind = static_cast<int>(random() % 10);
        const auto start = Clock::now();
        bool ok = false;
        if (kind < 4) {
            const auto r = session->call(wire::Type::Read, wire::PayloadWriter().bytes(protocol::request::FilRequest("\\")).take());
            ok = r && r->type == wire::Type::Reply && r->payload.size() == 4 + protocol::DirectoryListing::size;
        } else if (kind < 7) {
            const auto r = session->call(wire::Type::Read, wire::PayloadWriter().bytes(protocol::request::DirRequest("\\")).take());
            ok = r && r->type == wire::Type::Reply;
        } else if (kind < 9) {
            const auto r = session->call(wire::Type::Read,
                                         wire::PayloadWriter().bytes(protocol::request::InfRequest("\\F" + std::to_string(i % 20) + ".HTM")).take());
            ok = r && r->type == wire::Type::Reply;
        } else {
            auto channel = session->openChannel();
            const std::string name = "\\U" + std::to_string(i % 50) + ".HTM";
            session->send(wire::Type::UploadOpen, channel->tag(), wire::PayloadWriter().bytes(protocol::request::UploadRequest(name)).take());
            auto r = channel->next(session->timeout());
            if (r && r->type == wire::Type::UploadReady) {
                session->send(wire::Type::UploadData, channel->tag(), small);
                session->send(wire::Type::UploadEnd, channel->tag(), wire::PayloadWriter().u16(0x5A21).u16(0x6000).take());
                r = channel->next(session->timeout());
                ok = r && r->type == wire::Type::UploadDone && wire::PayloadReader(r->payload).u8() == 1;
            }
            session->release(channel);
        }
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        latencies.all.push_back(took);
        (kind < 9 ? latencies.reads : latencies.uploads).push_back(took);
        ++done;
        if (!ok) {
            ++errors;
            noteFailure(kind < 4 ? "FIL failed" : kind < 7 ? "DIR failed" : kind < 9 ? "INF failed" : "upload failed");
        }
    }
    session->close();
}

// Sorts its own copy and takes the value at index p * count, rounded down. Ten values give index 5
// for p = 0.5 and index 9, the largest, for p = 0.99. The limit to the last index matters when p
// is 1, and an empty list gives 0.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}


struct LoadFigures {
    double perSecond = 0;
    double p50 = 0;
    double p99 = 0;
    int errors = 0;
    double cpuPerThousand = 0; ///< the daemon's CPU seconds (user and system) per 1,000 requests
    /// Requests per second from the last session's log-on on: the log-ons, checked a few at a time
    /// per address, take seconds of a short run.
    double afterLogOn = 0;
    double readP50 = 0;
    double uploadP50 = 0;
};

/// The CPU time a process has used so far, in seconds; 0 when it cannot be read.
double cpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command's closing parenthesis: state is the 3rd, utime the 14th.
    std::istringstream fields(text.substr(std::min(text.size(), text.rfind(')') + 1)));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14)
            ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

/// Many sessions of ALICE's at once, a thread each, with mixed requests.
LoadFigures mixedLoad(const larkloom::testing::DaemonProcess& daemon, int sessions, int requests, int members)
{
    const std::string server = daemon.server();
    const double cpuBefore = cpuSeconds(daemon.pid());
    std::vector<SessionLatencies> latencies(static_cast<std::size_t>(sessions));
    std::atomic<int> errors{0};
    std::atomic<long> done{0};
    std::latch loggedOn(sessions);
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int s = 0; s < sessions; ++s)
        threads.emplace_back([&, s] {
            sessionWork(server, memberId(s % members), requests, std::mt19937(static_cast<unsigned>(s)), latencies[static_cast<std::size_t>(s)],
                        errors, loggedOn, done);
        });
    loggedOn.wait();
    const auto allIn = Clock::now();
    const long doneBefore = done;
    for (auto& t : threads)
        t.join();
    const double took = seconds(start);
    const double afterLogOn = static_cast<double>(done - doneBefore) / seconds(allIn);
    std::vector<double> all, reads, uploads;
    for (const auto& l : latencies) {
        all.insert(all.end(), l.all.begin(), l.all.end());
        reads.insert(reads.end(), l.reads.begin(), l.reads.end());
        uploads.insert(uploads.end(), l.uploads.begin(), l.uploads.end());
    }
    if (errors > 0)
        std::fprintf(stderr, "net_bench: the first failure: %s\n", firstFailure.c_str());
    const double cpu = cpuSeconds(daemon.pid()) - cpuBefore;
    return {static_cast<double>(all.size()) / took, percentile(all, 0.5), percentile(all, 0.99), errors.load(),
            all.empty() ? 0 : cpu * 1000 / static_cast<double>(all.size()), afterLogOn, percentile(reads, 0.5),
            percentile(uploads, 0.5)};
}

/// A data directory with ALICE, the owner, and the other members, each with a site of 20 small
/// pages; ALICE's site's root.
fs::path makeStore(const fs::path& data, const std::string& database, int members)
{
    fs::path aliceRoot;
    server::Application setup(data, database);
    server::setUpOwner(setup, "ALICE");
    for (int m = 0; m < members; ++m) {
        const std::string id = memberId(m);
        fs::path siteRoot;
        setup.withDatabase([&](server::Database& db) {
            if (m > 0)
                server::AccountStore(db).create(id, false, setup.now());
            server::SiteRow site;
            site.userId = id;
            site.siteDir = id;
            site.domain = "www.bench.local";
            site.spaceLimit = 0;
            site.canCreateSubdirs = true;
            server::SiteStore(db).put(site);
            siteRoot = server::siteRoot(setup.paths(), site);
        });
        larkloom::testing::TestDaemon::setPassword(setup, id, "secret");
        fs::create_directories(siteRoot);
        for (int i = 0; i < 20; ++i)
            std::ofstream(siteRoot / ("F" + std::to_string(i) + ".HTM")) << std::string(1000, 'f');
        if (m == 0)
            aliceRoot = siteRoot;
    }
    return aliceRoot;
}

/// Every session is ALICE's from loopback: the daemon's limits per member (sessions, open
/// transfers) and per address must not count them out.
std::vector<std::string> daemonArguments(const Options& o, const std::string& database)
{
    const std::string room = std::to_string(o.sessions + o.idle + 16);
    std::vector<std::string> args{"--sessions-per-member", room, "--pending-per-address", room, "--max-pending", room,
                                  "--max-sessions", room, "--transfers-per-member", room};
    if (!database.empty())
        args.insert(args.end(), {"--database", database});
    return args;
}

/// The mixed load on this build's daemon and the baseline's in turns; false when either had errors.
bool compareWithBaseline(const Options& o, const fs::path& root, larkloom::testing::DaemonProcess& daemon)
{
    const fs::path data = root / "baseline";
    makeStore(data, {}, o.members);
    if (o.baselineSchema > 0) {
        server::Database store(data / "loomsite.db");
        store.exec("PRAGMA user_version = " + std::to_string(o.baselineSchema));
    }
    larkloom::testing::DaemonProcess baseline(data, daemonArguments(o, {}), root / "baseline.log", o.baseline);
    if (!baseline.running()) {
        std::fprintf(stderr, "net_bench: the baseline: %s\n", baseline.error().c_str());
        return false;
    }
    std::vector<LoadFigures> ours, theirs;
    std::printf("\n%d sessions of %d member%s x %d mixed requests, this build (%s) against %s (SQLite), in turns\n",
                o.sessions, o.members, o.members == 1 ? "" : "s", o.requests, o.database.empty() ? "SQLite" : "PostgreSQL", o.baseline.c_str());
    std::printf("  %-10s %5s %12s %14s %9s %9s %12s %14s %7s %14s\n", "build", "round", "requests/s", "after log-on/s",
                "p50 ms", "p99 ms", "reads p50", "uploads p50", "errors", "CPU s/1000 req");
    for (int r = 1; r <= o.rounds; ++r) {
        for (const bool mine : {true, false}) {
            const LoadFigures f = mixedLoad(mine ? daemon : baseline, o.sessions, o.requests, o.members);
            (mine ? ours : theirs).push_back(f);
            std::printf("  %-10s %5d %12.0f %14.0f %9.2f %9.2f %12.2f %14.2f %7d %14.3f\n", mine ? "this" : "baseline", r,
                        f.perSecond, f.afterLogOn, f.p50, f.p99, f.readP50, f.uploadP50, f.errors, f.cpuPerThousand);
            std::fflush(stdout);
        }
    }
    auto medianOf = [](const std::vector<LoadFigures>& runs, double LoadFigures::*field) {
        std::vector<double> v;
        for (const auto& f : runs)
            v.push_back(f.*field);
        return median(v);
    };
    const double rate = medianOf(ours, &LoadFigures::perSecond), baseRate = medianOf(theirs, &LoadFigures::perSecond);
    const double p50 = medianOf(ours, &LoadFigures::p50), baseP50 = medianOf(theirs, &LoadFigures::p50);
    const double p99 = medianOf(ours, &LoadFigures::p99), baseP99 = medianOf(theirs, &LoadFigures::p99);
    std::printf("  medians:   this %.0f/s p50 %.2f ms p99 %.2f ms; baseline %.0f/s p50 %.2f ms p99 %.2f ms\n", rate, p50,
                p99, baseRate, baseP50, baseP99);
    std::printf("  after log-on: this %.0f/s, baseline %.0f/s, %.2fx\n", medianOf(ours, &LoadFigures::afterLogOn),
                medianOf(theirs, &LoadFigures::afterLogOn),
                medianOf(ours, &LoadFigures::afterLogOn) / medianOf(theirs, &LoadFigures::afterLogOn));
    std::printf("  ratio:     throughput %.2fx, p50 %.2fx, p99 %.2fx, daemon CPU per request %.2fx\n", rate / baseRate,
                p50 / baseP50, p99 / baseP99,
                medianOf(ours, &LoadFigures::cpuPerThousand) / medianOf(theirs, &LoadFigures::cpuPerThousand));
    double load[3] = {};
    if (::getloadavg(load, 3) > 0)
        std::printf("  load average at the end: %.1f %.1f %.1f on %ld cores\n", load[0], load[1], load[2],
                    ::sysconf(_SC_NPROCESSORS_ONLN));
    int errors = 0;
    for (const auto& f : ours)
        errors += f.errors;
    for (const auto& f : theirs)
        errors += f.errors;
    baseline.stop(SIGTERM);
    return errors == 0;
}


/// The mixed load on this build alone, or in turns with the baseline; false on errors.
bool manySessions(const Options& o, const fs::path& root, larkloom::testing::DaemonProcess& daemon)
{
    if (!o.baseline.empty())
        return compareWithBaseline(o, root, daemon);
    const LoadFigures f = mixedLoad(daemon, o.sessions, o.requests, o.members);
    std::printf("\n%d sessions of %d member%s x %d mixed requests (40%% FIL, 30%% DIR, 20%% INF, 10%% 4 KiB uploads), "
                "log-on included\n",
                o.sessions, o.members, o.members == 1 ? "" : "s", o.requests);
    std::printf("  requests per second %10.0f\n  after the log-ons   %10.0f per second\n  p50 latency         %10.2f ms\n  p99 latency         %10.2f ms\n  p50 of reads        %10.2f ms\n  p50 of uploads      %10.2f ms\n  errors              %10d\n  daemon CPU          %10.3f s per 1,000 requests\n",
                f.perSecond, f.afterLogOn, f.p50, f.p99, f.readP50, f.uploadP50, f.errors, f.cpuPerThousand);
    return f.errors == 0;
}

} // namespace

int main(int argc, char** argv)
{
    // As the program does.
    host::boundThreadHeaps();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--size") {
            const auto s = parseSize(value());
            if (!s)
                return 2;
            o.size = *s;
        } else if (a == "--ports") {
            o.ports = std::stoi(value());
            if (o.ports < 1 || o.ports > 65533)
                return 2;
        } else if (a == "--rounds") {
            o.rounds = std::max(1, std::stoi(value()));
        } else if (a == "--database") {
            o.database = value();
        } else if (a == "--sessions") {
            o.sessions = std::stoi(value());
        } else if (a == "--members") {
            o.members = std::stoi(value());
        } else if (a == "--requests") {
            o.requests = std::stoi(value());
        } else if (a == "--dirs") {
            o.dirs = std::stoi(value());
        } else if (a == "--files") {
            o.files = std::stoi(value());
        } else if (a == "--file-size") {
            const auto v = parseSize(value());
            if (!v)
                return 2;
            o.fileSize = *v;
        } else if (a == "--idle") {
            o.idle = std::stoi(value());
        } else if (a == "--dir") {
            o.dir = value();
        } else if (a == "--skip-peers") {
            o.peers = false;
        } else if (a == "--load-only") {
            o.loadOnly = true;
        } else if (a == "--baseline") {
            o.baseline = value();
        } else if (a == "--baseline-schema") {
            o.baselineSchema = std::stoi(value());
        } else {
            std::fprintf(stderr, "usage: net_bench [--size BYTES] [--rounds N] [--ports BASE] [--sessions N] [--requests N] [--members N] [--idle N] [--dir FOLDER] [--skip-peers] [--database postgresql://...] [--load-only] [--baseline LOOMSITED] [--baseline-schema N]\n");
            return 2;
        }
    }
    if (o.members < 1 || o.members > 999) {
        std::fprintf(stderr, "net_bench: --members takes 1 to 999\n");
        return 2;
    }
    QTemporaryDir temp(QString::fromStdString(((o.dir.empty() ? fs::temp_directory_path() : o.dir) / "net-bench-XXXXXX").string()));
    const fs::path root = temp.path().toStdString();
    const fs::path data = root / "server";
    const fs::path siteRoot = makeStore(data, o.database, o.members);
    std::vector<std::string> daemonArgs = daemonArguments(o, o.database);
    if (o.ports)
        daemonArgs.insert(daemonArgs.end(), {"--listen", "127.0.0.1:" + std::to_string(o.ports)});
    larkloom::testing::DaemonProcess daemon(data, daemonArgs, root / "daemon.log");
    if (!daemon.running()) {
        std::fprintf(stderr, "net_bench: %s\n", daemon.error().c_str());
        return 1;
    }
    std::printf("loomsited on %s, data in %s\n\n", daemon.server().c_str(), root.c_str());
    if (o.loadOnly) {
        const bool loaded = manySessions(o, root, daemon);
        daemon.stop(SIGTERM);
        return loaded ? 0 : 1;
    }

    host::HostSettings settings;
    settings.dataDir = data;
    settings.homeDir = root / "home";
    settings.userId = "ALICE";
    settings.server = daemon.server();
    settings.knownServersFile = root / "known_servers";
    host::NetHost net(settings, std::make_unique<larkloom::testing::ScriptedNetHostUi>(
                                    std::vector<host::LogOnEntry>{{"", 0, "ALICE", "secret"}}, true,
                                    std::make_shared<larkloom::testing::ScriptedNetHostUi::Record>()));
    if (!net.connect("default")) {
        std::fprintf(stderr, "net_bench: no log-on\n");
        return 1;
    }

    // One large file, up and down, each followed by sync.
    std::mt19937_64 rng(7);
    const fs::path big = root / "big.bin";
    if (!makeFile(big, o.size, rng))
        return 1;
    bool ok = true;
    const double mib = static_cast<double>(o.size) / (1 << 20);
    std::unique_ptr<SshPeer> sshPeer;
    std::unique_ptr<RsyncPeer> rsyncPeer;
    if (o.peers) {
        sshPeer = std::make_unique<SshPeer>(root / "ssh", o.ports ? static_cast<std::uint16_t>(o.ports + 1) : 0);
        rsyncPeer = std::make_unique<RsyncPeer>(root / "rsync", o.ports ? static_cast<std::uint16_t>(o.ports + 2) : 0);
        if (!sshPeer->ok() || !rsyncPeer->ok()) {
            std::fprintf(stderr, "net_bench: the peers did not start (openssh-server, rsync installed?)\n");
            return 1;
        }
    }
    // Each round: the network host, scp and the rsync daemon up, then the three down; each writes
    // a fresh file (rsync would skip one it finds the same).
    const QString bigArg = QString::fromStdString(big.string());
    const fs::path scpUpFile = root / "scp-up.bin";
    const fs::path rsyncUpFile = root / "rsync" / "module" / "big.bin";
    std::vector<double> netUps, netDowns, scpUps, scpDowns, rsyncUps, rsyncDowns;
    for (int r = 0; r < o.rounds; ++r) {
        fs::remove(siteRoot / "BIG.BIN");
        netUps.push_back(fileSyncedSeconds(
            [&] { return waitFor(net, true, "\\BIG.BIN", big) == protocol::event::WriteOk; }, siteRoot / "BIG.BIN", ok));
        if (o.peers) {
            fs::remove(scpUpFile);
            scpUps.push_back(fileSyncedSeconds(
                [&] { return sshPeer->scp(bigArg, "127.0.0.1:" + QString::fromStdString(scpUpFile.string())); }, scpUpFile, ok));
            fs::remove(rsyncUpFile);
            rsyncUps.push_back(fileSyncedSeconds([&] { return run("rsync", {bigArg, rsyncPeer->url()}); }, rsyncUpFile, ok));
        }
        const fs::path down = root / "down.bin";
        fs::remove(down);
        netDowns.push_back(fileSyncedSeconds(
            [&] { return waitFor(net, false, "\\BIG.BIN", down) == protocol::event::DynapakReceived; }, down, ok));
        ok = ok && fs::file_size(down) == static_cast<std::uintmax_t>(o.size);
        if (o.peers) {
            fs::remove(down);
            scpDowns.push_back(fileSyncedSeconds(
                [&] {
                    return sshPeer->scp("127.0.0.1:" + QString::fromStdString(scpUpFile.string()),
                                        QString::fromStdString(down.string()));
                },
                down, ok));
            ok = ok && fs::file_size(down) == static_cast<std::uintmax_t>(o.size);
            fs::remove(down);
            rsyncDowns.push_back(fileSyncedSeconds(
                [&] { return run("rsync", {rsyncPeer->url("big.bin"), QString::fromStdString(down.string())}); }, down, ok));
            ok = ok && fs::file_size(down) == static_cast<std::uintmax_t>(o.size);
        }
        fs::remove(down);
    }
    fs::remove(siteRoot / "BIG.BIN");
    fs::remove(scpUpFile);
    fs::remove(rsyncUpFile);
    rsyncPeer.reset();
    std::printf("%-34s %9s %9s %10s\n",
                ("one file of " + human(o.size) + ", then its sync (medians of " + std::to_string(o.rounds) + ")").c_str(),
                "seconds", "MiB/s", "time ratio");
    auto row = [&](const char* what, double secs, double peer) {
        if (peer > 0)
            std::printf("%-34s %9.2f %9.1f %9.2fx\n", what, secs, mib / secs, secs / peer);
        else
            std::printf("%-34s %9.2f %9.1f\n", what, secs, mib / secs);
    };
    const double netUp = median(netUps);
    const double netDown = median(netDowns);
    if (o.peers) {
        const double scpUp = median(scpUps);
        const double scpDown = median(scpDowns);
        const double rsyncUp = median(rsyncUps);
        const double rsyncDown = median(rsyncDowns);
        std::printf("%-34s\n", "upload");
        row("  NetHost (vs scp)", netUp, scpUp);
        row("  NetHost (vs rsync daemon)", netUp, rsyncUp);
        row("  scp", scpUp, 0);
        row("  rsync daemon", rsyncUp, 0);
        std::printf("%-34s\n", "download");
        row("  NetHost (vs scp)", netDown, scpDown);
        row("  NetHost (vs rsync daemon)", netDown, rsyncDown);
        row("  scp", scpDown, 0);
        row("  rsync daemon", rsyncDown, 0);
        const auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
        std::printf("  targets: within 1.2x the rsync daemon up %s, down %s; faster than scp up %s, down %s\n",
                    verdict(netUp <= 1.2 * rsyncUp), verdict(netDown <= 1.2 * rsyncDown), verdict(netUp < scpUp),
                    verdict(netDown < scpDown));
    } else {
        row("upload, NetHost", netUp, 0);
        row("download, NetHost", netDown, 0);
    }

    // A tree of small files through the site client's copy routines, beside rsync -a over ssh.
    {
        const fs::path local = root / "local";
        const fs::path tree = local / "tree";
        char name[32];
        for (int d = 0; d < o.dirs; ++d) {
            std::snprintf(name, sizeof name, "d%03d", d);
            fs::create_directories(tree / name);
            for (int f = 0; f < o.files; ++f) {
                char file[32];
                std::snprintf(file, sizeof file, "f%03d.dat", f);
                if (!makeFile(tree / name / file, o.fileSize, rng))
                    return 1;
            }
        }
        storeExpertSettings(net, local);
        host::QtDialogKit kit(net);
        client::MainFormOptions formOptions;
        formOptions.programFile = QStringLiteral("/usr/bin/lmclient100"); // a released program writes no trace
        formOptions.transfersInFlight = client::transfersInFlightFromEnvironment();
        client::MainForm form(net, kit, formOptions);
        if (!form.load()) {
            std::fprintf(stderr, "net_bench: the site client did not start\n");
            return 1;
        }
        LineCounter lines(form);
        const QString localArg = QString::fromStdString(local.string());
        const double first = syncedSeconds([&] { copyEntry(form, localArg, QStringLiteral("tree")); return true; }, ok);
        const int copied = lines.copied();
        lines.reset();
        const double again = syncedSeconds([&] { copyEntry(form, localArg, QStringLiteral("tree")); return true; }, ok);
        const int skipped = lines.skipped();
        const int files = o.dirs * o.files;
        ok = ok && copied == files && skipped == files;
        std::printf("\ntree of %d files of %lld bytes in %d folders, then sync   seconds    ratio\n", files,
                    static_cast<long long>(o.fileSize), o.dirs);
        if (sshPeer) {
            const QString treeArg = QString::fromStdString(tree.string()) + u'/';
            const QString target = "127.0.0.1:" + QString::fromStdString((root / "rsync-ssh").string()) + u'/';
            const QString shell = "ssh -p " + QString::number(sshPeer->port()) + ' ' + sshPeer->options().join(' ');
            const double rsyncFirst = syncedSeconds([&] { return run("rsync", {"-a", "-e", shell, treeArg, target}); }, ok);
            const double rsyncAgain = syncedSeconds([&] { return run("rsync", {"-a", "-e", shell, treeArg, target}); }, ok);
            std::printf("  %-40s %9.2f %8.2fx\n", "site client over NetHost, first copy", first, first / rsyncFirst);
            std::printf("  %-40s %9.2f\n", "rsync -a over ssh, first copy", rsyncFirst);
            std::printf("  %-40s %9.2f %8.2fx\n", "site client, unchanged (all skipped)", again, again / rsyncAgain);
            std::printf("  %-40s %9.2f\n", "rsync -a over ssh, unchanged", rsyncAgain);
        } else {
            std::printf("  %-40s %9.2f\n  %-40s %9.2f\n", "site client over NetHost, first copy", first,
                        "site client, unchanged (all skipped)", again);
        }
        form.unloadForm();
    }

    // Many sessions at once.
    ok = manySessions(o, root, daemon) && ok;

    // Memory per idle, logged-on session.
    const long before = daemon.residentKiB();
    std::vector<std::shared_ptr<host::NetSession>> idle;
    std::string host;
    std::uint16_t port = 0;
    wire::parseAddress(daemon.server(), host, port);
    for (int i = 0; i < o.idle; ++i) {
        auto session = host::NetSession::create(std::chrono::seconds(30));
        host::NetSession::Peer peer;
        std::string error, stored;
        bool refused = false;
        if (session->open(host, port, {}, peer, error) && session->logOn("ALICE", "secret", stored, error, refused))
            idle.push_back(session);
    }
    // Each logged on, so the daemon has set each one up fully.
    const long with = daemon.residentKiB();
    std::printf("\n%zu idle sessions: daemon %ld KiB -> %ld KiB, %.1f KiB per session\n", idle.size(), before, with,
                idle.empty() ? 0.0 : static_cast<double>(with - before) / static_cast<double>(idle.size()));
    idle.clear();
    net.disconnect();
    daemon.stop(SIGTERM);
    if (!ok) {
        std::fprintf(stderr, "net_bench: a transfer or a request failed\n");
        return 1;
    }
    return 0;
}
