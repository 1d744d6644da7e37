#include "reports/reportcontrol.h"

#include "reports/formula.h"
#include "reports/reporttemplate.h"
#include "startup/avvio.h"
#include "store/localeformat.h"
#include "store/sectiontable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QWidget>

using reports::Composition;

namespace {

const QString TITOLO_AVVISI = QStringLiteral("Stampa");
const QString LISTA_RECORD = QStringLiteral("record");

enum class Genere { Testo, Data, Numero, SiNo };

// What the declared type of a column says about how to show its values.
Genere genereDa(const QString &tipoDichiarato)
{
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
    if (v.isNull())
        return {};
    switch (g) {
    case Genere::Data: {
        const QString s = v.toString();
        const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
        if (d.isValid() && (s.size() == 10 || s[10] == u'T' || s[10] == u' '))
            return store::formatUserDate(d);
        return s;
    }
    case Genere::Numero: {
        bool ok = false;
        const double x = v.toDouble(&ok);
        return ok ? store::formatUserNumber(x) : v.toString();
    }
    case Genere::SiNo: {
        bool ok = false;
        const double x = v.toDouble(&ok);
        return ok ? (x != 0 ? QStringLiteral("Sì") : QStringLiteral("No")) : v.toString();
    }
    case Genere::Testo:
        break;
    }
    return v.toString();
}

QString parolaStato(const QString &lettera)
{
    if (lettera == store::STATO_LAVORATO)
        return QStringLiteral("Lavorato");
    if (lettera == store::STATO_CONFERMATO)
        return QStringLiteral("Confermato");
    if (lettera == store::STATO_ACCREDITATO)
        return QStringLiteral("Accreditato");
    return QStringLiteral("Non lavorato");
}

QString virgolettato(const QString &column)
{
    QString q = column;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

}  // namespace

ReportControl::ReportControl(Avvio &avvio, QWidget *window)
    : m_avvio(avvio)
    , m_window(window)
{}

ReportControl::~ReportControl() = default;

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
    m_ultimoErrore = testo;
    m_avvio.messages.mostra(testo, msg::EsclamativoOk, TITOLO_AVVISI, m_window);
}

