#pragma once
// The insertion and modification wizards: a wizard page built from the tag's
// template line, the code it generates, and its way into the page.
#include "platform/browser/htmlview.h"
#include "templates/tagcode.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace xet {

class HtmlView;
class OptionTable;
class Reporter;
class SessionStore;
class TagTemplates;
class TempRegister;
class TfrmInput;

class TagWizards : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        TfrmInput &dialog;
        TagTemplates &templates;
        HtmlView &wb;
        Reporter &reporter;
        OptionTable &options;
        SessionStore &store;
        TempRegister &temporaryFiles;
        QString programDir;
        std::function<bool()> visualViewShown;
        std::function<bool(const QString &name, bool report)> editingCheck;
        std::function<bool(const QString &referencedName)> upload;
        std::function<bool()> savePage;
        std::function<bool()> autoSave;
        std::function<void()> refreshPage;
        std::function<void(const QString &code)> codeInserted;
        // The session check (ask, connect, show errors); without it a
        // missing session only asks and stops.
        std::function<bool(bool ask, bool connect, bool showErrors)> sessionSelected = {};
    };

    explicit TagWizards(Context context, QObject *parent = nullptr);
    ~TagWizards() override;

    void TbBtnClick(const QString &tag);
    void mi_modifyExecute(const QPoint &pointInWb);
    void PasteCode(const QString &code);

    // Builds the wizard, runs the dialog; true with `code` set when confirmed.
    bool GenTag(QString &code, bool modify);
    bool GenCode();
    void btnbrowse1Click();
    void chk_wiz21111Click();

    // Wizard state of the last construction.
    QString currentTag() const { return m_def.tag; }
    bool pendingUpload() const { return m_pendingUpload; }
    QString pendingUploadFile() const { return m_pendingFile; }
    const TagDefinition &definition() const { return m_def; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Remembered
    {
        QString tag;
        QStringList addresses;
        bool directCode = false;
        int width = 0;
        int height = 0;
    };
    struct Built
    {
        QPointer<QWidget> widget;
        WizardField::Kind kind;
        int rightMargin; // follows the page's right edge
        bool moves;      // a button keeps its distance instead of growing
    };

    void InsertCode();
    bool afterChange(); // upload of the picked file, then save and refresh
    QString GetDestinationLink(const QPoint &point, bool modify, bool tagName);
    void ensureSourceGroup();
    int buildFields(int width);
    void fillUsedElements();
    void btncolorClick(QPushButton *button);
    void directCodeToggled();
    void placeDirectCodeBox(bool onCodePage);
    void offerClipboard(const QString &code, const QString &question);
    void IntoComboBox(QComboBox *list, const QString &item, const QString &tag);
    void FromComboBox(QComboBox *list, const QString &tag);
    Remembered *remembered(const QString &tag);
    void loadPictureSize(const QString &name);
    bool isProgramFile(const QString &name) const;

    Context m;
    TagDefinition m_def;
    QString m_lookupTag;
    // Modify mode: the element as the page holds it, and what the confirmed
    // wizard changes in it.
    HtmlView::Element m_element;
    bool m_haveElement = false;
    AttributeChange m_change;
    bool m_confirmedOnWizard = false;
    QString m_selectedHtml;
    bool m_pendingUpload = false;
    QString m_pendingFile;
    QList<Remembered> m_sgsrc;
    QList<Built> m_built;
    int m_lastBottom = 0;
    bool m_directVisible = true;

    QRadioButton *m_chkbrowse1 = nullptr;
    QRadioButton *m_chkbrowse2 = nullptr;
    QRadioButton *m_chkbrowse3 = nullptr;
    QComboBox *m_lstbrowse1 = nullptr;
    QComboBox *m_lstbrowse2 = nullptr;
    QComboBox *m_lstbrowse3 = nullptr;
    QPushButton *m_btnbrowse1 = nullptr;
};

} // namespace xet
