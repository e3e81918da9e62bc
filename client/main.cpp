// SPDX-License-Identifier: MIT
#include "mainform.h"

#include "host/defaulthost.h"
#include "host/qtdialogkit.h"
#include "host/workerpool.h"
#include "ui/programversion.h"

#include <QApplication>
#include <QIcon>

#include <algorithm>

// Starts the site client. An information option is answered before any window exists; otherwise
// the host is made first, since the dialog kit and the form are both built on it, and the event
// loop runs until the form reports its end.
int main(int argc, char** argv)
{
    host::boundThreadHeaps();
    if (const auto answered = ui::answerInfoOption(argc, argv, "lmclient", "The Larkloom site client: your local disk beside your hosted site."))
        return *answered;
    QApplication app(argc, argv);
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    const auto host = host::makeDefaultHost();
    host::QtDialogKit kit(*host);
    client::MainFormOptions options;
    options.transfersInFlight = client::transfersInFlightFromEnvironment();
    client::MainForm form(*host, kit, options);
    QObject::connect(&form, &client::MainForm::programEnded, &app, &QApplication::quit, Qt::QueuedConnection);
    // A failed load means the form has already ended, so the event loop is not entered.
    if (!form.load())
        return 0;
    return app.exec();
}
