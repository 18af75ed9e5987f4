// The help file comes from the program's web site without a signature: the
// help window shows it, it never runs what the file carries.
#include "app/helpwindow.h"
#include "support/guitestenv.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

using namespace xet;

class TstHelpWindow : public QObject
{
    Q_OBJECT
private slots:
    void scriptsInTheHelpFileDoNotRun()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("Xetrovan.html");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The script would leave two traces, a changed title and a data-ran attribute; the test
        // looks for both.
        f.write("<!DOCTYPE html><html><head><title>Súgó</title></head><body>"
                "<h1 id=\"topic\">Súgó</h1>"
                "<script>document.title = 'ran'; document.body.setAttribute('data-ran', '1');</script>"
                "</body></html>");
        // Closing writes out what is still buffered, so the window loads the complete page.
        f.close();
        HelpWindow help(nullptr);
        help.showHelp(file, "topic");
        auto *view = help.findChild<QWebEngineView *>();
        QVERIFY(view);
        // The load is reported through the event loop, which wait() runs, so a spy attached after
        // showHelp() still catches it.
        QSignalSpy loaded(view->page(), &QWebEnginePage::loadFinished);
        QVERIFY(loaded.wait(30000));
        QVERIFY(loaded.first().first().toBool());
        // the page is shown: its text is there
        QVariant heading;
        bool done = false;
        // The application world shares the document with the page but not its script variables, so
        // the test can look at the page from outside the page's own scripting.
        view->page()->runJavaScript("[document.getElementById('topic').textContent, document.title, "
                                    "document.body.hasAttribute('data-ran')]",
                                    QWebEngineScript::ApplicationWorld, [&](const QVariant &v) {
                                        heading = v;
                                        done = true;
                                    });
        // The answer arrives later through the callback, which writes to locals by reference, so
        // the test must not go on before it has come.
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QCOMPARE(heading.toList().value(0).toString(), QStringLiteral("Súgó"));
        QCOMPARE(heading.toList().value(1).toString(), QStringLiteral("Súgó"));
        // A missing answer would read as false here too; the heading compared above proves that
        // the list really came back.
        QCOMPARE(heading.toList().value(2).toBool(), false);
    }
};

XET_GUI_TEST_MAIN(TstHelpWindow)
#include "tst_helpwindow.moc"
