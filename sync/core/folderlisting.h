// SPDX-License-Identifier: MIT
#pragma once

#include "filestate.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>

namespace host {
class Host;
}

namespace synccore {

/// The files of one remote folder ("\SUB\") from one listing (FIL, and the next pages of a folder
/// too large for one), which stands in for the INF request of each file: a skipped file then
/// costs a lookup here.
class FolderListing {
public:
    /// What an upload takes for a file of the folder: its remote state, none when the folder
    /// has no such file, or nothing when only the INF request can tell.
    std::optional<std::optional<FileState>> state(const QString& name) const;

    /// Whether the site answered the listing at all (a folder that is not there does not).
    bool read() const { return m_read; }
    /// Whether every file of the folder is in files().
    bool complete() const { return m_complete; }
    /// By upper-case name: the name as listed and its state.
    struct File {
        QString name;
        FileState state;
    };
    const std::map<QString, File>& files() const { return m_files; }

private:
    friend FolderListing listFolder(host::Host& host, const QString& remoteFolder);
    std::map<QString, File> m_files;
    bool m_read = false;
    bool m_complete = false; ///< a full listing may have left names out
    /// Of a full listing, its last name: the site lists by name, so a full listing leaves out
    /// only names after it.
    std::string m_last;
};

/// Lists the files of a remote folder (a path relative to the site root ending in "\").
FolderListing listFolder(host::Host& host, const QString& remoteFolder);

/// The sub-folders of a remote folder (DIR), as the site names them (the site answers a folder
/// without any and one it cannot read alike). Names that must never become part of a path are
/// left out.
QStringList listSubfolders(host::Host& host, const QString& remoteFolder);

} // namespace synccore
