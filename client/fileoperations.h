// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/localconfig.h"

#include <QString>

#include <string_view>

namespace client {

/// Local deletion is refused in "/" and in a directory directly below it ("/tmp", "/home"), as a
/// drive root is guarded elsewhere.
bool mayDeleteLocalIn(const QString& localPath);

/// A directory name as typed: its first eight characters, trimmed and in upper case. Empty when
/// there is nothing to create; `dosStyle` is false for a name with a blank or more than one period.
struct DirectoryName {
    QString name;
    bool dosStyle = false;
};
DirectoryName directoryNameFrom(const QString& answer);

/// A new remote file name as typed: its first thirteen characters, trimmed and in upper case.
QString fileNameFrom(const QString& answer);

/// A new local name as typed, only trimmed of surrounding blanks: local names keep their case and
/// length.
QString localNameFrom(const QString& answer);
/// Why a name cannot name an entry of the current local folder ("/" in it, "." or ".."); "" when it can.
QString localNameProblem(const QString& name);

/// The editor classes of files, by their endings in any letter case: graphic (.BMP .GIF .JPG .PNG
/// .ICO .WBT), HTML (.HTM .HTML) and text (.TXT .ASC .DOC .RLN .BBS .DIZ .LNK .LOG).
enum class EditClass { None, Graphic, Html, Text };
EditClass editClassOf(const QString& fileName);

/// The editor configured for a file's class; "" when the file's class has none or the field is blank.
QString editorFor(const QString& fileName, const protocol::LocalConfig& config);

/// The web address of a remote file: the RemoteDir caption and the path, in lower case with "/".
QString browseAddress(const QString& remotePathOf);
/// The same address on the web address the server announces for its domain (a TAB list of domain
/// and address, the SITEURLS reply); unchanged when the domain has none.
QString announcedAddress(const QString& address, std::string_view siteUrls);

/// The remote path of a new directory created while a remote entry (its path; "" for the root) is
/// current: beside a file, inside a folder.
QString newRemoteDirectory(const QString& entryPath, bool entryIsFile, const QString& name);

/// The remote path a file is renamed to: its folder and the new name.
QString renamedRemotePath(const QString& oldPath, const QString& newName);

// The local operations answer "" when they succeed, else the reason in words.

/// Deletes a local directory with everything in it. Read-only entries are made writable first;
/// links are removed, never followed.
QString removeLocalTree(const QString& path);
/// Deletes a local file (or link).
QString removeLocalFile(const QString& path);
/// Renames a local entry; an existing entry of the new name is never replaced.
QString renameLocalEntry(const QString& from, const QString& to);
/// Creates a local directory.
QString makeLocalDirectory(const QString& path);

} // namespace client
