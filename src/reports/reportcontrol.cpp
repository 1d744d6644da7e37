/*
 * Runs a print job from settings stored one at a time through imposta, with Action 1 starting it
 * through esegui. componi reads and parses the template, then builds the named values from the
 * template's formulas, the window's formula entries, the station and today's date. It checks every
 * name the template uses against the table's columns, builds both selection conditions and the
 * sort keys, reads the rows and works out each section's kinds of confirmation. componiTesto turns
 * all of this into a Composition, which goes to a preview dialog, the default printer or a PDF
 * file. Each failure goes through avvisa, which also records it in m_ultimoErrore.
 */
#include "reports/reportcontrol.h"

#include "app/fileprogramma.h"
#include "app/messageservice.h"
#include "app/sessione.h"
#include "app/stazione.h"
#include "registro/conservazione.h"
#include "registro/diploma.h"
#include "store/engine/formula.h"
#include "store/engine/localeformat.h"
#include "store/tabelle/conservati.h"
#include "store/tabelle/righestampa.h"
#include "store/tabelle/tarvoni.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QSet>
#include <QWidget>

using reports::Composition;

namespace {

// Title of every message that avvisa shows.
const QString TITOLO_AVVISI = QStringLiteral("Stampa");
// Name of the record list in the template data; the body is split around it, and only the body may
// name it.
const QString LISTA_RECORD = QStringLiteral("record");

// How a column's values are turned into text.
enum class Genere { Testo, Data, Numero, SiNo };

// What the declared type of a column says about how to show its values.
Genere genereDa(const QString &tipoDichiarato)
{
    // The checks run in order and the first substring found wins: "DATETIME" gives Data, "BIGINT"
    // gives Numero, and "TEXT" or an empty type gives Testo.
    const QString t = tipoDichiarato.toUpper();
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return Genere::Data;
    if (t.contains(QLatin1String("BOOL")))
        return Genere::SiNo;
    if (t.contains(QLatin1String("INT")) || t.contains(QLatin1String("REAL")) ||
        t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")) ||
        t.contains(QLatin1String("NUM")))
        return Genere::Numero;
    return Genere::Testo;
}

QString testoValore(const QVariant &v, Genere g)
{
    // A null value prints as empty text whatever the column's kind.
    if (v.isNull())
        return {};
    switch (g) {
    case Genere::Data: {
        const QString s = v.toString();
        // Only the first ten characters are parsed. The value is shown in the user's date format,
        // without any time, only when it is exactly a date or the date is followed by 'T' or a
        // space; anything else is shown as stored.
        const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
        if (d.isValid() && (s.size() == 10 || s[10] == u'T' || s[10] == u' '))
            return store::formatUserDate(d);
        return s;
    }
    case Genere::Numero: {
        bool ok = false;
        // A value that does not convert to a number is shown as stored, not as zero.
        const double x = v.toDouble(&ok);
        return ok ? store::formatUserNumber(x) : v.toString();
    }
    case Genere::SiNo: {
        bool ok = false;
        // Any nonzero number reads "Sì" and zero reads "No"; text that is not a number is shown as
        // is.
        const double x = v.toDouble(&ok);
        return ok ? (x != 0 ? QStringLiteral("Sì") : QStringLiteral("No")) : v.toString();
    }
    case Genere::Testo:
        break;
    }
    return v.toString();
}

// Stores the reason when the caller asked for one and yields nullopt, so any optional-returning
// function can end with return fallita(...).
std::nullopt_t fallita(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

// Shared wording for an error tied to a line of the template.
QString erroreModello(const QString &file, int riga, const QString &why)
{
    return QStringLiteral("Il modello di stampa «%1» contiene un errore alla riga %2: %3.")
        .arg(file)
        .arg(riga)
        .arg(why);
}

}  // namespace

// m_window is the parent of dialogs and messages; anteprima also copes with a null window.
ReportControl::ReportControl(Sessione &sessione, Stazione &stazione, MessageService &messages,
                             QWidget *window)
    : m_sessione(sessione)
    , m_stazione(stazione)
    , m_messages(messages)
    , m_window(window)
{}

ReportControl::~ReportControl() = default;

// Formulas and SortFields are keyed by indice, so setting the same index again replaces the
// earlier entry. Action 1 runs the report with only the settings stored so far, so every other
// setting must come first. Unknown settings and other Action values are ignored.
void ReportControl::imposta(int impostazione, int indice, const QVariant &valore)
{
    switch (impostazione) {
    case ReportFileName:
        m_fileModello = valore.toString();
        break;
    case Formulas:
        m_formule.insert(indice, valore.toString());
        break;
    case SortFields:
        m_ordinamenti.insert(indice, valore.toString());
        break;
    case SelectionFormula:
        m_selezione = valore.toString();
        break;
    case Destination:
        m_destinazione = valore.toInt();
        break;
    case PrintFileName:
        m_fileStampa = valore.toString();
        break;
    case Action:
        if (valore.toInt() == 1)
            esegui();
        break;
    default:
        break;
    }
}

void ReportControl::avvisa(const QString &testo)
{
    // Kept before showing, so the caller can read the reason after a run that failed.
    m_ultimoErrore = testo;
    m_messages.mostra(testo, msg::EsclamativoOk, TITOLO_AVVISI, m_window);
}

namespace reports {

QString rifiutoStampaSuFile(const Sessione &sessione, const QPrinter &printer)
{
    // A printer with no output file prints to a device and is never refused; otherwise
    // rifiutoSalvataggio decides about the file.
    const QString file = printer.outputFileName();
    return file.isEmpty() ? QString() : rifiutoSalvataggio(sessione, file);
}

std::optional<ReportTemplate> leggiModello(const QString &fileModello, QString *error)
{
    // The checks run in order: no name, not a file, not readable, then a parse error, which is
    // reported with the template line it names.
    const QString file = QDir::toNativeSeparators(fileModello);
    if (fileModello.isEmpty())
        return fallita(error, QStringLiteral("Non è stato indicato il modello di stampa."));
    if (!QFileInfo(fileModello).isFile())
        return fallita(error, QStringLiteral("Il modello di stampa «%1» non esiste.").arg(file));
    QFile f(fileModello);
    if (!f.open(QIODevice::ReadOnly))
        return fallita(
            error,
            QStringLiteral("Il modello di stampa «%1» non si può leggere: %2.").arg(file, f.errorString()));
    TemplateError te;
    auto modello = parseReportTemplate(f.readAll(), &te);
    if (!modello)
        return fallita(error, erroreModello(file, te.line, te.message));
    return modello;
}

QString confermaDellaRiga(const QString &stato, unsigned tipi)
{
    // Only a status of confermato or accreditato, after trimming and uppercasing, gets a text. For
    // example, tipi holding card and LoTW gives "QSL, LoTW".
    const QString s = stato.trimmed().toUpper();
    if (s != diploma::STATO_CONFERMATO && s != diploma::STATO_ACCREDITATO)
        return QString();
    if (!tipi)
        tipi = adif::ConfermaCartacea;  // marked by hand: C means the card arrived
    QStringList nomi;
    if (tipi & adif::ConfermaCartacea)
        nomi << QStringLiteral("QSL");
    if (tipi & adif::ConfermaLotw)
        nomi << QStringLiteral("LoTW");
    if (tipi & adif::ConfermaEqsl)
        nomi << QStringLiteral("eQSL");
    return nomi.join(QStringLiteral(", "));
}

QHash<QString, QString> frasiConferme(unsigned tipi)
{
    // Fills the three phrases confermati, possesso and altreconferme. Every branch sets all three
    // keys, which is why nomeSconosciuto can learn them from frasiConferme(0).
    QHash<QString, QString> f;
    const bool cartoline = tipi & adif::ConfermaCartacea;
    const bool lotw = tipi & adif::ConfermaLotw, eqsl = tipi & adif::ConfermaEqsl;
    // This branch also covers tipi 0, so a listing with no confirmed row still gets the card
    // wording.
    if (!lotw && !eqsl) {
        // Every row a card (or no row): the words the application has always had.
        f.insert(QStringLiteral("confermati"), QStringLiteral("dalla cartolina QSL"));
        f.insert(QStringLiteral("possesso"),
                 QStringLiteral("le relative cartoline QSL sono in mio possesso"));
        f.insert(QStringLiteral("altreconferme"), QString());
        return f;
    }
    QStringList da, servizi;
    if (cartoline)
        da << QStringLiteral("dalla cartolina QSL");
    if (lotw) {
        da << QStringLiteral("da LoTW");
        servizi << QStringLiteral("LoTW");
    }
    if (eqsl) {
        da << QStringLiteral("da eQSL");
        servizi << QStringLiteral("eQSL");
    }
    // With one source, that source alone. With more, all but the last are joined by commas and the
    // last by " o ": card, LoTW and eQSL give "dalla cartolina QSL, da LoTW o da eQSL".
    const QString elenco = da.size() == 1 ? da[0]
                                          : QStringList(da.mid(0, da.size() - 1)).join(QStringLiteral(", ")) +
                                                QStringLiteral(" o ") + da.last();
    f.insert(QStringLiteral("confermati"),
             da.size() == 1 ? elenco : elenco + QStringLiteral(", come indicato per ciascuno"));
    const QString registrate =
        servizi.size() == 1
            ? QStringLiteral("le conferme %1 sono registrate nel servizio %1").arg(servizi[0])
            : QStringLiteral("le conferme LoTW ed eQSL sono registrate nei rispettivi servizi");
    // Without cards, mid(3) drops the leading "le " of registrate, so the phrase reads "le
    // relative conferme LoTW ...".
    f.insert(QStringLiteral("possesso"),
             cartoline ? QStringLiteral("le relative cartoline QSL sono in mio possesso e ") + registrate
                       : QStringLiteral("le relative ") + registrate.mid(3));
    f.insert(QStringLiteral("altreconferme"), QStringLiteral("sì"));
    return f;
}

std::optional<Composition> componiTesto(const ReportTemplate &modello, const QHash<QString, QString> &valori,
                                        const store::RigheStampa &righe, const QString &fileModello,
                                        QString *error, const QHash<QString, unsigned> &conferme)
{
    const QString file = QDir::toNativeSeparators(fileModello);
    // Each record row holds the table's columns in order, then four computed fields placed after
    // them. With five columns, numero is at index 5, stato at 6, pari at 7 and conferma at 8.
    TemplateData dati;
    RecordList &lista = dati.lists[LISTA_RECORD];
    const QStringList &colonne = righe.colonne;
    for (int k = 0; k < colonne.size(); ++k)
        lista.fieldIndex.insert(colonne[k], k);
    const int colNumero = int(colonne.size());
    lista.fieldIndex.insert(QStringLiteral("numero"), colNumero);
    lista.fieldIndex.insert(QStringLiteral("stato"), colNumero + 1);
    lista.fieldIndex.insert(QStringLiteral("pari"), colNumero + 2);
    lista.fieldIndex.insert(QStringLiteral("conferma"), colNumero + 3);
    // Both are -1 when the table lacks the column; the row then has an empty status and no
    // confirmation kinds.
    const int colStato = int(colonne.indexOf(QStringLiteral("sestatus")));
    const int colCodice = int(colonne.indexOf(QStringLiteral("secodice")));
    unsigned tipiElencati = 0;
    std::vector<Genere> generi;
    for (int k = 0; k < colNumero; ++k)
        generi.push_back(genereDa(righe.tipi.value(k)));
    lista.rows.reserve(righe.righe.size());
    for (const QVariantList &valoriRiga : righe.righe) {
        QStringList riga;
        riga.reserve(colNumero + 3);
        for (int k = 0; k < colNumero; ++k)
            riga << testoValore(valoriRiga.value(k), generi[std::size_t(k)]);
        // rows.size() is 0 before the first push, so numbering starts at 1.
        riga << QString::number(lista.rows.size() + 1);
        riga << diploma::nomeStato(colStato >= 0 ? valoriRiga.value(colStato).toString() : QString());
        // rows.size() is odd on the second, fourth and later even rows, counted from 1, so only
        // those get "sì".
        riga << (lista.rows.size() % 2 ? QStringLiteral("sì") : QString());  // even rows, for stripes
        const QString stato = colStato >= 0 ? valoriRiga.value(colStato).toString() : QString();
        // The key comes from adif::chiaveSezione applied to the section code; a section with no
        // kept confirmation gives 0.
        const unsigned tipi =
            colCodice >= 0 ? conferme.value(adif::chiaveSezione(valoriRiga.value(colCodice).toString())) : 0u;
        const QString conferma = confermaDellaRiga(stato, tipi);
        if (!conferma.isEmpty())
            tipiElencati |= tipi ? tipi : unsigned(adif::ConfermaCartacea);
        riga << conferma;
        lista.rows.push_back(std::move(riga));
    }
    // The formula and station values go in first; the phrases and totale are inserted after them
    // and replace any value with the same name.
    dati.values = valori;
    const QHash<QString, QString> frasi = frasiConferme(tipiElencati);
    for (auto it = frasi.cbegin(); it != frasi.cend(); ++it)
        dati.values.insert(it.key(), it.value());
    dati.values.insert(QStringLiteral("totale"), QString::number(lista.rows.size()));

    Composition c;
    QString why;
    // A failed render is reported as too long, with 4096 as the limit. The title is rendered first
    // so it can be stored as "titolo" for the document name and the body.
    if (!modello.title.render(dati, false, &c.title, &why, 4096))
        return fallita(error,
                       QStringLiteral("Il titolo del modello di stampa «%1» è troppo lungo.").arg(file));
    dati.values.insert(QStringLiteral("titolo"), c.title);
    if (!modello.document.render(dati, false, &c.fileName, &why, 4096))
        return fallita(
            error,
            QStringLiteral("Il nome del documento del modello di stampa «%1» è troppo lungo.").arg(file));
    TextTemplate::Split parti;
    // Only a failure that comes with a reason stops the composition.
    if (!modello.body.renderSplit(dati, LISTA_RECORD, true, &parti, &why) && !why.isEmpty())
        return fallita(
            error,
            QStringLiteral("Il modello di stampa «%1» produce un testo troppo grande: %2.").arg(file, why));
    // The text before the record list, one item per record, and the text after it.
    c.before = std::move(parti.before);
    c.items = std::move(parti.items);
    c.after = std::move(parti.after);
    c.pageSize = modello.pageSize;
    c.landscape = modello.landscape;
    c.marginMm = modello.marginMm;
    if (!modello.fontFamily.isEmpty())
        c.font.setFamily(modello.fontFamily);
    c.font.setPointSizeF(modello.fontPoints);
    for (int k = 0; k < 3; ++k) {
        c.header[k] = modello.header[k];
        c.footer[k] = modello.footer[k];
    }
    // Headers and footers are rendered with the same general values as the body.
    c.pageData.values = dati.values;
    return c;
}

}  // namespace reports

namespace {

// The template's formulas with their defaults, replaced by the window's entries.
std::optional<QHash<QString, QString>> valoriFormule(const reports::ReportTemplate &modello,
                                                     const QMap<int, QString> &voci, const QString &file,
                                                     QString *error)
{
    // Starts from the template's defaults. Each non-empty window entry must read name = 'value',
    // and its name is matched to a template formula ignoring case. The value is stored under the
    // template's spelling: an entry "Titolo = 'x'" sets "titolo" when the template defines
    // "titolo". A bad form or an unknown name fails the whole job.
    QHash<QString, QString> valori;
    for (const reports::TemplateFormula &tf : modello.formulas)
        valori.insert(tf.name, tf.value);
    for (auto it = voci.cbegin(); it != voci.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        QString why;
        const auto entry = store::parseFormulaEntry(it.value(), &why);
        if (!entry)
            return fallita(
                error,
                QStringLiteral("La formula «%1» non è scritta nella forma nome = 'valore'.").arg(it.value()));
        QString nome;
        for (const reports::TemplateFormula &tf : modello.formulas)
            if (tf.name.compare(entry->name, Qt::CaseInsensitive) == 0)
                nome = tf.name;
        if (nome.isEmpty())
            return fallita(error, QStringLiteral("Il modello di stampa «%1» non definisce la formula «%2».")
                                      .arg(file, entry->name));
        valori.insert(nome, entry->value);
    }
    return valori;
}

void aggiungiStazione(QHash<QString, QString> &valori, const Stazione &stazione)
{
    // Inserted after the formulas, so these names override a formula with the same name.
    valori.insert(QStringLiteral("stazcall"), stazione.stazcall);
    valori.insert(QStringLiteral("staznome"), stazione.staznome);
    valori.insert(QStringLiteral("stazwwlocator"), stazione.stazwwlocator);
    valori.insert(QStringLiteral("stazvia"), stazione.stazvia);
    valori.insert(QStringLiteral("stazcitta"), stazione.stazcitta);
    valori.insert(QStringLiteral("stazcap"), stazione.stazcap);
    valori.insert(QStringLiteral("stazprovincia"), stazione.stazprovincia);
    valori.insert(QStringLiteral("stazemail"), stazione.stazemail);
}

// The names the template's texts may use: the general ones everywhere, the record's in
// the body, the page numbers in headers and footers.
struct NomiUsabili
{
    // Names every text may use.
    QSet<QString> generali;
    // Names only the body may use.
    QSet<QString> record;

