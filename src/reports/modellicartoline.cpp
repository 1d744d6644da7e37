/*
 * Turns the card records into rows of text for table views: the cards waiting to go out, the
 * reminders for unanswered cards and the cards already sent. Each model derives from
 * TabellaCartoline, builds one string list per row in imposta() and hands the whole list to
 * mostra(). The headers given to each constructor fix the columns, so the order of the cells built
 * in imposta() must follow them. Dates go through dataUtente, which shows them the way the user
 * reads dates.
 */
#include "reports/modellicartoline.h"

#include "app/testovisibile.h"
#include "store/engine/localeformat.h"

#include <QHash>

namespace reports {

QString dataUtente(const QString &iso)
{
    // Only the first ten characters, the date part of an ISO date-time, are parsed. A string that
    // does not parse is shown as it is, so the text is not lost.
    const QDate d = QDate::fromString(iso.left(10), Qt::ISODate);
    return d.isValid() ? store::formatUserDate(d) : iso;
}

QString dataUtente(const QDate &d)
{
    return d.isValid() ? store::formatUserDate(d) : QString();
}

QString dataOraQso(const QString &data, const QString &ora)
{
    const QString d = dataUtente(data);
    // The time follows the date after one space only when it is not blank. A contact with no time
    // shows just its date.
    return ora.trimmed().isEmpty() ? d : d + u' ' + ora.trimmed();
}

namespace {

// The dates of the cards sent again after the first.
QString altreDate(const QList<store::Invio> &invii)
{
    QStringList altre;
    // Starts from the second send, since the first send has its own column. With zero or one send
    // the result is an empty string.
    for (qsizetype i = 1; i < invii.size(); ++i)
        altre << dataUtente(invii[i].data);
    return altre.join(QStringLiteral(", "));
}

}  // namespace

TabellaCartoline::TabellaCartoline(const QStringList &intestazioni, QObject *parent)
    : QAbstractTableModel(parent)
    , m_intestazioni(intestazioni)
{}

int TabellaCartoline::rowCount(const QModelIndex &parent) const
{
    // The model is a flat table, so a valid parent means a child level, which has no rows.
    return parent.isValid() ? 0 : int(m_celle.size());
}

int TabellaCartoline::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_intestazioni.size());
}

QVariant TabellaCartoline::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_celle.size())
        return {};
    // value() gives an empty string for a column past the row's cells, so a short row shows
    // blanks.
    return testoVisibile(m_celle[index.row()].value(index.column()));
}

QVariant TabellaCartoline::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    // value() gives an empty string for a section past the headers.
    return m_intestazioni.value(section);
}

void TabellaCartoline::mostra(QList<QStringList> celle)
{
    // The reset brackets the swap of the whole list, so attached views drop their old rows and
    // reload them all.
    beginResetModel();
    m_celle = std::move(celle);
    endResetModel();
}

ModelloCoda::ModelloCoda(QObject *parent)
    : TabellaCartoline({QStringLiteral("Sezione"), QStringLiteral("Nome"), QStringLiteral("Call"),
                        QStringLiteral("Stato"), QStringLiteral("QSO"), QStringLiteral("Via"),
                        QStringLiteral("Indirizzo"), QStringLiteral("QSL manager")},
                       parent)
{}

void ModelloCoda::imposta(const QList<registro::DaInviare> &coda)
{
    QList<QStringList> celle;
    for (const registro::DaInviare &d : coda) {
        const store::Sezione &s = d.sezione;
        const registro::IndirizzoPostale indirizzo = registro::indirizzoPostale(s);
        celle << QStringList{
            s.codice.trimmed(),
            s.nome.trimmed(),
            d.call,
            s.stato.trimmed().toUpper(),
            dataOraQso(s.data, s.ora),
            registro::testoVia(d.via),
            indirizzo.via.isEmpty() ? QString() : indirizzo.via + QStringLiteral(", ") + indirizzo.capCitta,
            s.qslmanager.trimmed().toUpper()};
    }
    mostra(celle);
}

ModelloSolleciti::ModelloSolleciti(QObject *parent)
    : TabellaCartoline({QStringLiteral("Sezione"), QStringLiteral("Nome"), QStringLiteral("Call"),
                        QStringLiteral("QSO"), QStringLiteral("Inviata"), QStringLiteral("Reinviata"),
                        QStringLiteral("Via"), QStringLiteral("In attesa da")},
                       parent)
{}

