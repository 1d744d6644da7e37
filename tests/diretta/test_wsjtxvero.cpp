// The real WSJT-X (Debian's package), run by tools/wsjtx-prova.sh under an Xvfb of its own,
// decodes an FT8 recording of a CQ from a section of the demo archive and sends what it
// hears to the program's own listener: its Heartbeat and Status as it writes them, the
// decode, then a row for the section in the live centre, and the call painted in the
// section's status colour in WSJT-X's own Band Activity window, plain again once the
// program stops listening.
#include "diretta/centro.h"
#include "diretta/importaascolti.h"
#include "diretta/spot.h"
#include "diretta/wsjtx.h"
#include "geo/locator.h"
#include "registro/diploma.h"
#include "store/engine/engine.h"
#include "store/tabelle/ascolti.h"
#include "store/tabelle/sezioni.h"
#include "support/programdir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>

using namespace diretta;
namespace w = diretta::wsjtx;

namespace {

// WSJT-X starts and decodes the file in a few seconds here; a busy machine (a sanitizer
// build beside it) may take minutes.
constexpr int ATTESA_MS = 180'000;

// The background behind a highlighted call of six characters is some 600 pixels; a third
// of it is a call painted, and no other part of WSJT-X's window has that colour.
constexpr int PIXEL_EVIDENZIATI = 200;

const QString CALL_STAZIONE = QStringLiteral("IZ0XYZ");
const QString LOCATORE_STAZIONE = QStringLiteral("JN61FV");

// Processes of the group that still run (a zombie only waits to be reaped).
int viviNelGruppo(pid_t gruppo)
{
    int vivi = 0;
    for (const QString &voce : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(voce));
        if (voce.toLongLong() <= 0 || !f.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid pgrp ...": the name may hold spaces, so read after its ')'.
        const QByteArray stat = f.readAll();
        const QList<QByteArray> campi = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (campi.size() > 2 && campi[0] != "Z" && campi[2].toLongLong() == gruppo)
            ++vivi;
    }
    return vivi;
}

// The script with Xvfb and WSJT-X under it. It runs in a session of its own, so that its
// whole group can be ended without touching the test; the script's trap then ends WSJT-X
// and jt9 (a group of their own) and removes what they leave.
class WsjtxVero
{
public:
    WsjtxVero() { m_processo.setProcessChannelMode(QProcess::MergedChannels); }
    ~WsjtxVero() { ferma(); }

    bool avvia(quint16 porta, const QString &messaggio, const QString &schermata, const QString &allTxt,
               const QDateTime &ora)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WSJTX_PROVA_ALLTXT"), allTxt);
        env.insert(QStringLiteral("WSJTX_PROVA_ORA"), ora.toString(QStringLiteral("yyMMdd_HHmmss")));
        env.insert(QStringLiteral("WSJTX_PROVA_CALL"), CALL_STAZIONE);
        env.insert(QStringLiteral("WSJTX_PROVA_LOCATORE"), LOCATORE_STAZIONE);
        env.insert(QStringLiteral("WSJTX_PROVA_SCHERMATA"), schermata);
        m_processo.setProcessEnvironment(env);
        m_processo.setChildProcessModifier([] { ::setsid(); });
        m_processo.start(QStringLiteral(TARVONI_SOURCE_DIR "/tools/wsjtx-prova.sh"),
                         {QString::number(porta), messaggio});
        if (!m_processo.waitForStarted())
            return false;
        m_gruppo = pid_t(m_processo.processId());
        return true;
    }

    bool inCorsa() const { return m_processo.state() != QProcess::NotRunning; }
    QString uscita() { return QString::fromLocal8Bit(m_processo.readAll()); }

