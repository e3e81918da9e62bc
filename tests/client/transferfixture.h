// SPDX-License-Identifier: MIT
#pragma once

#include "client/localpane.h"
#include "client/mainform.h"
#include "client/panetree.h"
#include "client/remotetreemodel.h"
#include "client/sessionstate.h"
#include "client/transfer.h"
#include "host/testing/scripteddialogkit.h"
#include "host/testing/scriptedhost.h"
#include "protocol/directorylisting.h"
#include "protocol/dosdatetime.h"
#include "protocol/fileinforecord.h"
#include "protocol/localconfig.h"
#include "protocol/requests.h"
#include "protocol/tablist.h"
#include "protocol/usersite.h"

#include "host/callbackcontrol.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace client::testing {

/// The scripted host, except that a cancelled upload still raises its end event ("Write denied")
/// a moment later, as the embedded host does once the chunk under way is done.
class LateAbortHost : public host::testing::ScriptedHost {
public:
    host::TransferHandle wrtdpk(std::string_view request, int length, const std::string& localFile,
                                host::CallbackControl* notify) override
    {
        const host::TransferHandle handle = ScriptedHost::wrtdpk(request, length, localFile, notify);
        m_uploads[handle] = notify;
        return handle;
    }
    void abodpk(host::TransferHandle handle) override
    {
        ScriptedHost::abodpk(handle);
        if (const auto it = m_uploads.find(handle); it != m_uploads.end() && it->second)
            QTimer::singleShot(1, it->second, [this, control = it->second] { raise(control, "Write denied"); });
    }

private:
    std::map<host::TransferHandle, host::CallbackControl*> m_uploads;
};

/// The site client's window on the scripted host and dialog kit, with a site "WWW.EXAMPLE.COM\ALICE"
/// and a local directory in a temporary folder.
class TransferFormTest : public ::testing::Test {
protected:
    static constexpr const char* Caption = "WWW.EXAMPLE.COM\\ALICE";

    TransferFormTest()
    {
        QDir().mkpath(home());
        QDir().mkpath(local());
        m_host.setHomedir(home().toStdString());
        m_site.set(protocol::UserSite::SiteExists, -1);
        m_site.set(protocol::UserSite::SiteDir, "ALICE");
        m_site.set(protocol::UserSite::HostName, "WWW.EXAMPLE.COM/ALICE");
        m_site.set(protocol::UserSite::CanCreateSubdirs, -1);
        setExpert(true);
    }
    ~TransferFormTest() override { m_form.reset(); }

    QString home() const { return m_dir.filePath(QStringLiteral("home")); }
    QString local() const { return m_dir.filePath(QStringLiteral("local")); }

    void setExpert(bool expert)
    {
        m_config.set(protocol::LocalConfig::ExpertOption, expert ? -1 : 0);
        m_config.set(protocol::LocalConfig::LocalDirPath, local().toStdString());
        m_config.set(protocol::LocalConfig::ShowHistoryTab, 0);
        m_config.set(protocol::LocalConfig::LastTemplate, "(None)");
    }

    /// The subdirectories of a remote folder ("\" or "\SUB\").
    void remoteDirs(const std::string& path, const std::vector<std::string>& names)
    {
        std::string reply;
        for (const auto& n : names)
            reply += n + '\t';
        m_host.reply(protocol::request::DirRequest(path), reply);
    }
    /// The files of a remote folder.
    void remoteFiles(const std::string& path, const std::vector<protocol::FileEntry>& files)
    {
        protocol::DirectoryListing listing;
        listing.set(protocol::DirectoryListing::Count, static_cast<std::int16_t>(files.size()));
        for (std::size_t i = 0; i < files.size(); ++i)
            listing.setEntry(i + 1, files[i]);
        m_host.reply(protocol::request::FilRequest(path), listing);
    }
    static protocol::FileEntry file(const std::string& name, std::int32_t size = 10)
    {
        return protocol::FileEntry{name, size, 0x2221, 0x6000};
    }

