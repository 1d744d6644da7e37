/*
 * Holds the program's shared state and runs start-up. avvia sets the order: the single-instance
 * check, verificaini (sets dirprogramma and fileini), leggiini (reads the station values through
 * fileini), costanti, creating the main window, then apridatabase. apridatabase opens the database
 * and converts the station's own locator into latstazione and longstazione in radians. Afterwards
 * windows use the same object to turn locators into distances, open the shared cursor and show
 * messages. locatorgradi and calcolaqrb pass data through the six component fields, so calcolaqrb
 * always measures to the locator that was converted last.
 */
#include "startup/avvio.h"

#include "startup/istanza.h"
#include "startup/menu.h"
#include "startup/profilo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cmath>

// Holds the single-instance object created in avvia, which lives as long as this Avvio.
struct Avvio::Private
{
    std::unique_ptr<IstanzaUnica> istanza;
};

Avvio::Avvio(MessageService &messages_)
    : messages(messages_)
    , terminaProgramma([] { QCoreApplication::exit(0); })
    , d(std::make_unique<Private>())
{
}

// Releases in order of dependence: first the shared cursor, which was opened from the database,
// then the database, which was opened from the workspace, and then the workspace.
Avvio::~Avvio()
{
    rscorrente.reset();
    if (dbprincipale)
        dbprincipale->Close();
    dbprincipale.reset();
    wsprincipale.reset();
}

// ---------------------------------------------------------------- geometry

bool Avvio::locatorgradi(const QString &locator)
{
    // On failure it returns before touching the six fields, so they keep the components of the
    // last good locator, and a later calcolaqrb would measure to that one.
    const auto c = geo::locatorgradi(locator);
    if (!c)
        return false;
    longcampo = c->longcampo;
    latcampo = c->latcampo;
    longquadrato = c->longquadrato;
    latquadrato = c->latquadrato;
    longsottoquadrato = c->longsottoquadrato;
    latsottoquadrato = c->latsottoquadrato;
    return true;
}

// Copies the six components into a geo::Componenti and takes the km distance from the station's
// radian coordinates. The cast to qint16 drops the fraction, so 123.9 km becomes 123.
void Avvio::calcolaqrb()
{
    geo::Componenti c;
    c.longcampo = longcampo;
    c.latcampo = latcampo;
    c.longquadrato = longquadrato;
    c.latquadrato = latquadrato;
    c.longsottoquadrato = longsottoquadrato;
    c.latsottoquadrato = latsottoquadrato;
    qrbkm = static_cast<qint16>(geo::calcolaqrb(latstazione, longstazione, c).km);
}

// The order matters. An empty locator gives "0" even when the station's own locator is invalid.
// locatorgradi is only tried when coordinatestazione is true, because of short-circuit evaluation,
// so an invalid station locator leaves the components untouched.
QString Avvio::testoQrb(const QString &locator)
{
    if (locator.isEmpty())
        return QStringLiteral("0");
    if (!coordinatestazione || !locatorgradi(locator))
        return QString();
    calcolaqrb();
    return QString::number(qrbkm);
}

// ---------------------------------------------------------------- database

std::shared_ptr<store::Recordset> Avvio::apriCursore(const QString &sql)
{
    // The text is stored before the open check, so even a refused query leaves it in sqlcorrente.
    sqlcorrente = sql;
    if (!dbprincipale || !dbprincipale->isOpen())
        throw store::EngineError(store::errObjectClosed, QStringLiteral("Il database non è aperto."));
    auto rs = dbprincipale->OpenRecordset(sqlcorrente, 2);
    // This assignment releases the previous shared cursor, unless a caller still holds its own
    // handle to it.
    rscorrente = rs;
    return rs;
}

// ---------------------------------------------------------------- messages

void Avvio::messaggio(QWidget *parent)
{
    // The style is kept as text: surrounding blanks are trimmed, so " 12 " gives 12, and text that
    // is not a number gives 0.
    const int stile = stilemessaggio.trimmed().toInt();
    rispostamessaggio = static_cast<qint16>(messages.mostra(testomessaggio, stile, titolomessaggio, parent));
}

// ---------------------------------------------------------------- windows

void Avvio::mostraMenu()
{
    // menu is a QPointer, so it is null both before start-up creates the window and after the
    // window is deleted; in either case nothing happens.
    if (!menu)
        return;
    menu->show();
    menu->raise();
    menu->activateWindow();
}

// ---------------------------------------------------------------- start-up

namespace {

// One row of leggiini's table: the key inside section INI_utente, the Avvio member it fills,
// whether the value is upper-cased, the question shown when the key reads empty, and the fallback
// stored then.
struct Chiave
{
    const char *nome;
    QString Avvio::*globale;
    bool maiuscolo;
    const char *richiesta;
    QString ripiego;
};

}  // namespace

bool Avvio::avvia(const QString &programDir)
{
    // The directory is changed to forward slashes with a trailing one before the instance object
    // gets it. verificaini repeats the same steps for dirprogramma.
    QString dir = QDir::fromNativeSeparators(programDir);
    if (!dir.endsWith(u'/'))
        dir += u'/';
    d->istanza = std::make_unique<IstanzaUnica>(dir);
    // When another copy is running, start-up stops before reading the ini file or opening
    // anything.
    if (d->istanza->altraCopiaAttiva()) {
        messages.mostra(QStringLiteral("Programma già attivo ... verificare se ridotto ad icona"), msg::OkSolo,
                        QString());
        return false;
    }
    if (!verificaini(programDir))
        return false;
    // leggiini needs fileini from verificaini, and filedb is built from the dirprogramma that
    // verificaini set.
    leggiini();
    costanti();
    filedb = dirprogramma + QStringLiteral("Tarvoni.mdb");

    // The menu is created here but only shown by apridatabase once the database has opened. If the
    // open fails, avvia returns false and the window is never shown.
    menu = new Menu(*this);
    menu->impostaEtichette(QStringLiteral("Rev. 1.0"), stazcall + u' ' + staznome);
    return apridatabase();
}

