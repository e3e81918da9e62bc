// SPDX-License-Identifier: MIT
#include "config2frm.h"

#include "configform.h"
#include "sysopstate.h"

#include "ui/namedwidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace sysop {

using ui::named;

namespace {

// A key box and its grant box on one row: "Extra Space key #n: " [key] "Space to grant " [bytes] "bytes".
QWidget* spaceKeyRow(QLineEdit* key, QLineEdit* grant)
{
    // The row starts without a parent; addRow() puts it into the grid, which gives it one.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Space to grant "), row);
    // The row's first label has this whole widget as its buddy, so the grant box gets a label of
    // its own here.
    label->setBuddy(grant);
    // textBox() made both boxes as children of the form's body; from here the row owns them, while
    // m_text still points to them.
    key->setParent(row);
    grant->setParent(row);
    layout->addWidget(key, 1);
    layout->addWidget(label);
    layout->addWidget(grant, 1);
    return row;
}

} // namespace

// Builds the rows from top to bottom, then loads the site list and the values. The box numbers
// follow Screen2Values, not the position on screen: Text1(0) stands well below Text1(1). fill()
// uses every slot of m_text and m_check unchecked, so each index must be made by one of the rows.
Config2Frm::Config2Frm(SysopContext& ctx)
    : TaskWindow(ctx, QStringLiteral("config2frm"), QStringLiteral("Configuration Screen 2"), QStringLiteral("Config2"))
{
    ConfigForm form(*this);
    m_domain = named<QComboBox>(QStringLiteral("Domain"));
    m_domain->setEditable(true);
    m_domain->setInsertPolicy(QComboBox::NoInsert);
    const auto check = [this](int i, const char* text) {
        // A reference to the slot, so the assignment below fills m_check itself.
        auto*& box = m_check[static_cast<std::size_t>(i)];
        box = named<QCheckBox>(QStringLiteral("SSCheck1(%1)").arg(i), QString::fromLatin1(text));
        return box;
    };
    auto* audit = new QWidget;
    auto* auditLayout = new QHBoxLayout(audit);
    auditLayout->setContentsMargins(0, 0, 0, 0);
    // The group only tracks which option is selected; the radio buttons belong to the audit
    // widget.
    m_audit = new QButtonGroup(this);
    const char* auditTexts[] = {"No", "Yes", "First Change Only"};
    for (int i = 0; i < 3; ++i) {
        auto* option = named<QRadioButton>(QStringLiteral("Audit(%1)").arg(i), QString::fromLatin1(auditTexts[i]), audit);
        // The id is the audit value itself: 0 "No", 1 "Yes", 2 "First Change Only". fill() and
        // values() rely on this, so reordering the texts would change what is stored.
        m_audit->addButton(option, i);
        auditLayout->addWidget(option);
    }
    auditLayout->addStretch();

    // Boxes are made in the order they are shown, so the focus moves down the form.
    const auto t = [this, &form](int i) {
        auto*& box = m_text[static_cast<std::size_t>(i)];
        // An empty slot means the box is not made yet; a second call with the same index returns
        // the same box.
        if (box == nullptr)
            box = form.textBox(i, Screen2Limit);
        return box;
    };
    form.addRow(QStringLiteral("Default site for all user web pages: "), m_domain);
    form.addWide(check(0, "Allow users to choose their own directory name:   "));
    form.addRow(QStringLiteral("Minimum # of characters in directory names: "), t(1), QStringLiteral("characters"));
    form.addRow(QStringLiteral("Default amount of disk space for users: "), t(2), QStringLiteral("bytes"));
    // The key box is made in a statement of its own because C++ leaves the order of evaluating
    // arguments open. With both calls inside spaceKeyRow(...), the grant box could come first.
    auto* key1 = t(3);
    form.addRow(QStringLiteral("Extra Space key #1: "), spaceKeyRow(key1, t(4)), QStringLiteral("bytes"));
    auto* key2 = t(5);
    form.addRow(QStringLiteral("Extra Space key #2: "), spaceKeyRow(key2, t(6)), QStringLiteral("bytes"));
    auto* key3 = t(7);
    form.addRow(QStringLiteral("Extra Space key #3: "), spaceKeyRow(key3, t(8)), QStringLiteral("bytes"));
    form.addWide(check(1, "Delete empty directories at cleanup:   "));
    form.addWide(check(2, "Delete pages without the default html file:   "));
    form.addRow(QStringLiteral("Grace period before expired pages are deleted: "), t(9), QStringLiteral("days"));
    form.addWide(check(3, "Counters increase on page reloads:   "));
    form.addWide(check(4, "Count hits on default pages only:   "));
    form.addRow(QStringLiteral("Consider hit from same IP-number as new after: "), t(0), QStringLiteral("minutes"));
    form.addRow(QStringLiteral("Number of free hits each user gets per month: "), t(10));
    form.addRow(QStringLiteral("Number of credits to deduct per page hit: "), t(11), QStringLiteral("(0=disabled)"));
    form.addRow(QStringLiteral("Number of free bytes each user gets per month: "), t(12));
    form.addRow(QStringLiteral("Number of bytes in each byte packet: "), t(13));
    form.addRow(QStringLiteral("Number of credits to deduct per byte packet: "), t(14));
    form.addRow(QStringLiteral("Pages are considered new for a period of: "), t(15), QStringLiteral("days"));
    form.addWide(check(5, "Deduct real (no debt, no exemption) credits:  "));
    form.addRow(QStringLiteral("Record User Web Site Changes in audit trail:"), audit);

    auto* save = named<QPushButton>(QStringLiteral("SSCommand1"), QStringLiteral("Save"), this);
    auto* cancel = named<QPushButton>(QStringLiteral("SSCommand2"), QStringLiteral("Cancel"), this);
    save->setDefault(true);
    form.buttons().addWidget(save);
    form.buttons().addWidget(cancel);
    form.finish();
    connect(save, &QPushButton::clicked, this, &Config2Frm::SSCommand1_clicked);
    connect(cancel, &QPushButton::clicked, this, &Config2Frm::SSCommand2_clicked);

    // The list goes in before fill(), since adding items to an empty combo box selects the first
    // one and would overwrite the configured site.
    m_domain->addItems(hostDomains(m_ctx.state.hosts));
    fill(screen2From(m_ctx.state.config));
}

