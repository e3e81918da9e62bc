// SPDX-License-Identifier: MIT
#include "host/callbackcontrol.h"
#include "host/testing/scriptedhost.h"
#include "protocol/fileinforecord.h"
#include "protocol/requests.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace req = protocol::request;
using host::CallbackControl;
using host::testing::ScriptedHost;
using host::testing::TransferScript;

namespace {

// Collects the events a control receives, and releases each one as a program's handler does.
struct EventLog {
    // The control is both the sender and the context of the connection, so the link ends when the
    // control is destroyed. The lambda keeps this log's address and a reference to the host, so
    // both must stay in place and alive for as long as the control can still send events.
    EventLog(ScriptedHost& host, CallbackControl& control)
    {
        QObject::connect(&control, &CallbackControl::notified, &control, [this, &host](const QString& text) {
            texts.push_back(text.toStdString());
            host.freeup();
        });
    }
    std::vector<std::string> texts;
};

// Polls once through prgdpk and returns the reported pair as total, then done. A poll also moves a
// scripted transfer forward by one step, so the number of calls to this helper is part of what the
// tests below set up.
std::pair<int, int> poll(ScriptedHost& host, host::TransferHandle handle)
{
    protocol::ProgressRecord progress;
    host.prgdpk(handle, progress);
    return {progress.get(protocol::ProgressRecord::Total), progress.get(protocol::ProgressRecord::Done)};
}

} // namespace

TEST(ScriptedHost, ReadQueueKeepsAnsweringWithItsLastReplyAndPrefersExactToLongestPrefix)
{
    ScriptedHost host;
    // Two replies queued for one request are handed out in order and the last one stays, so three
    // reads give A, B and B.
    host.reply(req::Dir, "A\t").reply(req::Dir, "B\t");
    // Both prefixes can match the same request. Hosts gets the answer of the longer one, while
    // LocalConfig matches just the shorter one.
    host.replyPrefix("sa=LOOMSITE;", "short").replyPrefix("sa=LOOMSITE;u:", "long");

    EXPECT_EQ(host.sreadpkv(req::Dir), "A\t");
    EXPECT_EQ(host.sreadpkv(req::Dir), "B\t");
    EXPECT_EQ(host.sreadpkv(req::Dir), "B\t");
    EXPECT_EQ(host.sreadpkv(req::Hosts), "long");
    EXPECT_EQ(host.sreadpkv(req::LocalConfig), "short");
    EXPECT_EQ(host.sreadpkv("(c=p)other"), "");
    // The log keeps call order and repeats, and it includes the last request although nothing was
    // scripted for it.
    EXPECT_EQ(host.requests(), (std::vector<std::string>{std::string(req::Dir), std::string(req::Dir),
                                                         std::string(req::Dir), std::string(req::Hosts),
                                                         std::string(req::LocalConfig), "(c=p)other"}));
}

TEST(ScriptedHost, RecordReadCopiesOnlyAReplyOfTheRecordsExactLength)
{
    protocol::FileInfoRecord good;
    good.set(protocol::FileInfoRecord::Path, "\\A.HTM");
    ScriptedHost host;
    // The second reply is 87 bytes long, one short of the 88 bytes of the record.
    host.reply(req::InfRequest("\\A.HTM"), good).reply(req::InfRequest("\\B.HTM"), std::string(87, 'x'));

    protocol::FileInfoRecord got;
    EXPECT_EQ(host.sreadpk(req::InfRequest("\\A.HTM"), got), 88);
    EXPECT_EQ(got, good);

    protocol::FileInfoRecord untouched;
    // The return value is the length of the reply, not the number of bytes copied: 87 comes back
    // although the record stays as it was, and a request without a reply gives 0.
    EXPECT_EQ(host.sreadpk(req::InfRequest("\\B.HTM"), untouched), 87);
    EXPECT_EQ(host.sreadpk(req::InfRequest("\\C.HTM"), untouched), 0);
    EXPECT_EQ(untouched, protocol::FileInfoRecord{});
    // The logged length is the size of the record asked for, even though this last read got
    // nothing.
    EXPECT_EQ(host.calls().back().length, 88);
}