bool Avvio::verificaini(const QString &programDir)
{
    dirprogramma = QDir::fromNativeSeparators(programDir);
    if (!dirprogramma.endsWith(u'/'))
        dirprogramma += u'/';
    const QFileInfo ini(dirprogramma + QStringLiteral("Tarvoni.ini"));
    // A hidden file counts as missing.
    if (!ini.exists() || !ini.isFile() || ini.isHidden()) {
        messages.beep();
        messages.mostra(QStringLiteral("File .INI deve essere nella directory corrente!"), msg::StopOk,
                        QStringLiteral("Mevrak - Procedure System Control"));
        return false;
    }
    fileini = dirprogramma + QStringLiteral("Tarvoni.ini");
    // This style and title serve leggiini's questions about empty keys.
    stilemessaggio = QStringLiteral("276");
    titolomessaggio = QStringLiteral("Errori in file Tarvoni.INI");
    return true;
}

void Avvio::leggiini()
{
    const Chiave chiavi[] = {
        {"INI_call", &Avvio::stazcall, true, "Manca Call  .... Continuare ?", QStringLiteral("Call")},
        {"INI_nome", &Avvio::staznome, false, "Manca Nome  .... Continuare ?", QStringLiteral("Utente")},
        {"INI_wwlocator", &Avvio::stazwwlocator, true, "Manca locator  .... Continuare ?", LOCATORE_PREDEFINITO},
        {"INI_via", &Avvio::stazvia, false, "Manca Nome via .... Continuare ?", QStringLiteral("via dimostrativa")},
        {"INI_città", &Avvio::stazcitta, false, "Manca Nome citta .... Continuare ?",
         QStringLiteral("Città dimostrativa")},
        {"INI_cap", &Avvio::stazcap, false, "Manca codice CAP .... Continuare ?", QStringLiteral("99999")},
        {"INI_provincia", &Avvio::stazprovincia, false, "Manca sigla provincia .... Continuare ?",
         QStringLiteral("XX")},
        {"INI_email", &Avvio::stazemail, false, "Manca EMail .... Continuare ?", EMAIL_PREDEFINITA},
    };
    // The question and fallback are used only when the count is zero. Otherwise the first n
    // characters become the value, upper-cased for the call and the locator.
    for (const Chiave &k : chiavi) {
        const auto letto = profilo::leggi(fileini, QStringLiteral("INI_utente"), QString::fromUtf8(k.nome),
                                          QStringLiteral("Manca parametro"), 256);
        const auto n = static_cast<qint16>(letto.conteggio);
        if (n != 0) {
            const QString valore = letto.testo.left(n);
            // Writes through the pointer-to-member into the field that this row of the table
            // names.
            this->*k.globale = k.maiuscolo ? valore.toUpper() : valore;
        } else {
            // A No answer goes on like Yes: the key gets its fallback and start-up continues.
            testomessaggio = QString::fromUtf8(k.richiesta);
            rispostamessaggio = static_cast<qint16>(
                messages.mostra(testomessaggio, stilemessaggio.toInt(), titolomessaggio));
            this->*k.globale = k.ripiego;
        }
    }
}

void Avvio::costanti()
{
    // atan(1) is π/4, so pigreco is π worked out at run time. gradiradianti is about 0.0174533,
    // and kmradiante is 40009 / 2π, about 6367.6 km per radian.
    pigreco = 4.0 * std::atan(1.0);
    gradiradianti = pigreco / 180.0;
    kmradiante = 40009.0 / (pigreco + pigreco);
}

bool Avvio::apridatabase()
{
    try {
        // Any EngineError, from creating the workspace or from opening the file, is shown with its
        // number and the path; start-up then ends without showing the main window.
        wsprincipale = std::make_unique<store::Workspace>();
        dbprincipale = wsprincipale->OpenDatabase(filedb);
    } catch (const store::EngineError &e) {
        testomessaggio = QStringLiteral("Impossibile aprire il database. ") + QStringLiteral("\r\n") +
                         QStringLiteral("ERR. ") + QString::number(e.number()) + QStringLiteral("  ") + filedb;
        stilemessaggio = QStringLiteral("48");
        titolomessaggio = QStringLiteral(" Apertura file D.B.");
        messaggio();
        return false;
    }

    // An invalid own locator does not stop start-up. coordinatestazione stays false, and from then
    // on testoQrb returns empty text for every locator that is not empty.
    coordinatestazione = locatorgradi(stazwwlocator);
    if (coordinatestazione) {
        // The sum of the components is in degrees and is turned into radians; components summing
        // to 12.5 give about 0.2182.
        longstazione = ((longcampo + longquadrato) + longsottoquadrato) * gradiradianti;
        latstazione = ((latcampo + latquadrato) + latsottoquadrato) * gradiradianti;
    } else {
        messages.mostra(QStringLiteral("Il locatore della stazione \"%1\" non è valido: servono sei caratteri "
                                       "(per esempio JN45AA).\nLe distanze (QRB) non saranno calcolate finché "
                                       "il locatore non sarà corretto in Info stazione e il programma "
                                       "riavviato.")
                            .arg(stazwwlocator),
                        msg::EsclamativoOk, QStringLiteral("Gestione Diploma delle Tarvoni"));
    }
    if (menu)
        menu->show();
    return true;
}
