/*
 * Turns an ADIF reading into contacts plus a list of records that failed, worded for the user;
 * builds an import proposal against the archive as read; writes it through one store call; and
 * words the summary. ServizioImportazione::scrivi runs a caller-given recheck, then a backup, then
 * a caller-given write, stopping at the first that fails, and tells the window when it is busy. It
 * remembers the backup it made, so that in PrimaScrittura mode later writes of the same service
 * make none.
 */
#include "registro/importazione.h"

#include "registro/cartoline.h"
#include "registro/conservazione.h"
#include "store/sicurezza/copiasicura.h"
#include "store/sicurezza/errori.h"
#include "store/tabelle/sezioni.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace registro {

QString descriviGuasto(const adif::Guasto &g)
{
    // For example riga 12, call "in3xyz" gives "riga 12 (IN3XYZ): " followed by the reason.
    return QStringLiteral("riga %1 (%2): %3")
        .arg(g.riga)
        .arg(g.call.isEmpty() ? QStringLiteral("senza nominativo") : g.call.toUpper(), g.motivo);
}

QString primi(const QStringList &lista, int quanti)
{
    // With five items and quanti 3: "a; b; c; e altri 2".
    QString t = lista.mid(0, quanti).join(QStringLiteral("; "));
    if (lista.size() > quanti)
        t += QStringLiteral("; e altri %1").arg(lista.size() - quanti);
    return t;
}

ContattiLetti contattiLetti(const adif::Lettura &lettura)
{
    ContattiLetti letti;
    // The origin is worked out once for the whole reading and applied to every contact.
    letti.origine = adif::origine(lettura);
    letti.contatti.reserve(lettura.record.size());
    for (const adif::Guasto &g : lettura.scartati)
        letti.inutilizzabili << descriviGuasto(g);
    for (const adif::Guasto &g : lettura.danneggiati)
        letti.danneggiati << descriviGuasto(g);
    // A record skipped whole may hold many contacts (a file without <EOR>, tags without
    // '<'): the loss is told in contacts, as the text shows them, not in records.
    int conCall = 0;
    // Each record holding a CALL adds one, as the bool converts to 0 or 1.
    for (const adif::Record &r : lettura.record)
        conCall += r.contiene(u"CALL");
    letti.apparenti = lettura.apparenti;
    // Apparent contacts that no record with a call accounts for, never below zero: 10 apparent and
    // 7 with a call give 3.
    letti.nonLetti = std::max(0, lettura.apparenti - conCall);
    letti.scartati = int(lettura.scartati.size());
    for (int i = 0; i < lettura.record.size(); ++i) {
        QString errore;
        // Each contact remembers its record's position, so that later steps can trace it back; a
        // failed conversion fills errore and the record joins the unusable list.
        if (auto c = adif::contatto(lettura.record[i], letti.origine, &errore)) {
            c->indice = i;
            letti.contatti.append(std::move(*c));
        } else {
            adif::Guasto g;
            // value gives 0 when the reading holds no line for this record.
            g.riga = lettura.righe.value(i);
            g.call = lettura.record[i].valore(u"CALL");
            g.motivo = errore;
            letti.inutilizzabili << descriviGuasto(g);
        }
    }
    return letti;
}

QString ContattiLetti::fraseNonLetti() const
{
    // The records skipped whole are already listed one by one; only contacts beyond them need the
    // sentence: 3 not read and 3 skipped give nothing, 4 give it.
    if (nonLetti <= scartati)
        return QString();
    return QStringLiteral("Il file sembra contenere %1 collegamenti (campi CALL e QSO_DATE): %2, perché "
                          "scritti in una forma che il formato ADIF non prevede (marcatori senza «<» o «>», "
                          "record senza <EOR>).")
        .arg(apparenti)
        .arg(nonLetti == 1 ? QStringLiteral("1 non si è potuto leggere")
                           : QStringLiteral("%1 non si sono potuti leggere").arg(nonLetti));
}

Archivio leggiArchivio(store::Database &db, QString *errore)
{
    Archivio a;
    // errore is dereferenced throughout, so it must point to a string; each later read runs only
    // if the earlier ones left it empty.
    a.sezioni = store::leggiSezioni(db, errore);
    if (errore->isEmpty())
        a.conservati = store::leggiCollegamenti(db, errore);
    if (errore->isEmpty())
        a.cartoline = store::leggiCartoline(db, errore).invii;
    // Any failure gives an empty archive, never a partial one.
    if (!errore->isEmpty())
        return {};
    return a;
}

