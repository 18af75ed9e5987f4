#include "editing/recoveryfile.h"
#include "platform/textcodec.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

namespace xet {

namespace {
const QByteArray kMagic = "XET-RECOVERY 1";
const QString kFileName = QStringLiteral("xet_recovery.txt");
// time a run may take between making its lock and naming itself in it
constexpr qint64 kUnnamedLockSecs = 10;

// one header value per line: line breaks in a value would end the header early
QByteArray headerValue(const QString &value)
{
    QString v = value;
    v.replace(u'\r', u' ').replace(u'\n', u' ');
    return v.toUtf8();
}

// A run writes its name into the lock as soon as it has made it. One left
// without it (killed at that moment, or the machine stopped before the
// disk had it) is nobody's, and would keep every later run from its copy.
bool ownerNamed(const QLockFile &lock, const QString &path)
{
    qint64 pid = 0;
    QString host;
    QString app;
    if (lock.getLockInfo(&pid, &host, &app))
        return true;
    const QDateTime made = QFileInfo(path).lastModified();
    return !made.isValid() || qAbs(made.secsTo(QDateTime::currentDateTime())) < kUnnamedLockSecs;
}
} // namespace

RecoveryFile::RecoveryFile(const QString &programDir) : m_path(programDir + kFileName) {}

RecoveryFile::~RecoveryFile() = default;

bool RecoveryFile::claim()
{
    QString lockPath = m_path;
    lockPath.chop(4);
    lockPath += QStringLiteral(".lock");
    auto lock = std::make_unique<QLockFile>(lockPath);
    // only a run that is gone leaves a stale lock, however long a live one has held it
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)
        || (lock->error() == QLockFile::LockFailedError && !ownerNamed(*lock, lockPath)
            && lock->removeStaleLockFile() && lock->tryLock(0)))
        m_lock = std::move(lock);
    // a lock that cannot be written (a full or read-only folder) is no other run
    return m_lock || lock->error() != QLockFile::LockFailedError;
}

bool RecoveryFile::exists() const
{
    return QFile::exists(m_path);
}

QByteArray RecoveryFile::encode(const RecoveredEdit &edit)
{
    QByteArray out = kMagic + '\n';
    out += "Session=" + headerValue(edit.session) + '\n';
    out += "Document=" + headerValue(edit.document) + '\n';
    out += "Kind=" + headerValue(edit.kind) + '\n';
    // an older version reads past keys it does not know
    if (edit.openedSize >= 0 && !edit.openedSha256.isEmpty()) {
        out += "Opened-Size=" + QByteArray::number(edit.openedSize) + '\n';
        out += "Opened-SHA256=" + edit.openedSha256.toHex() + '\n';
    }
    out += '\n';
    out += edit.text.toUtf8();
    return out;
}

std::optional<RecoveredEdit> RecoveryFile::decode(const QByteArray &bytes)
{
    if (!bytes.startsWith(kMagic + '\n'))
        return std::nullopt;
    const qsizetype end = bytes.indexOf("\n\n", kMagic.size());
    if (end < 0)
        return std::nullopt;
    RecoveredEdit e;
    bool sizeOk = false;
    const QList<QByteArray> lines = bytes.mid(kMagic.size() + 1, end - kMagic.size() - 1).split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq);
        const QString value = QString::fromUtf8(line.mid(eq + 1));
        if (key == "Session")
            e.session = value;
        else if (key == "Document")
            e.document = value;
        else if (key == "Kind")
            e.kind = value;
        else if (key == "Opened-Size")
            e.openedSize = line.mid(eq + 1).toLongLong(&sizeOk);
        else if (key == "Opened-SHA256")
            e.openedSha256 = QByteArray::fromHex(line.mid(eq + 1));
    }
    // half a reference is none: the save then asks before overwriting
    if (!sizeOk || e.openedSize < 0 || e.openedSha256.size() != 32) {
        e.openedSize = -1;
        e.openedSha256.clear();
    }
    if (e.document.isEmpty())
        return std::nullopt;
    // a U+FEFF at the start of the text is the page's, not a mark of this file
    e.text = utf8Text(QByteArrayView(bytes).sliced(end + 2));
    return e;
}

bool RecoveryFile::write(const RecoveredEdit &edit, QString *error) const
{
    QSaveFile f(m_path);
    const auto failed = [&] {
        if (error)
            *error = f.errorString();
        return false;
    };
    // Unbuffered: a full disk then fails a write with the system's reason,
    // where a buffered one fails at the end with none.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed();
    const QByteArray bytes = encode(edit);
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 n = f.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            failed();
            f.cancelWriting();
            return false;
        }
        done += n;
    }
    return f.commit() || failed();
}

std::optional<RecoveredEdit> RecoveryFile::read() const
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decode(f.readAll());
}

void RecoveryFile::remove() const
{
    QFile::remove(m_path);
}

QString RecoveryFile::keepAside() const
{
    QString base = m_path;
    base.chop(4);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString target = base + u'_' + stamp + QStringLiteral(".txt");
    for (int n = 1; QFile::exists(target); ++n)
        target = base + u'_' + stamp + u'_' + QString::number(n) + QStringLiteral(".txt");
    return QFile::rename(m_path, target) ? target : m_path;
}

} // namespace xet
