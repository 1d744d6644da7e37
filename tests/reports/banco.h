#pragma once
// Shared by the report tests: a started program over a temporary program directory,
// section rows, a recording report control, golden files and pdftotext.

#include "reports/reportcontrol.h"
#include "shell/avvio.h"
#include "shell/menu.h"
#include "support/messaggiscriptati.h"
#include "support/programdir.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <atomic>
#include <stdexcept>

using Riga = QMap<QString, QVariant>;

// A section row with the contact data a printout shows.
inline Riga sezione(const QString &codice, const QString &nome, const QString &call, const QVariant &stato,
                    const QVariant &data = QVariant(), const QString &ora = QString(),
                    const QString &modo = QString(), const QVariant &mhz = QVariant(),
                    const QVariant &rstDato = QVariant(), const QVariant &rstRicevuto = QVariant(),
                    const QString &locatore = QString())
{
    Riga r{{QStringLiteral("secodice"), codice},
           {QStringLiteral("senome"), nome},
           {QStringLiteral("secall"), call}};
    r.insert(QStringLiteral("sestatus"), stato);
    if (!data.isNull())
        r.insert(QStringLiteral("sedata"), data);
    if (!ora.isEmpty())
        r.insert(QStringLiteral("seora"), ora);
    if (!modo.isEmpty())
        r.insert(QStringLiteral("semodo"), modo);
    if (!mhz.isNull())
        r.insert(QStringLiteral("sefrequenza"), mhz);
    if (!rstDato.isNull())
        r.insert(QStringLiteral("serst_dato"), rstDato);
    if (!rstRicevuto.isNull())
        r.insert(QStringLiteral("serst_ricevuto"), rstRicevuto);
    if (!locatore.isEmpty())
        r.insert(QStringLiteral("sewwlocator"), locatore);
    return r;
}

// The small log every golden file comes from: every status (Null and empty text
// included), two contacts on the same day, text that HTML would swallow, accents,
// decimal frequencies.
inline QList<Riga> registroPiccolo()
{
    const QVariant nullo;
    return {
        sezione("0101", "Alba & Bra <AL>", "IQ1AB", "C", "2005-02-01", "10.15", "SSB", 7, 59, 59, "JN34QQ"),
        sezione("0202", "Bàri \"Levante\"", "IQ7BA", "L", "2004-12-31", "23.59", "CW", 3.5, 599, 579,
                "JN81LC"),
        sezione("0303", "Como", "IQ2CO", "A", "2005-02-01", "09.00", "FM", 144, 59, 57, "JN45NS"),
        sezione("0404", "Dervio", "IQ2DE", "N"),
        sezione("0505", "Empoli", "IQ5EM", "C", "2006-07-15", "18.30", "PSK31", 1.8, 599, 599, "JN53HR"),
        sezione("0606", "Fano", "IQ6FA", nullo),
        sezione("0707", "Gela", "IQ9GE", ""),
        sezione("0808", "Ivrea", "IQ1IV", "L", "2005-03-10", "07.05", "RTTY", 1200, 599, 589, "JN35TL"),
        sezione("0909", "L'Aquila", "IQ6AQ", "A", "2003-11-20", "15.40", "SSB", 14, 57, 55, "JN62BI"),
    };
}

// n rows of one status, codes from the given number up, with contact data.
inline QList<Riga> molte(int n, const QString &stato, int primo)
{
    QList<Riga> righe;
    const QDate inizio(2004, 1, 1);
    for (int i = 0; i < n; ++i) {
        const int k = primo + i;
        righe << sezione(
            QStringLiteral("%1").arg(k, 4, 10, QLatin1Char('0')), QStringLiteral("Sezione %1").arg(k),
            QStringLiteral("IQ%1X%2").arg(k % 10).arg(QChar(u'A' + (k / 10) % 26)) + QChar(u'A' + k % 26),
            stato, inizio.addDays(k * 3).toString(Qt::ISODate),
            QStringLiteral("%1.%2").arg(k % 24, 2, 10, QLatin1Char('0')).arg(k % 60, 2, 10, QLatin1Char('0')),
            (k % 2) ? QStringLiteral("SSB") : QStringLiteral("CW"), (k % 3) ? 7 : 144, 59, 57,
            QStringLiteral("JN%1AA").arg(40 + k % 20));
    }
    return righe;
}

// A started program over a temporary program directory holding the shipped templates.
struct Programma
{
    explicit Programma(const QList<Riga> &righe)
    {
        pd.iniStandard();
        pd.creaDatabase(righe);
        pd.copiaDaData(QStringLiteral("log.rpt"));
        pd.copiaDaData(QStringLiteral("accredito.rpt"));
        a.terminaProgramma = [] {};
        avviato = a.avvia(pd.path());
    }
    ~Programma() { delete a.menu.data(); }

    ProgramDir pd;
    MessaggiScriptati m;
    Avvio a{m};
    bool avviato = false;
};

// The text of a document for golden files: one line per paragraph and one per table
// row, its cells joined by " | " (the lines inside a cell by " / ").
inline void testoDi(QTextFrame *frame, QStringList *righe)
{
    auto pulito = [](QString t) { return t.replace(QChar::LineSeparator, QStringLiteral(" / ")).trimmed(); };
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame *figlio = it.currentFrame()) {
            auto *t = qobject_cast<QTextTable *>(figlio);
            if (!t) {
                testoDi(figlio, righe);
                continue;
            }
            for (int r = 0; r < t->rows(); ++r) {
                QStringList celle;
                for (int c = 0; c < t->columns(); ++c) {
                    const QTextTableCell cella = t->cellAt(r, c);
                    QStringList parti;
                    for (auto b = cella.begin(); !b.atEnd(); ++b)
                        if (b.currentBlock().isValid() && !pulito(b.currentBlock().text()).isEmpty())
                            parti << pulito(b.currentBlock().text());
                    celle << parti.join(QStringLiteral(" / "));
                }
                righe->append(celle.join(QStringLiteral(" | ")));
            }
        } else if (it.currentBlock().isValid()) {
            righe->append(pulito(it.currentBlock().text()));
        }
    }
}

