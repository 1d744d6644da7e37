/*
 * Maps the columns of a CSV list of sections to registry fields by their headers, then checks each
 * non-empty row against the section table and sorts it into new, updated, unchanged or refused,
 * with a reason. confronta works in two passes over the rows: the first collects the non-empty
 * rows and the lines on which each code appears, and the second checks each row and merges its
 * values onto the record it would update. nuove and modifiche then turn the rows into sections to
 * insert and field changes to write. esportaCsv goes the other way, writing table rows as a ';'
 * file with Italian headers.
 */
#include "registro/elenco.h"

#include "store/engine/localeformat.h"

#include <QDate>
#include <QHash>
#include <QSet>

namespace sezioni {

namespace {

// Lower case, no accents, letters and digits only: "Cod." is "cod", "Città" is "citta".
QString semplice(const QString &testo)
{
    // Form D splits "à" into "a" plus a combining mark, which isLetterOrNumber rejects, so
    // accents, spaces and punctuation all drop: "QSL Manager" gives "qslmanager".
    QString out;
    for (QChar c : testo.normalized(QString::NormalizationForm_D))
        if (c.isLetterOrNumber())
            out += c.toLower();
    return out;
}

// One field and every header spelling that names it.
struct Nomi
{
    int campo;
    const char *nomi;  // simplified, separated by '|'
};

// Spellings must already be in the form semplice gives, because campoDaIntestazione compares them
// exactly; a spelling listed under two fields would go to the one that comes first here.
constexpr Nomi NOMI[] = {
    {CODICE, "codice|cod|codtarvone|codtarv|codicesezione|codsezione|secodice"},
    {1 + store::RegNome, "nome|sezione|nomesezione|senome"},
    {1 + store::RegIndirizzo, "indirizzo|via|seindirizzo"},
    {1 + store::RegCap, "cap|secap"},
    {1 + store::RegCitta, "citta|localita|comune|secitta"},
    {1 + store::RegProvincia, "provincia|prov|seprovincia"},
    {1 + store::RegRecapito, "recapito|recapitoposta|serecapito"},
    {1 + store::RegDedica, "intitolazione|dedica|intitolata|senomededica"},
    {1 + store::RegCall, "call|nominativo|secall"},
    {1 + store::RegSpeciale, "speciale|callspeciale|nominativospeciale|sespecial"},
    {1 + store::RegLocatore, "locatore|locator|wwlocator|sewwlocator"},
    {1 + store::RegQslManager, "qslmanager|manager|seqslmanager"},
};

// Fields that the record form writes in capitals.
bool maiuscolo(int campo)
{
    // Used both to put file values in capitals and to compare them with stored values without
    // regard to case.
    return campo == 1 + store::RegProvincia || campo == 1 + store::RegCall ||
           campo == 1 + store::RegSpeciale || campo == 1 + store::RegLocatore ||
           campo == 1 + store::RegQslManager;
}

QString chiave(const QString &codice)
{
    // The same key is built for file codes and table codes, so " ab1 " in the file matches "AB1"
    // in the table.
    return codice.trimmed().toCaseFolded();
}

// Line numbers for a message: {4, 9} gives "4, 9".
QString elenco(const QList<int> &linee)
{
    QStringList t;
    for (int l : linee)
        t << QString::number(l);
    return t.join(QStringLiteral(", "));
}

}  // namespace

QString nomeCampo(int campo)
{
    static const QString nomi[CAMPI] = {
        QStringLiteral("Codice"),         QStringLiteral("Nome"),
        QStringLiteral("Indirizzo"),      QStringLiteral("CAP"),
        QStringLiteral("Città"),          QStringLiteral("Provincia"),
        QStringLiteral("Recapito posta"), QStringLiteral("Intitolazione"),
        QStringLiteral("Call"),           QStringLiteral("Call speciale"),
        QStringLiteral("Locatore"),       QStringLiteral("QSL manager"),
    };
    // NESSUNO or any other number outside 0..CAMPI-1 gives an empty caption.
    return campo >= 0 && campo < CAMPI ? nomi[campo] : QString();
}

int campoDaIntestazione(const QString &intestazione)
{
    const QString s = semplice(intestazione);
    if (s.isEmpty())
        return NESSUNO;
    // First match wins, scanning the table in order and splitting each entry's spellings on every
    // call.
    for (const Nomi &n : NOMI)
        for (const QString &nome : QString::fromLatin1(n.nomi).split(u'|'))
            if (s == nome)
                return n.campo;
    return NESSUNO;
}

QList<int> mappa(const QStringList &intestazione)
{
    QList<int> m;
    QSet<int> presi;
    for (const QString &h : intestazione) {
        const int c = campoDaIntestazione(h);
        // A field already taken by an earlier column is not given again: headers "Cod", "Codice"
        // give CODICE then NESSUNO.
        m << (c != NESSUNO && !presi.contains(c) ? c : NESSUNO);
        presi.insert(c);
    }
    return m;
}

int lunghezzaMassima(int campo)
{
    switch (campo) {
    case CODICE:
        return 15;  // what the record form lets type
    case 1 + store::RegCap:
        return 10;
    case 1 + store::RegProvincia:
        return 10;
    case 1 + store::RegCall:
    case 1 + store::RegSpeciale:
    case 1 + store::RegQslManager:
        return 20;
    case 1 + store::RegLocatore:
        return 6;
    default:
        // Every field not listed above, including the name, address, city and dedication.
        return 255;
    }
}

// Case is ignored because the text is put in capitals first: "jn45ab" becomes "JN45AB" and passes
// (J, N in A-R, 4, 5 digits, A, B in A-X); "JS45" fails because S is past R.
bool locatoreValido(const QString &l)
{
    // Four characters name the square (its centre, where a position is needed): many lists
    // give no more, and the record form takes them as they are.
    if (l.size() != 4 && l.size() != 6)
        return false;
    const QString u = l.toUpper();
    const auto tra = [](QChar c, char da, char a) { return c >= QLatin1Char(da) && c <= QLatin1Char(a); };
    return tra(u[0], 'A', 'R') && tra(u[1], 'A', 'R') && tra(u[2], '0', '9') && tra(u[3], '0', '9') &&
           (u.size() == 4 || (tra(u[4], 'A', 'X') && tra(u[5], 'A', 'X')));
}

int Confronto::conta(Esito e) const
{
    // Each row matching the outcome adds one, as the comparison gives 0 or 1.
    int n = 0;
    for (const Riga &r : righe)
        n += r.esito == e;
    return n;
}

QList<store::Sezione> Confronto::nuove() const
{
    QList<store::Sezione> lista;
    for (const Riga &r : righe)
        if (r.esito == Esito::Nuova) {
            // A new row's values hold only what the file gave, since no stored record was copied
            // into it.
            store::Sezione s;
            s.codice = r.codice;
            s.impostaRegistro(r.valori);
            lista << s;
        }
    return lista;
}

// registro must be the same list given to confronta, because r.esistente is an index into it; only
// the fields in cambiati are sent, each with its new value.
QList<store::ModificaRegistro> Confronto::modifiche(const QList<store::Sezione> &registro) const
{
    QList<store::ModificaRegistro> lista;
    for (const Riga &r : righe)
        if (r.esito == Esito::Aggiornata) {
            store::ModificaRegistro m;
            m.rowid = registro.at(r.esistente).rowid;
            m.codice = registro.at(r.esistente).codice;
            for (int k : r.cambiati)
                m.valori.append({k, r.valori[k]});
            lista << m;
        }
    return lista;
}

Confronto confronta(const csv::Tabella &tabella, const QList<int> &colonne,
                    const QList<store::Sezione> &registro)
{
    Confronto c;
    // Without a code column no row can be keyed, so the result is only the error and no rows.
    if (!colonne.contains(CODICE)) {
        c.errore =
            QStringLiteral("Nessuna colonna del file è il codice della sezione: scegliere quale colonna "
                           "contiene il codice.");
        return c;
    }
    // Row 0 is the header, so 5001 rows in total (5000 data rows) pass and 5002 fail.
    if (tabella.righe.size() - 1 > RIGHE_MASSIME) {
        c.errore = QStringLiteral("Il file ha %1 righe: un elenco di sezioni ne ha qualche centinaio (al "
                                  "massimo %2). Controllare di aver scelto il file giusto.")
                       .arg(tabella.righe.size() - 1)
                       .arg(RIGHE_MASSIME);
        return c;
    }
    // A code key with two or more indices means the table itself repeats that code.
    QHash<QString, QList<int>> nellArchivio;
    for (int i = 0; i < registro.size(); ++i)
        nellArchivio[chiave(registro[i].codice)].append(i);

    // Rows with something in them; the codes that the file names, and on which lines.
    QHash<QString, QList<int>> lineeDelCodice;
    // The first column mapped to the code is used; a column list chosen by the user may name it
    // more than once.
    const int colonnaCodice = int(colonne.indexOf(CODICE));
    for (qsizetype i = 1; i < tabella.righe.size(); ++i) {
        const QStringList &campi = tabella.righe[i];
        // A row whose cells are all blank is left out of righe entirely, and the second pass skips
        // it by line.
        bool vuota = true;
        for (const QString &v : campi)
            vuota = vuota && v.trimmed().isEmpty();
        if (vuota)
            continue;
        Riga r;
        r.linea = tabella.linee.value(i);
        r.codice = campi.value(colonnaCodice).trimmed();
        // Empty codes are not indexed, so rows without a code are never refused as repeated.
        if (!r.codice.isEmpty())
            lineeDelCodice[chiave(r.codice)].append(r.linea);
        c.righe << r;
    }

    int i = 0;
    // Walks the same rows again with i following c.righe; a row is taken only when its line
    // matches the next kept row, which skips the blank rows the first pass dropped.
    for (qsizetype k = 1; k < tabella.righe.size(); ++k) {
        const QStringList &campi = tabella.righe[k];
        if (i >= c.righe.size() || c.righe[i].linea != tabella.linee.value(k))
            continue;  // an empty row
        Riga &r = c.righe[i++];
        // Only the first reason is kept; later checks still run and still fill the values, but
        // they cannot overwrite the reason.
        const auto rifiuta = [&r](const QString &motivo) {
            if (r.motivo.isEmpty()) {
                r.esito = Esito::Rifiutata;
                r.motivo = motivo;
            }
        };
        // Bytes that are not text in the encoding chosen: the row cannot be trusted.
        for (const QString &v : campi)
            if (v.contains(QChar(csv::ILLEGGIBILE))) {
                rifiuta(QStringLiteral("caratteri non leggibili come %1 (la codifica del file si può "
                                       "cambiare)")
                            .arg(csv::nomeCodifica(tabella.codifica)));
                break;
            }
        // Indexed by registry field, that is, the column's field minus one.
        std::array<QString, store::CAMPI_REGISTRO> dalFile;
        for (int col = 0; col < campi.size(); ++col) {
            const int campo = colonne.value(col, NESSUNO);
            // Extra cells beyond the header refuse the row only when they hold text; empty
            // trailing cells are ignored.
            if (col >= colonne.size() && !campi[col].trimmed().isEmpty())
                rifiuta(QStringLiteral("la riga ha %1 campi, l'intestazione %2")
                            .arg(campi.size())
                            .arg(colonne.size()));
            // NESSUNO and CODICE columns carry no registry value; the code was already taken in
            // the first pass.
            if (campo <= CODICE)
                continue;
            QString v = campi[col].trimmed();
            if (maiuscolo(campo))
                v = v.toUpper();
            // The length is measured after trimming and after putting the text in capitals.
            if (v.size() > lunghezzaMassima(campo))
                rifiuta(QStringLiteral("%1 troppo lungo (%2 caratteri, al massimo %3)")
                            .arg(nomeCampo(campo))
                            .arg(v.size())
                            .arg(lunghezzaMassima(campo)));
            if (campo == 1 + store::RegLocatore && !v.isEmpty() && !locatoreValido(v))
                rifiuta(QStringLiteral("locatore «%1» non convertibile (servono quattro o sei caratteri, "
                                       "come JN45 o JN45AB)")
                            .arg(v));
            // When two columns map to the same field, the later column's value wins.
            dalFile[campo - 1] = v;
        }
        if (r.codice.isEmpty())
            rifiuta(QStringLiteral("manca il codice"));
        else if (r.codice.size() > lunghezzaMassima(CODICE))
            rifiuta(QStringLiteral("codice troppo lungo (%1 caratteri, al massimo %2)")
                        .arg(r.codice.size())
                        .arg(lunghezzaMassima(CODICE)));
        const QList<int> linee = lineeDelCodice.value(chiave(r.codice));
        if (linee.size() > 1)
            rifiuta(QStringLiteral("codice ripetuto nel file (righe %1)").arg(elenco(linee)));
        const QList<int> esistenti = nellArchivio.value(chiave(r.codice));
        if (esistenti.size() > 1)
            rifiuta(
                QStringLiteral("codice presente %1 volte nell'archivio: non si sa quale sezione aggiornare")
                    .arg(esistenti.size()));

        // Only an unambiguous match gives a base record; starting from the stored values means the
        // fields the file leaves blank keep what they had.
        if (esistenti.size() == 1) {
            r.esistente = esistenti.first();
            r.valori = registro[r.esistente].registro();
        }
        // A blank value in the file never clears a stored field.
        for (int f = 0; f < store::CAMPI_REGISTRO; ++f) {
            if (dalFile[f].isEmpty())
                continue;
            const QString &ora = r.valori[f];
            // The file value is already in capitals for these fields, so stored "in3abc" equals
            // file "IN3ABC" and nothing changes; other fields must match exactly once the stored
            // value is trimmed.
            const bool uguale = maiuscolo(f + 1) ? ora.trimmed().compare(dalFile[f], Qt::CaseInsensitive) == 0
                                                 : ora.trimmed() == dalFile[f];
            // A new section takes every non-blank value; an existing one takes only the values
            // that differ, each recorded in cambiati.
            if (r.esistente < 0 || !uguale) {
                if (r.esistente >= 0)
                    r.cambiati << f;
                r.valori[f] = dalFile[f];
            }
        }
        // A refused row keeps the Rifiutata outcome that rifiuta set, even though its values were
        // filled.
        if (!r.motivo.isEmpty())
            continue;
        r.esito = r.esistente < 0        ? Esito::Nuova
                  : r.cambiati.isEmpty() ? Esito::Invariata
                                         : Esito::Aggiornata;
    }

    // Table codes whose key is on no line of the file, refused lines included, each listed once
    // under its trimmed form.
    for (const store::Sezione &s : registro)
        if (!lineeDelCodice.contains(chiave(s.codice)) && !c.assenti.contains(s.codice.trimmed()))
            c.assenti << s.codice.trimmed();
    return c;
}

QString descrizione(const Riga &r)
{
    switch (r.esito) {
    case Esito::Nuova:
        return QStringLiteral("Nuova sezione");
    case Esito::Invariata:
        return QStringLiteral("Invariata");
    case Esito::Rifiutata:
        return QStringLiteral("Rifiutata: %1").arg(r.motivo);
    // Names the changed fields in lower case; f is a registry index, so f + 1 is its field number
    // for nomeCampo.
    case Esito::Aggiornata: {
        QStringList nomi;
        for (int f : r.cambiati)
            nomi << nomeCampo(f + 1).toLower();
        return QStringLiteral("Aggiornata: %1").arg(nomi.join(QStringLiteral(", ")));
    }
    }
    return QString();
}

// Columns arrive by their database names; a name without an Italian title is written as it is.
QByteArray esportaCsv(const QStringList &colonne, const QList<QVariantList> &righe, const QLocale &locale)
{
    static const QHash<QString, QString> titoli = {
        {QStringLiteral("secodice"), QStringLiteral("Codice")},
        {QStringLiteral("senome"), QStringLiteral("Nome")},
        {QStringLiteral("seindirizzo"), QStringLiteral("Indirizzo")},
        {QStringLiteral("secap"), QStringLiteral("CAP")},
        {QStringLiteral("secittà"), QStringLiteral("Città")},
        {QStringLiteral("seprovincia"), QStringLiteral("Provincia")},
        {QStringLiteral("serecapito"), QStringLiteral("Recapito posta")},
        {QStringLiteral("senomededica"), QStringLiteral("Intitolazione")},
        {QStringLiteral("secall"), QStringLiteral("Call")},
        {QStringLiteral("sespecial"), QStringLiteral("Call speciale")},
        {QStringLiteral("seqslmanager"), QStringLiteral("QSL manager")},
        {QStringLiteral("sewwlocator"), QStringLiteral("Locatore")},
        {QStringLiteral("sedata"), QStringLiteral("Data")},
        {QStringLiteral("seora"), QStringLiteral("Ora")},
        {QStringLiteral("semodo"), QStringLiteral("Modo")},
        {QStringLiteral("sefrequenza"), QStringLiteral("Frequenza")},
        {QStringLiteral("serst_dato"), QStringLiteral("RST dato")},
        {QStringLiteral("serst_ricevuto"), QStringLiteral("RST ricevuto")},
        {QStringLiteral("sestatus"), QStringLiteral("Stato")},
        {QStringLiteral("seflaghf"), QStringLiteral("HF")},
        {QStringLiteral("seflagvhf"), QStringLiteral("VHF")},
    };
    QList<QStringList> out;
    QStringList testa;
    for (const QString &c : colonne)
        testa << titoli.value(c, c);
    out << testa;
    for (const QVariantList &r : righe) {
        QStringList campi;
        for (int k = 0; k < colonne.size(); ++k) {
            const QVariant v = r.value(k);
            const QString &col = colonne[k];
            // A null value gives an empty cell rather than a text such as "0".
            if (v.isNull()) {
                campi << QString();
            } else if (col == u"sedata") {
                // Dates are read as ISO text; a value that does not parse is written unchanged.
                const QDate d = QDate::fromString(v.toString().trimmed(), Qt::ISODate);
                campi << (d.isValid() ? store::formatUserDate(d, locale) : v.toString());
            } else if (col == u"sefrequenza") {
                campi << store::formatUserNumber(v.toDouble(), locale);
            } else {
                campi << v.toString();
            }
        }
        out << campi;
    }
    return csv::scrivi(out, u';');
}

}  // namespace sezioni
