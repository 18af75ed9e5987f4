#pragma once
// The text of a modified document, kept in the program directory while it
// is unsaved, so that a crash or a killed process loses none of it. The
// file is replaced whole (written beside it, then renamed over it).
#include <QString>
#include <memory>
#include <optional>

class QLockFile;

namespace xet {

struct RecoveredEdit
{
    QString session;  // the session the document belongs to
    QString document; // its document address
    QString kind;     // the view it was edited in: "1" visual, "2" code
    QString text;
    // What the document was opened from on the server, so that a save after
    // the restore still sees a change made there meanwhile. A copy written
    // by an older version has none: not known.
    qint64 openedSize = -1;
    QByteArray openedSha256;
};

class RecoveryFile
{
public:
    // quiet time after the last change before the text is written
    static constexpr int DelayMs = 3000;

    explicit RecoveryFile(const QString &programDir);
    ~RecoveryFile();

    // The copy belongs to one running program: false while another run on
    // the same program directory holds it (that run's copy is left alone).
    // A run that was killed holds nothing.
    bool claim();

    QString path() const { return m_path; }
    bool exists() const;
    // false with the system's reason in `error` when the copy could not be written
    bool write(const RecoveredEdit &edit, QString *error = nullptr) const;
    // nullopt when there is no file or it is not one of ours
    std::optional<RecoveredEdit> read() const;
    void remove() const;
    // Moves the file aside under a new name that nothing writes to again; answers that name.
    QString keepAside() const;

    static QByteArray encode(const RecoveredEdit &edit);
    static std::optional<RecoveredEdit> decode(const QByteArray &bytes);

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace xet
