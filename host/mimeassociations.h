// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace host {

/// Which MIME types have an application to open them, read from the desktop's association
/// files (mimeapps.list and mimeinfo.cache in the configuration and application folders).
class MimeAssociations {
public:
    /// Associations from the given folders; desktops are the lower-case names whose
    /// "<desktop>-mimeapps.list" files count too.
    MimeAssociations(QStringList configDirs, QStringList applicationDirs, QStringList desktops = {});
    /// Associations of the running session (XDG folders and XDG_CURRENT_DESKTOP).
    static MimeAssociations fromSystem();

    /// True when an installed application is associated with one of the types.
    bool hasApplication(const QStringList& mimeTypes) const;

private:
    bool installed(const QString& desktopId) const;

    QStringList m_configDirs;
    QStringList m_applicationDirs;
    QStringList m_desktops;
};

} // namespace host