inline QString testoDi(const QTextDocument &doc)
{
    QStringList righe;
    testoDi(doc.rootFrame(), &righe);
    while (!righe.isEmpty() && righe.last().isEmpty())
        righe.removeLast();
    return righe.join(u'\n') + u'\n';
}

// A report control that records every setting in the order given and, on a run,
// composes the report (the real reading and rendering) instead of showing it.
class ControlloRegistratore : public ReportControl
{
public:
    using ReportControl::ReportControl;

    struct Voce
    {
        int id = 0;
        int indice = 0;
        QVariant valore;
        bool operator==(const Voce &o) const
        {
            return id == o.id && indice == o.indice && valore.toString() == o.valore.toString() &&
                   valore.typeId() == o.valore.typeId();
        }
    };
    QList<Voce> voci;
    int esecuzioni = 0;
    QString testo;   // the composed document as plain text
    QString errore;  // why the composition failed

protected:
    void imposta(int impostazione, int indice, const QVariant &valore) override
    {
        voci.append({impostazione, indice, valore});
        ReportControl::imposta(impostazione, indice, valore);
    }
    void esegui() override
    {
        ++esecuzioni;
        testo.clear();
        errore.clear();
        if (const auto c = componi(&errore))
            testo = testoDi(*c->document());
    }
};

inline char *toString(const ControlloRegistratore::Voce &v)
{
    return QTest::toString(QStringLiteral("(%1, %2, %3 «%4»)")
                               .arg(v.id)
                               .arg(v.indice)
                               .arg(QString::fromLatin1(v.valore.typeName()), v.valore.toString()));
}

// Puts a recording control in the window's place and returns it.
template <class W> ControlloRegistratore *registra(W *w, Avvio &a)
{
    auto r = std::make_unique<ControlloRegistratore>(a.sessione, a.stazione, a.messages, w);
    ControlloRegistratore *p = r.get();
    w->crprint = std::move(r);
    return p;
}

// Compares a text with its reference in tests/reports/golden/. With TARVONI_REGOLDEN=1
// the reference is written instead.
inline bool confrontaGolden(const QString &nome, const QString &testo, QString *perche)
{
    const QString file = QStringLiteral(TARVONI_SOURCE_DIR "/tests/reports/golden/") + nome;
    if (qEnvironmentVariableIntValue("TARVONI_REGOLDEN") == 1) {
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(testo.toUtf8()) < 0) {
            *perche = QStringLiteral("cannot write ") + file;
            return false;
        }
        return true;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *perche = QStringLiteral("reference tests/reports/golden/%1 is missing; make it (and check it) with\n"
                                 "  TARVONI_REGOLDEN=1 ctest --test-dir <build dir> -R reports")
                      .arg(nome);
        return false;
    }
    const QStringList atteso = QString::fromUtf8(f.readAll()).split(u'\n');
    const QStringList ottenuto = testo.split(u'\n');
    for (qsizetype i = 0; i < std::max(atteso.size(), ottenuto.size()); ++i) {
        const QString a = atteso.value(i, QStringLiteral("<end>"));
        const QString o = ottenuto.value(i, QStringLiteral("<end>"));
        if (a != o) {
            *perche =
                QStringLiteral("%1 differs at line %2:\n  expected: %3\n  actual:   %4\n"
                               "(if the change is wanted: TARVONI_REGOLDEN=1 ctest --test-dir <build dir> "
                               "-R reports)")
                    .arg(nome)
                    .arg(i + 1)
                    .arg(a, o);
            return false;
        }
    }
    return true;
}

// With TARVONI_CONSERVA_PDF=<dir> the PDFs a test makes are kept there to look at.
inline void conserva(const QString &pdf, const QString &nome)
{
    const QString dir = qEnvironmentVariable("TARVONI_CONSERVA_PDF");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QFile::remove(dir + u'/' + nome);
    QFile::copy(pdf, dir + u'/' + nome);
}

// The text of each page of a PDF (empty when pdftotext is missing or fails).
inline QStringList paginePdf(const QString &pdf)
{
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (exe.isEmpty())
        return {};
    QProcess p;
    p.start(exe, {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                  QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QStringList pagine = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
    if (!pagine.isEmpty() && pagine.last().trimmed().isEmpty())
        pagine.removeLast();
    return pagine;
}

// The pages of a PDF as pictures at the given resolution (empty when pdftoppm is missing
// or fails).
inline QList<QImage> immaginiPdf(const QString &pdf, int dpi)
{
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (exe.isEmpty())
        return {};
    QTemporaryDir dir;
    QProcess p;
    p.start(exe,
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf, dir.filePath("p")});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    QList<QImage> pagine;
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("p*.png")}, QDir::Files, QDir::Name);
    for (const QString &f : files)
        pagine << QImage(dir.filePath(f));
    return pagine;
}

inline bool haPdftotext()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// The Italian regional settings for one test, restored afterwards.
struct LocaleItaliano
{
    LocaleItaliano() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
    ~LocaleItaliano() { QLocale::setDefault(prima); }
    QLocale prima;
};
