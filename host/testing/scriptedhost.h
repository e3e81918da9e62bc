// SPDX-License-Identifier: MIT
#pragma once

#include "host/host.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QObject;

namespace host::testing {

/// One call the program made, as the scripted host saw it.
struct Call {
    std::string name;    ///< "sreadpk", "sreadpkv", "swrtdpkv", "readpk", "wrtdpk", "stsdpk", "abodpk", ...
    std::string request; ///< the request text ("" for calls without one)
    int length = 0;      ///< the record length; -1 for a text payload, a text read or a whole-file upload
    std::string payload; ///< the bytes written; for wrtdpk the local file's path; regapp's name,
                         ///< connect's name, passevt's event text, gotourl's address
    TransferHandle handle = 0; ///< the transfer a call started or named
};

/// How a scripted transfer proceeds: the (total, done) pairs that successive prgdpk calls report,
/// then the event that ends it. The end event is posted to the notify control right after the
/// prgdpk call that reports the last step (at once when there are no steps), so the program sees
/// it at its next yield to the event loop. prgdpk calls after the last step repeat it. abodpk
/// ends a transfer: a download then raises "Request aborted" (unless silent), an upload ends
/// without an event. dspprg, the host's own progress display, runs the remaining steps at once.
struct TransferScript {
    std::vector<std::pair<int, int>> steps{{100, 100}};
    std::string endEvent; ///< "" picks "Write ok" for uploads and "Dynapak received" for downloads
    bool silent = false;  ///< no end event at all
    /// Runs before step i is reported, e.g. to press Abort in the middle of a transfer.
    std::function<void(int step)> onStep;
    /// A download that ends with "Dynapak received" writes this into the local file its request
    /// names, as the real host would.
    std::optional<std::string> fileContent;

    /// A transfer reported in three steps, with `action` (Abort, closing the window) run before
    /// the second: the shape every test of an interrupted copy needs.
    static TransferScript interruptedBy(std::function<void()> action)
    {
        TransferScript script;
        script.steps = {{100, 10}, {100, 50}, {100, 100}};
        script.onStep = [action = std::move(action)](int step) {
            if (step == 1)
                action();
        };
        return script;
    }
};

/// A host that answers from a script and records every call, for the programs' tests.
///
/// Replies are queued per exact request text; the last reply of a queue keeps answering. A prefix
/// reply answers when no exact one matches (the longest prefix wins). An unscripted request gets the
/// failure form: 0 bytes, "" or "" - except the host's own requests, which behave as on the real
/// host: "(c=p)su:userinfo userid" answers the configured User-ID, and a "saul:" item written with
/// swrtdpkv (answered "OK") is kept and answers later reads of the same key.
///
/// Events (raise(), transfer ends, passevt) reach the control's handler on the calling thread;
/// transfer ends are posted to the event loop. Needs a QCoreApplication.
class ScriptedHost : public Host {
public:
    ScriptedHost();
    ~ScriptedHost() override;
    ScriptedHost(const ScriptedHost&) = delete;
    ScriptedHost& operator=(const ScriptedHost&) = delete;

    // Script.
    /// The reply to a read (sreadpk or sreadpkv) of this exact request.
    ScriptedHost& reply(std::string_view request, std::string bytes);
    template <std::size_t N>
    ScriptedHost& reply(std::string_view request, const protocol::Record<N>& record)
    {
        return reply(request, record.toString());
    }
    /// From now on every read of this exact request answers these bytes (what was queued is dropped).
    ScriptedHost& setReply(std::string_view request, std::string bytes);
    template <std::size_t N>
    ScriptedHost& setReply(std::string_view request, const protocol::Record<N>& record)
    {
        return setReply(request, record.toString());
    }
    /// From now on every write of this exact request is answered with this text.
    ScriptedHost& setWriteReply(std::string_view request, std::string text);
    /// The reply to any read whose request starts with the prefix, when no exact reply matches.
    ScriptedHost& replyPrefix(std::string_view prefix, std::string bytes);
    /// The reply to a write (swrtdpkv) of this exact request.
    ScriptedHost& replyWrite(std::string_view request, std::string text);
    /// The reply to any write whose request starts with the prefix.
    ScriptedHost& replyWritePrefix(std::string_view prefix, std::string text);
    /// From now on a write of this exact request that answers "" gives this reason (refusal()).
    ScriptedHost& refuseWrite(std::string_view request, std::string why);
    /// What stsdpk answers for a request (0 when not scripted).
    ScriptedHost& status(std::string_view request, int value);
    /// The script of the next transfer started; later transfers use the default script.
    ScriptedHost& nextTransfer(TransferScript script);
    ScriptedHost& setConnected(bool online, bool connectSucceeds = false);
    ScriptedHost& setRegisterResult(int result);
    /// What startError() answers; a host with a start error also refuses regapp().
    ScriptedHost& setStartError(std::string why);
    ScriptedHost& setHomedir(std::string dir);
    ScriptedHost& setUserId(std::string userId);
    /// Puts a per-user item into the host's store, as a previous run would have left it.
    ScriptedHost& setUserItem(std::string_view request, std::string bytes);

