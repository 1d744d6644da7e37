// tarvoni-makedb <schema.sql> <sections.csv> <database>
// Makes the database file from the table's schema and a section list (UTF-8 CSV with a
// header naming the columns). An existing database is never touched: the user's log
// lives in it. The file is built under a temporary name and renamed when complete.

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

// One CSV record (RFC 4180: quotes around fields, doubled quotes inside).
bool leggiRecord(QTextStream &in, QStringList *campi)
{
    // Clears the output first, so that a false return at the end of the stream leaves an empty
    // list.
    campi->clear();
    if (in.atEnd())
        return false;
    QString campo;
    // Set while inside a quoted field; it is kept across lines, so a quoted field can hold line
    // breaks.
    bool virgolette = false;
    while (!in.atEnd()) {
        QString riga = in.readLine();
        for (qsizetype i = 0; i < riga.size(); ++i) {
            const QChar c = riga[i];
            if (virgolette) {
                // Inside quotes, a doubled quote gives one literal quote and skips the second one:
                // "a""b" yields a"b.
                if (c == u'"' && i + 1 < riga.size() && riga[i + 1] == u'"') {
                    campo += u'"';
                    ++i;
                } else if (c == u'"') {
                    virgolette = false;
                } else {
                    campo += c;
                }
            } else if (c == u'"') {
                virgolette = true;
            } else if (c == u',') {
                campi->append(campo);
                campo.clear();
            } else {
                campo += c;
            }
        }
        // A record ends with its line unless a quote is still open; then the line break becomes
        // part of the field and the next line is read into it.
        if (!virgolette)
            break;
        campo += u'\n';
    }
    // The last field is appended after the loop, so "a,b" gives two fields and an empty line gives
    // one empty field.
    campi->append(campo);
    return true;
}

int errore(const QString &testo)
{
    std::fprintf(stderr, "tarvoni-makedb: %s\n", qPrintable(testo));
    return 1;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return errore(QStringLiteral("uso: tarvoni-makedb <schema.sql> <sezioni.csv> <database>"));
    const QString schema = args[1], csv = args[2], destinazione = args[3];
    // An existing destination ends the run with success, before anything is opened or written.
    if (QFileInfo::exists(destinazione))
        return 0;

    const QString temporaneo = destinazione + QStringLiteral(".tmp");
    // A temporary file left by an earlier run is removed, so the schema runs on an empty file.
    QFile::remove(temporaneo);
    int esito = 0;
    {
        // The connection is named so that removeDatabase below can find it; the enclosing block
        // ends db and q before that call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("makedb"));
        db.setDatabaseName(temporaneo);
        if (!db.open())
            return errore(db.lastError().text());
        QFile fs(schema);
        if (!fs.open(QIODevice::ReadOnly))
            return errore(QStringLiteral("schema illeggibile: ") + schema);
        QSqlQuery q(db);
        QString testo = QString::fromUtf8(fs.readAll());
        // Statements end with ';'; comment lines start with "--".
        QStringList righe;
        for (const QString &r : testo.split(u'\n'))
            if (!r.trimmed().startsWith(QStringLiteral("--")))
                righe.append(r);
        // The schema statements and every insert share one transaction, committed only when esito
        // is still 0 and rolled back otherwise.
        db.transaction();
        for (const QString &istruzione : righe.join(u'\n').split(u';')) {
            if (istruzione.trimmed().isEmpty())
                continue;
            if (!q.exec(istruzione)) {
                esito = errore(q.lastError().text());
                break;
            }
        }
        QFile fc(csv);
        if (esito == 0 && fc.open(QIODevice::ReadOnly)) {
            QTextStream in(&fc);
            in.setEncoding(QStringConverter::Utf8);
            QStringList colonne;
            // The header record names the columns: each is trimmed and quoted, and the
            // placeholders :v0, :v1... are bound by position in the same order.
            leggiRecord(in, &colonne);
            QStringList segnaposti, nomi;
            for (int i = 0; i < colonne.size(); ++i) {
                nomi << u'"' + colonne[i].trimmed() + u'"';
                segnaposti << QStringLiteral(":v%1").arg(i);
            }
            q.prepare(QStringLiteral("INSERT INTO Tarvoni (%1) VALUES (%2)")
                          .arg(nomi.join(u','), segnaposti.join(u',')));
            QStringList campi;
            // Counts records, with the header as 1, so the error message names the record: the
            // third data record reports riga 4, even if a quoted field spans several lines.
            int riga = 1;
            while (esito == 0 && leggiRecord(in, &campi)) {
                ++riga;
                // A blank line reads as one empty field and is skipped rather than reported as a
                // field-count mismatch.
                if (campi.size() == 1 && campi[0].trimmed().isEmpty())
                    continue;
                if (campi.size() != colonne.size()) {
                    esito = errore(QStringLiteral("%1, riga %2: %3 campi invece di %4")
                                       .arg(csv)
                                       .arg(riga)
                                       .arg(campi.size())
                                       .arg(colonne.size()));
                    break;
                }
                for (int i = 0; i < campi.size(); ++i)
                    q.bindValue(i, campi[i].isEmpty() ? QVariant(QMetaType::fromType<QString>()) : campi[i]);
                // A failed insert sets esito, which stops the loop at its next test and leads to
                // the rollback.
                if (!q.exec())
                    esito = errore(q.lastError().text());
            }
        } else if (esito == 0) {
            esito = errore(QStringLiteral("elenco delle sezioni illeggibile: ") + csv);
        }
        if (esito == 0)
            db.commit();
        else
            db.rollback();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("makedb"));
    // The database appears under its final name only when everything succeeded; otherwise the
    // temporary file is removed and the exit code is esito, or 1 when the rename failed.
    if (esito != 0 || !QFile::rename(temporaneo, destinazione)) {
        QFile::remove(temporaneo);
        return esito != 0 ? esito : errore(QStringLiteral("impossibile creare ") + destinazione);
    }
    return 0;
}
