/*
 * Runs the program's start-up in a fixed order and keeps the live centre in step with the archive.
 * avvia takes the instance lock, finds Tarvoni.ini (verificaini also sets dirprogramma, which
 * every later path uses), reads the station and constants, offers to convert an Access archive,
 * builds the menu, opens the database and starts the centre. The session hooks primaDellaChiusura
 * and dopoLaRiapertura copy the centre's settings, cluster and radio state and waiting QSOs into
 * members before a compaction closes the archive. After it reopens, they build the centre again
 * from those copies.
 */
#include "shell/avvio.h"

#include "app/istanza.h"
#include "diretta/centro.h"
#include "finestre/attesa.h"
#include "jet/archivio.h"
#include "jet/intestazione.h"
#include "segnalazioni/avvisi.h"
#include "segnalazioni/impostazioni.h"
#include "shell/menu.h"
#include "store/sicurezza/errori.h"
#include "store/tabelle/statoesatto.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>

#include <optional>
#include <thread>
#include <utility>

namespace {

// The file of that name in the program directory; when only a name that differs in
// letter case is there (files copied from a Windows machine), that one.
QString fileDelProgramma(const QString &dir, const QString &nome)
{
    // dir must already end in '/'; both callers add it.
    const QString esatto = dir + nome;
    if (QFileInfo::exists(esatto))
        return esatto;
    // Name filters compare without regard to letter case.
    const QStringList simili = QDir(dir).entryList({nome}, QDir::Files | QDir::Hidden, QDir::Name);
    if (!simili.isEmpty())
        return dir + simili.first();
    // With no match the exact path is returned, so the caller's own existence check fails and
    // reports it.
    return esatto;
}

}  // namespace

Avvio::Avvio(MessageService &messages_)
    : messages(messages_)
    , terminaProgramma([] { QCoreApplication::exit(0); })
{
    // Does nothing before the menu exists or after it is destroyed.
    sessione.mostraPrincipale = [this] {
        if (!menu)
            return;
        menu->show();
        menu->raise();
        menu->activateWindow();
    };
    // A compaction closes the archive under the centre and opens another.
    sessione.primaDellaChiusura = [this] {
        // Without a centre nothing is saved, and dopoLaRiapertura then finds m_sospese null and
        // starts nothing.
        if (!centro)
            return;
        // Everything is copied before fermaDiretta destroys the centre that holds it.
        m_sospese = std::make_unique<diretta::Impostazioni>(centro->impostazioni());
        m_clusterSospeso = centro->statoCluster().tipo != diretta::StatoFonte::Spenta;
        m_attesaSospesa = centro->prendiInAttesa();
        m_radioSospesa = centro->radio().stato().tipo != diretta::Radio::Tipo::Spenta;
        fermaDiretta();
    };
    sessione.dopoLaRiapertura = [this] {
        if (!m_sospese)
            return;
        // The exchange empties m_sospese, so a reopening not preceded by a closure starts nothing.
        const diretta::Impostazioni impostazioni = *std::exchange(m_sospese, nullptr);
        avviaDiretta(impostazioni, m_clusterSospeso);
        // avviaDiretta leaves centro null when the archive did not reopen.
        if (centro) {
            centro->riprendiInAttesa(std::exchange(m_attesaSospesa, {}));
            // The radio the user had connected comes back with the new centre.
            if (std::exchange(m_radioSospesa, false) && !impostazioni.radioAllAvvio)
                centro->connettiRadio();
        }
    };
}

// The centre goes before the session, which closes the archive.
Avvio::~Avvio() = default;

