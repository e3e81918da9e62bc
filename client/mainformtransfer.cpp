// SPDX-License-Identifier: MIT
// The main window's copying in both directions and Match.
#include "mainform.h"

#include "clienthelpers.h"
#include "localpane.h"
#include "match.h"
#include "matchpreview.h"
#include "panetree.h"
#include "problemsummary.h"
#include "remotetreemodel.h"
#include "transfer.h"
#include "treecopy.h"

#include "sync/core/historytext.h"
#include "sync/core/localcounterpart.h"
#include "host/dialogkit.h"
#include "host/host.h"
#include "protocol/fileinforecord.h"
#include "protocol/remotepath.h"
#include "protocol/requests.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace client {

// Copies between the panes in the direction m_state.activePane gives, and runs Match, which
// deletes remote files that have no local counterpart and then uploads the local folder.
// CopySelection freezes the selection in m_selectionFlags; copySelected then measures the volume,
// opens a run and a batch on m_transfer and goes on to copyToLocal or copyToSite. Problems gather
// in m_transfer and are shown together at the end. m_unloaded and m_state.closing can change while
// a step runs, so they are tested again before the window is used.
bool MainForm::DownloadFile(const QString& request, const QString& labelName, const QString& shownFrom,
                            const QString& shownTo)
{
    const CopyScope copying(*this);
    return !m_state.closing && m_transfer->DownloadFile(request, labelName, shownFrom, shownTo);
}

// The scope lives until the return and so spans the whole transfer. While the window is closing,
// false comes back without m_transfer being asked.
bool MainForm::UploadFile(const QString& remotePath, const QString& localFile, const QString& shownFrom,
                          const QString& shownTo)
{
    const CopyScope copying(*this);
    return !m_state.closing && m_transfer->UploadFile(remotePath, localFile, shownFrom, shownTo);
}

// Leaves out the names copyToSite skips, so the count matches what can really be sent: flags true,
// true, false, true over "..", a, b, c give 2.
int MainForm::selectedEntryCount(const std::vector<LocalEntry>& entries) const
{
    int n = 0;
    for (std::size_t i = 0; i < entries.size() && i < m_selectionFlags.size(); ++i)
        n += m_selectionFlags[i] && !entries[i].name.contains(QLatin1String("..")) ? 1 : 0;
    return n;
}

// Negative when no remote entry is current; callers have to test for that before using it as an
// index.
int MainForm::currentRemote() const { return m_remoteModel->flatIndex(m_ctTree2->currentIndex()); }

void MainForm::makeRemoteCurrent(int item)
{
    m_ctTree2->selectionModel()->setCurrentIndex(m_remoteModel->indexOf(item), QItemSelectionModel::ClearAndSelect);
}

void MainForm::makeLocalCurrent(int row)
{
    // The selection stays as the user made it; only the current entry moves.
    m_ctTree1->selectionModel()->setCurrentIndex(m_localModel->index(row), QItemSelectionModel::NoUpdate);
}

void MainForm::transferBut_clicked() { CopySelection(); }

void MainForm::CopySelection()
{
    SnapshotSelection();
    // The result is dropped on purpose: it clears folders noted earlier, so that refreshAfterCopy
    // sees this copy's alone. It is done here and not in copySelected, because Match has noted its
    // deletions by the time it calls that.
    m_transfer->takeChangedFolders();
    copySelected();
}

// Expects m_selectionFlags to be filled by the caller, from the selection or, for Match, with
// every row.
void MainForm::copySelected()
{
    const CopyScope copying(*this);
    m_ssFrame2->hide();
    const auto [files, bytes] = copyVolume();
    m_transfer->beginRun(files, bytes);
    m_transfer->beginBatch();
    if (m_state.activePane == Pane::Remote)
        copyToLocal();
    else
        copyToSite();
    m_transfer->endBatch();
    m_transfer->endRun();
    // The trees read by copyVolume serve this copy only; kept longer, they would hide later
    // changes on the disk from the next one.
    m_treeCopy->forgetLocalTrees();
    if (m_unloaded || m_state.closing)
        return;
    m_ssFrame2->show();
    ResetCaption();
    showProblems(m_transfer->takeProblems());
}

