// SPDX-License-Identifier: MIT
#include "clientcopy.h"

#include "client/localpane.h"
#include "client/panetree.h"
#include "client/remotetreemodel.h"
#include "client/sessionstate.h"
#include "host/host.h"
#include "protocol/localconfig.h"
#include "protocol/requests.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>

namespace bench {

// Drives the site client's window without a user and tells from its history what a copy did. The
// settings are stored through the host, then copyEntry() sets up both panes and starts the copy,
// while a LineCounter listens to the history model and adds up lines. Its counts run on over
// several copies until reset() is called.
void storeExpertSettings(host::Host& host, const std::filesystem::path& localDir)
{
    protocol::LocalConfig config;
    config.set(protocol::LocalConfig::ExpertOption, -1);
    config.set(protocol::LocalConfig::LocalDirPath, localDir.string());
    config.set(protocol::LocalConfig::LastTemplate, "(None)");
    host.swrtdpkv(protocol::request::LocalConfig, config);
}

void copyEntry(client::MainForm& form, const QString& folder, const QString& name)
{
    form.state().localPath = folder;
    form.LoadLocalPane(folder);
    auto* list = form.findChild<client::PaneTree*>(QStringLiteral("ctTree1"));
    // Drops what an earlier call selected, so that just the named entry is copied.
    list->selectionModel()->clearSelection();
    const client::LocalPane& pane = form.localPane();
    for (int i = 0; i < pane.count(); ++i)
        if (pane.entry(i).name == name)
            list->selectionModel()->select(pane.index(i), QItemSelectionModel::Select);
    form.findChild<client::PaneTree*>(QStringLiteral("ctTree2"))->setCurrentIndex(form.remoteTree().indexOf(0));
    // CopySelection() takes no arguments, so the folder, the selection, the target row and the
    // active pane must all be set before it.
    form.state().activePane = client::Pane::Local;
    form.CopySelection();
}

LineCounter::LineCounter(client::MainForm& form)
{
    QAbstractItemModel* model = &form.history().model();
    // A line is inserted empty, then given its text.
    QObject::connect(model, &QAbstractItemModel::dataChanged, model, [this, model](const QModelIndex& top, const QModelIndex& bottom) {
        for (int r = top.row(); r <= bottom.row(); ++r) {
            const QString line = model->index(r, 0).data().toString();
            // Cuts off what stands before the first ": ", so the prefix tests see the message
            // itself.
            const QString text = line.mid(line.indexOf(QLatin1String(": ")) + 2);
            m_copied += text.startsWith(QLatin1String("File Copy From ")) ? 1 : 0;
            m_skipped += text.startsWith(QLatin1String("Skipped ")) ? 1 : 0;
        }
    });
}

} // namespace bench