bool Avvio::avvia(const QString &programDir)
{
    // Reading the system's fonts is the largest single cost of the start-up. The font
    // database's functions are thread-safe: it is read on a thread of its own while the
    // lock, the ini file and the window are prepared; whatever needs a font before it is
    // ready waits for it inside Qt. Joined when the start-up returns.
    const std::jthread caratteri([] { QFontDatabase::families(); });

    QString dir = QDir::fromNativeSeparators(programDir);
    if (!dir.endsWith(u'/'))
        dir += u'/';
    // Kept as a member so the lock lasts as long as Avvio.
    m_istanza = std::make_unique<IstanzaUnica>(dir);
    if (m_istanza->altraCopiaAttiva()) {
        messages.mostra(QStringLiteral("Programma già attivo ... verificare se ridotto ad icona"),
                        msg::OkSolo, QString());
        return false;
    }
    // Must precede the use of sessione.dirprogramma.
    if (!verificaini(programDir))
        return false;
    leggiini();
    costanti();
    sessione.filedb = fileDelProgramma(sessione.dirprogramma, QStringLiteral("Tarvoni.mdb"));
    if (!convertiJet())
        return false;

    // Made before apridatabase, which shows it, and before avviaDiretta, which connects it to the
    // centre.
    menu = new Menu(*this);
    menu->impostaEtichette(QStringLiteral("Rev. 1.0"), stazione.stazcall + u' ' + stazione.staznome);
    if (!apridatabase())
        return false;
    QString errore;
    const diretta::Impostazioni impostazioni = segnalazioni::leggiImpostazioni(stazione.fileini, &errore);
    // A settings error is only a warning; the centre starts with whatever leggiImpostazioni
    // returned.
    if (!errore.isEmpty())
        messages.mostra(errore, msg::EsclamativoOk, QStringLiteral("Gestione Diploma delle Tarvoni"));
    avviaDiretta(impostazioni);
    return true;
}

void Avvio::avviaDiretta(const diretta::Impostazioni &impostazioni, bool cluster)
{
    // Any old centre is destroyed before a new one is built over the same database.
    fermaDiretta();
    // With no open database, centro stays null.
    if (!sessione.databaseAperto())
        return;
    centro = std::make_unique<diretta::CentroDiretta>(*sessione.dbprincipale, sessione.dirprogramma);
    std::optional<std::pair<double, double>> coordinate;
    // Without station coordinates the centre gets std::nullopt.
    if (sessione.coordinatestazione)
        coordinate = std::pair(sessione.latstazione, sessione.longstazione);
    centro->impostaStazione(stazione.stazcall, coordinate);
    centro->impostaImpostazioni(impostazioni);
    // The alerts object is made once and reused across restarts; only its sound setting follows
    // the new settings.
    if (!avvisi)
        avvisi = std::make_unique<segnalazioni::Avvisi>(messages, sessione.fileIcona());
    avvisi->suono = impostazioni.suono;
    QObject::connect(centro.get(), &diretta::CentroDiretta::avviso, avvisi.get(),
                     &segnalazioni::Avvisi::mostra);
    if (menu)
        menu->collegaDiretta(*centro);
    centro->avvia();
    // Same rule as for the radio: an explicit connect only when the settings would not connect at
    // start.
    if (cluster && !impostazioni.clusterAllAvvio)
        centro->connettiCluster();
}

void Avvio::fermaDiretta()
{
    centro.reset();
}

bool Avvio::verificaini(const QString &programDir)
{
    QString &dirprogramma = sessione.dirprogramma;
    dirprogramma = QDir::fromNativeSeparators(programDir);
    if (!dirprogramma.endsWith(u'/'))
        dirprogramma += u'/';
    const QFileInfo ini(fileDelProgramma(dirprogramma, QStringLiteral("Tarvoni.ini")));
    // A hidden ini file counts as missing.
    if (!ini.exists() || !ini.isFile() || ini.isHidden()) {
        messages.beep();
        messages.mostra(QStringLiteral("File .INI deve essere nella directory corrente!"), msg::StopOk,
                        QStringLiteral("Mevrak - Procedure System Control"));
        return false;
    }
    stazione.fileini = ini.filePath();
    messages.stilemessaggio = QStringLiteral("276");
    messages.titolomessaggio = QStringLiteral("Errori in file Tarvoni.INI");
    return true;
}

void Avvio::leggiini()
{
    stazione.leggi(messages);
}

void Avvio::costanti()
{
    sessione.costanti();
}

