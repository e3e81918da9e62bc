// SPDX-License-Identifier: MIT
#pragma once

#include "host/nethostui.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QSpinBox;

namespace host {

/// "Log on": server, port, User-ID and password, with the reason the last try failed.
class LogOnDialog : public QDialog {
    Q_OBJECT
public:
    explicit LogOnDialog(const LogOnPrompt& prompt, QWidget* parent = nullptr);

    /// What was entered; the password field is cleared as it is taken.
    LogOnEntry take();

private:
    QLineEdit* m_server;
    QSpinBox* m_port;
    QLineEdit* m_userId;
    QLineEdit* m_password;
    QLabel* m_error;
};

/// The network host's questions as Qt dialogs.
class QtNetHostUi : public NetHostUi {
public:
    std::optional<LogOnEntry> askLogOn(const LogOnPrompt& prompt) override;
    bool trustNewServer(const std::string& server, const std::string& keyFingerprint,
                        const std::string& certificateFingerprint) override;
    bool trustChangedServer(const std::string& server, const ServerPin& pinned, const std::string& offered,
                            const std::string& knownServersFile) override;

    /// The texts of the two certificate questions, for the dialogs and their tests.
    static QString newServerText(const std::string& server, const std::string& keyFingerprint,
                                 const std::string& certificateFingerprint);
    static QString changedServerText(const std::string& server, const ServerPin& pinned, const std::string& offered,
                                     const std::string& knownServersFile);
};

} // namespace host
