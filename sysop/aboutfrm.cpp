// SPDX-License-Identifier: MIT
#include "aboutfrm.h"

#include "ui/namedwidget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace sysop {

using ui::named;

// Builds the whole window in the constructor: the named widgets first, then the layouts that place
// them, then the one connection from the button to OKBUT_clicked, which closes the window. The
// texts are fixed, and ctx is only handed on to the base class. The layouts also give the widgets
// their places beside and under each other, so creation order does not decide the look.
AboutFrm::AboutFrm(SysopContext& ctx, QWidget* centreOver)
    : TaskWindow(ctx, QStringLiteral("Aboutfrm"), QStringLiteral("About..."), QString(), centreOver)
{
    auto* picture = named<QLabel>(QStringLiteral("Picture1"), this);
    // The second argument is the fallback for desktops whose icon theme has no such entry, so the
    // label still gets a picture there.
    const QIcon icon = QIcon::fromTheme(QStringLiteral("network-server"),
                                        QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    picture->setPixmap(icon.pixmap(64, 64));
    auto* title = named<QLabel>(QStringLiteral("Label1"), QStringLiteral("Worldgroup Client"), this);
    QFont big = title->font();
    // Scales from the label's own font, so the title follows the desktop's font size: 10 points
    // become 14.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    title->setFont(big);
    auto* credits = named<QLabel>(QStringLiteral("Label2"),
                                  QStringLiteral("Larkloom Sysop Manager\n"
                                                 "Configuration, multi-homing, user directories\n"
                                                 "and users' web sites of the LOOMSITE server.\n\n"
                                                 "Written for the Larkloom suite."),
                                  this);
    auto* ok = named<QPushButton>(QStringLiteral("OKBUT"), QStringLiteral("OK"), this);
    ok->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(title);
    texts->addWidget(credits);
    top->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &AboutFrm::OKBUT_clicked);
}

void AboutFrm::OKBUT_clicked() { close(); }

} // namespace sysop