bool Avvio::convertiJet()
{
    // Not a Jet archive: nothing to convert.
    if (!jet::esaminaFile(sessione.filedb).jet())
        return true;
    const QString titolo = QStringLiteral("Archivio in formato Access");
    const int risposta = messages.mostra(
        QStringLiteral(
            "Tarvoni.mdb è un archivio in formato Access (Jet 3 o Jet 4). Convertirlo nel formato di "
            "Tarvoni? L'originale resta in Tarvoni-jet.mdb."),
        msg::DomandaSiNo, titolo);
    // No: the archive is opened as it is, and its open fails as it always did.
    if (risposta != msg::Si)
        return true;
    jet::EsitoConversione esito;
    {
        // Scoped so the wait cursor ends before any message box.
        const Attesa cursore;
        esito = jet::convertiArchivio(lettoreJet, sessione.filedb,
                                      sessione.dirprogramma + QStringLiteral("Tarvoni-jet.mdb"));
    }
    // A failed conversion ends the start-up.
    if (!esito.errore.isEmpty()) {
        messages.mostra(esito.errore, msg::StopOk, titolo);
        return false;
    }
    messages.mostra(QStringLiteral("L'archivio è stato convertito; l'originale è in Tarvoni-jet.mdb.\n\n") +
                        esito.riepilogo,
                    msg::InformazioneOk, titolo);
    return true;
}

bool Avvio::apridatabase()
{
    // An archive made when the status letter compared without regard to case is brought
    // to the exact comparison once, after a checked backup; a failure changes nothing.
    const QString collazione =
        QFileInfo(sessione.filedb).isWritable() ? store::collazioneStato(sessione.filedb) : QString();
    // Any collation other than BINARY triggers the one-time update; its failure is only a warning.
    if (!collazione.isEmpty() && collazione.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) != 0) {
        const store::EsitoStatoEsatto esito = store::rendiStatoEsatto(
            sessione.filedb, sessione.dirprogramma + QStringLiteral("Tarvoni-stato.bak"));
        if (!esito.errore.isEmpty())
            messages.mostra(QStringLiteral("L'archivio non è stato aggiornato al confronto esatto della "
                                           "situazione (%1).\nIl programma continua con l'archivio com'era.")
                                .arg(esito.errore),
                            msg::EsclamativoOk, QStringLiteral("Gestione Diploma delle Tarvoni"));
    }
    // An engine error on open is reported with its number and the path, and start-up ends.
    try {
        sessione.wsprincipale = std::make_unique<store::Workspace>();
        sessione.dbprincipale = sessione.wsprincipale->OpenDatabase(sessione.filedb);
    } catch (const store::EngineError &e) {
        messages.testomessaggio = QStringLiteral("Impossibile aprire il database. ") +
                                  QStringLiteral("\r\n") + QStringLiteral("ERR. ") +
                                  QString::number(e.number()) + QStringLiteral("  ") + sessione.filedb;
        messages.stilemessaggio = QStringLiteral("48");
        messages.titolomessaggio = QStringLiteral(" Apertura file D.B.");
        messages.messaggio();
        return false;
    }

    // A read-only archive still opens, with a warning.
    if (sessione.dbprincipale->isReadOnly())
        messages.mostra(store::MESSAGGIO_SOLA_LETTURA, msg::EsclamativoOk,
                        QStringLiteral("Gestione Diploma delle Tarvoni"));
    // An invalid locator is a warning; start-up continues without distances.
    if (!sessione.impostaStazione(stazione.stazwwlocator)) {
        messages.mostra(
            QStringLiteral("Il locatore della stazione \"%1\" non è valido: servono sei caratteri "
                           "(per esempio JN45AA).\nLe distanze (QRB) non saranno calcolate finché "
                           "il locatore non sarà corretto in Info stazione e il programma "
                           "riavviato.")
                .arg(stazione.stazwwlocator),
            msg::EsclamativoOk, QStringLiteral("Gestione Diploma delle Tarvoni"));
    }
    // The main window is shown only once the database is open.
    if (menu)
        menu->show();
    return true;
}
