/*
 * Moves the program's settings between config.ini and the option table, and drives the session
 * store and the operation log along with it. Loading fills the option rows from their definitions,
 * and in between passes on values that other parts need, so the order of the reads matters. Saving
 * collects options, sessions and documents in one ini document and writes it in a single step. The
 * current session lives in the store while the program runs and is copied into the options only
 * when saving.
 */
#include "settings/configuration.h"

#include "core/messages.h"
#include "core/operationlog.h"
#include "core/reporter.h"
#include "sessions/passwordvault.h"
#include "settings/inidocument.h"

namespace xet {

namespace {

// The row number selects the definition, which supplies section, key and default; a key absent
// from the file therefore yields the default.
void readRow(OptionTable &options, const IniDocument &ini, int row)
{
    const OptionDefinition &d = OptionTable::definition(row);
    options.setRowFromDefinition(row, ini.value(QString::fromUtf16(d.section), QString::fromUtf16(d.key),
                                                QString::fromUtf16(d.defaultValue)));
}

void readRows(OptionTable &options, const IniDocument &ini, std::initializer_list<int> rows)
{
    for (int r : rows)
        readRow(options, ini, r);
}

} // namespace

Configuration::Configuration(const QString &programDir, Reporter &reporter, OperationLog &log,
                             PasswordVault *vault)
    : m_programDir(programDir), m_reporter(reporter), m_log(log), m_vault(vault)
{
    // A vault passed in is only borrowed and must outlive this object. The store below keeps a
    // reference to the vault, so the vault has to be settled before the store is made.
    if (!m_vault) {
        m_ownVault = PasswordVault::createDefault();
        m_vault = m_ownVault.get();
    }
    m_sessions = std::make_unique<SessionStore>(configPath(), m_reporter, *m_vault);
}

// Defined here because the header only forward-declares PasswordVault, and unique_ptr needs the
// complete type to delete it.
Configuration::~Configuration() = default;

void Configuration::LoadConfig(bool atStart)
{
    IniDocument ini;
    // Only a missing file counts as not existing; one that is there but cannot be read still sets
    // this to true.
    m_existed = ini.load(configPath()) != IniDocument::LoadResult::Missing;

    // The geometry rows are read only at start; a later load keeps them
    // whole so that the window's values still have their place in the file.
    static constexpr int kGeometryRows[]
        = {Opt::Left, Opt::Top, Opt::Width, Opt::Height, Opt::LeftWidth, Opt::LogHeight};
    QList<QStringList> kept;
    if (!atStart)
        for (int r : kGeometryRows)
            kept.append(m_options.row(r));
    m_options.shrinkToOneRow();
    // Rows without a key are not restored, as they hold no place in the file; SetOpt takes the
    // place from the definition for those.
    if (!atStart)
        for (int i = 0; i < int(std::size(kGeometryRows)); ++i)
            if (!kept.at(i).at(OptCol::Key).isEmpty())
                m_options.setRow(kGeometryRows[i], kept.at(i));

    if (atStart) {
        readRows(m_options, ini, {Opt::Left, Opt::Top, Opt::Width, Opt::Height, Opt::LogHeight});
        if (applyLogHeight)
            applyLogHeight(m_options.OKI(Opt::LogHeight));
    }
    // These come before the session and log loading below, which use ActualSession and SaveLog.
    readRows(m_options, ini, {Opt::SaveLog, Opt::AutoEdit, Opt::AutoAddFav, Opt::ActualSession});

    m_sessions->LoadSessionFiles(ini, m_options.OKS(Opt::ActualSession));
    // only a session with a remembered document is made current again
    if (m_sessions->documents().find(m_options.OKS(Opt::ActualSession), DocCol::Session) < 0) {
        // Both copies are cleared together, since SetOpt later overwrites the option with the
        // store's current session.
        m_options.OBS(Opt::ActualSession, QString());
        m_sessions->setCurrentSession(QString());
    }

    readRow(m_options, ini, Opt::AdvancedMode);
    if (atStart)
        readRow(m_options, ini, Opt::LeftWidth);
    readRows(m_options, ini,
             {Opt::HtmlTAGFile, Opt::FTPPort, Opt::FTPTimeOut, Opt::BackUpDir, Opt::LastAutoLoad});

    m_log.load(logPath(), m_options.OKI(Opt::SaveLog) == 1);

    readRows(m_options, ini, {Opt::PicsPath, Opt::ApostrofChar, Opt::CheckExistsOnServer});

    readRows(m_options, ini, {Opt::WordWrap, Opt::LeftMargin});
    if (applyCodeEditor)
        applyCodeEditor(m_options.OKB(Opt::WordWrap), m_options.OKB(Opt::LeftMargin));

    readRows(m_options, ini, {Opt::NeedBackUp, Opt::CheckAtStart});

    for (int r : {Opt::BackUpLocalDir, Opt::BackUpRemoteDir}) {
        readRow(m_options, ini, r);
        m_options.OBS(r, OptionTable::DeletePathLastPer(m_options.OKS(r), false));
    }
    readRow(m_options, ini, Opt::BackUpMode);
    // Only 0 and 1 are accepted: a value such as 5 is replaced by "1" in the table, and the next
    // save writes that to the file.
    const int mode = OptionTable::toNum(m_options.OKS(Opt::BackUpMode), -1);
    if (mode != 0 && mode != 1)
        m_options.OBS(Opt::BackUpMode, QStringLiteral("1"));
}

bool Configuration::SetOpt()
{
    if (IniDocument::isReadOnly(configPath())) {
        m_reporter.ShowM(QStringLiteral("e"), Messages::GM(13, {fileName()}));
        return false;
    }
    // Has to happen before the rows are written below; otherwise the file would name the session
    // that was current at the last load.
    m_options.OBS(Opt::ActualSession, m_sessions->currentSession());

    IniDocument ini;
    // Starting from the file's present content keeps keys that the option table does not know. A
    // missing file passes this check and is created by the save.
    if (ini.load(configPath()) == IniDocument::LoadResult::Unreadable) {
        m_reporter.ShowM(QStringLiteral("e"), Messages::GM(95, {CRLF + configPath() + CRLF + CRLF}));
        return false;
    }
    for (int r = 0; r < m_options.rowCount(); ++r) {
        // a known row that lost its place (added empty by a setter) keeps its own
        const OptionDefinition &d = OptionTable::definition(r);
        QString section = m_options.cell(r, OptCol::Section);
        QString key = m_options.cell(r, OptCol::Key);
        if (section.isEmpty() && key.isEmpty()) {
            section = QString::fromUtf16(d.section);
            key = QString::fromUtf16(d.key);
        }
        if (section.isEmpty() || key.isEmpty())
            continue; // a row without a place cannot be written
        ini.setValue(section, key, m_options.cell(r, OptCol::Value));
    }

    // The log is written before config.ini, so it may already be saved when the save below fails
    // and false is returned.
    m_log.save(logPath(), m_options.OKI(Opt::SaveLog) == 1, m_reporter);

    m_sessions->writeSessionFiles(ini, false);
    if (!ini.save(configPath())) {
        m_reporter.ShowM(QStringLiteral("e"), Messages::GM(95, {CRLF + configPath() + CRLF + CRLF}));
        return false;
    }
    return true;
}

WindowGeometry Configuration::geometry() const
{
    WindowGeometry g;
    g.left = m_options.OKI(Opt::Left);
    g.top = m_options.OKI(Opt::Top);
    g.width = m_options.OKI(Opt::Width);
    g.height = m_options.OKI(Opt::Height);
    g.leftWidth = m_options.OKI(Opt::LeftWidth);
    g.logHeight = m_options.OKI(Opt::LogHeight);
    return g;
}

// Changes the option table only; the values reach the file with the next SetOpt.
void Configuration::setGeometry(const WindowGeometry &g)
{
    m_options.OBI(Opt::Left, g.left);
    m_options.OBI(Opt::Top, g.top);
    m_options.OBI(Opt::Width, g.width);
    m_options.OBI(Opt::Height, g.height);
    m_options.OBI(Opt::LeftWidth, g.leftWidth);
    m_options.OBI(Opt::LogHeight, g.logHeight);
}

// Goes through a normal load and save, so settings already in the folder's config.ini are kept and
// missing ones are written with their defaults. No documentList hook is set on this store, so the
// documents added here are written as they stand.
bool writeSessionConfig(const QString &programDir, const SessionRecord &session, const QStringList &documents,
                        Reporter &reporter, PasswordVault &vault)
{
    OperationLog log;
    Configuration config(programDir, reporter, log, &vault);
    config.LoadConfig(true);
    SessionStore &store = config.sessions();
    store.addSession(session);
    for (int i = 0; i < documents.size(); ++i)
        store.addDocument(session.name, documents.at(i), QString(), QString(), i == 0);
    // Must follow LoadConfig, which sets the current session itself, and precede SetOpt, which
    // saves the name as the session to reopen. That session needs a remembered document, or the
    // next load clears it again.
    store.setCurrentSession(session.name);
    return config.SetOpt();
}

} // namespace xet