TEST(ScriptedHost, WritesAreRecordedAndAnsweredFromTheirScriptOrFail)
{
    ScriptedHost host;
    // Del is answered by its exact script and Md through the prefix. The History write further
    // down matches neither, so it fails with an empty answer.
    host.replyWrite(req::Del, "OK").replyWritePrefix("sa=LOOMSITE;u:", "done");
    protocol::FileInfoRecord rec;
    rec.set(protocol::FileInfoRecord::Path, "\\X.HTM");

    EXPECT_EQ(host.swrtdpkv(req::Del, rec), "OK");
    EXPECT_EQ(host.swrtdpkv(req::Md, rec), "done");
    EXPECT_EQ(host.swrtdpkv(req::History, "one\ttwo"), "");

    const auto writes = host.callsNamed("swrtdpkv");
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].length, 88);
    EXPECT_EQ(writes[0].payload, rec.toString());
    // A text write is logged with length -1 and its content goes into the payload, whereas a
    // record write logs its byte size.
    EXPECT_EQ(writes[2].length, -1);
    EXPECT_EQ(writes[2].payload, "one\ttwo");
}

TEST(ScriptedHost, AnswersItsOwnRequestsLikeTheRealHost)
{
    ScriptedHost host;
    host.setUserId("BOB");
    EXPECT_EQ(host.userId(), "BOB");
    // A scripted reply to the UserInfo request takes precedence over the name given to setUserId.
    host.reply(req::UserInfo, "SYSOP");
    EXPECT_EQ(host.userId(), "SYSOP");

    // User items are backed by a store inside the host: an item reads as empty until it is
    // written, and an unscripted write is kept and answered with OK.
    const std::string item = req::UserItemRequest("mainform");
    EXPECT_EQ(host.sreadpkv(item), "");
    EXPECT_EQ(host.swrtdpkv(item, "first"), "OK");
    EXPECT_EQ(host.sreadpkv(item), "first");

    // A refused store keeps the old item; a scripted read wins over the store.
    host.replyWrite(item, "");
    EXPECT_EQ(host.swrtdpkv(item, "second"), "");
    // This looks at the stored value directly, so it shows that the refused write did not replace
    // it.
    EXPECT_EQ(host.userItem(item), "first");
    host.reply(item, "scripted");
    EXPECT_EQ(host.sreadpkv(item), "scripted");
}

TEST(ScriptedHost, TransferReportsItsStepsThenPostsTheEndEventToTheNotifyControl)
{
    ScriptedHost host;
    CallbackControl callBack1("CallBack1");
    CallbackControl callBack2("CallBack2");
    // CallBack2 hands every event to CallBack1, as the site client wires them.
    QObject::connect(&callBack2, &CallbackControl::notified, &callBack2,
                     [&](const QString& text) { host.passevt(&callBack1, text.toStdString()); });
    // The log listens to callBack1 while the transfer notifies callBack2. An event therefore
    // reaches the log through passevt and is released once, by the log.
    EventLog log(host, callBack1);
    std::vector<int> hooked;
    TransferScript script;
    // Each step is a pair of total and done, and each poll reports the next one.
    script.steps = {{0, 0}, {200, 100}, {200, 200}};
    script.onStep = [&](int step) { hooked.push_back(step); };
    // The script applies to the next transfer that is started, so it has to be in place before
    // wrtdpk is called.
    host.nextTransfer(script);

    const auto handle = host.wrtdpk(req::UploadRequest("\\A.HTM"), -1, "/tmp/a.htm", &callBack2);
    EXPECT_EQ(poll(host, handle), std::make_pair(0, 0));
    EXPECT_EQ(poll(host, handle), std::make_pair(200, 100));
    // Running the event loop after the second of three steps shows that no end event is queued
    // early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.texts.empty()) << "ended before its last step";
    EXPECT_EQ(poll(host, handle), std::make_pair(200, 200));
    EXPECT_TRUE(log.texts.empty()) << "the end must come through the event loop";
    QCoreApplication::processEvents();
    // A poll after the end repeats the last pair. It neither runs the step hook again nor posts
    // another event, which the three checks after it confirm.
    EXPECT_EQ(poll(host, handle), std::make_pair(200, 200));
    QCoreApplication::processEvents();

    EXPECT_EQ(log.texts, std::vector<std::string>{"Write ok"});
    EXPECT_EQ(host.released(), std::vector<std::string>{"Write ok"});
    EXPECT_EQ(hooked, (std::vector<int>{0, 1, 2}));
    const auto upload = host.callsNamed("wrtdpk").at(0);
    EXPECT_EQ(upload.request, req::UploadRequest("\\A.HTM"));
    EXPECT_EQ(upload.length, -1);
    EXPECT_EQ(upload.payload, "/tmp/a.htm");
    EXPECT_EQ(upload.handle, handle);
    EXPECT_EQ(host.callsNamed("passevt").at(0).payload, "Write ok");
}

