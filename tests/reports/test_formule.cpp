// The strict readers of the report texts: selection formulas, sort and formula entries,
// the text templates and the template files; and their behaviour on hostile input.

#include "banco.h"
#include "reports/reporttemplate.h"
#include "reports/texttemplate.h"
#include "store/engine/formula.h"
#include "store/tabelle/tarvoni.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

using namespace reports;
using store::parseFormulaEntry;
using store::parseSelection;
using store::parseSortEntry;
using store::SqlCondition;

namespace {

// The table name given to every reader. References must name this table in any case:
// "{TARVONI.SeStatus}" is accepted, while "{msysobjects.name}" and "{secall}" are refused.
const QString TABELLA = QStringLiteral("Tarvoni");

// The list of allowed columns. A reference whose field is not in this list is refused, for example
// "{tarvoni.secal}" or "+{tarvoni.rowid}".
QStringList colonne()
{
    return store::campiTarvoni();
}

}  // namespace

// Qt Test class whose private slots are the test cases. Each slot with a _data companion runs once
// per row of that table. initTestCase opens one SQLite connection for the whole run, and seleziona
// uses it to run accepted conditions against real records.
class TestFormule : public QObject
{
    Q_OBJECT

private:
    // Creates the small log database in initTestCase and gives its file path. The same object must
    // outlive every case that queries the connection.
    ProgramDir pd;
    // The connection has its own name, so it stays apart from Qt's default connection.
    // cleanupTestCase removes it by this same name.
    QString connessione = QStringLiteral("test-formule");

