// SPDX-License-Identifier: MIT
#include "mainform.h"

#include "host/defaulthost.h"
#include "host/qtdialogkit.h"
#include "ui/programversion.h"

#include <QApplication>
#include <QIcon>

// Answers an information option before any window system is started; otherwise builds the host,
// the dialog kit and the main form, in that order because each later one refers to the earlier,
// and runs the event loop until the form reports its end.
int main(int argc, char** argv)
{
    if (const auto answered = ui::answerInfoOption(argc, argv, "lmsysop",
                                                   "The Larkloom sysop manager: the module's configuration, hosts, user directories and sites."))
        return *answered;
    QApplication app(argc, argv);
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    const auto host = host::makeDefaultHost();
    host::QtDialogKit kit(*host);
    sysop::MainForm form(*host, kit);
    // Queued, so that the form finishes its own closing code before the application is told to
    // quit.
    QObject::connect(&form, &sysop::MainForm::programEnded, &app, &QApplication::quit, Qt::QueuedConnection);
    // On false the form has already ended itself, and the event loop is never entered.
    if (!form.load())
        return 0;
    return app.exec();
}