    // The message for the first name of t that may not stand there; empty when none.
    QString errore(const reports::TextTemplate &t, bool inCorpo, bool inPagina, const QString &file) const
    {
        // Stops at the first name not allowed in this text. The body also accepts the record list
        // and its fields, while headers and footers also accept pagina and pagine.
        for (const auto &tag : t.names()) {
            const bool ok = generali.contains(tag.name) ||
                            (inCorpo && (tag.name == LISTA_RECORD || record.contains(tag.name))) ||
                            (inPagina && (tag.name == u"pagina" || tag.name == u"pagine"));
            if (!ok)
                return QStringLiteral(
                           "Il modello di stampa «%1» contiene un errore alla riga %2: il nome «%3» non "
                           "è un campo della tabella né una formula del modello.")
                    .arg(file)
                    .arg(tag.line)
                    .arg(tag.name);
        }
        return {};
    }
};

// The message for the first name in the template's texts that is neither a column of the
// table nor a formula (nor a page number where one may stand); empty when none.
QString nomeSconosciuto(const reports::ReportTemplate &modello, const QStringList &colonne,
                        const QHash<QString, QString> &valori, const QString &file)
{
    // The record names are the columns plus the four computed fields. The general names are every
    // formula, station and oggi key, plus totale, titolo and the confirmation phrases. Texts are
    // checked in a fixed order (body, title, document name, then each header and footer pair), so
    // the message names the first offending name in that order.
    NomiUsabili nomi;
    nomi.record = QSet<QString>(colonne.cbegin(), colonne.cend());
    nomi.record << QStringLiteral("numero") << QStringLiteral("stato") << QStringLiteral("pari")
                << QStringLiteral("conferma");
    for (auto it = valori.cbegin(); it != valori.cend(); ++it)
        nomi.generali << it.key();
    nomi.generali << QStringLiteral("totale") << QStringLiteral("titolo");
    for (const QString &k : reports::frasiConferme(0).keys())
        nomi.generali << k;
    QString e = nomi.errore(modello.body, true, false, file);
    if (e.isEmpty())
        e = nomi.errore(modello.title, false, false, file);
    if (e.isEmpty())
        e = nomi.errore(modello.document, false, false, file);
    for (int k = 0; k < 3 && e.isEmpty(); ++k) {
        e = nomi.errore(modello.header[k], false, true, file);
        if (e.isEmpty())
            e = nomi.errore(modello.footer[k], false, true, file);
    }
    return e;
}

// The window's selection and the template's: both must hold.
std::optional<QList<store::SqlCondition>> condizioniSelezione(const reports::ReportTemplate &modello,
                                                              const QString &selezione,
                                                              const QStringList &colonne, const QString &file,
                                                              QString *error)
{
    QString why;
    // Both texts are parsed against the table's columns and both conditions are returned, so a row
    // must meet both. A template error cites the template's selection line.
    const auto s = store::parseSelection(selezione, store::TABELLA, colonne, &why);
    if (!s)
        return fallita(
            error, QStringLiteral("La condizione di selezione «%1» non è valida: %2.").arg(selezione, why));
    const auto t = store::parseSelection(modello.selection, store::TABELLA, colonne, &why);
    if (!t)
        return fallita(error, erroreModello(file, modello.selectionLine,
                                            QStringLiteral("condizione di selezione non valida: ") + why));
    return QList<store::SqlCondition>{*s, *t};
}

// The sort keys: a window's entry n takes the place of the template's n-th key.
std::optional<QList<store::SortKey>> chiaviOrdinamento(const reports::ReportTemplate &modello,
                                                       const QMap<int, QString> &ordinamenti,
                                                       const QStringList &colonne, const QString &file,
                                                       QString *error)
{
    // Each window entry at key n replaces the template's n-th key, and an entry whose key is out
    // of range is appended in key order. With two template keys and entries {1: "x", 5: "y"}, the
    // result is [first template key, x, y]. Blank entries are skipped.
    QList<QPair<QString, int>> voci;  // text, template line (0: from the window)
    for (const reports::TemplateSortKey &k : modello.sort)
        voci << qMakePair(k.text, k.line);
    for (auto it = ordinamenti.cbegin(); it != ordinamenti.cend(); ++it) {
        if (it.value().trimmed().isEmpty())
            continue;
        if (it.key() >= 0 && it.key() < voci.size())
            voci[it.key()] = qMakePair(it.value(), 0);
        else
            voci << qMakePair(it.value(), 0);
    }
    QList<store::SortKey> ordine;
    for (const auto &v : std::as_const(voci)) {
        QString why;
        const auto k = store::parseSortEntry(v.first, store::TABELLA, colonne, &why);
        if (!k) {
            // A line above 0 means the text came from the template, so the error cites that line;
            // window entries are cited by their own text.
            if (v.second > 0)
                return fallita(
                    error, erroreModello(file, v.second, QStringLiteral("ordinamento non valido: ") + why));
            return fallita(error, QStringLiteral("L'ordinamento «%1» non è valido: %2.").arg(v.first, why));
        }
        ordine << *k;
    }
    return ordine;
}

}  // namespace

std::optional<Composition> ReportControl::componi(QString *error) const
{
    const QString file = QDir::toNativeSeparators(m_fileModello);
    // The template and formulas are checked before the archive, so their errors show even when no
    // archive is open.
    const auto modello = reports::leggiModello(m_fileModello, error);
    if (!modello)
        return std::nullopt;

    auto valori = valoriFormule(*modello, m_formule, file, error);
    if (!valori)
        return std::nullopt;
    aggiungiStazione(*valori, m_stazione);
    // today, for the name of the document
    valori->insert(QStringLiteral("oggi"), QDate::currentDate().toString(Qt::ISODate));

    if (!m_sessione.databaseAperto())
        return fallita(error, store::STAMPA_SENZA_ARCHIVIO);
    QString why;
    const QStringList colonne = store::colonneStampa(*m_sessione.dbprincipale, &why);
    // A non-empty reason marks a failure even though a list came back.
    if (!why.isEmpty())
        return fallita(error, why);
    if (const QString e = nomeSconosciuto(*modello, colonne, *valori, file); !e.isEmpty())
        return fallita(error, e);

    const auto condizioni = condizioniSelezione(*modello, m_selezione, colonne, file, error);
    if (!condizioni)
        return std::nullopt;
    const auto ordine = chiaviOrdinamento(*modello, m_ordinamenti, colonne, file, error);
    if (!ordine)
        return std::nullopt;

    // the records, then the texts
    const auto righe = store::leggiRigheStampa(*m_sessione.dbprincipale, *condizioni, *ordine, &why);
    if (!righe)
        return fallita(error, why);
    // How each section was confirmed, from the kept contacts.
    const QList<store::Collegamento> conservati = store::leggiCollegamenti(*m_sessione.dbprincipale, &why);
    if (!why.isEmpty())
        return fallita(error, why);
    QHash<QString, unsigned> conferme;
    // Only the kinds of confirmation per section key are kept, for lookup by componiTesto.
    const auto perSezione = adif::confermeSezioni(conservati);
    for (auto it = perSezione.cbegin(); it != perSezione.cend(); ++it)
        conferme.insert(it.key(), it->tipi);
    return reports::componiTesto(*modello, *valori, *righe, m_fileModello, error, conferme);
}

void ReportControl::esegui()
{
    // Cleared so that after a run they describe that run only.
    m_ultimoErrore.clear();
    m_ultimePagine = 0;
    QString why;
    const auto c = componi(&why);
    if (!c) {
        avvisa(why);
        return;
    }
    // Any other destination value gets a message and nothing is printed.
    switch (m_destinazione) {
    case Anteprima:
        anteprima(*c);
        break;
    case Stampante:
        stampante(*c);
        break;
    case FilePdf:
        filePdf(*c);
        break;
    default:
        avvisa(QStringLiteral("Destinazione di stampa %1 sconosciuta.").arg(m_destinazione));
        break;
    }
}

void ReportControl::anteprima(const Composition &c)
{
    // The page setup is applied before the dialog opens, and the dialog is sized to 85% of the
    // available area of the window's screen, or of the primary screen when there is no window.
    QPrinter printer(QPrinter::HighResolution);
    reports::applyPageSetup(c, &printer);
    QPrintPreviewDialog dialog(&printer, m_window);
    dialog.setWindowTitle(c.title.isEmpty() ? QStringLiteral("Anteprima di stampa")
                                            : QStringLiteral("Anteprima di stampa - ") + c.title);
    if (const QScreen *s = m_window ? m_window->screen() : QGuiApplication::primaryScreen())
        dialog.resize(s->availableGeometry().size() * 0.85);
    QString paintError;
    // The lambda captures by reference, which holds because exec runs the dialog within this
    // scope. The signal can fire several times, for each repaint and for printing from the dialog.
    // A refusal stops only that paint; paintError keeps the last failure, reported once the dialog
    // closes.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *p) {
        // Printed to a file from the preview's print dialog: never onto the program's files.
        if (const QString rifiuto = reports::rifiutoStampaSuFile(m_sessione, *p); !rifiuto.isEmpty()) {
            avvisa(rifiuto);
            return;
        }
        QString e;
        if (!reports::paintComposition(c, p, &e, &m_ultimePagine))
            paintError = e;
    });
    dialog.exec();
    if (!paintError.isEmpty())
        avvisa(QStringLiteral("La stampa non è riuscita: %1.").arg(paintError));
}

