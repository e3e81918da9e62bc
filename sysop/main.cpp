// SPDX-License-Identifier: MIT
#include "mainform.h"

#include "host/defaulthost.h"
#include "host/qtdialogkit.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    const auto host = host::makeDefaultHost();
    host::QtDialogKit kit(*host);
    sysop::MainForm form(*host, kit);
    QObject::connect(&form, &sysop::MainForm::programEnded, &app, &QApplication::quit, Qt::QueuedConnection);
    if (!form.load())
        return 0;
    return app.exec();
}