void MainForm::showProblems(const CopyProblems& problems)
{
    if (problems.empty() || m_unloaded)
        return;
    ProblemSummary summary(problems, this);
    m_options.runModal(summary);
}

// Runs before any question is asked, so entries the user then declines are counted too. On the
// remote side a folder's contents are the entries after it with a deeper level: with levels 1, 2,
// 2, 1 and the first one current, the two at level 2 are looked at and the last ends the loop.
std::pair<int, std::int64_t> MainForm::copyVolume()
{
    int files = 0;
    std::int64_t bytes = 0;
    if (m_state.activePane == Pane::Remote) {
        const int current = currentRemote();
        if (current < 0)
            return {0, 0};
        const int level = m_remoteModel->item(current).level;
        for (int i = current; i < m_remoteModel->count(); ++i) {
            if (i != current && m_remoteModel->item(i).level <= level)
                break;
            if (!m_remoteModel->isFolder(i)) {
                ++files;
                bytes += m_remoteModel->item(i).size;
            }
        }
        return {files, bytes};
    }
    const QString dir = AddBS(m_state.localPath, LocalSep);
    const std::vector<LocalEntry>& entries = m_localModel->entries();
    for (std::size_t i = 0; i < entries.size() && i < m_selectionFlags.size(); ++i) {
        if (!m_selectionFlags[i] || entries[i].name.contains(QLatin1String("..")))
            continue;
        const QFileInfo top(dir + entries[i].name);
        if (!top.isDir()) {
            ++files;
            bytes += top.size();
            continue;
        }
        // The tree is read once: the copy takes what was read here.
        const LocalVolume volume = m_treeCopy->measureLocalTree(top.filePath());
        files += volume.files;
        bytes += volume.bytes;
    }
    return {files, bytes};
}

// Only the current remote entry is copied, with everything below it if it is a folder;
// m_selectionFlags plays no part in this direction.
void MainForm::copyToLocal()
{
    const int current = currentRemote();
    const RemoteTarget t = ComputeRemoteTarget(*m_remoteModel, current, m_remoteDir->text(), m_state.localPath);
    if (current >= 0) {
        if (!m_remoteModel->isFolder(current)) {
            if (Confirm(QStringLiteral("Copy File \n") + t.remoteShown + QStringLiteral("\n To \n") + t.localPath
                        + u'?')) {
                // The file the site's name stands for here, in whatever letter case it already has.
                const auto local = localCounterpart(t.localPath, t.remoteFile);
                // A name with no usable local counterpart, or a local path with a double quote, is
                // noted as a problem before any request is built from it.
                if (!local)
                    m_transfer->noteProblem(t.remoteShown, UnsafeName);
                else if (local->contains(u'"'))
                    m_transfer->noteProblem(*local, QuotedName);
                else
                    m_transfer->DownloadFile(QString::fromStdString(protocol::request::DownloadRequest(
                                                 local->toStdString(), t.remoteRel.toStdString())),
                                             t.remoteFile, t.remoteShown.toLower(), t.localPath,
                                             m_remoteModel->item(current).size);
            }
        } else if (current + 1 >= m_remoteModel->count()
                   || m_remoteModel->item(current + 1).level <= m_remoteModel->item(current).level) {
            // The next entry is not deeper than this folder, or there is none, so nothing lies
            // inside it.
            message(QStringLiteral("Directory Seems to be empty"), host::MsgStyle::Exclamation);
        } else if (Confirm(QStringLiteral("Copy Directory \n") + t.remoteShown + QStringLiteral("\n To \n")
                           + t.localPath + QStringLiteral(" ?"))) {
            m_transfer->log(QStringLiteral("Directory Copy From ") + t.remoteShown.toLower() + QStringLiteral(" To ")
                            + t.localPath);
            if (current == 0)
                m_treeCopy->CopyWholeSite();
            else
                m_treeCopy->CopyRemoteTree(current);
        }
    }
    m_transfer->endBatch();
    if (!m_unloaded && !m_state.closing)
        LoadLocalPane(m_state.localPath);
}

