// The start-up question on a Tarvoni.mdb in the Access format, answered as a user would.

#include "jet/figlio.h"
#include "shell/avvio.h"
#include "shell/menu.h"
#include "support/messaggiscriptati.h"
#include "support/programdir.h"

#include <QFile>
#include <QTest>

namespace {

QString condivisi(const char *nome)
{
    return QStringLiteral(TARVONI_SOURCE_DIR "/../shared/jet/") + QLatin1String(nome);
}

QString dati(const char *nome)
{
    return QStringLiteral(TARVONI_SOURCE_DIR "/tests/jet/data/") + QLatin1String(nome);
}

QByteArray bytesDi(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

jet::Lettore lettore()
{
    return jet::Lettore::delProgramma(QStringLiteral(TARVONI_ESEGUIBILE));
}

QStringList colonnaDi(const QString &file, const QString &nome)
{
    return colonna(file, QStringLiteral("SELECT \"%1\" FROM Tarvoni ORDER BY secodice").arg(nome));
}

}  // namespace

class TestJetAvvio : public QObject
{
    Q_OBJECT

private slots:
    void avvioSi();
    void avvioNo();
    void avvioRifiuto();
};

void TestJetAvvio::avvioSi()
{
    ProgramDir pd;
    pd.iniStandard();
    QVERIFY(QFile::copy(dati("tarvoni-jet4.mdb"), pd.file("Tarvoni.mdb")));
    MessaggiScriptati m;
    m.risposte = {msg::Si};
    Avvio a(m);
    a.lettoreJet = lettore();
    QVERIFY(a.avvia(pd.path()));
    QCOMPARE(m.mostrati.size(), 2);
    QCOMPARE(m.mostrati[0].testo,
             QStringLiteral("Tarvoni.mdb è un archivio in formato Access (Jet 3 o Jet 4). "
                            "Convertirlo nel formato di Tarvoni? L'originale resta in "
                            "Tarvoni-jet.mdb."));
    QCOMPARE(m.mostrati[0].stile, int(msg::DomandaSiNo));
    QCOMPARE(m.mostrati[1].stile, int(msg::InformazioneOk));
    QVERIFY(m.mostrati[1].testo.startsWith(QStringLiteral("L'archivio è stato convertito")));
    QVERIFY(a.menu && a.menu->isVisible());
    QVERIFY(a.sessione.dbprincipale && a.sessione.dbprincipale->isOpen());
    QCOMPARE(bytesDi(pd.file("Tarvoni-jet.mdb")), bytesDi(dati("tarvoni-jet4.mdb")));
    QCOMPARE(colonnaDi(pd.file("Tarvoni.mdb"), "secodice").size(), 5);
    delete a.menu.data();
}

void TestJetAvvio::avvioNo()
{
    ProgramDir pd;
    pd.iniStandard();
    QVERIFY(QFile::copy(dati("tarvoni-jet4.mdb"), pd.file("Tarvoni.mdb")));
    MessaggiScriptati m;
    m.risposte = {msg::No};
    Avvio a(m);
    a.lettoreJet = lettore();
    QVERIFY(!a.avvia(pd.path()));
    // As before: the open fails and the program ends; nothing changed.
    QCOMPARE(m.mostrati.size(), 2);
    QVERIFY(m.mostrati[1].testo.startsWith(QStringLiteral("Impossibile aprire il database. \r\nERR. ")));
    QCOMPARE(m.mostrati[1].titolo, QStringLiteral(" Apertura file D.B."));
    QCOMPARE(bytesDi(pd.file("Tarvoni.mdb")), bytesDi(dati("tarvoni-jet4.mdb")));
    QVERIFY(!QFile::exists(pd.file("Tarvoni-jet.mdb")));
    delete a.menu.data();
}

void TestJetAvvio::avvioRifiuto()
{
    ProgramDir pd;
    pd.iniStandard();
    QVERIFY(QFile::copy(condivisi("password-V2000_with-password.mdb"), pd.file("Tarvoni.mdb")));
    MessaggiScriptati m;
    m.risposte = {msg::Si};
    Avvio a(m);
    a.lettoreJet = lettore();
    QVERIFY(!a.avvia(pd.path()));
    QCOMPARE(m.mostrati.size(), 2);
    QCOMPARE(m.mostrati[1].stile, int(msg::StopOk));
    QVERIFY(m.mostrati[1].testo.contains(QStringLiteral("protetto da una password")));
    QCOMPARE(bytesDi(pd.file("Tarvoni.mdb")), bytesDi(condivisi("password-V2000_with-password.mdb")));
    delete a.menu.data();
}

QTEST_MAIN(TestJetAvvio)
#include "test_jet_avvio.moc"
