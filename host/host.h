// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/progressrecord.h"
#include "protocol/record.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace host {

class CallbackControl;

/// A running transfer, as `readpk` and `wrtdpk` return it; 0 is no transfer.
using TransferHandle = int;

/// The host client boundary every program calls. Request texts address the server application
/// ("sa=...") or the host itself ("(c=p)su:userinfo userid", "saul:" & key).
///
/// Reply forms: a record read returns the byte count of the reply, which the caller compares with
/// the record's length (a reply is copied in only at exactly that length); a text read returns the
/// text; a write returns a text, "" on failure. Transfers start asynchronously and end with a
/// notification on the callback control that was given ("Write ok", "Write denied",
/// "Dynapak received", "Request aborted"), always delivered on the GUI thread.
class Host {
public:
    virtual ~Host() = default;

    /// Registers the program under its name; makes homedir() & "/" & name the current directory.
    /// Nonzero on success.
    virtual int regapp(const std::string& appName, CallbackControl* callback) = 0;
    virtual void unrapp() = 0;
    /// The client's home directory; "" when there is none.
    virtual std::string homedir() = 0;
    virtual bool connected() = 0;
    /// Asks the client to go online under a connection name ("default").
    virtual bool connect(const std::string& name) = 0;

    /// Synchronous record read. Returns the reply's byte count; the record receives the reply only
    /// when the count equals its length.
    virtual int sreadpk(std::string_view request, std::span<std::uint8_t> record) = 0;
    /// Synchronous text read.
    virtual std::string sreadpkv(std::string_view request) = 0;
    /// Synchronous write of a record (length = its size) or of a text (length -1). "" on failure.
    virtual std::string swrtdpkv(std::string_view request, int length, std::span<const std::uint8_t> data) = 0;
    /// Why the server refused the last write that answered "", in its words for the user; ""
    /// when it gave no reason. The failure form itself stays "".
    virtual std::string refusal() { return {}; }

    /// Starts a download; the local file is named in the request.
    virtual TransferHandle readpk(std::string_view request, CallbackControl* notify) = 0;
    /// Starts an upload of a local file (length -1: the whole file).
    virtual TransferHandle wrtdpk(std::string_view request, int length, const std::string& localFile,
                                  CallbackControl* notify) = 0;
    /// Fills total and done byte counts of a transfer.
    virtual void prgdpk(TransferHandle handle, protocol::ProgressRecord& progress) = 0;
    /// Cancels a transfer.
    virtual void abodpk(TransferHandle handle) = 0;
    /// Shows the client's own progress display for a transfer.
    virtual void dspprg(TransferHandle handle) = 0;
    /// Greater than 0 when the local file named in a download request is already current.
    virtual int stsdpk(std::string_view request) = 0;

    /// Releases the notification being handled.
    virtual void freeup() = 0;
    /// Hands a notification to another callback control.
    virtual void passevt(CallbackControl* target, const std::string& text) = 0;
    /// The name of the current message.
    virtual std::string namdpk() = 0;
    /// Opens a web address in the user's browser.
    virtual void gotourl(const std::string& url) = 0;

    /// Why the host cannot serve a program at all (regapp() then refuses), as a message for the
    /// user; "" when it can, or when the host has nothing to say.
    virtual std::string startError() { return {}; }

    /// The file-name part of a path (after the last "\" or "/").
    static std::string fnpart(std::string_view path);

    // Typed forms of the calls above.
    template <std::size_t N>
    int sreadpk(std::string_view request, protocol::Record<N>& record)
    {
        return sreadpk(request, record.bytes());
    }
    template <std::size_t N>
    std::string swrtdpkv(std::string_view request, const protocol::Record<N>& record)
    {
        return swrtdpkv(request, static_cast<int>(N), record.bytes());
    }
    /// A text payload (length -1).
    std::string swrtdpkv(std::string_view request, std::string_view text)
    {
        return swrtdpkv(request, -1,
                        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    /// The caller's User-ID, as the host reports it ("(c=p)su:userinfo userid").
    std::string userId();
};

} // namespace host