bool PropostaContatti::stessa(const PropostaContatti &altra) const
{
    // Proposals are compared in full, but the kept contacts and the cards only by their counts.
    return abbinamento.proposte == altra.abbinamento.proposte &&
           scrittura.nuovi.size() == altra.scrittura.nuovi.size() &&
           adif::confermeNuove(scrittura) == adif::confermeNuove(altra.scrittura) &&
           cartoline.invii.size() == altra.cartoline.invii.size();
}

PropostaContatti proponi(const Archivio &archivio, const QList<adif::Contatto> &contatti,
                         const adif::Opzioni &opzioni, const QString &file, const QDateTime &quando)
{
    PropostaContatti p;
    p.abbinamento = adif::abbina(archivio.sezioni, contatti, opzioni);
    const QString nome = QFileInfo(file).fileName();
    QList<store::Collegamento> arrivati;
    QList<QString> codici;
    for (int c = 0; c < contatti.size(); ++c) {
        // codici stays parallel to contatti, one entry per contact and empty when unmatched,
        // because cartolineImportate receives both lists.
        const int s = p.abbinamento.sezioneDi.value(c, -1);
        codici.append(s >= 0 ? archivio.sezioni[s].codice.trimmed() : QString());
        if (s < 0)
            continue;
        // Every kind is kept, whatever counts for the records today; an eQSL without the
        // guarantee is no confirmation at all while the user asks for it.
        adif::Contatto k = contatti[c];
        k.conferme =
            adif::confermeCheContano(k, adif::TutteLeConferme | (opzioni.conferme & adif::SoloEqslAg));
        arrivati.append(adif::collegamento(k, codici.last(), nome, quando));
    }
    // A held contact that a confirmed one replaces is not lost: kept, if it is not yet.
    for (const adif::Proposta &x : p.abbinamento.proposte) {
        const adif::Sezione &s = archivio.sezioni[x.sezione];
        // Only proposals made for a confirmation, and only when the section's current contact is
        // not yet among the kept ones.
        if (x.perConferma && adif::collegamentoDellaScheda(archivio.conservati, s) < 0)
            arrivati.append(adif::collegamentoDaScheda(s, QStringLiteral("scheda della sezione"), quando));
    }
    p.scrittura = adif::daConservare(archivio.conservati, arrivati);
    p.cartoline = registro::cartolineImportate(archivio.cartoline, contatti, codici, nome, quando);
    return p;
}

QString scriviProposta(store::Database &db, const Archivio &archivio, const PropostaContatti &proposta)
{
    // The section updates are worked out again from archivio, so it must be the archive the
    // proposal was made on.
    return store::scriviImportazione(db, adif::aggiornamenti(archivio.sezioni, proposta.abbinamento),
                                     proposta.scrittura, proposta.cartoline);
}

QString riepilogoContatti(const PropostaContatti &fatta, int contattiLetti, const QStringList &danneggiati,
                          const QStringList &inutilizzabili)
{
    const adif::Abbinamento &a = fatta.abbinamento;
    // Counts the proposals of one kind of action.
    const auto quante = [&a](adif::Azione azione) {
        return std::count_if(a.proposte.begin(), a.proposte.end(),
                             [azione](const adif::Proposta &p) { return p.azione == azione; });
    };
    QString testo = QStringLiteral("Importazione completata.\n\n"
                                   "Contatti letti: %1\n"
                                   "Abbinati a una sezione: %2\n"
                                   "Sezioni aggiornate: %3\n"
                                   "    nuovi collegamenti: %4\n"
                                   "    collegamenti sostituiti: %5\n"
                                   "    conferme: %6\n"
                                   "Nominativi senza sezione: %7\n"
                                   "Collegamenti conservati: %8 nuovi, %9 nuove conferme\n")
                        .arg(contattiLetti)
                        .arg(a.abbinati)
                        .arg(a.daScrivere())
                        .arg(quante(adif::Azione::Nuovo))
                        .arg(quante(adif::Azione::Sostituzione))
                        .arg(a.conferme())
                        .arg(a.nonAbbinati.size())
                        .arg(fatta.scrittura.nuovi.size())
                        .arg(adif::confermeNuove(fatta.scrittura));
    if (!fatta.cartoline.vuota())
        testo += QStringLiteral("QSL inviate registrate: %1\n").arg(fatta.cartoline.invii.size());
    // Up to ten names, each on its own indented line: the "; " separators of primi become line
    // breaks.
    if (!danneggiati.isEmpty())
        testo += QStringLiteral("Record importati con un campo perso o riparato: %1\n    %2\n")
                     .arg(danneggiati.size())
                     .arg(primi(danneggiati, 10).replace(QStringLiteral("; "), QStringLiteral("\n    ")));
    if (!inutilizzabili.isEmpty())
        testo += QStringLiteral("Record non validi saltati: %1\n    %2\n")
                     .arg(inutilizzabili.size())
                     .arg(primi(inutilizzabili, 10).replace(QStringLiteral("; "), QStringLiteral("\n    ")));
    if (!a.nonAbbinati.isEmpty() || !inutilizzabili.isEmpty())
        testo +=
            QStringLiteral("\nL'elenco dei nominativi senza sezione e dei record non validi si può salvare "
                           "con «Salva non abbinati».\n");
    return testo;
}

