// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace lmsync {

/// What the command line asks for.
struct Options {
    enum class Command { None, Push, Pull, Ls, Info };
    Command command = Command::None;
    QString localDir;
    QString remoteDir = QStringLiteral("\\");
    // Global options.
    QString server;
    QString user;
    QString passwordFile;
    bool trustNew = false;
    bool json = false;
    bool quiet = false;
    bool verbose = false;
    bool help = false;
    bool version = false;
    // push and pull.
    bool deleteExtra = false;
    bool dryRun = false;
    // As many as the window keeps in flight: the embedded server makes the uploads that end
    // together durable in one round of syncs, so more at once means fewer rounds.
    int jobs = 32;
    QStringList excludes;
};

/// The options, or the reason the command line cannot be run (exit 2).
struct Parsed {
    Options options;
    QString error;
};

/// Reads the arguments after the program's name. A password is never taken from them.
Parsed parseArguments(const QStringList& arguments);

/// A remote folder as the user names it ("docs", "/docs/", "\DOCS") as the site takes it: from the
/// root, "\" between names and at the end; nothing when a name in it is unsafe.
std::optional<QString> remoteFolderOf(const QString& given);

/// The text --help shows.
QString helpText();

} // namespace lmsync
