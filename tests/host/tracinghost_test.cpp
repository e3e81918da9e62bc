// SPDX-License-Identifier: MIT
#include "host/testing/scriptedhost.h"
#include "host/tracinghost.h"
#include "protocol/passwordrecord.h"
#include "protocol/requests.h"
#include "protocol/usersite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace req = protocol::request;
using host::TracingHost;
using host::testing::ScriptedHost;

namespace {

// Puts a TracingHost in front of a ScriptedHost and checks both sides of it: calls and replies
// pass through unchanged, and the trace file gets one tab-separated line per call. A line holds
// the request, sizes and result but no payload, and nothing is written while tracing is off. The
// helper gives an empty list when the file cannot be opened, so the size checks in the tests fail
// before a line is indexed.
QStringList traceLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(TracingHost, WritesOneLinePerCallWithRequestAndReplySizeButNoPayload)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("LOOMSITE.LOG");
    ScriptedHost inner;
    inner.reply(req::WebAccess, protocol::UserSite{}).reply(req::History, "secret history text").setUserId("BOB");
    inner.replyWrite(req::Password, "OK");
    TracingHost host(inner, path);

    protocol::UserSite site;
    EXPECT_EQ(host.sreadpk(req::WebAccess, site), 337);
    EXPECT_EQ(host.sreadpkv(req::History), "secret history text");
    auto passwords = protocol::PasswordRecord::blank();
    passwords.setEntry(1, {"PAGE.HTM", "s3cretPw"});
    EXPECT_EQ(host.swrtdpkv(req::Password, passwords), "OK");
    // No write reply is scripted for HISTORY, so the answer is empty; the call must still be
    // traced, and without its payload.
    EXPECT_EQ(host.swrtdpkv(req::History, "line with s3cretPw"), "");
    const auto handle = host.wrtdpk(req::UploadRequest("\\A.HTM"), -1, "/home/u/a.htm", nullptr);
    protocol::ProgressRecord progress;
    host.prgdpk(handle, progress);

    // Every call reached the real host unchanged.
    EXPECT_EQ(inner.callsNamed("swrtdpkv").at(0).payload, passwords.toString());

    const QStringList lines = traceLines(path);
    // Six calls were made above, and lines up to index 5 are read below, so a wrong count has to
    // end the test here.
    ASSERT_EQ(lines.size(), 6);
    for (const QString& line : lines) {
        // An unescaped tab inside any field would raise this count above five.
        EXPECT_EQ(line.split('\t').size(), 5) << line.toStdString();
        EXPECT_FALSE(line.contains("s3cretPw")) << line.toStdString();
        EXPECT_FALSE(line.contains("secret history")) << line.toStdString();
    }
    // Field 1 is the call, 2 the quoted request, 3 the size passed in and 4 the result. Field 0 is
    // not checked.
    const QStringList read = lines[0].split('\t');
    EXPECT_EQ(read[1], "sreadpk");
    EXPECT_EQ(read[2], "\"sa=LOOMSITE;u:WEB_ACCESS;\"");
    EXPECT_EQ(read[3], "length 337");
    EXPECT_EQ(read[4], "-> 337");
    // The scripted text "secret history text" has 19 characters; only that number may reach the
    // trace.
    EXPECT_EQ(lines[1].split('\t')[4], "-> length 19");
    EXPECT_EQ(lines[2].split('\t')[3], "length 960 (960 bytes)");
    EXPECT_EQ(lines[2].split('\t')[4], "-> length 2");
    EXPECT_EQ(lines[4].split('\t')[4], "-> handle " + QString::number(handle));
    EXPECT_EQ(lines[5].split('\t')[4], "-> 100 of 100");
}

TEST(TracingHost, RequestWithControlCharactersStaysOnOneLine)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("trace.log");
    ScriptedHost inner;
    TracingHost host(inner, path);
    host.sreadpkv(req::UserListRequest(req::UserListFirstKey()));
    // The newline, tab, quote and backslash must come out as \x0A, \x09, \x22 and \x5C. Left raw,
    // the newline would start a second, forged line, and the quote would look like the end of the
    // request.
    host.sreadpkv("sa=LOOMSITE;u:NEXTUSR; A\nforged\t\"line\\");

    const QStringList lines = traceLines(path);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("USRLST; \\x01\\x01"));
    EXPECT_TRUE(lines[1].contains("A\\x0Aforged\\x09\\x22line\\x5C\""));
}

TEST(TracingHost, WritesNothingWhileTracingIsOff)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("trace.log");
    ScriptedHost inner;
    inner.setUserId("BOB");
    TracingHost host(inner, path, false);
    EXPECT_EQ(host.userId(), "BOB");
    // The call above passed through, yet the file does not even exist: neither construction nor an
    // untraced call may create it.
    EXPECT_FALSE(QFile::exists(path));

    host.setEnabled(true);
    host.userId();
    // Only the call made after switching on is there; the earlier one is not added later.
    EXPECT_EQ(traceLines(path).size(), 1);
}