    MainForm& start()
    {
        m_host.reply(protocol::request::WebAccess, m_site);
        m_host.reply(protocol::request::LocalConfig, m_config);
        MainFormOptions options;
        options.runModal = [this](QDialog& dialog) {
            m_modal.push_back(dialog.windowTitle());
            return m_onModal ? m_onModal(dialog) : 0;
        };
        options.fileExists = [](const QString&) { return false; };
        m_form = std::make_unique<MainForm>(m_host, m_kit, options);
        EXPECT_TRUE(m_form->load());
        m_form->transfer().setAbortGrace(0);
        m_host.clearCalls();
        return *m_form;
    }

    PaneTree* tree(const char* name) const { return m_form->findChild<PaneTree*>(QString::fromLatin1(name)); }

    /// Makes the remote entry with this path current ("" is the root); the remote pane is active.
    void remoteCurrent(const QString& path)
    {
        const RemoteTreeModel& model = m_form->remoteTree();
        for (int i = 0; i < model.count(); ++i) {
            if (model.item(i).path == path) {
                tree("ctTree2")->setCurrentIndex(model.indexOf(i));
                m_form->state().activePane = Pane::Remote;
                return;
            }
        }
        ADD_FAILURE() << "no remote entry " << path.toStdString();
    }

    /// Shows a local directory and selects the named entries; the local pane is active.
    void selectLocal(const QString& dir, const QStringList& names)
    {
        m_form->state().localPath = dir;
        m_form->LoadLocalPane(dir);
        PaneTree* t = tree("ctTree1");
        t->selectionModel()->clearSelection();
        const LocalPane& pane = m_form->localPane();
        for (int i = 0; i < pane.count(); ++i) {
            if (names.contains(pane.entry(i).name)) {
                t->selectionModel()->select(pane.index(i), QItemSelectionModel::Select);
                t->selectionModel()->setCurrentIndex(pane.index(i), QItemSelectionModel::NoUpdate);
            }
        }
        m_form->state().activePane = Pane::Local;
    }

    /// Writes a local file (folders on the way are made), optionally with a modification time.
    static void writeFile(const QString& path, const QByteArray& content, std::time_t modified = 0)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        if (modified != 0) {
            const utimbuf times{modified, modified};
            ::utime(path.toLocal8Bit().constData(), &times);
        }
    }

    /// History lines without their date, in order.
    QStringList history() const
    {
        QStringList texts;
        for (const QString& line : m_form->history().lines()) {
            const qsizetype at = line.indexOf(QLatin1String(": "));
            texts << (at < 0 ? line : line.mid(at + 2));
        }
        return texts;
    }
    int logged(const QString& prefix) const
    {
        int n = 0;
        for (const QString& t : history())
            n += t.startsWith(prefix) ? 1 : 0;
        return n;
    }

    std::vector<std::string> requestsOf(const char* call) const
    {
        std::vector<std::string> out;
        for (const auto& c : m_host.callsNamed(call))
            out.push_back(c.request);
        return out;
    }
    /// The paths of every swrtdpkv with this request, read from their FileInfoRecord.
    std::vector<std::string> recordPaths(std::string_view request) const
    {
        std::vector<std::string> out;
        for (const auto& c : m_host.callsNamed("swrtdpkv")) {
            protocol::FileInfoRecord r;
            if (c.request == request && r.assign(c.payload))
                out.push_back(protocol::trim(r.get(protocol::FileInfoRecord::Path)));
        }
        return out;
    }

    QTemporaryDir m_dir;
    LateAbortHost m_host;
    host::testing::ScriptedDialogKit m_kit;
    protocol::UserSite m_site;
    protocol::LocalConfig m_config;
    std::unique_ptr<MainForm> m_form;
    QStringList m_modal;
    /// Answers the program's own modal windows (else they are closed at once).
    std::function<int(QDialog&)> m_onModal;
};

} // namespace client::testing
