// SPDX-License-Identifier: MIT
#include "tracinghost.h"

#include <QDateTime>

#include <cstdio>

namespace host {

namespace {

// One line per call whatever the text holds: control characters, quotes and backslashes escaped.
std::string escaped(std::string_view text)
{
    // A tab in the text comes out as the four characters \x09, so neither a tab nor a line break
    // in a value can break the line's layout.
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a byte such as 0xE9 would be negative and pass the u < 0x20 test;
        // as unsigned it is copied through unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '"' || c == '\\') {
            // Room for a backslash, an x, two hex digits and the terminating NUL.
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02X", u);
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string length(int n) { return "length " + std::to_string(n); }
std::string handleText(TransferHandle h) { return "handle " + std::to_string(h); }

} // namespace

// The inner host is held by reference and must outlive this object. m_file is built from m_path,
// so m_path has to stay declared before it. Nothing is opened here; the first traced call does
// that.
TracingHost::TracingHost(Host& inner, QString traceFile, bool enabled)
    : m_inner(inner)
    , m_path(std::move(traceFile))
    , m_file(m_path)
    , m_enabled(enabled)
{
}

// The request is escaped here, but call, sent and result go in as they are, so a caller that
// passes free text in them must escape it first, as wrtdpk and namdpk do.
void TracingHost::trace(std::string_view call, std::string_view request, const std::string& sent,
                        const std::string& result)
{
    // Turning tracing off only skips the writing; a file already open stays open and is used again
    // when tracing resumes.
    if (!m_enabled || m_path.isEmpty())
        return;
    // Append keeps the lines of earlier runs. When the open fails the line is dropped without a
    // word to the caller, and the next traced call tries again.
    if (!m_file.isOpen() && !m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    std::string line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString();
    line += '\t';
    line.append(call);
    line += '\t';
    line += escaped(request);
    line += '\t';
    line += sent;
    line += "\t-> ";
    line += result;
    line += '\n';
    // The line is put together first and written in one call, with its length given explicitly.
    m_file.write(line.data(), static_cast<qint64>(line.size()));
    m_file.flush();
}

int TracingHost::regapp(const std::string& appName, CallbackControl* callback)
{
    // The inner call comes first because its result is part of the line; the time in the trace is
    // therefore that of the return, not of the call.
    const int r = m_inner.regapp(appName, callback);
    trace("regapp", appName, {}, std::to_string(r));
    return r;
}

void TracingHost::unrapp()
{
    m_inner.unrapp();
    trace("unrapp", {}, {}, {});
}

std::string TracingHost::homedir()
{
    std::string r = m_inner.homedir();
    // Only the size is recorded here, not the directory itself.
    trace("homedir", {}, {}, length(static_cast<int>(r.size())));
    return r;
}

bool TracingHost::connected()
{
    const bool r = m_inner.connected();
    trace("connected", {}, {}, r ? "1" : "0");
    return r;
}

bool TracingHost::connect(const std::string& name)
{
    const bool r = m_inner.connect(name);
    trace("connect", name, {}, r ? "1" : "0");
    return r;
}

int TracingHost::sreadpk(std::string_view request, std::span<std::uint8_t> record)
{
    const int r = m_inner.sreadpk(request, record);
    // The first length is the room the caller offered in the record; the value after the arrow is
    // what the inner host returned.
    trace("sreadpk", request, length(static_cast<int>(record.size())), std::to_string(r));
    return r;
}

std::string TracingHost::sreadpkv(std::string_view request)
{
    std::string r = m_inner.sreadpkv(request);
    trace("sreadpkv", request, {}, length(static_cast<int>(r.size())));
    return r;
}

std::string TracingHost::swrtdpkv(std::string_view request, int len, std::span<const std::uint8_t> data)
{
    std::string r = m_inner.swrtdpkv(request, len, data);
    // The stated length and the real size of the data are written side by side, so a difference
    // shows: len 20 with a 16-byte span reads "length 20 (16 bytes)".
    trace("swrtdpkv", request, length(len) + " (" + std::to_string(data.size()) + " bytes)",
          length(static_cast<int>(r.size())));
    return r;
}

TransferHandle TracingHost::readpk(std::string_view request, CallbackControl* notify)
{
    const TransferHandle h = m_inner.readpk(request, notify);
    // The handle written here reappears in the prgdpk, abodpk and dspprg lines, which ties them to
    // this request.
    trace("readpk", request, {}, handleText(h));
    return h;
}

TransferHandle TracingHost::wrtdpk(std::string_view request, int len, const std::string& localFile,
                                   CallbackControl* notify)
{
    const TransferHandle h = m_inner.wrtdpk(request, len, localFile, notify);
    // The local file name is free text and does not pass through the request column, so it is
    // escaped here.
    trace("wrtdpk", request, length(len) + " file " + escaped(localFile), handleText(h));
    return h;
}

void TracingHost::prgdpk(TransferHandle handle, protocol::ProgressRecord& progress)
{
    // The record is passed to the inner host before its Done and Total are read for the trace, so
    // the line shows the values the caller gets, such as "50 of 200".
    m_inner.prgdpk(handle, progress);
    trace("prgdpk", {}, handleText(handle),
          std::to_string(progress.get(protocol::ProgressRecord::Done)) + " of " +
              std::to_string(progress.get(protocol::ProgressRecord::Total)));
}

void TracingHost::abodpk(TransferHandle handle)
{
    m_inner.abodpk(handle);
    trace("abodpk", {}, handleText(handle), {});
}

void TracingHost::dspprg(TransferHandle handle)
{
    m_inner.dspprg(handle);
    trace("dspprg", {}, handleText(handle), {});
}

int TracingHost::stsdpk(std::string_view request)
{
    const int r = m_inner.stsdpk(request);
    trace("stsdpk", request, {}, std::to_string(r));
    return r;
}

void TracingHost::freeup()
{
    m_inner.freeup();
    trace("freeup", {}, {}, {});
}

void TracingHost::passevt(CallbackControl* target, const std::string& text)
{
    // Unlike the other calls, this one is traced before it is passed on, so its line stands ahead
    // of those of any calls made while the event is handled.
    trace("passevt", text, {}, {});
    m_inner.passevt(target, text);
}

std::string TracingHost::namdpk()
{
    std::string r = m_inner.namdpk();
    trace("namdpk", {}, {}, escaped(r));
    return r;
}

void TracingHost::gotourl(const std::string& url)
{
    m_inner.gotourl(url);
    trace("gotourl", url, {}, {});
}

} // namespace host