    // Ends the group whether or not its first process is still there: the script may
    // still be ending WSJT-X after xvfb-run is gone.
    void ferma()
    {
        const pid_t gruppo = std::exchange(m_gruppo, 0);
        if (gruppo <= 0)
            return;
        ::kill(-gruppo, SIGTERM);
        QElapsedTimer t;
        t.start();
        while (viviNelGruppo(gruppo) > 0 && t.elapsed() < 20'000)
            QTest::qWait(100);
        ::kill(-gruppo, SIGKILL);
        m_processo.waitForFinished(5'000);
    }

private:
    QProcess m_processo;
    pid_t m_gruppo = 0;
};

struct Ricevuto
{
    w::Datagramma d;
    Mittente da;
};

// Pixels of exactly this colour (0xAARRGGBB, alpha aside).
int pixelDelColore(const QString &file, quint32 colore)
{
    QImage img;
    if (!img.load(file))
        return 0;
    img = img.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        const auto *riga = reinterpret_cast<const quint32 *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            n += (riga[x] & 0xFFFFFF) == (colore & 0xFFFFFF);
    }
    return n;
}

}  // namespace

class TestWsjtxVero : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void decodificaSezione();
};

void TestWsjtxVero::initTestCase()
{
    for (const char *programma : {"wsjtx", "ft8sim", "xvfb-run", "xdotool", "import"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(programma)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 non è installato (tools/setup.sh lo installa)")
                                 .arg(QLatin1String(programma))));
    }
}