void MainForm::copyToSite()
{
    const int current = currentRemote();
    const QString target = uploadFolder(*m_remoteModel, current);
    if (current <= 0 && m_remoteModel->count() > 0)
        makeRemoteCurrent(0);
    const QString caption = m_remoteDir->text();
    const QString trimmedDir = AddBS(m_state.localPath.trimmed(), LocalSep);
    const QString localDir = AddBS(m_state.localPath, LocalSep);
    // Held by value, so that the loop does not depend on the model while questions and transfers
    // run.
    const std::vector<LocalEntry> entries = m_localModel->entries();
    const bool several = selectedEntryCount(entries) > 1;
    std::optional<TreeCopy::Listing> listing;
    // Lives outside the loop because the questions for all entries share it.
    int all = 0;
    for (std::size_t i = 0; i < entries.size() && i < m_selectionFlags.size() && !m_unloaded && !m_state.closing;
         ++i) {
        if (!m_selectionFlags[i])
            continue;
        makeLocalCurrent(static_cast<int>(i));
        const QString& name = entries[i].name;
        if (name.contains(QLatin1String("..")))
            continue;
        if (entries[i].directory) {
            if (ConfirmEach(QStringLiteral("Copy Directory \n") + trimmedDir + name + QStringLiteral("\n To \n")
                                + caption + target + QStringLiteral(" ?"),
                            all, several))
                m_treeCopy->CopyLocalTree(trimmedDir, name, target);
        } else if (ConfirmEach(QStringLiteral("Copy File \n") + trimmedDir + name + QStringLiteral("\n To \n") + caption
                                   + target + QStringLiteral(" ?"),
                               all, several)) {
            // A local name that cannot be a site name is not sent.
            if (!protocol::isSafeRemoteName(name.toStdString())) {
                m_transfer->noteProblem(localDir + name, UnsafeName);
            } else if (several) {
                // Of many files, the target folder's listing answers which are up to date.
                if (!listing)
                    listing = m_treeCopy->listFolder(target);
                m_transfer->upload(target + name, localDir + name, localDir + name, (caption + target).toLower(),
                                   listing->state(name));
            } else {
                UploadFile(target + name, localDir + name, localDir + name, (caption + target).toLower());
            }
        }
    }
    // Ended before the refresh, not just in copySelected, which ends it after this method returns.
    m_transfer->endBatch();
    if (m_unloaded || m_state.closing)
        return;
    refreshAfterCopy();
    if (!m_unloaded)
        selectTab(MainTab);
}

// m_refreshOnly points at a local variable, so it is valid for this one RefreshSession call and
// has to be null again before the method returns.
void MainForm::refreshAfterCopy()
{
    const Transfer::ChangedFolders changed = m_transfer->takeChangedFolders();
    m_refreshOnly = &changed;
    RefreshSession();
    m_refreshOnly = nullptr;
}

void MainForm::MatchBut_clicked() { MatchDirectories(); }

