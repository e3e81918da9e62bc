// SPDX-License-Identifier: MIT
#include "config1frm.h"

#include "configform.h"
#include "sysopstate.h"

#include "ui/namedwidget.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace sysop {

using ui::named;

// Builds a form for one part of the configuration record, fills it from the copy in memory and
// writes it back on Save. The constructor makes the boxes, places them through ConfigForm and
// calls fill() last. Save collects the boxes with values() and passes saveConfiguration() a
// function that puts them onto a record, so fields outside this screen come from that record. An
// index means the same box in the member arrays, in Screen1Values and in the widget names, so the
// three must change together.
Config1Frm::Config1Frm(SysopContext& ctx)
    : TaskWindow(ctx, QStringLiteral("Config1Frm"), QStringLiteral("Configuration Screen 1"), QStringLiteral("Config1"))
{
    // The helper lives only as long as this constructor; the widgets stay because Qt parents own
    // them.
    ConfigForm form(*this);
    for (int i = 0; i < 10; ++i)
        m_text[static_cast<std::size_t>(i)] = form.textBox(i, Screen1Limits[static_cast<std::size_t>(i)]);
    // Stores the box in its slot and returns it for placing. It has no parent until addWide()
    // gives it one. Each index from 0 to 3 must be made before fill(), which uses every slot
    // without a null check.
    const auto check = [this](int i, const char* text) {
        m_check[static_cast<std::size_t>(i)] = named<QCheckBox>(QStringLiteral("SSCheck1(%1)").arg(i), QString::fromLatin1(text));
        return m_check[static_cast<std::size_t>(i)];
    };
    auto* logon = new QWidget;
    auto* logonLayout = new QHBoxLayout(logon);
    logonLayout->setContentsMargins(0, 0, 0, 0);
    m_logan[0] = named<QCheckBox>(QStringLiteral("Logan(0)"), QStringLiteral("A/A Mode"), logon);
    m_logan[1] = named<QCheckBox>(QStringLiteral("Logan(1)"), QStringLiteral("C/S Mode"), logon);
    logonLayout->addWidget(m_logan[0]);
    logonLayout->addWidget(m_logan[1]);
    logonLayout->addStretch();

    form.addRow(QStringLiteral("Key required for \"webmaster\" access: "), m_text[0]);
    form.addRow(QStringLiteral("Key required to create a web page directory: "), m_text[1]);
    form.addRow(QStringLiteral("Key required to create subdirectories: "), m_text[2]);
    form.addRow(QStringLiteral("The \"NOT\" key for Larkloom: "), m_text[3]);
    form.addRow(QStringLiteral("Display Logon Notices To Users In: "), logon);
    // The number is the slot in Screen1Values::check, not the row, so changing it would tie this
    // label to another option.
    form.addWide(check(0, "Enable the real-time HTML userlist:   "));
    form.addRow(QStringLiteral("Key required to show up on the HTML userlist: "), m_text[4]);
    form.addRow(QStringLiteral("Filename for the real-time HTML userlisting: "), m_text[5]);
    form.addWide(check(1, "Check for profanities in Larkloom:   "));
    form.addWide(check(2, "Enable user directories (LOOMSITE.CFG):   "));
    form.addWide(check(3, "Enable the HTML top 10 hit lists:   "));
    form.addRow(QStringLiteral("Filename for the top 10 hit lists: "), m_text[6]);
    form.addRow(QStringLiteral("Subdirectory where all counter gifs are stored: "), m_text[7]);
    form.addRow(QStringLiteral("Key required to show up in the Yellow Pages: "), m_text[8]);
    form.addRow(QStringLiteral("Filename for the HTML Yellow Pages file: "), m_text[9]);

    auto* save = named<QPushButton>(QStringLiteral("CNF1Save"), QStringLiteral("Save"), this);
    auto* cancel = named<QPushButton>(QStringLiteral("SSCommand1"), QStringLiteral("Cancel"), this);
    save->setDefault(true);
    form.buttons().addWidget(save);
    form.buttons().addWidget(cancel);
    form.finish();
    connect(save, &QPushButton::clicked, this, &Config1Frm::CNF1Save_clicked);
    connect(cancel, &QPushButton::clicked, this, &Config1Frm::SSCommand1_clicked);

    // Reads the record in memory, not the server; saveConfiguration() later compares the server's
    // record with that same copy to notice a change made elsewhere.
    fill(screen1From(m_ctx.state.config));
}

void Config1Frm::fill(const Screen1Values& v)
{
    for (std::size_t i = 0; i < m_text.size(); ++i)
        m_text[i]->setText(v.text[i]);
    for (std::size_t i = 0; i < m_check.size(); ++i)
        m_check[i]->setChecked(v.check[i]);
    m_logan[0]->setChecked(v.logon.aaMode);
    m_logan[1]->setChecked(v.logon.csMode);
}

Screen1Values Config1Frm::values() const
{
    Screen1Values v;
    for (std::size_t i = 0; i < m_text.size(); ++i)
        v.text[i] = m_text[i]->text();
    for (std::size_t i = 0; i < m_check.size(); ++i)
        v.check[i] = m_check[i]->isChecked();
    // The order is that of LogonBoxes, aaMode then csMode: with only "A/A Mode" checked this is
    // {true, false}, which stands for mode 2.
    v.logon = {m_logan[0]->isChecked(), m_logan[1]->isChecked()};
    return v;
}

void Config1Frm::CNF1Save_clicked()
{
    // The boxes are read once, before saveConfiguration() can ask anything, so the answer applies
    // to these values.
    const auto typed = values();
    // A refused record keeps the window open with what was typed, so nothing is lost.
    if (saveConfiguration(m_ctx, [&](protocol::WebConfig& c) { applyScreen1(c, typed); }))
        close();
}

void Config1Frm::SSCommand1_clicked() { close(); }

} // namespace sysop
