#pragma once
// The session manager: page 2 of the multi-page dialog. Pick or name a
// session, edit its fields, test, save, delete, disconnect; OK switches.
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace xet {

class OptionTable;
class Reporter;
class SessionConnection;
class SessionStore;
class TfrmInput;
struct SessionFields;

class SessionPage : public QObject
{
    Q_OBJECT
public:
    // Builds the controls on `page` and plugs into the dialog's hooks.
    SessionPage(QWidget *page, TfrmInput &dialog, SessionStore &store, OptionTable &options,
                SessionConnection &connection, Reporter &reporter);

    // The session names, one per line; with `clear` the text fields are emptied first.
    QString LoadFTP(bool clear);
    void lstwiz4Change();
    bool btn_wiz5Click(); // save; false when a required field is empty
    // The checks of a save: required fields, the name, the test file; each failure says so.
    bool fieldsComplete();
    void btn_wiz6Click();  // delete
    void btn_wiz10Click(); // reset
    void btn_wiz4Click();  // test
    void btn_wiz7Click();  // disconnect
    // The dialog's OK on this page; false keeps the dialog open.
    bool accept();
    // Before the page shows: the current session selected and filled in.
    void prepare();
    void refreshList();

    // Where the test file is written: its name is checked against the program's own files.
    void setProgramDir(const QString &dir) { m_programDir = dir; }

    SessionFields fields() const;
    QLineEdit *field(const QString &name) const;
    QPushButton *disconnectButton() const { return m_btnWiz7; }
    QListWidget *list() const { return m_list; }

private:
    QLineEdit *edit(const QString &name, QWidget *parent);
    bool dialogShown() const;
    QString chosenName() const;
    void selectName(const QString &name);

    TfrmInput &m_dialog;
    SessionStore &m_store;
    OptionTable &m_options;
    SessionConnection &m_connection;
    Reporter &m_reporter;

    QWidget *m_page;
    QRadioButton *m_chkWiz4, *m_chkWiz5;
    QListWidget *m_list;
    QPushButton *m_btnWiz6, *m_btnWiz10, *m_btnWiz4, *m_btnWiz5, *m_btnWiz7;
    QLineEdit *m_name, *m_host, *m_user, *m_password, *m_port, *m_timeOut, *m_browser, *m_testFile, *m_root,
        *m_webBase;
    QCheckBox *m_remember, *m_passive, *m_autoOpen;
    QComboBox *m_protocol; // items in the order of FtpProtocol
    QRadioButton *m_auto, *m_ascii, *m_binary;
    QLabel *m_lblHost, *m_lblUser, *m_lblPort, *m_lblTimeOut;
    QString m_programDir;
};

} // namespace xet
