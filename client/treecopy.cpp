// SPDX-License-Identifier: MIT
#include "treecopy.h"

#include "clienthelpers.h"
#include "remotetreemodel.h"
#include "sessionstate.h"

#include "sync/core/historytext.h"
#include "sync/core/localcounterpart.h"
#include "sync/core/treewalk.h"

#include "host/host.h"
#include "protocol/asciicase.h"
#include "protocol/directorylisting.h"
#include "protocol/fileinforecord.h"
#include "protocol/remotepath.h"
#include "protocol/requests.h"
#include "protocol/tablist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <memory>

namespace client {

// Copies directory trees between the local disk and the site, passing each file to Transfer. An
// upload goes through CopyLocalTree, which hands synccore::walkLocalTree a set of hooks: one makes
// and lists each remote folder, another uploads its files against that listing. Downloads run over
// the tree model as a flat list in which the entries below a folder follow it at higher levels,
// and fetchEntry makes the local twin of each. Both download loops clear the session's aborted
// flag at the start and watch it together with closing. The first two functions only work out
// target paths from the tree's current entry.
RemoteTarget ComputeRemoteTarget(const RemoteTreeModel& tree, int current, const QString& remoteDirCaption,
                                 const QString& localPath)
{
    RemoteTarget t;
    t.localPath = AddBS(localPath, LocalSep);
    t.remoteFolder = QString(RemoteSep);
    if (current >= 0 && current < tree.count()) {
        const RemoteItem& item = tree.item(current);
        const QString text = item.text.trimmed();
        if (!tree.isFolder(current))
            t.remoteFile = text;
        // RemotePathOf without the caption in front and the entry's own text at the end.
        QString folder = item.path;
        // Cuts the entry's own name off its path: for a file "\SUB\PAGE.HTM" with the text
        // "PAGE.HTM" this leaves "\SUB\". A path that does not end in the text stays whole.
        if (!text.isEmpty() && folder.endsWith(text))
            folder.chop(text.size());
        t.remoteFolder = AddBS(folder);
    }
    t.remoteRel = t.remoteFolder + t.remoteFile;
    t.remoteShown = remoteDirCaption + t.remoteRel;
    return t;
}

QString uploadFolder(const RemoteTreeModel& tree, int current)
{
    // Both -1 (no entry) and 0 (the root row) lead to the root, as does an index past the end of
    // the tree.
    if (current <= 0 || current >= tree.count())
        return QString(RemoteSep);
    const RemoteItem& item = tree.item(current);
    if (tree.isFolder(current))
        return AddBS(item.path);
    return QString::fromStdString(protocol::remoteParent(item.path.toStdString()));
}

TreeCopy::TreeCopy(host::Host& host, SessionState& state, const RemoteTreeModel& tree, Transfer& transfer, Hooks hooks)
    : m_host(host)
    , m_state(state)
    , m_tree(tree)
    , m_transfer(transfer)
    , m_hooks(std::move(hooks))
{
}

TreeCopy::Listing TreeCopy::listFolder(const QString& remoteFolder) { return synccore::listFolder(m_host, remoteFolder); }

LocalVolume TreeCopy::measureLocalTree(const QString& dir)
{
    LocalFolder folder;
    const auto volume = measureLocalFolder(dir, m_hooks.readAhead, folder);
    // Only a tree that was kept goes into the map. Otherwise CopyLocalTree finds nothing under
    // this path and passes a null folder on, so the copy does its own reading.
    if (volume.kept)
        m_measured[dir] = std::move(folder);
    return volume.volume;
}

void TreeCopy::CopyLocalTree(const QString& localBase, const QString& sub, const QString& remoteBase)
{
    const QString localDir = PathJoin(localBase, sub, LocalSep);
    // The match is by exact path string, so the joined path must be spelled as it was given to
    // measureLocalTree. Another spelling of the same directory finds nothing, which costs a second
    // read but copies the same files.
    if (auto it = m_measured.find(localDir); it != m_measured.end()) {
        // Moved out and erased before the copy starts, so one measurement serves one copy and a
        // later copy sees the disk as it is then. The local variable outlives the walk, which uses
        // it through a pointer.
        LocalFolder read = std::move(it->second);
        m_measured.erase(it);
        copyLocalTree(localBase, sub, remoteBase, &read);
        return;
    }
    copyLocalTree(localBase, sub, remoteBase, nullptr);
}

void TreeCopy::copyLocalTree(const QString& localBase, const QString& sub, const QString& remoteBase, LocalFolder* read)
{
    synccore::TreeWalkHooks hooks;
    // Closing the window ends the walk silently, while a missing right to create folders leaves a
    // line in the history.
    hooks.proceed = [this] {
        if (m_state.closing)
            return false;
        if (!m_state.canCreateSubdirs()) {
            m_transfer.log(QStringLiteral("Error Creating Directory (access denied)"));
            return false;
        }
        return true;
    };
    hooks.join = [](const QString& a, const QString& b) { return PathJoin(a, b, LocalSep); };
    hooks.problem = [this](const QString& local, const QString& reason) { m_transfer.noteProblem(local, reason); };
    hooks.unreadable = [this](const QString& localDir, int error) {
        const QString why = systemError(error);
        m_transfer.log(historytext::readLocalDirectoryError(localDir, why));
        m_transfer.noteProblem(localDir, QStringLiteral("the folder cannot be read: ") + why
                                             + QStringLiteral("; nothing of it was copied"));
    };
    // What every file of the folder shares, made once per folder.
    Listing known;
    // These three and the listing are set by the enter hook and read by the file hook. They hold
    // one folder at a time, so a folder's files must be handed over before the next folder is
    // entered.
    QString shownPrefix;
    QString shownTo;
    // The folder is requested before it is listed, so the listing can be of a folder just made.
    // The request's result is not looked at, since the folder may have been there already; in that
    // case the listing tells upload what each file looks like on the site without a request per
    // file.
    hooks.enter = [&](const synccore::WalkFolder& folder, const LocalFolder&) {
        m_host.swrtdpkv(protocol::request::Md, protocol::FileInfoRecord::naming(folder.remoteDir));
        const QString remoteDir = QString::fromStdString(folder.remoteDir);
        m_transfer.noteFolderMade(remoteDir);
        const QString caption = m_hooks.remoteDirCaption();
        m_transfer.log(historytext::remoteDirectoryCreated(caption + remoteDir));
        known = listFolder(AddBS(remoteDir));
        shownPrefix = AddBS(folder.localDir, LocalSep);
        shownTo = (caption + AddBS(remoteDir)).toLower();
        return true;
    };
    hooks.file = [&](const synccore::WalkFolder&, LocalFolder::Entry& entry, const std::string& remoteFile) {
        const QString& f = entry.name;
        // The remote path keeps its case; only the shown text is in lower case. Refused, TooLong
        // and UpToDate let the walk go on to the next file, and only Aborted stops it.
        const UploadOutcome outcome = m_transfer.upload(QString::fromStdString(remoteFile), shownPrefix + f,
                                                        shownPrefix + f, shownTo, known.state(f), entry.state);
        return outcome != UploadOutcome::Aborted;
    };
    synccore::walkLocalTree(localBase, sub, remoteBase.toStdString(), hooks, read);
}

bool TreeCopy::makeLocalDirectory(const QString& local)
{
    const QFileInfo info(local);
    if (info.isDir())
        return true;
    // An empty text means that nothing has failed so far. Each later step runs only while it is
    // empty, so the first reason found is the one reported.
    QString why;
    // A link whose target is gone does not count as existing, yet its name would still block
    // mkdir, hence the second test. A link to a directory was accepted above.
    if (info.exists() || info.isSymLink()) {
        if (!m_hooks.mayDeleteFile || !m_hooks.mayDeleteFile(local))
            why = QStringLiteral("a file of that name is there and was kept");
        else if (!QFile::remove(local))
            why = QStringLiteral("the file of that name could not be deleted");
    }
    // EEXIST is no failure yet, because the directory may have appeared in the meantime. The fresh
    // QFileInfo below decides whether what stands there is a directory.
    if (why.isEmpty() && ::mkdir(QFile::encodeName(local).constData(), 0777) != 0 && errno != EEXIST)
        why = systemError(errno);
    if (why.isEmpty() && QFileInfo(local).isDir())
        return true;
    if (why.isEmpty())
        why = QStringLiteral("it could not be created");
    m_transfer.log(QStringLiteral("Error Creating Local Directory ") + local + QStringLiteral(" (") + why + u')');
    m_transfer.noteProblem(local, QStringLiteral("the folder was not made: ") + why
                                      + QStringLiteral("; nothing of it was copied"));
    return false;
}

void TreeCopy::CopyRemoteTree(int folder)
{
    if (folder <= 0 || folder >= m_tree.count())
        return;
    const RemoteItem& top = m_tree.item(folder);
    // Level, path and name are copied before the loop, so they do not depend on the reference into
    // the tree while the hook changes the current entry.
    const int level = top.level;
    const QString folderPath = top.path;
    const QString base = AddBS(top.text.trimmed());
    const QString localPath = m_state.localPath;
    m_state.aborted = false;
    int skipBelow = 0; // the level of a folder not made: what it holds has nowhere to go
    for (int i = folder; i < m_tree.count() && !m_state.aborted && !m_state.closing; ++i) {
        m_hooks.makeRemoteCurrent(i);
        const RemoteItem& item = m_tree.item(i);
        // The first entry at the starting folder's level or above it ends the subtree. It has
        // already been made current by then, which the call after the loop sets right.
        if (i != folder && item.level <= level)
            break;
        // If a folder at level 2 could not be made, entries at level 3 and deeper are passed over
        // until one at level 2 or less comes, which resets the mark. Zero means that nothing is
        // being skipped.
        if (skipBelow > 0 && item.level > skipBelow)
            continue;
        skipBelow = 0;
        // With the folder "\A\SUB" and the entry "\A\SUB\X.HTM", the base "SUB\" is joined with
        // "\X.HTM", so the copy lands in a local folder SUB without A above it.
        const QString relative = PathJoin(base, item.path.mid(folderPath.size()));
        const auto local = localCounterpart(localPath, relative);
        if (!local) {
            m_transfer.noteProblem(item.path, UnsafeName);
            continue;
        }
        if (!fetchEntry(i, *local, item.text))
            skipBelow = item.level;
    }
    if (folder < m_tree.count())
        m_hooks.makeRemoteCurrent(folder);
}

// A file gives true whatever became of it, so only a folder that was not made starts skipping. An
// abort reaches the loops through the session's flag, not through this result.
bool TreeCopy::fetchEntry(int index, const QString& local, const QString& label)
{
    if (m_tree.isFolder(index))
        return makeLocalDirectory(local);
    // A quote cannot be named in a download request.
    if (local.contains(u'"')) {
        m_transfer.noteProblem(local, QuotedName);
        return true;
    }
    const QString request = QString::fromStdString(
        protocol::request::DownloadRequest(local.toStdString(), m_tree.item(index).path.toStdString()));
    // The shown texts are left empty, so a local copy that is already current is skipped without a
    // history line.
    m_transfer.DownloadFile(request, label, {}, {}, m_tree.item(index).size);
    return true;
}

void TreeCopy::CopyWholeSite()
{
    // The folder itself, not StripBS of it: "/" must not become "" (the current directory).
    const QString localPath = m_state.localPath;
    m_state.aborted = false;
    int skipBelow = 0;
    // Entry 0 is the root, which stands for the local path itself and needs no folder. Unlike
    // CopyRemoteTree, this loop leaves the tree's current entry alone and labels each file with
    // its full path.
    for (int i = 1; i < m_tree.count() && !m_state.aborted && !m_state.closing; ++i) {
        const RemoteItem& item = m_tree.item(i);
        if (skipBelow > 0 && item.level > skipBelow)
            continue;
        skipBelow = 0;
        const auto local = localCounterpart(localPath, item.path);
        if (!local) {
            m_transfer.noteProblem(item.path, UnsafeName);
            continue;
        }
        if (!fetchEntry(i, *local, item.path))
            skipBelow = item.level;
    }
}

} // namespace client