TEST(ScriptedHost, TransferEndsByScript)
{
    // A row holds the script, whether the transfer is aborted after its first poll, and the exact
    // events that the control must receive.
    struct Case {
        const char* name;
        bool upload;
        TransferScript script;
        bool abortAtFirstStep;
        std::vector<std::string> events;
    };
    // The script values are the steps, the end text, the flag that suppresses the end event, and
    // two members left empty. An aborted download reports "Request aborted" unless that flag is
    // set, while an aborted upload with the same steps reports nothing.
    const std::vector<Case> cases = {
        {"download default", false, {}, false, {"Dynapak received"}},
        {"scripted end", true, {{{10, 10}}, "Write denied", false, {}, {}}, false, {"Write denied"}},
        {"silent", false, {{{10, 10}}, "", true, {}, {}}, false, {}},
        {"download aborted", false, {{{10, 1}, {10, 10}}, "", false, {}, {}}, true, {"Request aborted"}},
        {"silent download aborted", false, {{{10, 1}, {10, 10}}, "", true, {}, {}}, true, {}},
        {"upload aborted", true, {{{10, 1}, {10, 10}}, "", false, {}, {}}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHost host;
        CallbackControl control("CallBack2");
        EventLog log(host, control);
        host.nextTransfer(c.script);
        const auto handle = c.upload ? host.wrtdpk(req::UploadRequest("\\A"), -1, "a", &control)
                                     : host.readpk(req::DownloadRequest("/tmp/a", "\\A"), &control);
        poll(host, handle);
        // In the aborted rows the first poll has reported 1 of 10, so the transfer is still
        // running at this point.
        if (c.abortAtFirstStep)
            host.abodpk(handle);
        // Three more polls exceed the two steps of the longest script here, so a late or repeated
        // event would show up in the log.
        for (int i = 0; i < 3; ++i) {
            poll(host, handle);
            QCoreApplication::processEvents();
        }
        host.abodpk(handle); // after the end: no second event
        QCoreApplication::processEvents();
        EXPECT_EQ(log.texts, c.events);
    }
}

TEST(ScriptedHost, DownloadWritesTheScriptedContentIntoTheRequestedLocalFile)
{
    QTemporaryDir dir;
    const std::string local = QDir(dir.path()).filePath("A.HTM").toStdString();
    ScriptedHost host;
    CallbackControl control("CallBack2");
    EventLog log(host, control);
    TransferScript script;
    script.fileContent = "<html>";
    host.nextTransfer(script);

    const auto handle = host.readpk(req::DownloadRequest(local, "\\A.HTM"), &control);
    // One dspprg call replaces the polls of the other tests: after it, a single pass of the event
    // loop delivers the end event.
    host.dspprg(handle);
    QCoreApplication::processEvents();

    EXPECT_EQ(log.texts, std::vector<std::string>{"Dynapak received"});
    QFile file(QString::fromStdString(local));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), "<html>");
}

