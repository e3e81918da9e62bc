// SPDX-License-Identifier: MIT
#include "welcomeform.h"

#include <QFile>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace client {

// Builds a read-only viewer for one text file with an OK button that accepts the dialog, and sizes
// the window from the text once it is loaded. The text is read once, here, so later changes to the
// file don't show, and text() returns what the viewer holds.
WelcomeForm::WelcomeForm(const QString& textFile, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("WelcomeForm"));
    setWindowTitle(QStringLiteral("Welcome to Larkloom"));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("WelcomeText"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFile file(textFile);
    // When the file can't be opened, the viewer stays empty and the dialog still works.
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
    // Wide enough for the text's longest line, so it reads as written.
    const QFontMetrics metrics(m_text->font());
    // Sixty x widths are the floor, so an empty or narrow text still gets a usable window.
    int widest = metrics.horizontalAdvance(QString(60, u'x'));
    for (const QString& line : m_text->toPlainText().split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    resize(widest + 80, metrics.lineSpacing() * 26 + 70);
}

QString WelcomeForm::text() const { return m_text->toPlainText(); }

} // namespace client
