// SPDX-License-Identifier: MIT
#include "scriptedhost.h"

#include "protocol/events.h"

#include "host/callbackcontrol.h"
#include "protocol/parsedrequest.h"
#include "protocol/requests.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <cstring>

namespace host::testing {

namespace {

// The answer to storing a user item when the test scripted none. swrtdpkv() treats any non-empty
// answer as success.
constexpr std::string_view UserItemStored = "OK";

// Requests with this prefix work as a small store: swrtdpkv() keeps their bytes in m_userItems and
// takeRead() hands them back.
bool isUserItem(std::string_view request) { return request.starts_with(protocol::request::UserItemPrefix); }

// The last reply of a queue keeps answering.
std::optional<std::string> takeFrom(std::map<std::string, std::deque<std::string>, std::less<>>& queues,
                                    std::string_view request)
{
    const auto it = queues.find(request);
    if (it == queues.end() || it->second.empty())
        return std::nullopt;
    std::string reply = it->second.front();
    // With "A" and "B" queued, the calls get "A", "B", "B" and so on. Popping the last entry would
    // make later calls fall through to the prefix replies and defaults.
    if (it->second.size() > 1)
        it->second.pop_front();
    return reply;
}

std::optional<std::string> longestPrefix(const std::vector<std::pair<std::string, std::string>>& prefixes,
                                         std::string_view request)
{
    // The longest matching prefix wins, whatever the order of registration: with "SA" and "SAX"
    // known, "SAXY" gets the reply of "SAX". An empty prefix matches every request and so serves
    // as a fallback.
    const std::pair<std::string, std::string>* best = nullptr;
    for (const auto& entry : prefixes)
        if (request.starts_with(entry.first) && (best == nullptr || entry.first.size() > best->first.size()))
            best = &entry;
    if (best == nullptr)
        return std::nullopt;
    return best->second;
}

void setPrefix(std::vector<std::pair<std::string, std::string>>& prefixes, std::string_view prefix, std::string text)
{
    // A prefix has a single reply that is replaced when set again, unlike exact requests, whose
    // replies queue up. This also keeps prefixes unique, so longestPrefix() never meets a tie.
    for (auto& entry : prefixes)
        if (entry.first == prefix) {
            entry.second = std::move(text);
            return;
        }
    prefixes.emplace_back(std::string(prefix), std::move(text));
}

void writeDownloadedFile(std::string_view request, const std::string& content)
{
    const auto parsed = protocol::parseRequest(request);
    if (!parsed)
        return;
    // The target path comes from the request's own "f" option, so the file lands where the program
    // asked for it. A request that does not parse, or that has no such option or an empty one,
    // writes nothing.
    const auto local = parsed->option("f");
    if (!local || local->empty())
        return;
    QFile file(QString::fromStdString(*local));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content.data(), static_cast<qint64>(content.size()));
}

} // namespace

// m_context is the receiver of the queued calls made by endTransfer(). When it is destroyed
// together with the host, Qt drops the calls still pending, so none of them runs with a dangling
// this.
ScriptedHost::ScriptedHost()
    : m_context(std::make_unique<QObject>())
{
}

ScriptedHost::~ScriptedHost() = default;

ScriptedHost& ScriptedHost::reply(std::string_view request, std::string bytes)
{
    // A repeated call for the same request adds to its queue instead of replacing the reply;
    // setReply() is the one that starts afresh.
    const auto it = m_reads.find(request);
    if (it == m_reads.end())
        m_reads.emplace(std::string(request), std::deque<std::string>{std::move(bytes)});
    else
        it->second.push_back(std::move(bytes));
    return *this;
}

ScriptedHost& ScriptedHost::setReply(std::string_view request, std::string bytes)
{
    // Erasing the queue first is needed because its last reply would otherwise be served before
    // the new one.
    m_reads.erase(std::string(request));
    return reply(request, std::move(bytes));
}

ScriptedHost& ScriptedHost::setWriteReply(std::string_view request, std::string text)
{
    m_writes.erase(std::string(request));
    return replyWrite(request, std::move(text));
}

ScriptedHost& ScriptedHost::replyPrefix(std::string_view prefix, std::string bytes)
{
    setPrefix(m_readPrefixes, prefix, std::move(bytes));
    return *this;
}

ScriptedHost& ScriptedHost::replyWrite(std::string_view request, std::string text)
{
    const auto it = m_writes.find(request);
    if (it == m_writes.end())
        m_writes.emplace(std::string(request), std::deque<std::string>{std::move(text)});
    else
        it->second.push_back(std::move(text));
    return *this;
}