std::optional<Composition> ReportControl::componi(QString *error) const
{
    auto fail = [&](const QString &why) -> std::optional<Composition> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QString file = QDir::toNativeSeparators(m_fileModello);
    auto errModello = [&](int riga, const QString &why) {
        return fail(QStringLiteral("Il modello di stampa «%1» contiene un errore alla riga %2: %3.")
                        .arg(file)
                        .arg(riga)
                        .arg(why));
    };

    // --- the template
    if (m_fileModello.isEmpty())
        return fail(QStringLiteral("Non è stato indicato il modello di stampa."));
    if (!QFileInfo(m_fileModello).isFile())
        return fail(QStringLiteral("Il modello di stampa «%1» non esiste.").arg(file));
    QFile f(m_fileModello);
    if (!f.open(QIODevice::ReadOnly))
        return fail(
            QStringLiteral("Il modello di stampa «%1» non si può leggere: %2.").arg(file, f.errorString()));
    reports::TemplateError te;
    const auto modello = reports::parseReportTemplate(f.readAll(), &te);
    if (!modello)
        return errModello(te.line, te.message);

    // --- formulas: the template's defaults, replaced by the window's entries
    QHash<QString, QString> valori;
    for (const reports::TemplateFormula &tf : modello->formulas)
        valori.insert(tf.name, tf.value);
    for (auto it = m_formule.cbegin(); it != m_formule.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        QString why;
        const auto entry = reports::parseFormulaEntry(it.value(), &why);
        if (!entry)
            return fail(
                QStringLiteral("La formula «%1» non è scritta nella forma nome = 'valore'.").arg(it.value()));
        QString nome;
        for (const reports::TemplateFormula &tf : modello->formulas)
            if (tf.name.compare(entry->name, Qt::CaseInsensitive) == 0)
                nome = tf.name;
        if (nome.isEmpty())
            return fail(QStringLiteral("Il modello di stampa «%1» non definisce la formula «%2».")
                            .arg(file, entry->name));
        valori.insert(nome, entry->value);
    }

    // --- the station
    valori.insert(QStringLiteral("stazcall"), m_avvio.stazcall);
    valori.insert(QStringLiteral("staznome"), m_avvio.staznome);
    valori.insert(QStringLiteral("stazwwlocator"), m_avvio.stazwwlocator);
    valori.insert(QStringLiteral("stazvia"), m_avvio.stazvia);
    valori.insert(QStringLiteral("stazcitta"), m_avvio.stazcitta);
    valori.insert(QStringLiteral("stazcap"), m_avvio.stazcap);
    valori.insert(QStringLiteral("stazprovincia"), m_avvio.stazprovincia);
    valori.insert(QStringLiteral("stazemail"), m_avvio.stazemail);

    // --- the table
    if (!m_avvio.dbprincipale || !m_avvio.dbprincipale->isOpen())
        return fail(QStringLiteral("L'archivio non è aperto: non si possono leggere i dati da stampare."));
    QStringList colonne;
    QSqlDatabase db;
    try {
        colonne = m_avvio.dbprincipale->columns(store::TABELLA);
        db = m_avvio.dbprincipale->connection();
    } catch (const store::EngineError &e) {
        return fail(QStringLiteral("Lettura dell'archivio non riuscita (errore %1): %2")
                        .arg(e.number())
                        .arg(e.message()));
    }
    if (colonne.isEmpty() || !db.isOpen())
        return fail(QStringLiteral("L'archivio non contiene la tabella %1.").arg(store::TABELLA));

    // --- names the texts may use
    QSet<QString> nomiRecord(colonne.cbegin(), colonne.cend());
    nomiRecord << QStringLiteral("numero") << QStringLiteral("stato") << QStringLiteral("pari");
    QSet<QString> nomiGenerali;
    for (auto it = valori.cbegin(); it != valori.cend(); ++it)
        nomiGenerali << it.key();
    nomiGenerali << QStringLiteral("totale") << QStringLiteral("titolo");
    auto controlla = [&](const reports::TextTemplate &t, bool inCorpo,
                         bool inPagina) -> std::optional<QString> {
        for (const auto &tag : t.names()) {
            const bool ok = nomiGenerali.contains(tag.name) ||
                            (inCorpo && (tag.name == LISTA_RECORD || nomiRecord.contains(tag.name))) ||
                            (inPagina && (tag.name == u"pagina" || tag.name == u"pagine"));
            if (!ok)
                return QStringLiteral(
                           "Il modello di stampa «%1» contiene un errore alla riga %2: il nome «%3» non "
                           "è un campo della tabella né una formula del modello.")
                    .arg(file)
                    .arg(tag.line)
                    .arg(tag.name);
        }
        return std::nullopt;
    };
    if (auto e = controlla(modello->body, true, false))
        return fail(*e);
    if (auto e = controlla(modello->title, false, false))
        return fail(*e);
    for (int k = 0; k < 3; ++k) {
        if (auto e = controlla(modello->header[k], false, true))
            return fail(*e);
        if (auto e = controlla(modello->footer[k], false, true))
            return fail(*e);
    }

    // --- selection: the window's and the template's, both must hold
    QStringList condizioni;
    QVariantList parametri;
    {
        QString why;
        const auto s = reports::parseSelection(m_selezione, store::TABELLA, colonne, &why);
        if (!s)
            return fail(
                QStringLiteral("La condizione di selezione «%1» non è valida: %2.").arg(m_selezione, why));
        if (!s->sql.isEmpty()) {
            condizioni << u'(' + s->sql + u')';
            parametri << s->values;
        }
        const auto t = reports::parseSelection(modello->selection, store::TABELLA, colonne, &why);
        if (!t)
            return errModello(modello->selectionLine,
                              QStringLiteral("condizione di selezione non valida: ") + why);
        if (!t->sql.isEmpty()) {
            condizioni << u'(' + t->sql + u')';
            parametri << t->values;
        }
    }

    // --- sort: a window's entry n takes the place of the template's n-th key
    QStringList ordine;
    {
        QList<QPair<QString, int>> voci;  // text, template line (0: from the window)
        for (const reports::TemplateSortKey &k : modello->sort)
            voci << qMakePair(k.text, k.line);
        for (auto it = m_ordinamenti.cbegin(); it != m_ordinamenti.cend(); ++it) {
            if (it.value().trimmed().isEmpty())
                continue;
            if (it.key() >= 0 && it.key() < voci.size())
                voci[it.key()] = qMakePair(it.value(), 0);
            else
                voci << qMakePair(it.value(), 0);
        }
        for (const auto &v : std::as_const(voci)) {
            QString why;
            const auto k = reports::parseSortEntry(v.first, store::TABELLA, colonne, &why);
            if (!k) {
                if (v.second > 0)
                    return errModello(v.second, QStringLiteral("ordinamento non valido: ") + why);
                return fail(QStringLiteral("L'ordinamento «%1» non è valido: %2.").arg(v.first, why));
            }
            ordine << virgolettato(k->column) +
                          (k->descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
        }
        ordine << QStringLiteral("rowid");  // equal keys keep the table's order
    }

    // --- the records
    QHash<QString, Genere> generi;
    {
        QSqlQuery info(db);
        if (info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(virgolettato(store::TABELLA))))
            while (info.next())
                generi.insert(info.value(1).toString(), genereDa(info.value(2).toString()));
    }
    QStringList scelte;
    for (const QString &c : std::as_const(colonne))
        scelte << virgolettato(c);
    QString sql = QStringLiteral("SELECT %1 FROM %2")
                      .arg(scelte.join(QStringLiteral(", ")), virgolettato(store::TABELLA));
    if (!condizioni.isEmpty())
        sql += QStringLiteral(" WHERE ") + condizioni.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY ") + ordine.join(QStringLiteral(", "));

    reports::TemplateData dati;
    reports::RecordList &lista = dati.lists[LISTA_RECORD];
    for (int k = 0; k < colonne.size(); ++k)
        lista.fieldIndex.insert(colonne[k], k);
    const int colNumero = int(colonne.size());
    lista.fieldIndex.insert(QStringLiteral("numero"), colNumero);
    lista.fieldIndex.insert(QStringLiteral("stato"), colNumero + 1);
    lista.fieldIndex.insert(QStringLiteral("pari"), colNumero + 2);
    const int colStato = int(colonne.indexOf(QStringLiteral("sestatus")));
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        bool ok = q.prepare(sql);
        for (const QVariant &p : std::as_const(parametri))
            q.addBindValue(p);
        ok = ok && q.exec();
        if (!ok)
            return fail(QStringLiteral("Lettura dell'archivio non riuscita: %1").arg(q.lastError().text()));
        std::vector<Genere> g;
        for (const QString &c : std::as_const(colonne))
            g.push_back(generi.value(c, Genere::Testo));
        while (q.next()) {
            QStringList riga;
            riga.reserve(colNumero + 3);
            for (int k = 0; k < colNumero; ++k)
                riga << testoValore(q.value(k), g[std::size_t(k)]);
            riga << QString::number(lista.rows.size() + 1);
            riga << parolaStato(colStato >= 0 ? q.value(colStato).toString() : QString());
            riga << (lista.rows.size() % 2 ? QStringLiteral("sì") : QString());  // even rows, for stripes
            lista.rows.push_back(std::move(riga));
        }
        if (q.lastError().isValid())
            return fail(QStringLiteral("Lettura dell'archivio non riuscita: %1").arg(q.lastError().text()));
        q.finish();
    }
    dati.values = valori;
    dati.values.insert(QStringLiteral("totale"), QString::number(lista.rows.size()));

    // --- the texts
    Composition c;
    QString why;
    if (!modello->title.render(dati, false, &c.title, &why, 4096))
        return fail(QStringLiteral("Il titolo del modello di stampa «%1» è troppo lungo.").arg(file));
    dati.values.insert(QStringLiteral("titolo"), c.title);
    reports::TextTemplate::Split parti;
    if (!modello->body.renderSplit(dati, LISTA_RECORD, true, &parti, &why) && !why.isEmpty())
        return fail(
            QStringLiteral("Il modello di stampa «%1» produce un testo troppo grande: %2.").arg(file, why));
    c.before = std::move(parti.before);
    c.items = std::move(parti.items);
    c.after = std::move(parti.after);
    c.pageSize = modello->pageSize;
    c.landscape = modello->landscape;
    c.marginMm = modello->marginMm;
    if (!modello->fontFamily.isEmpty())
        c.font.setFamily(modello->fontFamily);
    c.font.setPointSizeF(modello->fontPoints);
    for (int k = 0; k < 3; ++k) {
        c.header[k] = modello->header[k];
        c.footer[k] = modello->footer[k];
    }
    c.pageData.values = dati.values;
    return c;
}

void ReportControl::esegui()
{
    m_ultimoErrore.clear();
    m_ultimePagine = 0;
    QString why;
    const auto c = componi(&why);
    if (!c) {
        avvisa(why);
        return;
    }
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
    QPrinter printer(QPrinter::HighResolution);
    reports::applyPageSetup(c, &printer);
    QPrintPreviewDialog dialog(&printer, m_window);
    dialog.setWindowTitle(c.title.isEmpty() ? QStringLiteral("Anteprima di stampa")
                                            : QStringLiteral("Anteprima di stampa - ") + c.title);
    if (const QScreen *s = m_window ? m_window->screen() : QGuiApplication::primaryScreen())
        dialog.resize(s->availableGeometry().size() * 0.85);
    QString paintError;
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *p) {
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
    if (m_fileStampa.isEmpty()) {
        avvisa(QStringLiteral("Non è stato indicato il file PDF da scrivere."));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_fileStampa);
    reports::applyPageSetup(c, &printer);
    QString e;
    if (!reports::paintComposition(c, &printer, &e, &m_ultimePagine))
        avvisa(QStringLiteral("La stampa non è riuscita: %1.").arg(e));
}