    /// Raises an event on a callback control now, as the host would.
    void raise(CallbackControl* control, const std::string& text);

    // Record.
    const std::vector<Call>& calls() const { return m_calls; }
    std::vector<Call> callsNamed(std::string_view name) const;
    /// The request texts of every call that had one, in order.
    std::vector<std::string> requests() const;
    int count(std::string_view name) const;
    void clearCalls() { m_calls.clear(); }
    /// The text of the last event that freeup() released, "" when none.
    const std::string& lastReleased() const { return m_lastReleased; }
    /// Every event released with freeup(), in order.
    const std::vector<std::string>& released() const { return m_released; }
    /// What the host's per-user store holds for a "saul:" request, if anything.
    std::optional<std::string> userItem(std::string_view request) const;
    /// The name and control of the last successful regapp(); cleared by unrapp().
    const std::string& registeredName() const { return m_registeredName; }
    CallbackControl* registeredCallback() const { return m_registeredCallback; }

    // Host.
    int regapp(const std::string& appName, CallbackControl* callback) override;
    void unrapp() override;
    std::string homedir() override;
    bool connected() override;
    bool connect(const std::string& name) override;
    int sreadpk(std::string_view request, std::span<std::uint8_t> record) override;
    std::string sreadpkv(std::string_view request) override;
    std::string swrtdpkv(std::string_view request, int length, std::span<const std::uint8_t> data) override;
    std::string refusal() override { return m_refusal; }
    TransferHandle readpk(std::string_view request, CallbackControl* notify) override;
    TransferHandle wrtdpk(std::string_view request, int length, const std::string& localFile,
                          CallbackControl* notify) override;
    void prgdpk(TransferHandle handle, protocol::ProgressRecord& progress) override;
    void abodpk(TransferHandle handle) override;
    void dspprg(TransferHandle handle) override;
    int stsdpk(std::string_view request) override;
    void freeup() override;
    void passevt(CallbackControl* target, const std::string& text) override;
    std::string namdpk() override;
    void gotourl(const std::string& url) override;
    std::string startError() override { return m_startError; }

    using Host::sreadpk;
    using Host::swrtdpkv;

private:
    struct Transfer {
        TransferScript script;
        std::string request;
        CallbackControl* notify = nullptr;
        bool upload = false;
        std::size_t next = 0;
        bool ended = false;
    };

    void record(std::string name, std::string_view request, int length = 0, std::string payload = {},
                TransferHandle handle = 0);
    std::string takeRead(std::string_view request);
    std::optional<std::string> takeWrite(std::string_view request);
    TransferHandle startTransfer(std::string_view request, CallbackControl* notify, bool upload);
    void reportStep(Transfer& t, protocol::ProgressRecord& progress);
    void endTransfer(Transfer& t, const std::string& event);
    void deliver(CallbackControl* control, const std::string& text);

    std::map<std::string, std::deque<std::string>, std::less<>> m_reads;
    std::vector<std::pair<std::string, std::string>> m_readPrefixes;
    std::map<std::string, std::deque<std::string>, std::less<>> m_writes;
    std::map<std::string, std::string, std::less<>> m_refusals;
    std::string m_refusal;
    std::vector<std::pair<std::string, std::string>> m_writePrefixes;
    std::map<std::string, int, std::less<>> m_status;
    std::deque<TransferScript> m_nextTransfers;
    std::map<TransferHandle, Transfer> m_transfers;
    std::map<std::string, std::string, std::less<>> m_userItems;
    std::vector<std::string> m_released;
    std::string m_registeredName;
    CallbackControl* m_registeredCallback = nullptr;
    std::unique_ptr<QObject> m_context; ///< owns the posted transfer ends; they die with the host
    TransferHandle m_lastHandle = 0;
    std::vector<Call> m_calls;
    std::string m_homedir;
    std::string m_userId;
    std::string m_currentEvent;
    std::string m_lastReleased;
    std::string m_startError;
    bool m_connected = true;
    bool m_connectSucceeds = false;
    int m_registerResult = 1;
};

} // namespace host::testing