ServizioImportazione::ServizioImportazione(store::Database &db, const QString &cartella, Copia copia)
    : m_db(db)
    , m_cartella(cartella)
    , m_copia(copia)
{}

QString ServizioImportazione::Esito::messaggio(const QString &nessuno) const
{
    QString minuscolo = nessuno;
    // The lower-case form continues a sentence after a colon: "Nessun collegamento..." becomes
    // "nessun collegamento...".
    if (!minuscolo.isEmpty())
        minuscolo[0] = minuscolo[0].toLower();
    switch (tipo) {
    case CopiaNonRiuscita:
        return QStringLiteral("Impossibile fare la copia di sicurezza dell'archivio in %1 (%2).\n\n%3.")
            .arg(QDir::toNativeSeparators(copia), errore, nessuno);
    case ScritturaNonRiuscita:
        return QStringLiteral("Importazione non riuscita (%1).\n\nL'archivio non è stato modificato: %2.")
            .arg(errore, minuscolo);
    default:
        return QString();
    }
}

QString ServizioImportazione::Esito::rigaCopia() const
{
    return QStringLiteral("\nCopia di sicurezza dell'archivio com'era prima: %1")
        .arg(QDir::toNativeSeparators(copia));
}

ServizioImportazione::Esito ServizioImportazione::scrivi(const std::function<Ricontrollo()> &ricontrolla,
                                                         const std::function<QString()> &scrittura,
                                                         const QDateTime &quando)
{
    Esito esito;
    // The records may have changed in another window since the proposal was shown: what is
    // written must be what the user saw.
    switch (ricontrolla()) {
    case Ricontrollo::Fallito:
        esito.tipo = Esito::Fallito;
        return esito;
    case Ricontrollo::Cambiata:
        esito.tipo = Esito::Cambiata;
        return esito;
    case Ricontrollo::Uguale:
        break;
    }
    if (occupato)
        occupato(true);
    // In PrimaScrittura mode a backup is made only while none has succeeded yet, because
    // m_copiaFatta is set only after success; a failed backup is tried again on the next write.
    if (m_copia == Copia::OgniScrittura || m_copiaFatta.isEmpty()) {
        const store::Copia copia = store::copiaDiSicurezza(m_db, m_cartella, quando, prefissoCopie);
        // Kept even on failure, since the message names the place where the backup was attempted.
        esito.copia = copia.file;
        if (!copia.errore.isEmpty()) {
            // Every early return after occupato(true) must also call it with false, or the window
            // would stay busy.
            if (occupato)
                occupato(false);
            esito.tipo = Esito::CopiaNonRiuscita;
            esito.errore = store::spiegaErrore(copia.errore);
            return esito;
        }
        m_copiaFatta = copia.file;
        // Old backups are pruned only after a new one has succeeded.
        if (copieTenute > 0)
            store::potaCopie(m_cartella, prefissoCopie, copieTenute);
    }
    // The write runs only after the recheck and the backup have succeeded; its error text, if any,
    // is explained for the user.
    const QString errore = scrittura();
    if (occupato)
        occupato(false);
    if (!errore.isEmpty()) {
        esito.tipo = Esito::ScritturaNonRiuscita;
        esito.errore = store::spiegaErrore(errore);
        return esito;
    }
    esito.tipo = Esito::Scritta;
    return esito;
}

}  // namespace registro
