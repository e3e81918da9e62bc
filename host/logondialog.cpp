// SPDX-License-Identifier: MIT
#include "logondialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace host {

// Asks the user what the network host needs to know: whom to log on as, and whether to trust a
// server. Each log-on try gets a fresh modal dialog, filled from the LogOnPrompt; once it is
// accepted, take() hands the entry out. NetHost::connect() asks again with the last error in the
// prompt until a try succeeds, the user cancels or the try says to stop. The trust questions build
// their text in static functions and show it in a message box that defaults to No. Nothing is
// remembered between calls; storing a pin is left to the caller.
LogOnDialog::LogOnDialog(const LogOnPrompt& prompt, QWidget* parent)
    : QDialog(parent)
    , m_server(new QLineEdit(QString::fromStdString(prompt.host), this))
    , m_port(new QSpinBox(this))
    , m_userId(new QLineEdit(QString::fromStdString(prompt.userId), this))
    , m_password(new QLineEdit(this))
    , m_error(new QLabel(QString::fromStdString(prompt.error), this))
{
    setObjectName(QStringLiteral("LogOnDialog"));
    setWindowTitle(QStringLiteral("Log on"));
    m_server->setObjectName(QStringLiteral("ServerEdit"));
    m_port->setObjectName(QStringLiteral("PortEdit"));
    // The range must come before the value: a new QSpinBox stops at 99 and would cut 5170 down to
    // that.
    m_port->setRange(1, 65535);
    // Port 0 means the prompt has none, so the field starts at 5170.
    m_port->setValue(prompt.port == 0 ? 5170 : prompt.port);
    m_userId->setObjectName(QStringLiteral("UserIdEdit"));
    // The same limit of 29 characters that LocalHost states for a valid User-ID.
    m_userId->setMaxLength(29);
    m_password->setObjectName(QStringLiteral("PasswordEdit"));
    m_password->setEchoMode(QLineEdit::Password);
    m_error->setObjectName(QStringLiteral("ErrorLabel"));
    m_error->setWordWrap(true);
    // A first try has no error, and a hidden label takes no room in the layout.
    m_error->setVisible(!prompt.error.empty());
    m_error->setStyleSheet(QStringLiteral("color: #a00000"));

    // Created without a parent; addLayout() below takes ownership. The ampersands give each field
    // its own Alt key, which is why Port uses "o" and leaves "P" to Password.
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Server:"), m_server);
    form->addRow(QStringLiteral("P&ort:"), m_port);
    form->addRow(QStringLiteral("&User-ID:"), m_userId);
    form->addRow(QStringLiteral("&Password:"), m_password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("Buttons"));
    // Only the label changes; the button keeps its accept role, so accepted() still fires.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Log on"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_error);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Focus then goes to the first field still to be filled: server, then User-ID, otherwise
    // password. A retry with both names kept starts in the password field.
    setMinimumWidth(360);
    (prompt.host.empty() ? m_server : prompt.userId.empty() ? m_userId : m_password)->setFocus();
}

LogOnEntry LogOnDialog::take()
{
    LogOnEntry e;
    // Server and User-ID lose stray spaces at the ends; the password is taken exactly as typed,
    // since spaces may belong to it.
    e.host = m_server->text().trimmed().toStdString();
    // The spin box's range of 1 to 65535 fits 16 bits, so the cast loses nothing.
    e.port = static_cast<std::uint16_t>(m_port->value());
    e.userId = m_userId->text().trimmed().toStdString();
    e.password = m_password->text().toStdString();
    // The returned entry carries its own copy, which NetHost::connect() wipes after the try.
    m_password->clear();
    return e;
}

std::optional<LogOnEntry> QtNetHostUi::askLogOn(const LogOnPrompt& prompt)
{
    LogOnDialog dialog(prompt);
    // Cancelling or closing the dialog gives nothing, which NetHost::connect() takes as giving up.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.take();
}

QString QtNetHostUi::newServerText(const std::string& server, const std::string& keyFingerprint,
                                   const std::string& certificateFingerprint)
{
    // One arg() call fills all the places at once, so a "%2" inside a server name is not replaced
    // in turn.
    return QStringLiteral("This is the first log-on to %1, and no certificate authority this computer trusts vouches "
                          "for it.\n\nIts public key has the SHA-256 fingerprint\n%2\n(certificate: %3)\n\n"
                          "Ask the sysop whether this is the server's fingerprint. Trust this server?")
        .arg(QString::fromStdString(server), QString::fromStdString(keyFingerprint),
             QString::fromStdString(certificateFingerprint));
}

QString QtNetHostUi::changedServerText(const std::string& server, const ServerPin& pinned, const std::string& offered,
                                       const std::string& knownServersFile)
{
    // The wording follows the kind of the old pin, and tryLogOn() chooses the offered fingerprint
    // by the same kind, so the two shown can be compared.
    const QString what = pinned.kind == ServerPin::Kind::PublicKey ? QStringLiteral("key") : QStringLiteral("certificate");
    return QStringLiteral("The %1 of %2 has changed: someone may be posing as the server.\n\n"
                          "Known fingerprint (SHA-256):\n%3\n\nFingerprint offered now:\n%4\n\n"
                          "Trust the new %1 only if the sysop has told you that the server has a new one and "
                          "its fingerprint. The servers trusted are kept in %5.\n\nTrust the new %1?")
        .arg(what, QString::fromStdString(server), QString::fromStdString(pinned.fingerprint),
             QString::fromStdString(offered), QString::fromStdString(knownServersFile));
}

bool QtNetHostUi::trustNewServer(const std::string& server, const std::string& keyFingerprint,
                                 const std::string& certificateFingerprint)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("New server"),
                    newServerText(server, keyFingerprint, certificateFingerprint), QMessageBox::Yes | QMessageBox::No);
    box.setObjectName(QStringLiteral("NewServerBox"));
    // Enter alone refuses. Anything but Yes returns false, and tryLogOn() then closes the session
    // before the password is sent.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool QtNetHostUi::trustChangedServer(const std::string& server, const ServerPin& pinned, const std::string& offered,
                                     const std::string& knownServersFile)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Server certificate changed"),
                    changedServerText(server, pinned, offered, knownServersFile), QMessageBox::Yes | QMessageBox::No);
    box.setObjectName(QStringLiteral("ChangedServerBox"));
    box.setDefaultButton(QMessageBox::No);
    // After Yes, tryLogOn() pins the new public key, even where the old pin was of a whole
    // certificate.
    return box.exec() == QMessageBox::Yes;
}

} // namespace host