void MainForm::MatchDirectories()
{
    const CopyScope copying(*this);
    // Cleared before the first deletion: matchDelete notes folders of its own, and the refresh
    // after the upload needs those together with the uploaded ones.
    m_transfer->takeChangedFolders();
    m_selectionFlags.assign(static_cast<std::size_t>(m_localModel->count()), true);
    // The frame stands in the button column's place; the column goes while it is shown.
    m_ssFrame2->hide();
    m_ssFrame9->show();
    m_fnameLabel->setText(QStringLiteral("Comparing"));
    m_progress->setValue(0);
    const int n = m_remoteModel->count();
    int counter = 0;
    const auto step = [&](int item) {
        ++counter;
        // Two passes of n steps fill the bar: with n = 50, the end of the first pass gives 50 *
        // 100 / 100 = 50 and the end of the second gives 100.
        m_progress->setValue(n > 0 ? std::min(100, counter * 100 / (2 * n)) : 0);
        QCoreApplication::processEvents();
        // Handling events may have closed the window, so this is tested after each processEvents,
        // before the tree is used.
        if (m_unloaded || m_state.closing)
            return false;
        makeRemoteCurrent(item);
        QCoreApplication::processEvents();
        return !m_unloaded && !m_state.closing;
    };

    std::vector<int> missing;
    for (int i = 0; i < n; ++i) {
        if (!step(i))
            return;
        if (remoteFileMissingLocally(*m_remoteModel, i, m_state.localPath))
            missing.push_back(i);
    }

    // Where the question would be asked, the user sees every file first and may keep some.
    std::vector<bool> doomed(static_cast<std::size_t>(n), false);
    bool agreed = true;
    if (matchAsks(static_cast<int>(missing.size()), n, m_state.expert())) {
        QStringList shown;
        for (const int i : missing)
            shown << m_remoteDir->text() + m_remoteModel->item(i).path;
        MatchPreview preview(matchQuestion(static_cast<int>(missing.size())), shown, this);
        agreed = m_options.runModal(preview) == QDialog::Accepted;
        if (agreed) {
            // Ticked rows are positions in missing, not in the tree: with missing 3, 7, 9 and rows
            // 0 and 2 ticked, entries 3 and 9 are deleted.
            for (const int row : preview.ticked())
                doomed[static_cast<std::size_t>(missing[static_cast<std::size_t>(row)])] = true;
        }
    } else {
        for (const int i : missing)
            doomed[static_cast<std::size_t>(i)] = true;
    }
    if (m_unloaded || m_state.closing)
        return;
    // Declining ends Match altogether: nothing is deleted and nothing is copied.
    if (!agreed) {
        selectTab(MainTab);
        m_ssFrame2->show();
        m_ssFrame9->hide();
        ResetCaption();
        return;
    }

    // matchDelete leaves the tree model as it is, so the indexes from the first pass still fit;
    // the tree is read again only after the copy.
    for (int i = 0; i < n; ++i) {
        if (!step(i))
            return;
        if (doomed[static_cast<std::size_t>(i)])
            matchDelete(i);
    }
    selectTab(MainTab);
    m_ssFrame9->hide();
    m_state.activePane = Pane::Local;
    // The comparison paired the local directory with the site's root, so the copy goes there too
    // (the passes leave the last entry current, which may lie in any folder).
    if (n > 0)
        makeRemoteCurrent(0);
    // CopySelection would not do here: it would replace the all-rows flags with the user's
    // selection and drop the folders noted by matchDelete.
    copySelected();
}

// An empty reply counts as failure. Success notes the parent folder for the later refresh; failure
// goes to the history and the problem list, and Match carries on with the next file.
void MainForm::matchDelete(int item)
{
    const QString shown = m_remoteDir->text() + m_remoteModel->item(item).path;
    if (!m_host.swrtdpkv(protocol::request::Del,
                         protocol::FileInfoRecord::naming(m_remoteModel->item(item).path.toStdString()))
             .empty()) {
        m_transfer->noteFolderChanged(
            QString::fromStdString(protocol::remoteParent(m_remoteModel->item(item).path.toStdString())));
        AddHistory(historytext::fileDeleted(shown), false);
        return;
    }
    AddHistory(QStringLiteral("Error Deleting File ") + shown.toLower() + QStringLiteral(" From Web Site"), false);
    m_transfer->noteProblem(shown, QStringLiteral("the web site did not delete it"));
}

} // namespace client