void ModelloSolleciti::imposta(const QList<Riga> &righe, const QDate &oggi)
{
    QList<QStringList> celle;
    for (const Riga &r : righe) {
        const registro::Sollecito &x = r.sollecito;
        const registro::CartolinaContatto &c = x.cartolina;
        celle << QStringList{x.sezione.codice.trimmed(),
                             x.sezione.nome.trimmed(),
                             r.call,
                             dataOraQso(c.dataQso, c.oraQso),
                             c.primo().isValid() ? dataUtente(c.primo()) : QStringLiteral("data ignota"),
                             altreDate(c.invii),
                             registro::testoVia(c.via()),
                             registro::attesa(c.primo(), oggi)};
    }
    mostra(celle);
}

ModelloInviate::ModelloInviate(QObject *parent)
    : TabellaCartoline({QStringLiteral("Sezione"), QStringLiteral("Nome"), QStringLiteral("Call"),
                        QStringLiteral("QSO"), QStringLiteral("Inviata"), QStringLiteral("Reinviata"),
                        QStringLiteral("Via"), QStringLiteral("Ricevuta")},
                       parent)
{}

void ModelloInviate::imposta(const QList<registro::CartolinaContatto> &cartoline,
                             const QList<store::Sezione> &sezioni,
                             const QList<store::Collegamento> &conservati, const QString &filtro,
                             const QString &via)
{
    QHash<QString, const store::Sezione *> perCodice;
    // When two sections share a key, the first one wins. The pointers point into `sezioni` and are
    // used only within this call.
    for (const store::Sezione &s : sezioni)
        if (!perCodice.contains(registro::chiaveCodice(s.codice)))
            perCodice.insert(registro::chiaveCodice(s.codice), &s);
    QList<QStringList> celle;
    for (const registro::CartolinaContatto &c : cartoline) {
        const store::Sezione *s = perCodice.value(registro::chiaveCodice(c.codice));
        // A card with no call takes the section's call sign in upper case, but only when a section
        // was found for its code.
        const QString call = c.call.isEmpty() && s ? s->nominativo().toUpper() : c.call;
        // The filter keeps a card whose code or call contains it, ignoring case. An empty filter
        // keeps every card.
        if (!filtro.isEmpty() && !c.codice.contains(filtro, Qt::CaseInsensitive) &&
            !call.contains(filtro, Qt::CaseInsensitive))
            continue;
        // The card is kept if any of its sends went by `via`. An empty `via` keeps all cards.
        bool stessaVia = via.isEmpty();
        for (const store::Invio &i : c.invii)
            stessaVia = stessaVia || i.via == via;
        if (!stessaVia)
            continue;
        QStringList vie;
        // Each via name is listed once, in the order of the first send that used it. Sends whose
        // via has no text are skipped.
        for (const store::Invio &i : c.invii)
            if (!registro::testoVia(i.via).isEmpty() && !vie.contains(registro::testoVia(i.via)))
                vie << registro::testoVia(i.via);
        const registro::Conferma k = registro::conferma(s, conservati, c);
        QString ricevuta;
        // The received date of a paper card comes first. State "C" shows as "sì (C)" only when
        // there are no other confirmations.
        if (!k.cartolina.isEmpty())
            ricevuta = QStringLiteral("QSL ") + dataUtente(k.cartolina);
        else if (s && s->stato.trimmed().toUpper() == u"C" && k.altre.isEmpty())
            ricevuta = QStringLiteral("sì (C)");
        // Other confirmations follow after a comma. For example, a card date plus one other
        // confirmation becomes "QSL <date>, <other>".
        if (!k.altre.isEmpty())
            ricevuta = (ricevuta.isEmpty() ? QString() : ricevuta + QStringLiteral(", ")) +
                       k.altre.join(QStringLiteral(", "));
        // This is the last resort: a confirmed contact with nothing written so far shows the
        // section's state in brackets.
        if (ricevuta.isEmpty() && k.confermata)
            ricevuta = QStringLiteral("sì (%1)").arg(s ? s->stato.trimmed().toUpper() : QString());
        celle << QStringList{c.codice,
                             s ? s->nome.trimmed() : QString(),
                             call,
                             dataOraQso(c.dataQso, c.oraQso),
                             c.invii.first().data.isEmpty() ? QStringLiteral("data ignota")
                                                            : dataUtente(c.invii.first().data),
                             altreDate(c.invii),
                             vie.join(QStringLiteral(", ")),
                             ricevuta};
    }
    mostra(celle);
}

}  // namespace reports
