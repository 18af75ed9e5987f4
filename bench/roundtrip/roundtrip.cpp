// Real pages through the real open and save path: for every page of
// pages.txt a save without an edit, a one-word edit, bold on a word and a
// picture put in by the wizard. Each saved file is compared with the page as
// it should be after that edit alone; the bytes that differ beyond the edit
// are counted. Last line:
// "roundtrip_pages=N roundtrip_cases=C beyond_edit_bytes=B noop_identical=K".
#include "app/application.h"
#include "app/frmmain.h"
#include "core/messages.h"
#include "core/operationlog.h"
#include "dialog/frminput.h"
#include "editing/pageeditor.h"
#include "platform/browser/webenginehtmlview.h"
#include "platform/htmltree.h"
#include "platform/textcodec.h"
#include "sessions/sessionstore.h"
#include "support/devserver.h"
#include "support/guitestenv.h"
#include "support/devsession.h"
#include "support/recordingshell.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <cstdio>
#include <optional>
#include <unistd.h>

using namespace xet;

namespace {

constexpr int TimeoutMs = 60000;

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unreadable file and an empty one both come back empty; main() reports either as MISSING
    // when it is the source page.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

template<typename Done>
bool waitFor(Done done)
{
    QElapsedTimer t;
    t.start();
    // The condition is looked at before the clock, and about every 5 ms after that. The local loop
    // has to run, because the browser's signals and script answers arrive as events.
    while (!done()) {
        if (t.elapsed() > TimeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// UTF-8 text into another code page; what it cannot carry becomes a numeric
// reference, and the page's declaration names the new charset.
QByteArray recode(const QByteArray &utf8, const char *charset)
{
    QString text = QString::fromUtf8(utf8);
    text.replace(
        QRegularExpression(QStringLiteral("charset=utf-8"), QRegularExpression::CaseInsensitiveOption),
        QStringLiteral("charset=") + QLatin1String(charset));
    QStringEncoder encoder(charset);
    // A charset Qt has no codec for gives an empty page, which main() then counts as missing.
    if (!encoder.isValid())
        return {};
    QByteArray out;
    const QList<uint> points = text.toUcs4();
    // Whole code points, not UTF-16 units, so a character outside the basic plane becomes one
    // reference: U+1F600 gives &#128512; and not two halves.
    for (uint cp : points) {
        const QString ch = QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1);
        // A fresh encoder for each character keeps one failure from marking the next. In
        // ISO-8859-2 an em dash fails and becomes &#8212; while "ő" keeps its single byte.
        QStringEncoder one(charset);
        const QByteArray b = one.encode(ch);
        out += one.hasError() ? QByteArray("&#") + QByteArray::number(cp) + ';' : b;
    }
    return out;
}

QByteArray convert(QByteArray bytes, const QString &how)
{
    // Steps run from left to right, each on the result of the one before. The charset steps read
    // their input as UTF-8, so two of them cannot be chained. An empty or unknown step changes
    // nothing.
    for (const QString &step : how.split(u'+')) {
        if (step == u"crlf") {
            QByteArray out;
            for (qsizetype i = 0; i < bytes.size(); ++i) {
                // Only a bare line feed gets a carriage return: "a\r\nb\n" becomes "a\r\nb\r\n".
                // The i == 0 test keeps the look back inside the array.
                if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
                    out += '\r';
                out += bytes[i];
            }
            bytes = out;
        } else if (step == u"nofinal") {
            while (bytes.endsWith('\n') || bytes.endsWith('\r'))
                bytes.chop(1);
        } else if (step == u"bom") {
            bytes.prepend("\xEF\xBB\xBF");
        } else if (step == u"iso-8859-2") {
            bytes = recode(bytes, "ISO-8859-2");
        } else if (step == u"windows-1250") {
            // our own code page table: the platform's codecs may lack it
            QString text = QString::fromUtf8(bytes);
            text.replace(QRegularExpression(QStringLiteral("charset=utf-8"),
                                            QRegularExpression::CaseInsensitiveOption),
                         QStringLiteral("charset=windows-1250"));
            QString refs;
            for (uint cp : text.toUcs4()) {
                const QString ch = QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1);
                bool whole = false;
                TextCodec::encode1250(ch, &whole);
                // Whatever the table cannot hold is turned into an ASCII reference here, so the
                // encoding of the whole text below has nothing left to lose.
                refs += whole ? ch : QStringLiteral("&#%1;").arg(cp);
            }
            bytes = TextCodec::encode1250(refs);
        }
    }
    return bytes;
}

// A word the user could pick: in a text of the body whose source is that
// text exactly, five letters or more, between spaces, not bold already.
struct Target
{
    QList<int> path; // child indices from the document (doctype left out)
    // Counted in UTF-16 units, as DOM range offsets are, so select() can hand both ends to the
    // browser unchanged.
    int from = 0;    // in the text node
    int to = 0;
    qsizetype at = 0; // of the text node in the decoded source, in characters
};

// Walks the tree depth first, so words come out in document order, at most 50 of them. `path` is
// one shared trail: each level appends its child index and takes it off again, and a Target keeps
// a copy.
void findWords(const HtmlNode &n, const QByteArray &utf8, QList<int> &path, QList<Target> &out)
{
    static const QStringList skip = {"head", "script", "style", "pre", "textarea", "title", "noscript",
                                     "template", "select", "option", "code", "tt", "a",
                                     // already bold: the bold command would take it off
                                     "h1", "h2", "h3", "h4", "h5", "h6", "th", "b", "strong", "dt"};
    // Returning here leaves out the whole subtree, so a word in a span inside a heading is skipped
    // too.
    if (n.kind == HtmlNode::Element && skip.contains(n.tag.toLower()))
        return;
    // The source slice must equal the text byte for byte. With "salt &amp; pepper" the node holds
    // "salt & pepper", so an offset in the node would point to the wrong place in the source.
    if (n.kind == HtmlNode::Text && n.start >= 0 && !n.moved
        && utf8.mid(n.start, n.end - n.start) == n.text.toUtf8()) {
        // In " Lorem ipsum," this finds 1 to 6 and 7 to 12. A word at the very start of a node has
        // no space before it and is passed over, as is one with accented letters.
        static const QRegularExpression word(QStringLiteral("(?<=[ \\x{a0}])[A-Za-z]{5,}(?=[\\s,.;:])"));
        auto it = word.globalMatch(n.text);
        while (it.hasNext() && out.size() < 50) {
            const QRegularExpressionMatch m = it.next();
            Target t;
            t.path = path;
            t.from = int(m.capturedStart());
            t.to = int(m.capturedEnd());
            // n.start counts UTF-8 bytes while the edits are made in a QString, so the prefix is
            // decoded and measured: after "<p>é</p><p>" the byte offset is 12 and the character
            // offset 11.
            t.at = QString::fromUtf8(utf8.left(n.start)).size();
            out.append(t);
        }
    }
    for (size_t i = 0; i < n.children.size() && out.size() < 50; ++i) {
        path.append(int(i));
        findWords(n.children[i], utf8, path, out);
        path.removeLast();
    }
}

QString pathLiteral(const QList<int> &path)
{
    QJsonArray a;
    for (int i : path)
        a.append(i);
    // Compact JSON such as [0,1,4] is also a valid JavaScript array, so select() can paste it into
    // its script.
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// Bytes of `saved` that differ from `ideal`: what is left between their
// common beginning and end.
qsizetype beyond(const QByteArray &saved, const QByteArray &ideal)
{
    qsizetype head = 0;
    const qsizetype limit = std::min(saved.size(), ideal.size());
    while (head < limit && saved[head] == ideal[head])
        ++head;
    qsizetype tail = 0;
    // The tail may not reach back into the head. For "aaa" against "aa" the head is 2 and the tail
    // 0, giving 1; without the bound the tail would be 2 and the result -1.
    while (tail < limit - head && saved[saved.size() - 1 - tail] == ideal[ideal.size() - 1 - tail])
        ++tail;
    // "abXcd" against "abYYcd" gives 6 - 2 - 2 = 2. Two small differences far apart count
    // everything between them as well.
    return std::max(saved.size(), ideal.size()) - head - tail;
}

// One running program serves all cases. Each case goes through open(), select(), an edit and
// save() in that order; a save without an edit leaves out the middle two.
class Bench
{
public:
    Bench(test::DevServer &server) : m_server(server)
    {
        m_app = std::make_unique<Application>(&m_prompter, &m_shell);
        m_app->start();
        TfrmMain *m = main();
        m->sessions().addSession(test::devSession(server, QStringLiteral("Bench")));
        m->options().OBS(Opt::LastAutoLoad, QStringLiteral("0"));
        m->options().OBS(Opt::BackUpMode, QStringLiteral("0"));
        m->ChangeFTPConnect(QStringLiteral("Bench"));
        // The tag file is put in place before ReadHtmlTags() is called.
        QFile::copy(QStringLiteral(XET_SOURCE_DIR "/tools/demo/htmltags_hu.cfg"),
                    m_dir.file(QStringLiteral("htmltags_hu.cfg")));
        m->ReadHtmlTags();
        m->resize(1150, 750);
    }
    TfrmMain *main() { return m_app->main(); }

    QVariant js(const QString &script)
    {
        // The answer lives on the heap and the callback shares it, so one that arrives after the
        // timeout does not write into a finished stack frame. The optional tells "no answer yet"
        // from an answer that is itself an empty QVariant.
        auto result = std::make_shared<std::optional<QVariant>>();
        // The application world sees the page's DOM but not its script variables, so a page's own
        // scripts cannot clash with these.
        main()->wb().page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                           [result](const QVariant &v) { *result = v; });
        if (!waitFor([&] { return result->has_value(); }))
            return QVariant();
        return **result;
    }

    bool open(const QString &name)
    {
        // the next page takes editing mode only when it is off
        if (main()->pageEditor().editMode())
            main()->pageEditor().mi_editpageExecute();
        bool loaded = false;
        // Connected before the double click starts the load, so the signal cannot be missed.
        const auto c = QObject::connect(&main()->wb(), &HtmlView::downloadComplete, [&] { loaded = true; });
        main()->AddFileToList(name + QStringLiteral("|1"));
        main()->filesDblClick();
        // Both are needed: the load has finished and the automatic switch into editing mode has
        // happened.
        const bool ok = waitFor([&] { return loaded && main()->pageEditor().autoEditMarker() == 1; });
        QObject::disconnect(c);
        return ok && main()->wb().designMode() == QLatin1String("On");
    }

    bool save(const QString &name)
    {
        // The four cases of a page share one file name, so only log lines added after this point
        // count; an earlier case's success message would otherwise pass for this one.
        const qsizetype before = main()->log().lines().size();
        main()->action(QStringLiteral("mi_save"))->trigger();
        return main()->log().lines().mid(before).contains(Messages::GM(6, {name}));
    }

    // Selects [from, to) of the text node at `path`, or puts the caret at `to`.
    bool select(const Target &t, bool caret)
    {
        // Follows the child indices down from the document, leaving out the doctype (node type 10)
        // as the paths do. A path that leads nowhere or does not end in a text node (type 3) gives
        // false. With from 6 and to 11 the range is 6 to 11, or 11 to 11 for a caret.
        return js(QStringLiteral("(function(p){ var n = document, k = 0;"
                                 "for (var i = 0; i < p.length; ++i) {"
                                 "  var kids = Array.prototype.filter.call(n.childNodes, function (c) {"
                                 "    return n !== document || c.nodeType !== 10; });"
                                 "  n = kids[p[i]]; if (!n) return false; }"
                                 "if (n.nodeType !== 3) return false;"
                                 "var r = document.createRange(); r.setStart(n, %2); r.setEnd(n, %3);"
                                 "var s = getSelection(); s.removeAllRanges(); s.addRange(r); return true;"
                                 "})(%1)")
                      .arg(pathLiteral(t.path))
                      .arg(caret ? t.to : t.from)
                      .arg(t.to))
            .toBool();
    }

    bool insertPicture()
    {
        TfrmInput *input = main()->input();
        const auto c = QObject::connect(input, &TfrmInput::shown, input, [input] {
            // The zero timer lets the code that emitted shown() finish before the wizard is filled
            // in and its button pressed.
            QTimer::singleShot(0, input, [input] {
                if (auto *address = input->findChild<QComboBox *>(QStringLiteral("lstbrowse3")))
                    address->setEditText(QStringLiteral("http://127.0.0.1:9/xet-kep.png"));
                input->btnwiz1Click();
            });
        });
        // The handler must be connected before this call and is removed right after it, so it
        // serves only a dialog shown while the call runs.
        main()->TbBtnClick(QStringLiteral("img"));
        QObject::disconnect(c);
        return true;
    }

    // Members are destroyed in reverse order, so the application goes before the prompter and
    // shell it was given pointers to.
    test::TempProgramDir m_dir;
    test::ScriptedPrompter m_prompter;
    test::RecordingShell m_shell;
    std::unique_ptr<Application> m_app;
    test::DevServer &m_server;
};

} // namespace

int main(int argc, char **argv)
{
    xet::test::prepareGuiTestEnvironment();
    QApplication app(argc, argv);

    test::DevServer server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "dev server: %s\n", qPrintable(error));
        return 1;
    }
    const QString listPath = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(XET_ROUNDTRIP_PAGES);
    QList<QStringList> pages;
    for (const QString &line : QString::fromUtf8(readFile(listPath)).split(u'\n')) {
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        QStringList parts = line.split(u'|');
        for (QString &p : parts)
            p = p.trimmed();
        pages.append(parts);
    }
    Bench bench(server);
    int pageCount = 0, cases = 0, identical = 0, failures = 0;
    qint64 beyondBytes = 0;
    for (int i = 0; i < pages.size(); ++i) {
        // value() gives an empty string for a missing column, so a line with only a path uses the
        // page as it is.
        const QString source = pages[i].value(0), how = pages[i].value(1);
        const QByteArray original = convert(readFile(source), how);
        if (original.isEmpty()) {
            std::printf("MISSING %s\n", qPrintable(source));
            // A missing page adds to the failures but not to the page or case counts.
            ++failures;
            continue;
        }
        ++pageCount;
        // Numbered by the place in the list, so a missing page leaves a gap and does not rename
        // those after it.
        const QString name = QStringLiteral("p%1.html").arg(i, 2, 10, QLatin1Char('0'));
        const QString path = server.root() + u'/' + name;
        for (const QString kind : {QStringLiteral("noop"), QStringLiteral("word"), QStringLiteral("bold"),
                                   QStringLiteral("picture")}) {
            ++cases;
            // Written again for every case, since the previous case's save has changed the file on
            // the server.
            writeFile(path, original);
            // Emptied so that the prompts quoted after a failed save belong to this case.
            bench.m_prompter.clear();
            QString problem;
            QByteArray ideal = original;
            bool done = bench.open(name);
            if (!done)
                problem = QStringLiteral("did not open");
            VisualDocument &doc = bench.main()->pageEditor().visualDocument();
            if (done && kind != u"noop") {
                const QString text = doc.serverText();
                const QByteArray utf8 = text.toUtf8();
                Target t;
                QList<int> trail;
                QList<Target> words;
                findWords(HtmlTree::parse(utf8), utf8, trail, words);
                bool found = false;
                // the first word the page does not show bold already
                for (const Target &w : words) {
                    // The browser decides, because a stylesheet can make text bold without any tag
                    // findWords() knows. The word is selected first, since queryCommandState
                    // speaks about the current selection.
                    if (bench.select(w, false)
                        && !bench.js(QStringLiteral("document.queryCommandState('bold')")).toBool()) {
                        t = w;
                        // A picture goes in at a caret after the word; typing and bold need the
                        // word itself selected.
                        found = bench.select(t, kind == u"picture");
                        break;
                    }
                }
                if (!found) {
                    done = false;
                    problem = QStringLiteral("no word to edit");
                } else {
                    // With the node at 120 and the word at 6 to 11 in it, the edit covers 126 to
                    // 131 of the decoded source.
                    const qsizetype a = t.at + t.from, b = t.at + t.to;
                    const QString word = text.mid(a, b - a);
                    QString edited;
                    if (kind == u"word") {
                        bench.main()->wb().execCommand(QStringLiteral("insertText"), false,
                                                       QStringLiteral("Xetrovan"));
                        edited = text.left(a) + QStringLiteral("Xetrovan") + text.mid(b);
                    } else if (kind == u"bold") {
                        bench.main()->action(QStringLiteral("mi_edit1"))->trigger();
                        edited = text.left(a) + QStringLiteral("<b>") + word + QStringLiteral("</b>")
                                 + text.mid(b);
                    } else {
                        bench.insertPicture();
                        // The expected tag is taken from the page as the browser writes it out, so
                        // the wizard's choice of attributes is not counted as a difference.
                        const QString img
                            = bench
                                  .js(QStringLiteral(
                                      "(function(){ var e = document.querySelector('img[src*=\"xet-kep\"]');"
                                      "return e ? e.outerHTML : ''; })()"))
                                  .toString();
                        if (img.isEmpty()) {
                            done = false;
                            problem = QStringLiteral("no picture inserted");
                        }
                        edited = text.left(b) + img + text.mid(b);
                    }
                    // Back into bytes through the document itself, because the saved file is
                    // compared byte by byte.
                    ideal = doc.encode(edited);
                }
            }
            if (done && !bench.save(name)) {
                done = false;
                problem = QStringLiteral("not saved: ") + bench.m_prompter.unexpected().join(u' ').left(120);
            }
            const QByteArray saved = readFile(path);
            // A case that fails is charged the full size of its page, so a failure cannot make the
            // total look better.
            const qsizetype extra = done ? beyond(saved, ideal) : original.size();
            beyondBytes += extra;
            if (!done)
                ++failures;
            if (kind == u"noop" && done && saved == original)
                ++identical;
            if (done && extra > 0 && qEnvironmentVariableIsSet("ROUNDTRIP_SHOW")) {
                // Finds the first differing byte; the excerpts start up to 40 bytes before it and
                // run for at most 140.
                qsizetype h = 0;
                while (h < saved.size() && h < ideal.size() && saved[h] == ideal[h])
                    ++h;
                std::printf("  saved [%s]\n  ideal [%s]\n",
                            saved.mid(std::max<qsizetype>(0, h - 40), 140).constData(),
                            ideal.mid(std::max<qsizetype>(0, h - 40), 140).constData());
            }
            std::printf("%s %-8s %-7s beyond=%lld %s\n", qPrintable(name), qPrintable(how), qPrintable(kind),
                        static_cast<long long>(extra), qPrintable(problem.isEmpty() ? source : problem));
            std::fflush(stdout);
        }
    }
    std::printf("roundtrip_failed=%d\n", failures);
    std::printf("roundtrip_pages=%d roundtrip_cases=%d beyond_edit_bytes=%lld noop_identical=%d\n", pageCount,
                cases, static_cast<long long>(beyondBytes), identical);
    return 0;
}