void TestWsjtxVero::decodificaSezione()
{
    ProgramDir pd;
    const QString filedb = pd.file(QStringLiteral("Tarvoni.mdb"));
    QVERIFY2(QFile::copy(QStringLiteral(TARVONI_DEMO_DB), filedb), TARVONI_DEMO_DB);

    store::Workspace ws;
    const std::shared_ptr<store::Database> db = ws.OpenDatabase(filedb);

    // The first section of the archive still to be worked, with a call and a locator: its
    // station calls CQ.
    QString errore;
    const QList<store::Sezione> sezioni = store::leggiSezioni(*db, &errore);
    QVERIFY2(errore.isEmpty(), qPrintable(errore));
    const auto sezione = std::find_if(sezioni.begin(), sezioni.end(), [](const store::Sezione &s) {
        const QString stato = s.stato.trimmed().toUpper();
        return !s.call.trimmed().isEmpty() && s.locatore.trimmed().size() >= 4 &&
               (stato.isEmpty() || stato == diploma::STATO_NONLAVORATO);
    });
    QVERIFY(sezione != sezioni.end());
    const QString call = sezione->call.trimmed().toUpper();
    const QString messaggio =
        QStringLiteral("CQ %1 %2").arg(call, sezione->locatore.trimmed().left(4).toUpper());

    CentroDiretta centro(*db, pd.path());
    const auto g = geo::locatorgradi(LOCATORE_STAZIONE);
    QVERIFY(g);
    centro.impostaStazione(CALL_STAZIONE, std::pair{g->latitudine() * geo::kGradiRadianti,
                                                    g->longitudine() * geo::kGradiRadianti});
    Impostazioni imp;
    imp.indirizzoWsjtx = QStringLiteral("127.0.0.1");
    imp.portaWsjtx = 0;  // any free port
    centro.impostaImpostazioni(imp);

    QList<Ricevuto> ricevuti;
    connect(&centro.ascoltoWsjtx(), &AscoltoWsjtx::ricevuto, this,
            [&](const w::Datagramma &d, const Mittente &da) {
                ricevuti.append({d, da});
            });
    QStringList avvisi;
    connect(&centro, &CentroDiretta::avviso, this,
            [&](const QString &titolo, const QString &) { avvisi << titolo; });

    centro.avvia();
    QCOMPARE(centro.statoWsjtx().tipo, StatoFonte::Connessa);
    const quint16 porta = centro.ascoltoWsjtx().porta();
    QVERIFY(porta != 0);

    const QString schermata = pd.file(QStringLiteral("wsjtx.png"));
    const QString allTxt = pd.file(QStringLiteral("ALL.TXT"));
    // The recording of a CQ of yesterday, at the start of an FT8 period.
    QDateTime registrazione = QDateTime::currentDateTimeUtc().addDays(-1);
    registrazione.setTime(QTime(registrazione.time().hour(), registrazione.time().minute(), 15));
    WsjtxVero wsjtx;
    QVERIFY(wsjtx.avvia(porta, messaggio, schermata, allTxt, registrazione));

    const auto rigaDellaSezione = [&]() -> const Segnalazione * {
        for (const Segnalazione &s : centro.righe())
            if (s.codice == sezione->codice.trimmed())
                return &s;
        return nullptr;
    };
    QElapsedTimer t;
    t.start();
    while (!rigaDellaSezione() && wsjtx.inCorsa() && t.elapsed() < ATTESA_MS)
        QTest::qWait(200);
    const Segnalazione *riga = rigaDellaSezione();
    QVERIFY2(riga, qPrintable(QStringLiteral("nessuna riga per %1 (%2 datagrammi ricevuti)\n%3")
                                  .arg(call)
                                  .arg(ricevuti.size())
                                  .arg(wsjtx.uscita())));

    // WSJT-X's own messages, as it wrote them, read by the program's reader.
    const auto primo = [&](w::Tipo tipo) {
        return std::find_if(ricevuti.begin(), ricevuti.end(),
                            [tipo](const Ricevuto &r) { return w::tipo(r.d.messaggio) == tipo; });
    };
    const auto heartbeat = primo(w::Tipo::Heartbeat);
    QVERIFY(heartbeat != ricevuti.end());
    QVERIFY(!std::get<w::Heartbeat>(heartbeat->d.messaggio).version.isEmpty());
    QVERIFY(std::get<w::Heartbeat>(heartbeat->d.messaggio).maxSchema >= w::SCHEMA_MINIMO);
    const auto decode = std::find_if(ricevuti.begin(), ricevuti.end(), [&](const Ricevuto &r) {
        const auto *d = std::get_if<w::Decode>(&r.d.messaggio);
        return d && w::chiamateNominate(d->message).contains(call);
    });
    QVERIFY(decode != ricevuti.end());
    const w::Decode &dec = std::get<w::Decode>(decode->d.messaggio);
    QCOMPARE(dec.message.simplified(), messaggio);
    QVERIFY(dec.offAir);  // decoded from a recording
    // The status in force when the decode came: the call and locator of WSJT-X.ini.
    const auto status =
        std::find_if(std::make_reverse_iterator(decode), ricevuti.rend(),
                     [](const Ricevuto &r) { return w::tipo(r.d.messaggio) == w::Tipo::Status; });
    QVERIFY(status != ricevuti.rend());
    const w::Status &st = std::get<w::Status>(status->d.messaggio);
    QCOMPARE(st.deCall, CALL_STAZIONE);
    QCOMPARE(st.deGrid, LOCATORE_STAZIONE);
    QVERIFY(st.dialFrequency > 0);
    // Every message came from one sender: WSJT-X's socket.
    for (const Ricevuto &r : ricevuti) {
        QCOMPARE(r.da.porta, decode->da.porta);
        QCOMPARE(r.da.id, decode->da.id);
    }

    // The row the centre made of it.
    QCOMPARE(riga->fonte, Fonte::Wsjtx);
    QCOMPARE(riga->call, call);
    QCOMPARE(riga->nome, sezione->nome.trimmed());
    QCOMPARE(riga->stato, diploma::STATO_NONLAVORATO);
    QCOMPARE(riga->commento, dec.message);
    QCOMPARE(riga->modo, st.mode);
    QCOMPARE(riga->kHz, double(st.dialFrequency + dec.deltaFrequency) / 1000.0);
    QCOMPARE(riga->banda, bandaDaKHz(riga->kHz));
    QVERIFY(riga->km > 0);
    QVERIFY(riga->gradi >= 0 && riga->gradi < 360);
    QVERIFY(avvisi.contains(QStringLiteral("Sezione %1 da lavorare in aria").arg(sezione->codice.trimmed())));

    // The highlight went back to the sender of the decode, and WSJT-X painted the call in
    // Band Activity on the colour of a section still to be worked.
    QCOMPARE(centro.ascoltoWsjtx().evidenziati(), 1);
    const quint32 rosso = diploma::coloreStato(diploma::STATO_NONLAVORATO);
    t.restart();
    while (pixelDelColore(schermata, rosso) < PIXEL_EVIDENZIATI && wsjtx.inCorsa() && t.elapsed() < 30'000)
        QTest::qWait(500);
    QVERIFY2(pixelDelColore(schermata, rosso) >= PIXEL_EVIDENZIATI,
             qPrintable(QStringLiteral("la chiamata non è evidenziata in WSJT-X\n%1").arg(wsjtx.uscita())));

    // Our Reply to the decode: WSJT-X takes it as a double click in its Band Activity, and
    // its next Status names the section's call as DX call.
    centro.attesaRispostaMs = ATTESA_MS;
    QStringList notizie;
    connect(&centro, &CentroDiretta::notizia, this, [&](const QString &testo) { notizie << testo; });
    const qsizetype primaDellaRisposta = ricevuti.size();
    QString esito;
    QVERIFY2(centro.rispondi(riga->id, &esito), qPrintable(esito));
    t.restart();
    while (notizie.isEmpty() && wsjtx.inCorsa() && t.elapsed() < 30'000)
        QTest::qWait(200);
    QCOMPARE(notizie, QStringList{QStringLiteral("WSJT-X chiama %1").arg(call)});
    const bool dxCall =
        std::any_of(ricevuti.begin() + primaDellaRisposta, ricevuti.end(), [&](const Ricevuto &r) {
            const auto *st = std::get_if<w::Status>(&r.d.messaggio);
            return st && st->dxCall.trimmed().toUpper() == call;
        });
    QVERIFY(dxCall);

    // Closing clears the highlight it set: WSJT-X shows the call plain again.
    centro.fermaWsjtx();
    QCOMPARE(centro.ascoltoWsjtx().evidenziati(), 0);
    t.restart();
    while (pixelDelColore(schermata, rosso) > 0 && wsjtx.inCorsa() && t.elapsed() < 30'000)
        QTest::qWait(500);
    QCOMPARE(pixelDelColore(schermata, rosso), 0);
    wsjtx.ferma();
    QVERIFY(!wsjtx.inCorsa());

    // WSJT-X's own decode log, imported as heard history: the CQ of the section at the
    // recording's time, in its mode, from the import.
    QVERIFY2(QFile::exists(allTxt), qPrintable(wsjtx.uscita()));
    ImportazioneAscolti importazione(*db);
    QCOMPARE(importazione.apri(allTxt), QString());
    QCOMPARE(importazione.riepilogo().formato, ascolti::Formato::AllTxt);
    while (importazione.passo()) {
    }
    while (importazione.scriviPasso()) {
    }
    QCOMPARE(importazione.errore(), QString());
    QVERIFY2(importazione.riepilogo().prese >= 1, qPrintable(importazione.riepilogo().testo()));
    QCOMPARE(importazione.riepilogo().rifiutate, 0);
    const QList<store::Ascolto> sentiti = store::ultimiAscolti(*db, sezione->codice.trimmed(), 10, &errore);
    const auto importato = std::find_if(sentiti.begin(), sentiti.end(), [](const store::Ascolto &a) {
        return a.fonte == store::FONTE_IMPORTAZIONE;
    });
    QVERIFY(importato != sentiti.end());
    QCOMPARE(importato->call, call);
    QCOMPARE(importato->quando, registrazione);
    QCOMPARE(importato->modo, QStringLiteral("FT8"));
    QCOMPARE(importato->spotterOSnr, QStringLiteral("%1 dB").arg(dec.snr));
}

QTEST_GUILESS_MAIN(TestWsjtxVero)
#include "test_wsjtxvero.moc"