ScriptedHost& ScriptedHost::refuseWrite(std::string_view request, std::string why)
{
    m_refusals.insert_or_assign(std::string(request), std::move(why));
    return *this;
}

ScriptedHost& ScriptedHost::replyWritePrefix(std::string_view prefix, std::string text)
{
    setPrefix(m_writePrefixes, prefix, std::move(text));
    return *this;
}

ScriptedHost& ScriptedHost::status(std::string_view request, int value)
{
    m_status.insert_or_assign(std::string(request), value);
    return *this;
}

// Scripts are handed out in the order in which transfers start, to downloads and uploads alike,
// and are not tied to a request. A transfer that finds no script has no steps and ends as soon as
// it starts.
ScriptedHost& ScriptedHost::nextTransfer(TransferScript script)
{
    m_nextTransfers.push_back(std::move(script));
    return *this;
}

ScriptedHost& ScriptedHost::setConnected(bool online, bool connectSucceeds)
{
    m_connected = online;
    m_connectSucceeds = connectSucceeds;
    return *this;
}

ScriptedHost& ScriptedHost::setRegisterResult(int result)
{
    m_registerResult = result;
    return *this;
}

ScriptedHost& ScriptedHost::setStartError(std::string why)
{
    m_startError = std::move(why);
    // A reason also makes regapp() return 0. An empty reason leaves the register result as it is,
    // so setRegisterResult() has to be called to make registration succeed again.
    if (!m_startError.empty())
        m_registerResult = 0;
    return *this;
}

ScriptedHost& ScriptedHost::setHomedir(std::string dir)
{
    m_homedir = std::move(dir);
    return *this;
}

ScriptedHost& ScriptedHost::setUserId(std::string userId)
{
    m_userId = std::move(userId);
    return *this;
}

ScriptedHost& ScriptedHost::setUserItem(std::string_view request, std::string bytes)
{
    m_userItems.insert_or_assign(std::string(request), std::move(bytes));
    return *this;
}

std::optional<std::string> ScriptedHost::userItem(std::string_view request) const
{
    const auto it = m_userItems.find(request);
    if (it == m_userItems.end())
        return std::nullopt;
    return it->second;
}

// Delivers an event straight away, within this call, and adds nothing to the recorded calls.
// Events at the end of a transfer are queued instead.
void ScriptedHost::raise(CallbackControl* control, const std::string& text) { deliver(control, text); }

std::vector<Call> ScriptedHost::callsNamed(std::string_view name) const
{
    std::vector<Call> out;
    std::copy_if(m_calls.begin(), m_calls.end(), std::back_inserter(out), [&](const Call& c) { return c.name == name; });
    return out;
}

std::vector<std::string> ScriptedHost::requests() const
{
    std::vector<std::string> out;
    // Calls without a request, such as homedir() or prgdpk(), are left out; callsNamed() finds
    // those.
    for (const auto& c : m_calls)
        if (!c.request.empty())
            out.push_back(c.request);
    return out;
}

int ScriptedHost::count(std::string_view name) const
{
    return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(), [&](const Call& c) { return c.name == name; }));
}

void ScriptedHost::record(std::string name, std::string_view request, int length, std::string payload,
                          TransferHandle handle)
{
    m_calls.push_back(Call{std::move(name), std::string(request), length, std::move(payload), handle});
}

std::string ScriptedHost::takeRead(std::string_view request)
{
    // Scripted replies come first, exact before prefix, so a test can override the user ID and
    // even an item the program has stored. A request that nothing answers, including a user item
    // never set, yields an empty string.
    if (auto exact = takeFrom(m_reads, request))
        return *exact;
    if (auto prefixed = longestPrefix(m_readPrefixes, request))
        return *prefixed;
    if (request == protocol::request::UserInfo)
        return m_userId;
    if (isUserItem(request))
        if (auto stored = userItem(request))
            return *stored;
    return {};
}

std::optional<std::string> ScriptedHost::takeWrite(std::string_view request)
{
    // No value means that nothing was scripted, which differs from a scripted empty text: for a
    // user item the first becomes "OK" and the second a refusal.
    if (auto exact = takeFrom(m_writes, request))
        return exact;
    return longestPrefix(m_writePrefixes, request);
}

int ScriptedHost::regapp(const std::string& appName, CallbackControl* callback)
{
    // Recorded before the result is tested, so failed registrations can be counted as well.
    record("regapp", {}, 0, appName);
    if (m_registerResult == 0)
        return 0;
    m_registeredName = appName;
    m_registeredCallback = callback;
    // Only a real directory becomes current: a test that set no home must not move the process.
    const QString home = QString::fromStdString(m_homedir);
    if (!home.isEmpty() && QDir(home).exists()) {
        const QString dir = QDir(home).filePath(QString::fromStdString(appName));
        // The application gets a directory of its own below the home, created when missing.
        // setCurrent() acts on the whole process, so relative paths resolve there from now on,
        // also after unrapp().
        QDir().mkpath(dir);
        QDir::setCurrent(dir);
    }
    return m_registerResult;
}