void Config2Frm::fill(const Screen2Values& v)
{
    m_domain->setEditText(v.domain);
    for (std::size_t i = 0; i < m_text.size(); ++i)
        m_text[i]->setText(v.text[i]);
    for (std::size_t i = 0; i < m_check.size(); ++i)
        m_check[i]->setChecked(v.check[i]);
    // button() gives null for an id outside 0 to 2. Then no option is selected, and the window
    // still opens.
    if (auto* option = m_audit->button(v.audit))
        option->setChecked(true);
}

Screen2Values Config2Frm::values() const
{
    Screen2Values v;
    v.domain = m_domain->currentText();
    for (std::size_t i = 0; i < m_text.size(); ++i)
        v.text[i] = m_text[i]->text();
    for (std::size_t i = 0; i < m_check.size(); ++i)
        v.check[i] = m_check[i]->isChecked();
    // checkedId() is -1 while nothing is selected, which applyScreen2() takes as keeping the
    // stored mode. An audit value this screen cannot show therefore survives a Save.
    v.audit = m_audit->checkedId();
    return v;
}

// Here SSCommand1 is Save and SSCommand2 is Cancel, the reverse of the ask dialogs, so check the
// connections before copying a handler.
void Config2Frm::SSCommand1_clicked()
{
    const auto typed = values();
    // A refused record keeps the window open with what was typed, so nothing is lost.
    if (saveConfiguration(m_ctx, [&](protocol::WebConfig& c) { applyScreen2(c, typed); }))
        close();
}

void Config2Frm::SSCommand2_clicked() { close(); }

} // namespace sysop
