// SPDX-License-Identifier: MIT
#pragma once

#include "statdata.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace host {
class DialogKit;
class Host;
} // namespace host

namespace stats {

/// The scope window `DomainFrm`: the caller's own statistics, the whole system's, one hosted
/// domain's, or ("User") another user's. It asks for the statistics itself; the window that opened
/// it takes the result.
class DomainFrm : public QDialog {
    Q_OBJECT
public:
    /// Statistics that came for a scope, with the caption they go with.
    struct Result {
        protocol::StatRecord record;
        QString caption;
        std::string request; ///< the scope's request for the current year
    };

    /// year is the year shown, 0 for the current one: a new scope comes for the same year.
    DomainFrm(host::Host& host, host::DialogKit& kit, const QStringList& domains, int year = 0, QWidget* parent = nullptr);

    /// The new statistics, when a request of this window succeeded.
    const std::optional<Result>& result() const { return m_result; }
    const std::vector<ScopeEntry>& entries() const { return m_entries; }

    void SSCommand1_clicked();
    void SSCommand2_clicked();
    void SSCommand3_clicked();

private:
    void fetch(const std::string& request, const QString& caption);

    host::Host& m_host;
    host::DialogKit& m_kit;
    int m_year = 0;
    QString m_userId;
    std::vector<ScopeEntry> m_entries;
    std::optional<Result> m_result;
    QComboBox* m_domainList = nullptr;
    QLineEdit* m_uidbox = nullptr;
};

} // namespace stats
