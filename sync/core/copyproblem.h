// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <array>

#include <cstdint>
#include <optional>
#include <vector>

namespace synccore {

/// A file that a copy, Match or a multi-file operation left alone for a reason other than being
/// up to date, and that reason in words.
struct CopyProblem {
    QString file;
    QString reason;
    friend bool operator==(const CopyProblem&, const CopyProblem&) = default;
};
using CopyProblems = std::vector<CopyProblem>;

/// The reasons the copies give for names they do not carry over.
inline const QString UnsafeName = QStringLiteral("the name cannot be used on both sides");
inline const QString QuotedName = QStringLiteral("a local path with a double quote cannot be named to the host");

/// True for a DOS name: 1 to 8 characters, optionally a period and 1 to 3 more, of letters, digits
/// and ! # $ % & ' ( ) - @ ^ _ ` { } ~.
bool isDosName(const QString& name);

/// Why an upload to this remote path may be refused before the site sees it; "" when nothing is
/// wrong with the path itself.
QString remotePathProblem(const QString& remotePath);

/// The longest remote path an upload is sent for.
inline constexpr int MaxUploadPath = 34;

/// An upload the copy does not send, and why: the reason for the user and the history line.
struct UploadRefusal {
    QString reason;
    QString historyLine;
};
/// Why an upload to this remote path is not sent: a path longer than MaxUploadPath, or a
/// folder too deep for the site to list; nothing when it may be sent.
std::optional<UploadRefusal> uploadRefusal(const QString& remotePath);

/// Why nothing may go into this remote folder: its path is too long for the site to list what is
/// in it; "" when the site lists it.
QString unlistedFolderProblem(const QString& remoteFolder);
/// Why an upload cannot read this local file, in the system's words ("Permission denied"); ""
/// when it can be read.
QString localReadProblem(const QString& file);
/// Why a download cannot write this local file (its folder cannot be opened or written, or a
/// folder has its name), in the system's words; "" when nothing here stands in its way.
QString localWriteProblem(const QString& file);
/// A size for people: bytes below 1 KB, else KB, MB or GB with one decimal ("4.9 KB").
QString sizeText(qint64 bytes);
/// bytes in the largest of units[1..4] (steps of 1024) that leaves at least 1, with one decimal;
/// below 1024 whole, with units[0].
QString scaledBytes(qint64 bytes, const std::array<const char*, 5>& units);
/// Why the site refused an upload when its space figures explain it: the limit would be exceeded
/// by a file of this size; "" when they do not (limit 0 is none).
QString spaceLimitReason(std::int64_t used, std::int64_t limit, std::int64_t fileSize);
/// The reason of a refusal nothing more explains.
inline const QString SiteRefused = QStringLiteral("the web site refused the file");
/// The system's words for an errno value.
QString systemError(int error);

} // namespace synccore
