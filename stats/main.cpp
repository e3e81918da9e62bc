// SPDX-License-Identifier: MIT
#include "mainform.h"

#include "host/defaulthost.h"
#include "host/qtdialogkit.h"
#include "ui/programversion.h"

#include <QApplication>

// Answers an information option and exits, or builds the form on a host and dialog kit that
// outlive it. The event loop runs only after load succeeds, and programEnded ends it through a
// queued quit.
int main(int argc, char** argv)
{
    if (const auto answered = ui::answerInfoOption(argc, argv, "lmstats", "The Larkloom statistics viewer: hits, kilobytes and credits per day."))
        return *answered;
    QApplication app(argc, argv);
    const auto host = host::makeDefaultHost();
    host::QtDialogKit kit(*host);
    stats::MainForm form(*host, kit);
    QObject::connect(&form, &stats::MainForm::programEnded, &app, &QApplication::quit, Qt::QueuedConnection);
    if (!form.load())
        return 0;
    return app.exec();
}