void ReportControl::stampante(const Composition &c)
{
    // Prints straight to the system default printer, with no dialog.
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        avvisa(
            QStringLiteral("Nessuna stampante predefinita disponibile. Sceglierne una nelle impostazioni del "
                           "sistema oppure usare «Anteprima video»."));
        return;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    reports::applyPageSetup(c, &printer);
    QString e;
    if (!reports::paintComposition(c, &printer, &e, &m_ultimePagine))
        avvisa(QStringLiteral("La stampa su «%1» non è riuscita: %2.").arg(info.printerName(), e));
}

void ReportControl::filePdf(const Composition &c)
{
    // Needs the file name set through PrintFileName.
    if (m_fileStampa.isEmpty()) {
        avvisa(QStringLiteral("Non è stato indicato il file PDF da scrivere."));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_fileStampa);
    // Checked before the page setup and painting, so a refused file is never written.
    if (const QString rifiuto = reports::rifiutoStampaSuFile(m_sessione, printer); !rifiuto.isEmpty()) {
        avvisa(rifiuto);
        return;
    }
    reports::applyPageSetup(c, &printer);
    QString e;
    if (!reports::paintComposition(c, &printer, &e, &m_ultimePagine))
        avvisa(QStringLiteral("La stampa non è riuscita: %1.").arg(e));
}