TEST(ScriptedHost, PostedEndIsDroppedWhenItsControlIsGone)
{
    ScriptedHost host;
    // The control is held by pointer so that it can be destroyed between the posting of the event
    // and its delivery.
    auto control = std::make_unique<CallbackControl>("CallBack2");
    const auto handle = host.readpk(req::DownloadRequest("/nonexistent/a", "\\A"), control.get());
    poll(host, handle);
    // The order matters here: the poll has queued the end event, and the control goes away before
    // the event loop gets to deliver it.
    control.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.released().empty());
}

TEST(ScriptedHost, RaiseDeliversAtOnceAndFreeupReleasesIt)
{
    ScriptedHost host;
    CallbackControl control("CallBack1");
    std::string seenName;
    // The handler reads the event name with namdpk before it calls freeup, while the event is
    // still held.
    QObject::connect(&control, &CallbackControl::notified, &control, [&](const QString&) {
        seenName = host.namdpk();
        host.freeup();
    });
    // No event loop runs between this call and the checks, so raise has to run the handler before
    // it returns.
    host.raise(&control, "Session shutdown");
    EXPECT_EQ(seenName, "Session shutdown");
    EXPECT_EQ(host.lastReleased(), "Session shutdown");
}

TEST(ScriptedHost, RegistrationMakesTheProgramsFolderCurrentOnlyBelowARealHome)
{
    // The current directory belongs to the whole process, so it is saved here and put back before
    // the temporary home is removed and before other tests run.
    const QString before = QDir::currentPath();
    QTemporaryDir home;
    CallbackControl control("CallBack1");
    {
        ScriptedHost host;
        host.setHomedir(home.path().toStdString());
        EXPECT_EQ(host.regapp("LOOMSITE", &control), 1);
        // The temporary home starts out empty, so the host must have created the folder. Canonical
        // paths are compared because the temporary directory may be reached through a symbolic
        // link.
        EXPECT_EQ(QDir::current().canonicalPath(), QDir(home.path() + "/LOOMSITE").canonicalPath());
        EXPECT_EQ(host.registeredCallback(), &control);
        host.unrapp();
        EXPECT_EQ(host.registeredCallback(), nullptr);
    }
    QDir::setCurrent(before);
    {
        ScriptedHost host;
        host.setHomedir("/nonexistent/home");
        // Registration still succeeds when the home does not exist, but the current directory is
        // left alone.
        EXPECT_EQ(host.regapp("LOOMSITE", &control), 1);
        EXPECT_EQ(QDir::currentPath(), before);
        host.setRegisterResult(0);
        EXPECT_EQ(host.regapp("LOOMSITE", &control), 0);
    }
}

TEST(ScriptedHost, ConnectSucceedsOnlyWhenScriptedTo)
{
    ScriptedHost host;
    host.setConnected(false);
    EXPECT_FALSE(host.connect("default"));
    EXPECT_FALSE(host.connected());
    // The second argument lets a later connect succeed. Without it, as above, the attempt fails
    // and the host stays disconnected.
    host.setConnected(false, true);
    EXPECT_TRUE(host.connect("default"));
    EXPECT_TRUE(host.connected());
    // Failed attempts are logged as well, so entry 0 is the first call.
    EXPECT_EQ(host.callsNamed("connect").at(0).payload, "default");
}

TEST(ScriptedHost, StatusAnswersPerRequest)
{
    ScriptedHost host;
    const auto request = req::DownloadRequest("/tmp/a", "\\A");
    host.status(request, 1);
    EXPECT_EQ(host.stsdpk(request), 1);
    // A request without a scripted status answers 0.
    EXPECT_EQ(host.stsdpk(req::DownloadRequest("/tmp/b", "\\B")), 0);
}
