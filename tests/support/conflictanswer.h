#pragma once
// Answers the main window's conflict dialog whenever it shows, as a user
// would; a test waits for what the dialog did, not for time.
#include "support/tooltiptext.h"
#include "platform/browser/webenginehtmlview.h"
#include "upload/frmconflict.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace xet::test {

// Answers the main window's conflict dialog each time it shows, with the
// button of `tag` (1 keep, 2 replace, 3 cancel); what was shown is kept.
struct ConflictAnswer
{
    QObject *main;
    int tag;
    int shown = 0;
    QString question;   // lblcon1 at the last showing
    QString serverPane; // the left pane's hint
    QTimer poll;

    ConflictAnswer(QObject *mainWindow, int buttonTag) : main(mainWindow), tag(buttonTag)
    {
        QObject::connect(&poll, &QTimer::timeout, [this] {
            // the dialog is made when a save first needs it
            auto *dialog = main->findChild<TfrmConflict *>();
            if (!dialog || !dialog->isVisible())
                return;
            ++shown;
            question = dialog->findChild<QLabel *>("lblcon1")->text();
            serverPane = toolTipShown(dialog->wbl()->widget()->toolTip());
            dialog->findChild<QPushButton *>(QStringLiteral("btn_con%1").arg(tag))->click();
        });
        poll.start(10);
    }
};

} // namespace xet::test