    // The section codes a condition selects from the small log, in code order.
    QStringList seleziona(const SqlCondition &c)
    {
        // Uses the named connection opened in initTestCase. Calling this before initTestCase would
        // get an invalid database.
        QSqlQuery q(QSqlDatabase::database(connessione));
        // An empty c.sql means no WHERE clause, so every record comes back. c.sql is pasted in as
        // it is, and user values arrive only through placeholders. The ORDER BY makes the result
        // comparable with the expected lists, which are in code order.
        const QString sql = QStringLiteral("SELECT secodice FROM Tarvoni") +
                            (c.sql.isEmpty() ? QString() : QStringLiteral(" WHERE ") + c.sql) +
                            QStringLiteral(" ORDER BY secodice");
        // A failed prepare or exec is not reported as a test failure here. It comes back as one
        // string starting with "<", so QCOMPARE shows the SQL error, and inputQualsiasi can spot
        // it by filtering for "<".
        if (!q.prepare(sql))
            return {QStringLiteral("<prepare: %1>").arg(q.lastError().text())};
        for (const QVariant &v : c.values)
            q.addBindValue(v);
        if (!q.exec())
            return {QStringLiteral("<exec: %1>").arg(q.lastError().text())};
        QStringList codici;
        while (q.next())
            codici << q.value(0).toString();
        return codici;
    }

private slots:
    // Builds the small log once and opens its file, named Tarvoni.mdb, through the QSQLITE driver.
    // If the open fails here, every query in later cases fails too.
    void initTestCase()
    {
        pd.creaDatabase(registroPiccolo());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connessione);
        db.setDatabaseName(pd.file(QStringLiteral("Tarvoni.mdb")));
        QVERIFY(db.open());
    }
    void cleanupTestCase()
    {
        // The handle returned by database() is a temporary that is destroyed at the end of this
        // statement. By the next line no copy is left alive for removeDatabase to warn about.
        QSqlDatabase::database(connessione).close();
        QSqlDatabase::removeDatabase(connessione);
    }

    // ------------------------------------------------------------ selection formulas

    void selezioneAccettata_data()
    {
        // Each row holds a formula and the section codes it must select, in code order.
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QStringList>("codici");
        // A formula of only blanks gives no condition, so all nine records are selected.
        QTest::newRow("empty: every record")
            << "  " << QStringList{"0101", "0202", "0303", "0404", "0505", "0606", "0707", "0808", "0909"};
        QTest::newRow("worked, no blank before =")
            << "{tarvoni.sestatus}= 'L'" << QStringList{"0202", "0808"};
        QTest::newRow("confirmed") << "{tarvoni.sestatus} = 'C'" << QStringList{"0101", "0505"};
        QTest::newRow("credited") << "{tarvoni.sestatus} = 'A'" << QStringList{"0303", "0909"};
        QTest::newRow("names in any case") << "{TARVONI.SeStatus}='A'" << QStringList{"0303", "0909"};
        // Inside single-quoted text a doubled quote stands for one quote, so the value compared is
        // L'Aquila.
        QTest::newRow("doubled quote in text") << "{tarvoni.senome} = 'L''Aquila'" << QStringList{"0909"};
        QTest::newRow("double-quoted text")
            << "{tarvoni.senome} = \"Bàri \"\"Levante\"\"\"" << QStringList{"0202"};
        // The whole quoted text is one value bound to a placeholder. It matches no call, so
        // nothing is selected.
        QTest::newRow("text that looks like SQL stays text")
            << "{tarvoni.secall} = 'x'' or 1=1 --'" << QStringList{};
        // #yyyy-mm-dd# and Date(y, m, d) are both date constants. The range is 1 February
        // inclusive up to 11 March exclusive.
        QTest::newRow("date range, both notations")
            << "{tarvoni.sedata} >= #2005-02-01# and {tarvoni.sedata} < Date(2005, 3, 11)"
            << QStringList{"0101", "0303", "0808"};
        QTest::newRow("numbers, negative and decimal")
            << "{tarvoni.sefrequenza} > -1 and {tarvoni.sefrequenza} <= 3.5" << QStringList{"0202", "0505"};
        QTest::newRow("or, not, parentheses and IsNull")
            << "not ({tarvoni.sestatus} = 'N' or IsNull({tarvoni.sestatus})) and ({tarvoni.sestatus} <> '')"
            << QStringList{"0101", "0202", "0303", "0505", "0808", "0909"};
        // This parses as L or (C and frequency 7). Only 0101 of the C records has frequency 7, so
        // the result is 0101 with the two L records.
        QTest::newRow("and binds tighter than or")
            << "{tarvoni.sestatus} = 'L' or {tarvoni.sestatus} = 'C' and {tarvoni.sefrequenza} = 7"
            << QStringList{"0101", "0202", "0808"};
        // A field compared with itself is accepted as a comparison. The time condition alone
        // decides the result.
        QTest::newRow("field against field")
            << "{tarvoni.secall} = {tarvoni.secall} and {tarvoni.seora} < '10'"
            << QStringList{"0303", "0808"};
        // A column name with an accented letter is resolved like any other. The test is true for
        // every record, so all nine come back.
        QTest::newRow("accented column")
            << "{tarvoni.secittà} <> 'x' or IsNull({tarvoni.secittà})"
            << QStringList{"0101", "0202", "0303", "0404", "0505", "0606", "0707", "0808", "0909"};
    }
    void selezioneAccettata()
    {
        QFETCH(QString, formula);
        QFETCH(QStringList, codici);
        QString errore;
        // The result is empty on refusal, and then errore holds the reason.
        const auto c = parseSelection(formula, TABELLA, colonne(), &errore);
        QVERIFY2(c, qPrintable(errore));
        QCOMPARE(seleziona(*c), codici);
        // What the user wrote travels only as bound values, never inside the SQL.
        for (const QVariant &v : c->values)
            if (v.typeId() == QMetaType::QString && v.toString().size() > 3)
                QVERIFY2(!c->sql.contains(v.toString()), qPrintable(c->sql));
        // The same number of placeholders as bound values keeps positional binding aligned. The
        // check in the loop above skips strings of three characters or fewer, because short values
        // such as 'L' could appear in the SQL text by chance.
        QCOMPARE(c->sql.count(u'?'), c->values.size());
    }

    void selezioneRifiutata_data()
    {
        QTest::addColumn<QString>("formula");
        // motivo only has to appear somewhere in the error message; the message need not equal it.
        QTest::addColumn<QString>("motivo");
        QTest::newRow("unknown field") << "{tarvoni.secal} = 'x'"
                                       << "campo sconosciuto {tarvoni.secal}";
        QTest::newRow("other table") << "{msysobjects.name} = 'x'"
                                     << "tabella sconosciuta";
        QTest::newRow("no table") << "{secall} = 'x'"
                                  << "senza il nome della tabella";
        // The tail 1=1 compares two constants. A comparison must involve at least one field, and
        // "--" is not taken as a comment.
        QTest::newRow("always-true tail") << "{tarvoni.secall} = 'x' or 1=1 --"
                                          << "almeno un campo";
        QTest::newRow("second statement") << "{tarvoni.secall} = 'x'; DROP TABLE Tarvoni"
                                          << "carattere non previsto «;»";
        QTest::newRow("comment") << "{tarvoni.secall} = 'x' -- y"
                                 << "parola non riconosciuta «y»";
        QTest::newRow("bare SQL") << "secall = 'x'"
                                  << "parola non riconosciuta «secall»";
        // LIKE is not part of the grammar, so it is rejected as an unknown word rather than passed
        // through to SQL.
        QTest::newRow("LIKE is not offered") << "{tarvoni.secall} like 'I%'"
                                             << "parola non riconosciuta «like»";
        QTest::newRow("open parenthesis") << "({tarvoni.secall} = 'x'"
                                          << "parentesi aperta e mai chiusa";
        QTest::newRow("stray parenthesis") << "{tarvoni.secall} = 'x')"
                                           << "parentesi chiusa senza quella aperta";
        QTest::newRow("unclosed text") << "{tarvoni.secall} = 'x"
                                       << "senza la virgoletta di chiusura";
        QTest::newRow("unclosed reference") << "{tarvoni.secall = 'x'"
                                            << "senza la '}'";
        // The two notations give different messages for an impossible date: "data non valida" for
        // #...# and "data inesistente" for Date().
        QTest::newRow("impossible date") << "{tarvoni.sedata} = #2005-02-30#"
                                         << "data non valida";
        QTest::newRow("impossible Date()") << "{tarvoni.sedata} = Date(2005,2,30)"
                                           << "data inesistente";
        QTest::newRow("Date() short") << "{tarvoni.sedata} = Date(2005,2)"
                                      << "Date(anno, mese, giorno)";
        // Found by fuzzing: a year past int was cast before its range was checked.
        QTest::newRow("Date() year beyond any int") << "{tarvoni.sedata} < Date(200644444444,1,1)"
                                                    << "Date(anno, mese, giorno)";
        QTest::newRow("no operator") << "{tarvoni.secall} 'x'"
                                     << "manca l'operatore";
        QTest::newRow("cut short") << "{tarvoni.secall} = "
                                   << "finisce a metà";
        QTest::newRow("double =") << "{tarvoni.secall} == 'x'"
                                  << "qui serve un campo o una costante";
        QTest::newRow("two conditions without and") << "{tarvoni.secall} = 'x' {tarvoni.secall} = 'y'"
                                                    << "testo in più";
        QTest::newRow("number glued to a word") << "{tarvoni.serst_dato} = 59abc"
                                                << "numero non valido";
        QTest::newRow("garbage") << "\x01\x02 ç"
                                 << "carattere non previsto";
        // Sixty levels of parentheses are past the reader's depth limit. The inner comparison is
        // valid, so depth alone causes the refusal.
        QTest::newRow("nesting too deep")
            << QString(60, u'(') + "{tarvoni.secall} = 'x'" + QString(60, u')') << "troppe parentesi";
        QTest::newRow("not chain too deep") << QStringLiteral("not ").repeated(60) + "{tarvoni.secall} = 'x'"
                                            << "troppe parentesi o negazioni";
        // The text is otherwise a valid comparison, so only its length of over ten thousand
        // characters refuses it.
        QTest::newRow("too long") << "{tarvoni.secall} = '" + QString(10001, u'x') + "'"
                                  << "troppo lunga";
    }
    void selezioneRifiutata()
    {
        QFETCH(QString, formula);
        QFETCH(QString, motivo);
        QString errore;
        const auto c = parseSelection(formula, TABELLA, colonne(), &errore);
        // If a formula is accepted when it should not be, the SQL it produced is printed to
        // explain why.
        QVERIFY2(!c, qPrintable(c ? c->sql : QString()));
        QVERIFY2(errore.contains(motivo), qPrintable(errore));
    }

    // ------------------------------------------------------------ sort and formula entries

    void ordinamento_data()
    {
        QTest::addColumn<QString>("voce");
        QTest::addColumn<QString>("colonna");  // empty: refused
        // The direction is checked only for rows that must be accepted.
        QTest::addColumn<bool>("decrescente");
        QTest::newRow("call") << "+{tarvoni.secall}"
                              << "secall" << false;
        QTest::newRow("date") << "+{tarvoni.sedata}"
                              << "sedata" << false;
        QTest::newRow("code") << "+{tarvoni.secodice}"
                              << "secodice" << false;
        // Refused, while the descending row below with mixed case and a trailing blank is
        // accepted.
        QTest::newRow("blank inside the braces") << "  - { tarvoni.sedata}"
                                                 << "" << false;
        // The column comes back in the lowercase form from the column list, not as typed in the
        // entry.
        QTest::newRow("descending") << "-{Tarvoni.SEDATA} "
                                    << "sedata" << true;
        // A leading + or - is required; a bare field is refused.
        QTest::newRow("no sign") << "{tarvoni.secall}"
                                 << "" << false;
        // Anything after the closing brace is refused, so SQL words cannot be appended to the
        // sort.
        QTest::newRow("SQL after the field") << "+{tarvoni.secall} DESC"
                                             << "" << false;
        QTest::newRow("two fields") << "+{tarvoni.secall}{tarvoni.senome}"
                                    << "" << false;
        QTest::newRow("unknown field") << "+{tarvoni.rowid}"
                                       << "" << false;
        QTest::newRow("sign alone") << "+"
                                    << "" << false;
    }
    void ordinamento()
    {
        QFETCH(QString, voce);
        QFETCH(QString, colonna);
        QFETCH(bool, decrescente);
        QString errore;
        // A refusal must always come with a non-empty reason; an acceptance gives the column and
        // its direction.
        const auto k = parseSortEntry(voce, TABELLA, colonne(), &errore);
        if (colonna.isEmpty()) {
            QVERIFY2(!k, qPrintable(voce));
            QVERIFY(!errore.isEmpty());
            return;
        }
        QVERIFY2(k, qPrintable(errore));
        QCOMPARE(k->column, colonna);
        QCOMPARE(k->descending, decrescente);
    }

    void formula_data()
    {
        QTest::addColumn<QString>("voce");
        // An empty expected name marks a row that must be refused.
        QTest::addColumn<QString>("nome");  // empty: refused
        QTest::addColumn<QString>("valore");
        QTest::newRow("log call") << "logcall = 'IZ0XYZ'"
                                  << "logcall"
                                  << "IZ0XYZ";
        QTest::newRow("award kind") << "tipodiploma = 'Avanzamento'"
                                    << "tipodiploma"
                                    << "Avanzamento";
        QTest::newRow("no blanks") << "callrich='IZ0XYZ'"
                                   << "callrich"
                                   << "IZ0XYZ";
        // The value is everything between the outer quotes. An inner quote is kept as it is,
        // unlike in selection formulas where it must be doubled.
        QTest::newRow("quote inside the value") << "callrich = 'O'NEIL'"
                                                << "callrich"
                                                << "O'NEIL";
        // An empty quoted value is accepted and gives an empty string.
        QTest::newRow("empty value") << "logcall = ''"
                                     << "logcall"
                                     << "";
        QTest::newRow("no =") << "logcall 'x'"
                              << ""
                              << "";
        QTest::newRow("no name") << "= 'x'"
                                 << ""
                                 << "";
        QTest::newRow("no quotes") << "logcall = x"
                                   << ""
                                   << "";
        QTest::newRow("unclosed") << "logcall = 'x"
                                  << ""
                                  << "";
        // The name must be a single word, so a blank inside it is refused.
        QTest::newRow("name with a blank") << "log call = 'x'"
                                           << ""
                                           << "";
    }
    void formula()
    {
        QFETCH(QString, voce);
        QFETCH(QString, nome);
        QFETCH(QString, valore);
        QString errore;
        // No table or column list is passed, so formula names are not checked against fields.
        const auto f = parseFormulaEntry(voce, &errore);
        if (nome.isEmpty()) {
            QVERIFY(!f);
            QVERIFY(!errore.isEmpty());
            return;
        }
        QVERIFY2(f, qPrintable(errore));
        QCOMPARE(f->name, nome);
        QCOMPARE(f->value, valore);
    }

    // ------------------------------------------------------------ text templates

    void testoModello_data()
    {
        QTest::addColumn<QString>("modello");
        QTest::addColumn<QString>("atteso");
        // With escaping on (the true passed to render), & < > " and ' become entities. A value
        // containing markup therefore cannot add tags to the output.
        QTest::newRow("value escaped") << "<b>{{nome}}</b>"
                                       << "<b>A &amp; B &lt;x&gt; &quot;q&quot; l&#39;a</b>";
        // An unknown name renders as empty text; it is not an error.
        QTest::newRow("unknown name is empty") << "[{{nessuno}}]"
                                               << "[]";
        // For each row, names found in fieldIndex take that row's column. logcall is not a field,
        // so it falls back to the top-level value.
        QTest::newRow("list repeated, fields and top level inside")
            << "{{#record}}{{numero}}:{{call}}/{{logcall}};{{/record}}"
            << "1:IQ1AA/IZ0XYZ;2:IQ2BB/IZ0XYZ;";
        // An inverted section renders only when its list has no rows. "vuota" exists but is empty,
        // while "record" has two rows.
        QTest::newRow("inverted on a full list") << "{{^record}}vuoto{{/record}}"
                                                 << "";
        QTest::newRow("inverted on an empty list") << "{{^vuota}}vuoto{{/vuota}}"
                                                   << "vuoto";
        // A plain value works as a condition. logcall is non-empty, so "si" is shown; nessuno is
        // unknown, so "no" is not.
        QTest::newRow("value as a condition") << "{{#logcall}}si{{/logcall}}{{#nessuno}}no{{/nessuno}}"
                                              << "si";
        // name=value compares without regard to case. tipo is "Diploma", so =diploma is true and
        // gives D; =Avanzamento is false, so the inverted section gives !A.
        QTest::newRow("comparison, case aside")
            << "{{#tipo=diploma}}D{{/tipo=diploma}}{{^tipo=Avanzamento}}!A{{/tipo=Avanzamento}}"
            << "D!A";
        // Inside the list the comparison reads the current row's field. Only IQ2BB has stato C.
        QTest::newRow("comparison on a record field")
            << "{{#record}}{{#stato=C}}{{call}}{{/stato=C}}{{/record}}"
            << "IQ2BB";
        // A {{! ...}} comment is dropped even when it contains braces. Blanks around a name inside
        // a tag are ignored.
        QTest::newRow("comment and blanks in tags") << "a{{! a comment {with braces} }}b{{ logcall }}"
                                                    << "abIZ0XYZ";
        // Only a double brace opens a tag; single braces are copied as they are.
        QTest::newRow("single braces are text") << "{ {nome} }"
                                                << "{ {nome} }";
    }
    void testoModello()
    {
        QFETCH(QString, modello);
        QFETCH(QString, atteso);
        TemplateData d;
        d.values = {{"nome", "A & B <x> \"q\" l'a"}, {"logcall", "IZ0XYZ"}, {"tipo", "Diploma"}};
        // fieldIndex maps a field name to its position in each row. call is position 0, stato 1
        // and numero 2.
        RecordList &r = d.lists["record"];
        r.fieldIndex = {{"call", 0}, {"stato", 1}, {"numero", 2}};
        r.rows = {{"IQ1AA", "L", "1"}, {"IQ2BB", "C", "2"}};
        // operator[] creates an empty list, so "vuota" is a known name with no rows. That is
        // different from an unknown name.
        d.lists["vuota"];
        TemplateError e;
        // The second argument is the number given to the template's first line.
        const auto t = TextTemplate::parse(modello, 1, &e);
        QVERIFY2(t, qPrintable(e.message));
        QString out;
        QVERIFY(t->render(d, true, &out));
        QCOMPARE(out, atteso);
    }

    void testoModelloRifiutato_data()
    {
        QTest::addColumn<QString>("modello");
        QTest::addColumn<int>("riga");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("section never closed") << "a\n{{#record}}\nb\n" << 12 << "non è chiusa";
        QTest::newRow("closed by another name")
            << "{{#a}}\n\n{{/b}}" << 13 << "non chiude la sezione «a» aperta alla riga 11";
        QTest::newRow("closing without opening") << "x\n{{/a}}" << 12 << "mai aperta";
        QTest::newRow("tag never closed") << "x\ny {{nome\n" << 12 << "senza la chiusura";
        QTest::newRow("triple braces") << "{{{nome}}}" << 11 << "non è previsto";
        QTest::newRow("empty name") << "{{#}}" << 11 << "nome non valido";
        QTest::newRow("blank inside a name") << "{{no me}}" << 11 << "nome non valido";
        QTest::newRow("nesting too deep")
            << QStringLiteral("{{#a}}").repeated(40) << 11 << "una dentro l'altra";
    }
    void testoModelloRifiutato()
    {
        QFETCH(QString, modello);
        QFETCH(int, riga);
        QFETCH(QString, motivo);
        TemplateError e;
        // Starting at 11 instead of 1 shows that the reported lines count from the given start.
        QVERIFY(!TextTemplate::parse(modello, 11, &e));
        QVERIFY2(e.message.contains(motivo), qPrintable(e.message));
        QCOMPARE(e.line, riga);
    }

    // A list repeated inside itself grows as a power of its length: the renderer stops.
    void testoTroppoGrande()
    {
        TemplateData d;
        RecordList &r = d.lists["record"];
        r.fieldIndex = {{"call", 0}};
        // With 200 rows and six nested repeats, the innermost tag would render 200^6 =
        // 64,000,000,000,000 times.
        for (int i = 0; i < 200; ++i)
            r.rows.push_back({QStringLiteral("IQ%1").arg(i)});
        const auto t = TextTemplate::parse(QStringLiteral("{{#record}}").repeated(6) + "{{call}}" +
                                           QStringLiteral("{{/record}}").repeated(6));
        QVERIFY(t);
        QString out, errore;
        // The last argument, 1 << 20 = 1,048,576, is the size cap. Rendering stops with false and
        // a reason instead of growing without bound.
        QVERIFY(!t->render(d, true, &out, &errore, 1 << 20));
        QVERIFY2(errore.contains("supera"), qPrintable(errore));
    }

    void testoDiviso()
    {
        TemplateData d;
        RecordList &r = d.lists["record"];
        r.fieldIndex = {{"call", 0}};
        r.rows = {{"A"}, {"B"}, {"C"}};
        const auto t = TextTemplate::parse(
            "<t>{{#record}}<tr>{{call}}</tr>{{/record}}</t>{{#record}}{{call}}{{/record}}");
        QVERIFY(t);
        TextTemplate::Split s;
        // Only the first section over "record" is split into items. Everything after it, including
        // the second section rendered whole, goes into s.after.
        QVERIFY(t->renderSplit(d, "record", true, &s));
        QCOMPARE(s.before, QStringLiteral("<t>"));
        QCOMPARE(s.items, (std::vector<QString>{"<tr>A</tr>", "<tr>B</tr>", "<tr>C</tr>"}));
        QCOMPARE(s.after, QStringLiteral("</t>ABC"));
        QString tutto;
        QVERIFY(t->render(d, true, &tutto));
        // The parts joined in order must equal the plain rendering, so splitting loses and adds
        // nothing.
        QCOMPARE(s.before + s.items[0] + s.items[1] + s.items[2] + s.after, tutto);
    }

    // ------------------------------------------------------------ template files

    void fileModello()
    {
        const QByteArray testo = "\xEF\xBB\xBF# commento\r\n"
                                 "formula logcall = 'IZ0XYZ'\r\n"
                                 "FORMULA tipo = ''\n"
                                 "selezione {tarvoni.sestatus} = 'C'\n"
                                 "ordinamento +{tarvoni.secodice}\n"
                                 "ordinamento -{tarvoni.sedata}\n"
                                 "pagina a4 orizzontale\n"
                                 "margini 7,5\n"
                                 "carattere 9 DejaVu Serif\n"
                                 "titolo LOG {{logcall}}\n"
                                 "intestazione A | {{logcall}}\n"
                                 "piede x | Pagina {{pagina}} di {{pagine}} | z\n"
                                 "corpo\n"
                                 "<p>{{logcall}}</p>\n";
        TemplateError e;
        const auto m = parseReportTemplate(testo, &e);
        QVERIFY2(m, qPrintable(QStringLiteral("%1 (riga %2)").arg(e.message).arg(e.line)));
        QCOMPARE(m->formulas.size(), 2);
        QCOMPARE(m->formulas[0].name, QStringLiteral("logcall"));
        QCOMPARE(m->formulas[0].value, QStringLiteral("IZ0XYZ"));
        QCOMPARE(m->formulas[1].line, 3);
        // The selection is kept as raw text here, so parsing it against the columns is left to
        // parseSelection.
        QCOMPARE(m->selection, QStringLiteral("{tarvoni.sestatus} = 'C'"));
        QCOMPARE(m->selectionLine, 4);
        QCOMPARE(m->sort.size(), 2);
        QCOMPARE(m->sort[1].text, QStringLiteral("-{tarvoni.sedata}"));
        QVERIFY(m->landscape);
        // "margini 7,5" accepts a decimal comma, giving 7.5 mm.
        QCOMPARE(m->marginMm, 7.5);
        QCOMPARE(m->fontPoints, 9.0);
        // After the size in points, the rest of the line, blanks included, is the font family.
        QCOMPARE(m->fontFamily, QStringLiteral("DejaVu Serif"));
        TemplateData d;
        d.values = {{"logcall", "IZ0XYZ"}, {"pagina", "2"}, {"pagine", "3"}};
        QString s;
        // "A | {{logcall}}" has two parts. They fill the left and right slots and leave the middle
        // empty. Parts are trimmed, and headers are rendered without escaping.
        QVERIFY(m->header[0].render(d, false, &s) && s == "A");
        QVERIFY(m->header[1].isEmpty());
        QVERIFY(m->header[2].render(d, false, &s) && s == "IZ0XYZ");
        QVERIFY(m->footer[1].render(d, false, &s) && s == "Pagina 2 di 3");
        // The body keeps the newline that ends its last line.
        QVERIFY(m->body.render(d, true, &s) && s == "<p>IZ0XYZ</p>\n");
    }

    void fileModelloRifiutato_data()
    {
        QTest::addColumn<QByteArray>("testo");
        QTest::addColumn<int>("riga");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("unknown directive")
            << QByteArray("# x\n\nstampante HP\ncorpo\n") << 3 << "direttiva sconosciuta";
        QTest::newRow("bad formula") << QByteArray("formula logcall\ncorpo\n") << 1 << "formula non valida";
        // Formula names clash regardless of case, so a and A collide. The message cites the first
        // definition.
        QTest::newRow("formula twice")
            << QByteArray("formula a = ''\nformula A = 'x'\ncorpo\n") << 2 << "già definita alla riga 1";
        // A second selezione line is refused even when it is empty.
        QTest::newRow("two selections")
            << QByteArray("selezione {tarvoni.secall} = 'x'\nselezione\ncorpo\n") << 2 << "una sola riga";
        QTest::newRow("sort without a field") << QByteArray("ordinamento\ncorpo\n") << 1 << "vuole un campo";
        QTest::newRow("page size") << QByteArray("pagina B5\ncorpo\n") << 1
                                   << "formato di pagina sconosciuto";
        QTest::newRow("orientation") << QByteArray("pagina A4 obliqua\ncorpo\n") << 1
                                     << "orientamento sconosciuto";
        QTest::newRow("margins") << QByteArray("margini molti\ncorpo\n") << 1 << "millimetri";
        QTest::newRow("font size") << QByteArray("carattere 200\ncorpo\n") << 1 << "punti da 4 a 40";
        // Headers and footers have at most three parts: left, middle and right.
        QTest::newRow("four footer parts") << QByteArray("piede a|b|c|d\ncorpo\n") << 1 << "al più tre parti";
        // Tags in the title are parsed with the file's line number, here 2.
        QTest::newRow("tag error in the title")
            << QByteArray("\ntitolo {{#a}}\ncorpo\n") << 2 << "non è chiusa";
        QTest::newRow("text after corpo") << QByteArray("corpo <p>\n") << 1 << "da solo";
        QTest::newRow("no corpo") << QByteArray("formula a = ''\n\n") << 3 << "manca la riga «corpo»";
        QTest::newRow("body error on its own line")
            << QByteArray("formula a = ''\ncorpo\n<p>\n{{/a}}\n") << 4 << "mai aperta";
        // A lone byte above 0x7F that does not form a UTF-8 sequence refuses the file and reports
        // its line.
        QTest::newRow("not UTF-8") << QByteArray("# ok\ntitolo Citt\xe0\ncorpo\n") << 2 << "UTF-8";
        // A directive must be a bare word followed by a blank; "formula:" is not one.
        QTest::newRow("punctuation as a directive")
            << QByteArray("formula: a\ncorpo\n") << 1 << "riga non riconosciuta";
    }
    void fileModelloRifiutato()
    {
        QFETCH(QByteArray, testo);
        QFETCH(int, riga);
        QFETCH(QString, motivo);
        TemplateError e;
        QVERIFY(!parseReportTemplate(testo, &e));
        QVERIFY2(e.message.contains(motivo), qPrintable(e.message));
        QCOMPARE(e.line, riga);
    }

    // The shipped templates read as they are.
    void modelliDistribuiti_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("formule");
        QTest::newRow("log") << "log.rpt" << QStringList{"logcall"};
        QTest::newRow("application") << "accredito.rpt" << QStringList{"callrich", "tipodiploma"};
    }
    void modelliDistribuiti()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, formule);
        QFile f(ProgramDir::dataDir() + file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        TemplateError e;
        // The raw bytes are passed, so decoding and the BOM are handled by parseReportTemplate.
        const auto m = parseReportTemplate(f.readAll(), &e);
        QVERIFY2(m, qPrintable(QStringLiteral("%1 riga %2: %3").arg(file).arg(e.line).arg(e.message)));
        QStringList nomi;
        for (const TemplateFormula &t : m->formulas)
            nomi << t.name;
        // The names must match in file order.
        QCOMPARE(nomi, formule);
    }

    // ------------------------------------------------------------ hostile input

    // Random edits of real texts: every reader answers with a result or a reason, and
    // never crashes (the sanitizer build checks the memory side).
    void inputQualsiasi()
    {
        QFile f(ProgramDir::dataDir() + QStringLiteral("log.rpt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The template is decoded once. Each round edits a copy as text and encodes it again for
        // the reader.
        const QString modello = QString::fromUtf8(f.readAll());
        const QStringList formule = {
            "{tarvoni.sestatus}= 'L'", "not ({tarvoni.sedata} >= Date(2005,2,1) or IsNull({tarvoni.secall}))",
            "{tarvoni.sefrequenza} < -3.5 and {tarvoni.senome} <> 'L''A'", "#2005-01-01#"};
        // These are fragments that mean something to the readers. The last three add characters
        // that are hard to encode or terminate: a non-ASCII literal, an unpaired surrogate and
        // NUL.
        const QStringList pezzi = {"{{",
                                   "}}",
                                   "{{#",
                                   "{{^",
                                   "{{/",
                                   "{",
                                   "}",
                                   "'",
                                   "\"",
                                   "(",
                                   ")",
                                   "#",
                                   "=",
                                   "<",
                                   ">",
                                   "-",
                                   ".",
                                   ",",
                                   "and ",
                                   "or ",
                                   "not ",
                                   "Date(",
                                   "IsNull(",
                                   "record",
                                   "\n",
                                   "|",
                                   "corpo\n",
                                   "\xc3",
                                   QString(QChar(0xD800)),
                                   QString(QChar(0))};
        // A fixed seed makes every run try the same 3000 inputs, so any failure can be reproduced.
        QRandomGenerator rng(20050201);
        TemplateData dati;
        dati.values = {{"logcall", "IZ0XYZ"}};
        RecordList &r = dati.lists["record"];
        r.fieldIndex = {{"secall", 0}};
        r.rows = {{"IQ1AA"}, {"IQ2BB"}};
        int accettati = 0;
        for (int i = 0; i < 3000; ++i) {
            // One input in three edits the template file. The others cycle through the four
            // formulas.
            const bool suModello = i % 3 == 0;
            QString s = suModello ? modello : formule[i % formule.size()];
            // bounded(6) gives 0 to 5, so each input gets 1 to 6 edits.
            const int modifiche = 1 + int(rng.bounded(6));
            for (int k = 0; k < modifiche; ++k) {
                // The bound is size + 1, so an insertion can land at the very end.
                const qsizetype at = qsizetype(rng.bounded(quint32(s.size() + 1)));
                switch (rng.bounded(3)) {
                case 0:
                    s.insert(at, pezzi[rng.bounded(quint32(pezzi.size()))]);
                    break;
                case 1:
                    // Removes up to 19 characters; QString::remove clips a count that runs past
                    // the end.
                    s.remove(at, qsizetype(rng.bounded(20)));
                    break;
                default:
                    // bounded(low, high) excludes high, so this inserts a code unit from 0x20 to
                    // 0x2FFF. That range stays below the surrogates.
                    s.insert(at, QChar(char16_t(rng.bounded(0x20, 0x3000))));
                    break;
                }
            }
            if (suModello) {
                TemplateError e;
                const auto m = parseReportTemplate(s.toUtf8(), &e);
                if (m) {
                    ++accettati;
                    QString out;
                    // The result is ignored, and only returning matters. The 1 << 22 cap bounds
                    // templates whose edits nest "record" inside itself.
                    m->body.render(dati, true, &out, nullptr, 1 << 22);
                } else {
                    // A refusal must carry both a message and a line number of at least 1.
                    QVERIFY2(!e.message.isEmpty() && e.line >= 1, qPrintable(s.left(200)));
                }
                // A byte prefix may cut a multi-byte sequence, and one random byte is added to it.
                // This exercises the UTF-8 check; the outcome is not inspected.
                const QByteArray grezzi = s.toUtf8().left(int(rng.bounded(quint32(s.size() + 1))));
                parseReportTemplate(grezzi + QByteArray(1, char(rng.bounded(256))), &e);
            } else {
                QString errore;
                const auto c = parseSelection(s, TABELLA, colonne(), &errore);
                // An accepted condition must run cleanly. The error strings from seleziona start
                // with "<", and real codes are digits.
                if (c)
                    QCOMPARE(seleziona(*c).filter(QStringLiteral("<")), QStringList());
                else
                    QVERIFY2(!errore.isEmpty(), qPrintable(s));
                // Cleared so that a reason left over from parseSelection cannot satisfy the check
                // that follows.
                errore.clear();
                if (!parseSortEntry(s, TABELLA, colonne(), &errore))
                    QVERIFY(!errore.isEmpty());
                // The result is ignored; the call only has to return.
                parseFormulaEntry(s, &errore);
            }
        }
        // Checks that some edited templates are still accepted, so the rendering path above was
        // actually exercised.
        QVERIFY(accettati > 0);  // the edits leave some templates valid: rendering runs too
    }
};

// Runs every slot of TestFormule with the given arguments. It returns QTest's result, which is
// nonzero when any case fails.
int runFormuleTests(int argc, char **argv)
{
    TestFormule t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_formule.moc"