void ScriptedHost::unrapp()
{
    record("unrapp", {});
    m_registeredName.clear();
    m_registeredCallback = nullptr;
}

std::string ScriptedHost::homedir()
{
    record("homedir", {});
    return m_homedir;
}

bool ScriptedHost::connected()
{
    record("connected", {});
    return m_connected;
}

bool ScriptedHost::connect(const std::string& name)
{
    record("connect", {}, 0, name);
    // A failed attempt leaves the state alone, so a host that was already connected still returns
    // true.
    if (m_connectSucceeds)
        m_connected = true;
    return m_connected;
}

int ScriptedHost::sreadpk(std::string_view request, std::span<std::uint8_t> out)
{
    record("sreadpk", request, static_cast<int>(out.size()));
    const std::string bytes = takeRead(request);
    // Bytes are copied only when the reply fills the buffer exactly. A reply of 12 bytes for a
    // buffer of 18 returns 12 and leaves the buffer as it was, so the caller must compare the
    // returned size before using the data.
    if (bytes.size() == out.size() && !bytes.empty())
        std::memcpy(out.data(), bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

std::string ScriptedHost::sreadpkv(std::string_view request)
{
    record("sreadpkv", request, -1);
    return takeRead(request);
}

std::string ScriptedHost::swrtdpkv(std::string_view request, int length, std::span<const std::uint8_t> data)
{
    std::string bytes(reinterpret_cast<const char*>(data.data()), data.size());
    record("swrtdpkv", request, length, bytes);
    // Taken before the kinds of request part ways, so a scripted reply is used up for user items
    // too.
    auto scripted = takeWrite(request);
    // Cleared on every write so that the reason for an earlier refusal does not outlast it.
    m_refusal.clear();
    if (!isUserItem(request)) {
        std::string answer = scripted.value_or(std::string{});
        // The reason applies only when the answer is empty; a scripted non-empty answer wins over
        // refuseWrite().
        if (const auto it = m_refusals.find(request); it != m_refusals.end() && answer.empty())
            m_refusal = it->second;
        return answer;
    }
    const std::string answer = scripted.value_or(std::string(UserItemStored));
    // A refused store keeps the old item, as a failed write would.
    if (!answer.empty())
        m_userItems.insert_or_assign(std::string(request), std::move(bytes));
    return answer;
}

TransferHandle ScriptedHost::readpk(std::string_view request, CallbackControl* notify)
{
    // The transfer starts first because the recorded call needs its handle. One without steps has
    // already ended by now, but its event is only queued and cannot reach the control before this
    // method returns.
    const TransferHandle handle = startTransfer(request, notify, false);
    record("readpk", request, 0, {}, handle);
    return handle;
}

TransferHandle ScriptedHost::wrtdpk(std::string_view request, int length, const std::string& localFile,
                                    CallbackControl* notify)
{
    const TransferHandle handle = startTransfer(request, notify, true);
    record("wrtdpk", request, length, localFile, handle);
    return handle;
}

TransferHandle ScriptedHost::startTransfer(std::string_view request, CallbackControl* notify, bool upload)
{
    Transfer t;
    if (!m_nextTransfers.empty()) {
        t.script = std::move(m_nextTransfers.front());
        m_nextTransfers.pop_front();
    }
    t.request = std::string(request);
    t.notify = notify;
    t.upload = upload;
    const TransferHandle handle = ++m_lastHandle;
    // The transfer is stored before it can end, so that the ended flag is set on the entry later
    // calls will find. Entries stay after the end, which lets prgdpk() go on answering for a
    // finished handle.
    auto& stored = m_transfers.emplace(handle, std::move(t)).first->second;
    if (stored.script.steps.empty())
        endTransfer(stored, {});
    return handle;
}

void ScriptedHost::reportStep(Transfer& t, protocol::ProgressRecord& progress)
{
    const auto& steps = t.script.steps;
    if (steps.empty()) {
        progress.set(protocol::ProgressRecord::Total, 0);
        progress.set(protocol::ProgressRecord::Done, 0);
        return;
    }
    // Once the steps are used up, the last one is repeated. With steps 100/50 and 100/100, the
    // first poll reports 50 done, the second reports 100 and ends the transfer, and a third
    // reports 100 again without calling onStep.
    std::size_t i = steps.size() - 1;
    const bool fresh = t.next < steps.size();
    if (fresh) {
        i = t.next++;
        // The hook runs before the figures are filled in and after t.next has moved on. It may
        // abort the transfer through abodpk(), which is why ended is tested below: without that
        // test a second end event would follow.
        if (t.script.onStep)
            t.script.onStep(static_cast<int>(i));
    }
    progress.set(protocol::ProgressRecord::Total, steps[i].first);
    progress.set(protocol::ProgressRecord::Done, steps[i].second);
    if (fresh && t.next == steps.size() && !t.ended)
        endTransfer(t, {});
}

void ScriptedHost::prgdpk(TransferHandle handle, protocol::ProgressRecord& progress)
{
    record("prgdpk", {}, 0, {}, handle);
    const auto it = m_transfers.find(handle);
    if (it == m_transfers.end()) {
        progress.set(protocol::ProgressRecord::Total, 0);
        progress.set(protocol::ProgressRecord::Done, 0);
        return;
    }
    reportStep(it->second, progress);
}

void ScriptedHost::abodpk(TransferHandle handle)
{
    record("abodpk", {}, 0, {}, handle);
    const auto it = m_transfers.find(handle);
    if (it == m_transfers.end() || it->second.ended)
        return;
    Transfer& t = it->second;
    // An aborted upload ends without any event, whereas an aborted download still reports
    // RequestAborted unless its script is silent.
    if (t.upload) {
        t.ended = true;
        return;
    }
    endTransfer(t, std::string(protocol::event::RequestAborted));
}

void ScriptedHost::dspprg(TransferHandle handle)
{
    record("dspprg", {}, 0, {}, handle);
    // The host's own progress display follows the transfer to its end.
    const auto it = m_transfers.find(handle);
    if (it == m_transfers.end())
        return;
    protocol::ProgressRecord progress;
    // Each pass uses up one step, and the last one ends the transfer. Testing ended as well stops
    // the loop early when onStep aborts.
    while (!it->second.ended && it->second.next < it->second.script.steps.size())
        reportStep(it->second, progress);
}

int ScriptedHost::stsdpk(std::string_view request)
{
    record("stsdpk", request);
    const auto it = m_status.find(request);
    return it == m_status.end() ? 0 : it->second;
}

void ScriptedHost::endTransfer(Transfer& t, const std::string& event)
{
    // Set before the silent test, so a silent transfer counts as ended although its control is
    // never told, and a later abodpk() does nothing.
    t.ended = true;
    if (t.script.silent)
        return;
    std::string text = event;
    // An event passed in, as for an abort, comes first, then the script's endEvent, and last the
    // success event for the direction of the transfer.
    if (text.empty())
        text = !t.script.endEvent.empty() ? t.script.endEvent : std::string(t.upload ? protocol::event::WriteOk : protocol::event::DynapakReceived);
    // The file is written before the event is queued, so it is in place when the control hears of
    // it. A download that ends with another event writes none.
    if (!t.upload && text == protocol::event::DynapakReceived && t.script.fileContent)
        writeDownloadedFile(t.request, *t.script.fileContent);
    if (t.notify == nullptr)
        return;
    // Queuing means the event arrives only when the event loop runs, after the program has
    // received its handle. The control may be destroyed in between; the QPointer is then null and
    // the event is dropped.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, control = QPointer<CallbackControl>(t.notify), text] {
            if (control)
                deliver(control, text);
        },
        Qt::QueuedConnection);
}

void ScriptedHost::deliver(CallbackControl* control, const std::string& text)
{
    if (control == nullptr)
        return;
    // Set before the control is called, because its handler may ask for the text through namdpk()
    // or release it through freeup() while it runs.
    m_currentEvent = text;
    control->deliver(QString::fromStdString(text));
}

void ScriptedHost::freeup()
{
    // The text is recorded and kept as released before it is cleared; from then on namdpk()
    // returns an empty string until another event is delivered.
    record("freeup", {}, 0, m_currentEvent);
    m_lastReleased = m_currentEvent;
    m_released.push_back(m_currentEvent);
    m_currentEvent.clear();
}

void ScriptedHost::passevt(CallbackControl* target, const std::string& text)
{
    record("passevt", {}, 0, text);
    // The target's handler runs within this call and the passed text becomes the current event. If
    // that handler calls freeup(), the handler that passed the event on finds no current event
    // afterwards.
    deliver(target, text);
}

std::string ScriptedHost::namdpk()
{
    record("namdpk", {});
    return m_currentEvent;
}

void ScriptedHost::gotourl(const std::string& url) { record("gotourl", {}, 0, url); }

} // namespace host::testing
