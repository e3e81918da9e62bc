// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QStringList>

#include <vector>

class QListWidget;

namespace client {

/// Before Match deletes anything: every remote file it would delete, each with a tick box the user
/// may clear to keep that file, with Delete and Cancel.
class MatchPreview : public QDialog {
    Q_OBJECT
public:
    MatchPreview(const QString& question, const QStringList& files, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    /// The positions (in the list given) of the files still ticked.
    std::vector<int> ticked() const;

private:
    QListWidget* m_list;
};

} // namespace client
