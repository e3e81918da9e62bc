// SPDX-License-Identifier: MIT
#include "welcomeform.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace client {

WelcomeForm::WelcomeForm(const QString& textFile, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("WelcomeForm"));
    setWindowTitle(QStringLiteral("Welcome to Larkloom"));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("WelcomeText"));
    m_text->setReadOnly(true);
    QFile file(textFile);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        m_text->setPlainText(QString::fromUtf8(file.readAll()));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKBut"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(buttons);
    resize(520, 380);
}

QString WelcomeForm::text() const { return m_text->toPlainText(); }

} // namespace client
