// The ADIF reader and writer, the reading of contacts, the matching to the sections and
// the export records: pure functions, checked on small files shaped like real ones.

#include "registro/abbinamento.h"
#include "registro/adif.h"
#include "registro/conservazione.h"
#include "registro/contatti.h"
#include "registro/importazione.h"

#include <QLocale>
#include <QTest>
#include <QTimeZone>

#include <algorithm>

using namespace adif;

namespace {

// Records as compact text: "NAME=value;NAME=value|NAME=value" (one '|' per record).
QString testo(const QList<Record> &record)
{
    // Values are not escaped, so a blank or line break in a value shows as written in the expected
    // strings; the header is passed as a list of one record.
    QStringList r;
    for (const Record &x : record) {
        QStringList c;
        for (const Campo &f : x.campi)
            c << f.nome + u'=' + f.valore;
        r << c.join(u';');
    }
    return r.join(u'|');
}

// A LoTW report as the service sends it: a banner, a header of its own fields, then
// records with band and frequency, HHMMSS times and APP_LoTW_* fields.
const QByteArray LOTW = "ARRL Logbook of the World Status Report\n"
                        "Generated at 2024-03-02 10:11:12\n"
                        "for IZ0XYZ\n"
                        "Query:\n"
                        "    QSL ONLY: YES\n"
                        "\n"
                        "<PROGRAMID:4>LoTW\n"
                        "<APP_LoTW_LASTQSL:19>2024-03-01 18:02:44\n"
                        "<APP_LoTW_NUMREC:1>2\n"
                        "\n"
                        "<eoh>\n"
                        "\n"
                        "<APP_LoTW_OWNCALL:6>IZ0XYZ\n"
                        "<STATION_CALLSIGN:6>IZ0XYZ\n"
                        "<CALL:6>IQ1XTO\n"
                        "<BAND:3>20M\n"
                        "<FREQ:8>14.07400\n"
                        "<MODE:3>FT8\n"
                        "<APP_LoTW_MODEGROUP:4>DATA\n"
                        "<QSO_DATE:8>20240115\n"
                        "<TIME_ON:6>101500\n"
                        "<QSL_RCVD:1>Y\n"
                        "<QSLRDATE:8>20240301\n"
                        "<eor>\n"
                        "\n"
                        "<APP_LoTW_OWNCALL:6>IZ0XYZ\n"
                        "<CALL:8>IQ1XCN/P\n"
                        "<BAND:3>40M\n"
                        "<MODE:4>MFSK\n"
                        "<SUBMODE:3>FT4\n"
                        "<QSO_DATE:8>20240116\n"
                        "<TIME_ON:6>183000\n"
                        "<QSL_RCVD:1>N\n"
                        "<eor>\n";

// Builds a contact the matcher can use: its key comes from chiaveCall as the reader would set it,
// the time is fixed at "12.00", an empty date string gives an invalid QDate, and indice is the
// contact's position in the file.
Contatto c(const QString &call, const QString &data, unsigned conferme = 0, const QString &proprio = {},
           int indice = 0)
{
    Contatto x;
    x.call = call;
    x.chiave = chiaveCall(call);
    x.data = QDate::fromString(data, Qt::ISODate);
    x.ora = QStringLiteral("12.00");
    x.conferme = conferme;
    x.statoProprio = proprio;
    x.indice = indice;
    return x;
}

// A section without a date gets no time either, like a record never worked.
Sezione sezione(const QString &codice, const QString &call, const QString &special, const QString &stato,
                const QString &data)
{
    Sezione s;
    s.codice = codice;
    s.nome = QStringLiteral("Sezione ") + codice;
    s.call = call;
    s.special = special;
    s.stato = stato;
    s.data = data;
    if (!data.isEmpty())
        s.ora = QStringLiteral("12.00");
    return s;
}

// Five sections: one not worked (with a special call), one worked on 2023-05-01, one
// confirmed and one credited with a contact, one marked worked without a contact.
QList<Sezione> sezioniProva()
{
    // abbina's results address sections by index (p.sezione), so this order matters: 0101 is index
    // 0, 0105 index 4.
    return {
        sezione(QStringLiteral("0101"), QStringLiteral("IQ1XTO"), QStringLiteral("II1XTO"),
                QStringLiteral("N"), {}),
        sezione(QStringLiteral("0102"), QStringLiteral("IQ1XCN"), {}, QStringLiteral("L"),
                QStringLiteral("2023-05-01")),
        sezione(QStringLiteral("0103"), QStringLiteral("IQ1YCN"), {}, QStringLiteral("C"),
                QStringLiteral("2023-05-01")),
        sezione(QStringLiteral("0104"), QStringLiteral("IQ1XAL"), {}, QStringLiteral("A"),
                QStringLiteral("2022-01-01")),
        sezione(QStringLiteral("0105"), QStringLiteral("IQ1XAT"), {}, QStringLiteral("L"), {}),
    };
}

// Short action names, so that each abbina row fits in one string; the empty string after the
// switch covers values outside the listed ones.
QString nomeAzione(Azione a)
{
    switch (a) {
    case Azione::Nuovo:
        return QStringLiteral("nuovo");
    case Azione::Sostituzione:
        return QStringLiteral("sostituzione");
    case Azione::Conferma:
        return QStringLiteral("conferma");
    case Azione::GiaRegistrato:
        return QStringLiteral("gia");
    case Azione::AltroCollegamento:
        return QStringLiteral("altro");
    }
    return {};
}

}  // namespace

class TestAdif : public QObject
{
    Q_OBJECT

private slots:
    // Italian locale, because descrizione's date is compared in the form 01/05/2023; cleanup
    // restores C.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    void leggiAdi_data();
    void leggiAdi();
    void nonAdif_data();
    void nonAdif();
    void proprieta_data();
    void proprieta();
    void lunghezzaInvadente_data();
    void lunghezzaInvadente();
    void rapportoLotw();
    void contatto_data();
    void contatto();
    void rapportiVuoti_data();
    void rapportiVuoti();
    void guasti();
    void apparenti_data();
    void apparenti();
    void senzaEor();
    void senzaParentesi();
    void riscrittura_data();
    void riscrittura();
    void rapportoLotwVuoto();
    void inboxEqsl();
    void schedeLotw();
    void ascoltoEqsl_data();
    void ascoltoEqsl();
    void eqslAg_data();
    void eqslAg();
    void stessoCollegamento_data();
    void stessoCollegamento();
    void daConservare_data();
    void daConservare();
    void unaFonte_data();
    void unaFonte();
    void chiaveCall_data();
    void chiaveCall();
    void abbina_data();
    void abbina();
    void nonAbbinati();
    void esportato_data();
    void esportato();
    void fileEsportato();
};

void TestAdif::leggiAdi_data()
{
    // Columns: header and records in testo form, how many records were dropped as malformed, how
    // many values were read by byte length instead of character length, and whether the file was
    // taken as Windows-1252.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("intestazione");
    QTest::addColumn<QString>("record");
    QTest::addColumn<int>("malformati");
    QTest::addColumn<int>("inByte");
    QTest::addColumn<bool>("cp1252");

    // The banner line before the first tag is not a field; header and records are split at <EOH>.
    QTest::newRow("intestazione e record")
        << QByteArray("Esportato da un log\n<ADIF_VER:5>3.1.4\n<PROGRAMID:6>LogXYZ\n<EOH>\n"
                      "<CALL:6>IQ1XTO <QSO_DATE:8>20230101 <TIME_ON:4>1230 <EOR>\n"
                      "<CALL:6>IQ1XCN <QSO_DATE:8>20230102 <EOR>\n")
        << "ADIF_VER=3.1.4;PROGRAMID=LogXYZ"
        << "CALL=IQ1XTO;QSO_DATE=20230101;TIME_ON=1230|CALL=IQ1XCN;QSO_DATE=20230102" << 0 << 0 << false;
    // Field names are upper-cased while values keep their case; without a header no <EOH> is
    // needed.
    QTest::newRow("tag minuscoli, nessuna intestazione")
        << QByteArray("<call:6>iq1xto<qso_date:8>20230101<eor>\n<Call:6>IQ1XCN <Eor>") << ""
        << "CALL=iq1xto;QSO_DATE=20230101|CALL=IQ1XCN" << 0 << 0 << false;
    QTest::newRow("banner di commento senza EOH")
        << QByteArray("##########################\n# log di prova, 2 QSO   #\n##########################\n"
                      "<CALL:6>IQ1XTO <EOR>\n<CALL:6>IQ1XCN <EOR>\n")
        << ""
        << "CALL=IQ1XTO|CALL=IQ1XCN" << 0 << 0 << false;
    // CRLF line ends between tags belong to no value.
    QTest::newRow("intestazione che comincia con un tag")
        << QByteArray("<ADIF_VER:5>3.1.0\r\n<PROGRAMID:4>Test\r\n<EOH>\r\n<CALL:6>IQ1XTO\r\n<EOR>\r\n")
        << "ADIF_VER=3.1.0;PROGRAMID=Test"
        << "CALL=IQ1XTO" << 0 << 0 << false;
    // A data type after the length ("S", "D") is dropped from the name, and text between fields,
    // even with a lone '<', is skipped.
    QTest::newRow("tipo nel tag e testo tra i campi")
        << QByteArray("<CALL:6:S>IQ1XTO nota a < b <QSO_DATE:8:D>20230101 <EOR>") << ""
        << "CALL=IQ1XTO;QSO_DATE=20230101" << 0 << 0 << false;
    // NAME:6 over "Nicolò" is six characters but seven bytes; the next tag or blank comes right
    // after six characters, so both records are read by characters and inByte stays 0.
    QTest::newRow("lunghezza in caratteri, accento")
        << QByteArray("<NAME:6>Nicol\xc3\xb2<CALL:6>IQ1XTO <EOR>\n<NAME:6>Nicol\xc3\xb2 <CALL:6>IQ1XCN <EOR>")
        << ""
        << "NAME=Nicolò;CALL=IQ1XTO|NAME=Nicolò;CALL=IQ1XCN" << 0 << 0 << false;
    // Here NAME:7 reaches the next tag exactly only when counted in bytes, so the value is read by
    // bytes and counted once.
    QTest::newRow("lunghezza in byte, accento, tag attaccato")
        << QByteArray("<NAME:7>Nicol\xc3\xb2<CALL:6>IQ1XTO<EOR>") << ""
        << "NAME=Nicolò;CALL=IQ1XTO" << 0 << 1 << false;
    // Three accented letters take six bytes, so NAME:6 holds "àèì" by bytes; by characters six
    // would run past the blank into the next tag.
    QTest::newRow("lunghezza in byte, tre accenti e uno spazio")
        << QByteArray("<NAME:6>\xc3\xa0\xc3\xa8\xc3\xac <CALL:6>IQ1XTO <EOR>") << ""
        << "NAME=àèì;CALL=IQ1XTO" << 0 << 1 << false;
    // Reading by characters takes the line end in place of the bytes: the same value once
    // its blanks are set aside (Record::valore).
    QTest::newRow("lunghezza in byte, a capo")
        << QByteArray("<NAME:14>Nicol\xc3\xb2 Forl\xc3\xac\r\n<QTH:6>Forl\xc3\xac\r\n<CALL:6>IQ1XTO\r\n<EOR>")
        << ""
        << "NAME=Nicolò Forlì\r\n;QTH=Forlì\r;CALL=IQ1XTO" << 0 << 0 << false;
    // The file is not valid UTF-8, and the reader takes it as Windows-1252 and reports that
    // through codifica.
    QTest::newRow("Windows-1252") << QByteArray(
                                         "<NAME:6>Nicol\xf2 <COMMENT:8>\x80 10 \x96 x <CALL:6>IQ1XTO <EOR>")
                                  << ""
                                  << "NAME=Nicolò;COMMENT=€ 10 – x;CALL=IQ1XTO" << 0 << 0 << true;
    // A UTF-8 byte order mark before the first tag is skipped.
    QTest::newRow("BOM UTF-8") << QByteArray("\xef\xbb\xbf<CALL:6>IQ1XTO <EOR>") << ""
                               << "CALL=IQ1XTO" << 0 << 0 << false;
    // A length that is not a number loses only its field, and IQ1XAL survives its unclosed
    // "<TIME_ON:4"; the record whose only tag has an empty length does not come through, and one
    // record counts as malformed.
    QTest::newRow("tag rotto: si perde il campo, non il record")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:x>2023 <EOR>\n<CALL:6>IQ1XCN <EOR>\n<CALL:>IQ1YCN <EOR>\n"
                      "<CALL:6>IQ1XAL <TIME_ON:4 <EOR>\n<CALL:6>IQ1XAT <EOR>")
        << ""
        << "CALL=IQ1XTO|CALL=IQ1XCN|CALL=IQ1XAL|CALL=IQ1XAT" << 1 << 0 << false;
    // A length of 99 that runs past the end of the file does not take the <EOR> with it: the
    // record still reads as IQ1XCN and is neither malformed nor read by bytes.
    QTest::newRow("lunghezza oltre la fine")
        << QByteArray("<CALL:6>IQ1XTO <EOR>\n<CALL:99>IQ1XCN <EOR>\n") << ""
        << "CALL=IQ1XTO|CALL=IQ1XCN" << 0 << 0 << false;
    // Trailing fields with no closing <EOR> are dropped and counted as one malformed record.
    QTest::newRow("ultimo record senza EOR")
        << QByteArray("<CALL:6>IQ1XTO <EOR>\n<CALL:6>IQ1XCN <QSO_DATE:8>2023") << ""
        << "CALL=IQ1XTO" << 1 << 0 << false;
    // Empty records between repeated <EOR> give nothing, while a zero length gives a field with an
    // empty value.
    QTest::newRow("record vuoti e EOR doppi") << QByteArray("<EOH><EOR><EOR>\n<CALL:0> <EOR>") << ""
                                              << "CALL=" << 0 << 0 << false;
    // The banner before the header is skipped and mixed-case names such as APP_LoTW_ are
    // upper-cased.
    QTest::newRow("rapporto LoTW")
        << LOTW << "PROGRAMID=LoTW;APP_LOTW_LASTQSL=2024-03-01 18:02:44;APP_LOTW_NUMREC=2"
        << "APP_LOTW_OWNCALL=IZ0XYZ;STATION_CALLSIGN=IZ0XYZ;CALL=IQ1XTO;BAND=20M;FREQ=14.07400;MODE=FT8;"
           "APP_LOTW_MODEGROUP=DATA;QSO_DATE=20240115;TIME_ON=101500;QSL_RCVD=Y;QSLRDATE=20240301|"
           "APP_LOTW_OWNCALL=IZ0XYZ;CALL=IQ1XCN/P;BAND=40M;MODE=MFSK;SUBMODE=FT4;QSO_DATE=20240116;"
           "TIME_ON=183000;QSL_RCVD=N"
        << 0 << 0 << false;
    // The XML form is read into the same records: an APP element becomes
    // APP_<PROGRAMID>_<FIELDNAME>, a record's USERDEF takes its FIELDNAME as the name, the
    // header's USERDEF keeps its text, blanks around a value are trimmed and a lower-case element
    // name is upper-cased.
    QTest::newRow("adx")
        << QByteArray(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ADX>\n<HEADER><ADIF_VER>3.1.4</ADIF_VER>"
               "<PROGRAMID>LogXYZ</PROGRAMID><USERDEF FIELDID=\"1\" TYPE=\"S\">EPC</USERDEF></HEADER>\n"
               "<RECORDS>\n<RECORD><CALL>IQ1XTO</CALL><QSO_DATE>20230101</QSO_DATE>"
               "<NAME>Nicolò</NAME><APP PROGRAMID=\"TARVONI\" FIELDNAME=\"STATUS\" TYPE=\"S\">C</APP>"
               "<USERDEF FIELDNAME=\"EPC\">32</USERDEF></RECORD>\n"
               "<RECORD><call> IQ1XCN </call></RECORD>\n</RECORDS>\n</ADX>\n")
        << "ADIF_VER=3.1.4;PROGRAMID=LogXYZ;USERDEF=EPC"
        << "CALL=IQ1XTO;QSO_DATE=20230101;NAME=Nicolò;APP_TARVONI_STATUS=C;EPC=32|CALL=IQ1XCN" << 0 << 0
        << false;
    // Only XML content is read as ADX; a field name starting with ADX is an ordinary tag.
    QTest::newRow("un campo che comincia con ADX non è XML")
        << QByteArray("<ADX_NOTE:2>ok <CALL:6>IQ1XTO <EOR>") << ""
        << "ADX_NOTE=ok;CALL=IQ1XTO" << 0 << 0 << false;
    // XML cut in the middle keeps the records completed before the cut and counts the broken one
    // as malformed.
    QTest::newRow("adx interrotto")
        << QByteArray("<ADX><RECORDS><RECORD><CALL>IQ1XTO</CALL></RECORD><RECORD><CALL>IQ1X") << ""
        << "CALL=IQ1XTO" << 1 << 0 << false;
}

void TestAdif::leggiAdi()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, intestazione);
    QFETCH(QString, record);
    QFETCH(int, malformati);
    QFETCH(int, inByte);
    QFETCH(bool, cp1252);
    // QVERIFY2 prints the reader's error text if it refuses the file.
    const Lettura l = leggi(file);
    QVERIFY2(l.adif, qPrintable(l.errore));
    QCOMPARE(testo({l.intestazione}), intestazione);
    QCOMPARE(testo(l.record), record);
    QCOMPARE(l.malformati, malformati);
    QCOMPARE(l.lunghezzeInByte, inByte);
    QCOMPARE(l.codifica == Codifica::Windows1252, cp1252);
}

void TestAdif::nonAdif_data()
{
    QTest::addColumn<QByteArray>("file");
    // Each must be refused: empty input, prose containing '<', CSV, fields with neither <EOH> nor
    // <EOR>, binary data and XML that is not ADX.
    QTest::newRow("vuoto") << QByteArray();
    QTest::newRow("testo") << QByteArray("Caro amico, ti scrivo <così mi distraggo un po'>.\n");
    QTest::newRow("CSV") << QByteArray("call,date,time\nIQ1XTO,2023-01-01,12:30\n");
    QTest::newRow("campi senza EOR") << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230101");
    // The explicit length keeps the bytes after the first NUL, where the char-pointer constructor
    // would stop.
    QTest::newRow("binario") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe<\x01", 20);
    QTest::newRow("XML che non è ADX") << QByteArray("<?xml version=\"1.0\"?><gpx><trk/></gpx>");
}

void TestAdif::nonAdif()
{
    QFETCH(QByteArray, file);
    const Lettura l = leggi(file);
    QVERIFY(!l.adif);
    // A refusal carries an error text and no records.
    QVERIFY(!l.errore.isEmpty());
    QVERIFY(l.record.isEmpty());
}

void TestAdif::proprieta_data()
{
    // The same files as leggiAdi; proprieta fetches only the "file" column.
    leggiAdi_data();
}

// The fuzzing entry's properties hold on every fixture.
void TestAdif::proprieta()
{
    QFETCH(QByteArray, file);
    // An empty string means every property held; any other text fails QCOMPARE, which prints it.
    QCOMPARE(proprietaRotte(file), QString());
}

void TestAdif::lunghezzaInvadente_data()
{
    // Columns: a file whose declared length runs past the next tag, the records expected after the
    // cut, and the name of the field reported.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("riparato");  // the field cut before the tag it ran over, or empty

    // "M0NOM/P " is 8 characters; the declared 11 would take "<CA" of the next tag, so the value
    // is cut before <CALL:6>.
    QTest::newRow("lunghezza contata male")
        << QByteArray("<STATION_CALLSIGN:11>M0NOM/P <CALL:6>2E0TUE <QSO_DATE:8>20240302 <EOR>\n")
        << "STATION_CALLSIGN=M0NOM/P;CALL=2E0TUE;QSO_DATE=20240302"
        << "STATION_CALLSIGN";
    // Lengths counted with CRLF, the file stored with LF: the comment takes "<Q" of the date.
    QTest::newRow("a capo contati come CRLF")
        << QByteArray("<CALL:6>IQ1XTO <COMMENT:20>grazie\nper il QSO\n<QSO_DATE:8>20240302 <EOR>\n")
        << "CALL=IQ1XTO;COMMENT=grazie\nper il QSO;QSO_DATE=20240302"
        << "COMMENT";
    // "Anna " is 5 characters and 8 would reach "<CA"; a tag that carries a type still counts as
    // the next tag.
    QTest::newRow("tipo nel tag invaso")
        << QByteArray("<NAME:8>Anna <CALL:6:S>IQ1XTO <QSO_DATE:8:D>20240302 <EOR>")
        << "NAME=Anna;CALL=IQ1XTO;QSO_DATE=20240302"
        << "NAME";
    // "ciao\n" plus one character reaches the '<' of <EOR>; the value is cut there, shows without
    // its line break, the record still ends at that <EOR> and the next one reads normally.
    QTest::newRow("ultimo campo invade EOR")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20240302 <COMMENT:6>ciao\n<EOR>\n"
                      "<CALL:6>IQ1XCN <QSO_DATE:8>20240303 <EOR>\n")
        << "CALL=IQ1XTO;QSO_DATE=20240302;COMMENT=ciao|CALL=IQ1XCN;QSO_DATE=20240303"
        << "COMMENT";
    // A tag written whole inside a value whose length is right stays in the value.
    QTest::newRow("tag intero dentro un valore giusto")
        << QByteArray("<COMMENT:12>x <CALL:1>y <CALL:6>IQ1XTO <EOR>") << "COMMENT=x <CALL:1>y ;CALL=IQ1XTO"
        << "";
    // Any <NAME:digits> ends a value that ran over, whatever the program that named it.
    QTest::newRow("campo proprio di un programma invaso")
        << QByteArray("<NAME:20>Mario<MY_ANTENNA:6>dipolo <CALL:6>IQ1XTO <QSO_DATE:8>20240302 <EOR>")
        << "NAME=Mario;MY_ANTENNA=dipolo;CALL=IQ1XTO;QSO_DATE=20240302"
        << "NAME";
    // The 5 characters take "ab <Z"; ZZZ is no known field, but its <NAME:digits> shape still
    // stops the value.
    QTest::newRow("nome sconosciuto")
        << QByteArray("<NOTES:5>ab <ZZZ:1>c <CALL:6>IQ1XTO <QSO_DATE:8>20240302 <EOR>")
        << "NOTES=ab;ZZZ=c;CALL=IQ1XTO;QSO_DATE=20240302"
        << "NOTES";
    // NOTES:5 reaches into <CALL:9>, whose 9 in turn reaches "<Q" of the date; both are cut, yet
    // only the first field, NOTES, is reported.
    QTest::newRow("anche la lunghezza del tag invaso è sbagliata")
        << QByteArray("<NOTES:5>ab <CALL:9>IQ1XTO <QSO_DATE:8>20240302 <EOR>")
        << "NOTES=ab;CALL=IQ1XTO;QSO_DATE=20240302"
        << "NOTES";
    // "ab <3 c " is 8 characters and the ninth is the '<' of <CALL:6>; "<3" has no name and
    // length, so it stays in the value.
    QTest::newRow("un < che non apre un tag resta nel valore")
        << QByteArray("<NOTES:9>ab <3 c <CALL:6>IQ1XTO <QSO_DATE:8>20240302 <EOR>")
        << "NOTES=ab <3 c;CALL=IQ1XTO;QSO_DATE=20240302"
        << "NOTES";
}

// A value whose declared length runs over the next tag is cut before it, and the record
// is named; the record keeps the field that was swallowed.
void TestAdif::lunghezzaInvadente()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, record);
    QFETCH(QString, riparato);
    const Lettura l = leggi(file);
    QVERIFY2(l.adif, qPrintable(l.errore));
    QCOMPARE(testo(l.record), record);
    QCOMPARE(l.malformati, 0);
    if (riparato.isEmpty()) {
        QVERIFY(l.danneggiati.isEmpty());
    } else {
        QCOMPARE(l.danneggiati.size(), 1);
        QCOMPARE(l.danneggiati[0].record, 0);
        QCOMPARE(l.danneggiati[0].riga, 1);
        // The reason begins with the field's name, so the report points at the field that was cut.
        QVERIFY2(l.danneggiati[0].motivo.startsWith(QStringLiteral("il campo %1 dichiara").arg(riparato)),
                 qPrintable(l.danneggiati[0].motivo));
        // The swallowed date is back: the record is a contact with its date.
        const auto c = adif::contatto(l.record[0], Origine::Log);
        QVERIFY(c);
        QVERIFY(c->data.isValid());
    }
    QCOMPARE(proprietaRotte(file), QString());
}

void TestAdif::riscrittura_data()
{
    QTest::addColumn<QByteArray>("file");
    // Each file is written as scriviAdi writes: what was read comes back byte for byte.
    QTest::newRow("tipi di dato") << QByteArray(
        "<CALL:6:S>IQ1XTO <QSO_DATE:8:D>20240302 <USERDEF2:32:E>SOUTH TOWER, 40M DIPOLE  (ANT 2) "
        "<EOR>\n");
    // Leading blanks, CRLF and double blanks within a declared length belong to the value and must
    // come back as written.
    QTest::newRow("spazi e a capo nei valori")
        << QByteArray("<CALL:6>IQ1XTO <COMMENT:14> grazie\r\nciao  <NAME:6>Nicol\xc3\xb2 <EOR>\n");
    QTest::newRow("nessuna intestazione") << QByteArray("<CALL:6>IQ1XTO <EOR>\n<CALL:6>IQ1XCN <EOR>\n");
    QTest::newRow("intestazione senza banner")
        << QByteArray("<ADIF_VER:5>3.1.4\n<PROGRAMID:6>LogXYZ\n<EOH>\n\n<CALL:6>IQ1XTO <EOR>\n");
    QTest::newRow("banner e intestazione") << QByteArray(
        "Log di IZ0XYZ\n<ADIF_VER:5>3.1.4\n<USERDEF1:4:N>EPC1\n<EOH>\n\n<CALL:6>IQ1XTO <EOR>\n");
    // A banner and header with no record are still written back exactly as read.
    QTest::newRow("solo intestazione") << QByteArray("Log vuoto\n<EOH>\n\n");
}

// The export of what was read keeps the data types, the blanks and line breaks of the
// values, and adds no header to a file that had none.
void TestAdif::riscrittura()
{
    QFETCH(QByteArray, file);
    const Lettura l = leggi(file);
    QVERIFY2(l.adif, qPrintable(l.errore));
    // The banner, header and records read are all scriviAdi needs to give back the same bytes.
    QCOMPARE(scriviAdi(l.banner, l.intestazione, l.record), file);
    QCOMPARE(proprietaRotte(file), QString());
}

void TestAdif::rapportoLotw()
{
    // The LoTW header is recognised from its fields; another program's header, even with QSL_RCVD
    // in its records, is not.
    const Lettura l = leggi(LOTW);
    QVERIFY(adif::rapportoLotw(l.intestazione));
    QVERIFY(!adif::rapportoLotw(
        leggi("<PROGRAMID:6>LogXYZ <EOH><CALL:6>IQ1XTO <QSL_RCVD:1>Y <EOR>").intestazione));
    // In a LoTW report QSL_RCVD is a LoTW confirmation, not a paper card.
    const auto primo = adif::contatto(l.record[0], adif::Origine::Lotw);
    QVERIFY(primo);
    // With Origine::Lotw, QSL_RCVD Y gives the LoTW kind; the status is C only when LoTW
    // confirmations count, L when only cards do.
    QCOMPARE(primo->conferme, unsigned(ConfermaLotw));
    QCOMPARE(statoContatto(*primo, ConfermaCartacea), QStringLiteral("L"));
    QCOMPARE(statoContatto(*primo, ConfermaLotw), QStringLiteral("C"));
    // The second record has QSL_RCVD N, so no confirmation; its SUBMODE FT4 becomes the mode, BAND
    // 40M without FREQ gives 7.0 MHz, and the key drops the /P.
    const auto secondo = adif::contatto(l.record[1], adif::Origine::Lotw);
    QVERIFY(secondo);
    QCOMPARE(secondo->conferme, 0u);
    QCOMPARE(secondo->modo, QStringLiteral("FT4"));
    QCOMPARE(secondo->frequenza, 7.0);
    QCOMPARE(secondo->chiave, QStringLiteral("IQ1XCN"));
}

// A damaged tag loses its field only; records that cannot be used are named by line.
void TestAdif::guasti()
{
    QFile f(QStringLiteral(TARVONI_SOURCE_DIR "/tests/adif/dati/tag-danneggiato.adi"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const Lettura l = leggi(bytes);
    QVERIFY(l.adif);
    QCOMPARE(l.record.size(), 3);
    QCOMPARE(l.righe, (QList<int>{3, 4, 5}));
    QCOMPARE(l.record[0].valore(u"CALL"), QStringLiteral("IQ1XAT"));
    QCOMPARE(l.record[0].valore(u"MODE"), QStringLiteral("SSB"));
    QVERIFY(!l.record[0].contiene(u"COMMENT"));
    QCOMPARE(l.danneggiati.size(), 1);
    // Each report gives the line, the call, the reason and the record's index in l.record, -1 for
    // a dropped record.
    QCOMPARE(l.danneggiati[0],
             (Guasto{3, QStringLiteral("IQ1XAT"), QStringLiteral("marcatore non valido <COMMENT: 12>"), 0}));
    QCOMPARE(l.scartati.size(), 1);
    QCOMPARE(l.scartati[0], (Guasto{6, QStringLiteral("IQ1XCN"),
                                    QStringLiteral("record senza <EOR> alla fine del file"), -1}));
    QCOMPARE(l.malformati, 1);
    // The damaged record still makes its contact: 1e308 is no frequency, BAND says 20 m; the
    // reports stay as written.
    const auto c = adif::contatto(l.record[0], Origine::Log);
    QVERIFY(c);
    // The FREQ of 1e308 is refused, so frequenzaEsatta stays 0.0 and frequenza is the 20m band's
    // 14.0; banda is written "20m".
    QCOMPARE(c->frequenza, 14.0);
    QCOMPARE(c->frequenzaEsatta, 0.0);
    QCOMPARE(c->banda, QStringLiteral("20m"));
    // The report keeps its text "+00" as written.
    QCOMPARE(c->rstDatoTesto, QStringLiteral("+00"));
    QCOMPARE(proprietaRotte(bytes), QString());
}

void TestAdif::apparenti_data()
{
    // Columns: how many contacts the file seems to hold, counted from CALL and QSO_DATE however
    // their tags are written, and how many records were actually read.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("apparenti");
    QTest::addColumn<int>("record");  // records read

    const QByteArray testa = "<ADIF_VER:5>3.1.0 <PROGRAMID:6>LogXYZ <EOH>\n";
    // Lower-case tags and either field order count: two records, two apparent contacts.
    QTest::newRow("file sano") << testa + "<CALL:6>IQ1XTO <QSO_DATE:8>20240101 <EOR>\n"
                                          "<QSO_DATE:8>20240102 <call:6>IQ1XCN <eor>\n"
                               << 2 << 2;
    // Tags without '<' still count, though no record can be read.
    QTest::newRow("marcatori senza <, con EOR>")
        << testa + "CALL:6>IQ1XTO QSO_DATE:8>20240101 EOR>\nCALL:6>IQ1XCN QSO_DATE:8>20240102 EOR>\n"
        << 2 << 0;
    QTest::newRow("solo il primo marcatore con <, senza EOR")
        << testa + "<CALL:6>IQ1XTO QSO_DATE:8>20240101\n<CALL:6>IQ1XCN QSO_DATE:8>20240102\n"
                   "<CALL:6>IQ1YCN QSO_DATE:8>20240103\n"
        << 3 << 0;
    // One tag per line with neither bracket still counts, even QSO_DATE:8 written right against
    // its date.
    QTest::newRow("marcatori senza < né >, uno per riga")
        << testa + "<CALL:6>IQ1XTO\r\nQSO_DATE:8 20240101\r\nTIME_ON:4 0800\r\n"
                   "<CALL:6>IQ1XCN\r\nQSO_DATE:820240102\r\n"
        << 2 << 0;
    QTest::newRow("CALL e QSO_DATE senza parentesi")
        << testa + "CALL:6 IQ1XTO QSO_DATE:8 20240101 EOR>\nCALL:6 IQ1XCN QSO_DATE:8 20240102 EOR>\n"
        << 2 << 0;
    // Only records with both CALL and QSO_DATE count, so the record without a date is read but not
    // counted.
    QTest::newRow("un record senza data non è un collegamento")
        << testa + "<CALL:6>IQ1XTO <EOR>\n<CALL:6>IQ1XCN <QSO_DATE:8>20240102 <EOR>\n"
        << 1 << 2;
    // Names that merely contain CALL or QSO_DATE do not count.
    QTest::newRow("nomi che contengono CALL o QSO_DATE")
        << testa + "<STATION_CALLSIGN:6>IZ0XYZ <EQ_CALL:6>IZ0XYZ <QSO_DATE_OFF:8>20240101 <EOR>\n"
        << 0 << 1;
    // "CALL: QSO_DATE:" inside a comment's value adds nothing; the record counts once.
    QTest::newRow("CALL: nel testo di un commento")
        << testa + "<CALL:6>IQ1XTO <QSO_DATE:8>20240101 <COMMENT:17>CALL: QSO_DATE: ? <EOR>\n"
        << 1 << 1;
    QTest::newRow("solo intestazione") << testa << 0 << 0;
}

// What looks like a contact is counted however it is written, so that a loss is told
// as the user sees it in the file.
void TestAdif::apparenti()
{
    QFETCH(QByteArray, file);
    QFETCH(int, apparenti);
    QFETCH(int, record);
    const Lettura l = leggi(file);
    QVERIFY(l.adif);
    QCOMPARE(l.apparenti, apparenti);
    QCOMPARE(l.record.size(), record);
    QCOMPARE(proprietaRotte(file), QString());
}

// A log of 61 contacts whose tags lost their '<' (all but the call's) and whose records
// have no <EOR>: one record skipped, and the 61 contacts it held told as not read.
void TestAdif::senzaEor()
{
    QFile f(QStringLiteral(TARVONI_SOURCE_DIR "/tests/adif/dati/senza-eor.adi"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const Lettura l = leggi(bytes);
    QVERIFY(l.adif);
    // The whole file is one record without <EOR> and is dropped: no records, one malformed, 61
    // apparent contacts.
    QCOMPARE(l.record.size(), 0);
    QCOMPARE(l.malformati, 1);
    QCOMPARE(l.apparenti, 61);
    // contattiLetti turns the 61 apparent contacts into 61 not read, and its sentence gives both
    // numbers and the forms it cannot read.
    const registro::ContattiLetti letti = registro::contattiLetti(l);
    QCOMPARE(letti.contatti.size(), 0);
    QCOMPARE(letti.nonLetti, 61);
    QCOMPARE(
        letti.fraseNonLetti(),
        QStringLiteral("Il file sembra contenere 61 collegamenti (campi CALL e QSO_DATE): 61 non si sono "
                       "potuti leggere, perché scritti in una forma che il formato ADIF non prevede "
                       "(marcatori senza «<» o «>», record senza <EOR>)."));
    // Each record skipped already named says all: no second sentence for the same loss.
    const registro::ContattiLetti guasti =
        registro::contattiLetti(leggi("<PROGRAMID:6>LogXYZ <EOH>\n<CALL:6>IQ1XTO <QSO_DATE:8>20240101 <EOR>\n"
                                      "<CALL:6>IQ1XCN <QSO_DATE:8>20240102\n"));
    // One dropped record already reported by line: nonLetti is 1, but the sentence stays empty.
    QCOMPARE(guasti.nonLetti, 1);
    QCOMPARE(guasti.fraseNonLetti(), QString());
    // Without <EOH> and <EOR> the file is refused, and the refusal says what it seems to hold.
    QByteArray senzaTesta = bytes;
    // Without <EOH> the file has neither <EOH> nor <EOR>, so it is refused, and the error ends
    // with the count of contacts seen.
    senzaTesta.replace("<EOH>", "");
    const Lettura rifiutata = leggi(senzaTesta);
    QVERIFY(!rifiutata.adif);
    QVERIFY2(rifiutata.errore.endsWith(QStringLiteral(
                 "Vi si riconoscono però 61 collegamenti (campi CALL e QSO_DATE), scritti in una forma "
                 "che non si può leggere.")),
             qPrintable(rifiutata.errore));
}

// A log whose tags, the call's aside, lost both '<' and '>', one to a line, and whose
// records have no <EOR>: its 61 QSO_DATE lines are 61 contacts not read, not "1 record".
void TestAdif::senzaParentesi()
{
    QFile f(QStringLiteral(TARVONI_SOURCE_DIR "/tests/adif/dati/senza-parentesi.adi"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const Lettura l = leggi(f.readAll());
    QVERIFY(l.adif);
    QCOMPARE(l.record.size(), 0);
    QCOMPARE(l.malformati, 1);
    // The 61 contacts are counted from their QSO_DATE lines although only one record was dropped.
    QCOMPARE(l.apparenti, 61);
    const registro::ContattiLetti letti = registro::contattiLetti(l);
    QCOMPARE(letti.nonLetti, 61);
    QCOMPARE(
        letti.fraseNonLetti(),
        QStringLiteral("Il file sembra contenere 61 collegamenti (campi CALL e QSO_DATE): 61 non si sono "
                       "potuti leggere, perché scritti in una forma che il formato ADIF non prevede "
                       "(marcatori senza «<» o «>», record senza <EOR>)."));
}

void TestAdif::rapportoLotwVuoto()
{
    QFile f(QStringLiteral(TARVONI_SOURCE_DIR "/tests/adif/dati/lotw-vuoto.adi"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const Lettura l = leggi(bytes);
    // A LoTW report with no record is still ADIF: its origin comes from the header,
    // APP_LOTW_NUMREC is 0 and the banner is kept.
    QVERIFY2(l.adif, qPrintable(l.errore));
    QVERIFY(l.record.isEmpty());
    QCOMPARE(origine(l), Origine::Lotw);
    QCOMPARE(l.intestazione.valore(u"APP_LOTW_NUMREC"), QStringLiteral("0"));
    QVERIFY(l.banner.startsWith(QStringLiteral("ARRL Logbook of the World Status Report")));
    QCOMPARE(proprietaRotte(bytes), QString());
    // Fields without <EOH> or <EOR> from anyone else are still no ADIF file.
    QVERIFY(!leggi("<CALL:6>IQ1XTO <QSO_DATE:8>20230101").adif);
}

// An eQSL inbox is written by the other station: every record confirms by eQSL, and its
// RST_SENT is the report received; its QSL_SENT is not a paper card.
void TestAdif::inboxEqsl()
{
    QFile f(QStringLiteral(TARVONI_SOURCE_DIR "/tests/adif/dati/eqsl-inbox.adi"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const Lettura l = leggi(bytes);
    QCOMPARE(origine(l), Origine::Eqsl);
    QCOMPARE(l.record.size(), 2);
    const auto c = adif::contatto(l.record[0], origine(l));
    QVERIFY(c);
    QCOMPARE(c->conferme, unsigned(ConfermaEqsl));
    // The inbox's RST_SENT becomes the received report, as text "-07" and number -7; the sent
    // report stays empty.
    QCOMPARE(c->rstRicevutoTesto, QStringLiteral("-07"));
    QCOMPARE(c->rstRicevuto, -7);
    QCOMPARE(c->rstDatoTesto, QString());
    QCOMPARE(c->modo, QStringLiteral("FT4"));
    QCOMPARE(c->banda, QStringLiteral("20m"));
    // The eQSL confirmation makes C only when eQSL confirmations count.
    QCOMPARE(statoContatto(*c, ConfermaCartacea | ConfermaLotw), QStringLiteral("L"));
    QCOMPARE(statoContatto(*c, ConfermaEqsl), QStringLiteral("C"));
    // Recognised by its banner alone too.
    QByteArray senzaProgramma = bytes;
    // With PROGRAMID removed, the banner alone still marks the inbox.
    senzaProgramma.replace("<PROGRAMID:21>eQSL.cc DownloadInBox", "");
    QCOMPARE(origine(leggi(senzaProgramma)), Origine::Eqsl);
    // A log whose contacts were sent by eQSL is no inbox.
    QCOMPARE(origine(leggi("<PROGRAMID:6>LogXYZ <EOH><CALL:6>IQ1XTO <QSL_SENT_VIA:1>E <EOR>")), Origine::Log);
}

void TestAdif::ascoltoEqsl_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("contatti");       // records that give a contact
    QTest::addColumn<unsigned>("conferme");  // kinds of the first contact

    // Rows: an inbox where one of two records is a listener report, a log that copied a listener's
    // eQSL, and a log with a real eQSL.
    const QByteArray inbox = "Export from eQSL.cc\n<PROGRAMID:21>eQSL.cc DownloadInBox <EOH>\n";
    const QByteArray qso = "<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <TIME_ON:4>0930 <BAND:3>20m <MODE:3>SSB ";
    // The inbox's listener record gives no contact, so only one of the two is read, and it
    // confirms by eQSL.
    QTest::newRow("inbox: il rapporto d'ascolto non è un collegamento")
        << inbox + qso + "<APP_EQSL_SWL:1>Y <EOR>\n" + qso + "<EOR>\n"
        << 1 << unsigned(ConfermaEqsl);
    // In a log the listener's record is still a contact, but its eQSL confirms nothing.
    QTest::newRow("log: la eQSL di un ascoltatore non conferma")
        << QByteArray("<PROGRAMID:6>LogXYZ <EOH>\n") + qso + "<EQSL_QSL_RCVD:1>Y <APP_EQSL_SWL:1>Y <EOR>\n"
        << 1 << 0u;
    QTest::newRow("log: una eQSL vera conferma")
        << QByteArray("<PROGRAMID:6>LogXYZ <EOH>\n") + qso + "<EQSL_QSL_RCVD:1>Y <APP_EQSL_SWL:1>N <EOR>\n"
        << 1 << unsigned(ConfermaEqsl);
}

// eQSL listener reports come with the inbox and in logs that copied it: never counted.
void TestAdif::ascoltoEqsl()
{
    QFETCH(QByteArray, file);
    QFETCH(int, contatti);
    QFETCH(unsigned, conferme);
    const Lettura l = leggi(file);
    QList<Contatto> letti;
    for (const Record &r : l.record)
        if (const auto c = adif::contatto(r, origine(l)))
            letti << *c;
    QCOMPARE(letti.size(), contatti);
    // first() needs at least one contact, which every row gives.
    QCOMPARE(letti.first().conferme, conferme);
}

void TestAdif::eqslAg_data()
{
    // Columns: the file, whether the "solo eQSL AG" rule is on, the status expected and the kinds
    // kept.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("soloAg");
    QTest::addColumn<QString>("stato");     // the status the contact brings
    QTest::addColumn<QString>("conserva");  // kinds kept with the contact

    const QByteArray log = "<PROGRAMID:6>LogXYZ <EOH>\n<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <TIME_ON:4>0930 "
                           "<BAND:3>20m <MODE:3>SSB <EQSL_QSL_RCVD:1>Y ";
    const QByteArray inbox = "Export from eQSL.cc\n<PROGRAMID:21>eQSL.cc DownloadInBox <EOH>\n"
                             "<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <TIME_ON:4>0930 <BAND:3>20m <MODE:3>SSB ";
    // AG=Y with the rule on: C, and EQSL is kept.
    QTest::newRow("log, AG, regola attiva") << log + "<APP_EQSL_AG:1>Y <EOR>" << true << "C"
                                            << "EQSL";
    // Without AG the rule leaves the eQSL neither counted nor kept: L, nothing kept; AG=N gives
    // the same.
    QTest::newRow("log, senza AG, regola attiva") << log + "<EOR>" << true << "L"
                                                  << "";
    QTest::newRow("log, AG N, regola attiva") << log + "<APP_EQSL_AG:1>N <EOR>" << true << "L"
                                              << "";
    // With the rule off every eQSL counts.
    QTest::newRow("log, senza AG, regola spenta") << log + "<EOR>" << false << "C"
                                                  << "EQSL";
    // A paper card confirms whatever the rule, and only QSL is kept, since the eQSL without AG is
    // not.
    QTest::newRow("log, senza AG ma con la cartolina, regola attiva")
        << log + "<QSL_RCVD:1>Y <EOR>" << true << "C"
        << "QSL";
    QTest::newRow("inbox, AG, regola attiva") << inbox + "<APP_EQSL_AG:1>Y <EOR>" << true << "C"
                                              << "EQSL";
    QTest::newRow("inbox, senza AG, regola attiva") << inbox + "<EOR>" << true << "L"
                                                    << "";
    // A listener's eQSL never counts, even with AG.
    QTest::newRow("log, AG ma ascoltatore") << log + "<APP_EQSL_AG:1>Y <APP_EQSL_SWL:1>Y <EOR>" << true << "L"
                                            << "";
}

// "solo eQSL AG": an eQSL counts, and is kept as a confirmation, only when eQSL guarantees
// its sender; off, every eQSL counts (a listener's never).
void TestAdif::eqslAg()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, soloAg);
    QFETCH(QString, stato);
    QFETCH(QString, conserva);
    const Lettura l = leggi(file);
    QCOMPARE(l.record.size(), 1);
    const auto c = adif::contatto(l.record[0], origine(l));
    QVERIFY(c);
    // The rule is every confirmation kind, plus SoloEqslAg when on.
    const unsigned regola = TutteLeConferme | (soloAg ? SoloEqslAg : 0u);
    QCOMPARE(statoContatto(*c, regola), stato);

    // The same contact through proponi against one unworked section with its call: the proposal
    // takes the same status, and the one new kept contact carries only the kinds that counted.
    registro::Archivio archivio;
    archivio.sezioni = {
        sezione(QStringLiteral("0101"), QStringLiteral("IQ1XTO"), {}, QStringLiteral("N"), {})};
    Opzioni opzioni;
    opzioni.conferme = regola;
    const registro::PropostaContatti p = registro::proponi(archivio, {*c}, opzioni, QStringLiteral("log.adi"),
                                                           QDateTime(QDate(2024, 1, 1), QTime()));
    QCOMPARE(p.abbinamento.proposte.size(), 1);
    QCOMPARE(p.abbinamento.proposte[0].stato, stato);
    QCOMPARE(p.scrittura.nuovi.size(), 1);
    QStringList tipi;
    for (const store::ConfermaConservata &k : p.scrittura.nuovi[0].conferme)
        tipi << k.tipo;
    QCOMPARE(tipi.join(u','), conserva);
}

void TestAdif::stessoCollegamento_data()
{
    // Two kept contacts, each "call date time band mode submode"; the same contact from two
    // sources, and within one.
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("stesso");
    QTest::addColumn<bool>("nellaFonte");
    // 09.30 and 09.32 are two minutes apart, the limit within one source; 09.33 is the same
    // contact only across sources.
    QTest::newRow("2 minuti") << "IQ1XTO 2023-04-05 09.30 20m SSB -"
                              << "IQ1XTO 2023-04-05 09.32 20m SSB -" << true << true;
    QTest::newRow("3 minuti") << "IQ1XTO 2023-04-05 09.30 20m SSB -"
                              << "IQ1XTO 2023-04-05 09.33 20m SSB -" << true << false;
    // Across sources 30 minutes is still the same contact; 31 is not.
    QTest::newRow("30 minuti") << "IQ1XTO 2023-04-05 09.30 20m SSB -"
                               << "IQ1XTO 2023-04-05 10.00 20m SSB -" << true << false;
    QTest::newRow("31 minuti") << "IQ1XTO 2023-04-05 09.30 20m SSB -"
                               << "IQ1XTO 2023-04-05 10.01 20m SSB -" << false << false;
    // 23.50 to 00.15 of the next day is 25 minutes, so the change of date does not separate them.
    QTest::newRow("a cavallo della mezzanotte") << "IQ1XTO 2023-04-05 23.50 20m CW -"
                                                << "IQ1XTO 2023-04-06 00.15 20m CW -" << true << false;
    QTest::newRow("a cavallo della mezzanotte, un minuto")
        << "IQ1XTO 2023-04-05 23.59 20m CW -"
        << "IQ1XTO 2023-04-06 00.00 20m CW -" << true << true;
    // Twenty-four hours apart is another contact.
    QTest::newRow("stessa ora, un altro giorno") << "IQ1XTO 2023-04-05 09.30 20m CW -"
                                                 << "IQ1XTO 2023-04-06 09.30 20m CW -" << false << false;
    // USB and SSB are the same mode across sources; within one source the 12 minutes alone
    // separate them.
    QTest::newRow("USB del log e SSB di LoTW") << "IQ1XTO 2023-04-05 09.30 40m USB -"
                                               << "IQ1XTO 2023-04-05 09.42 40m SSB -" << true << false;
    // SSB with submode USB and plain SSB at the same time match in both relations.
    QTest::newRow("SSB e SSB/USB alla stessa ora") << "IQ1XTO 2023-04-05 09.30 40m SSB USB"
                                                   << "IQ1XTO 2023-04-05 09.30 40m SSB -" << true << true;
    // FT8 and FT4 one minute apart are one contact across sources but two within one.
    QTest::newRow("FT8 e FT4: dati") << "IQ1XTO 2023-04-05 09.30 20m FT8 -"
                                     << "IQ1XTO 2023-04-05 09.31 20m MFSK FT4" << true << false;
    // FT4 written as a mode equals MFSK with submode FT4.
    QTest::newRow("FT4 come modo e MFSK/FT4") << "IQ1XTO 2023-04-05 09.30 20m FT4 -"
                                              << "IQ1XTO 2023-04-05 09.31 20m MFSK FT4" << true << true;
    QTest::newRow("CW e SSB") << "IQ1XTO 2023-04-05 09.30 20m CW -"
                              << "IQ1XTO 2023-04-05 09.30 20m SSB -" << false << false;
    QTest::newRow("un'altra banda") << "IQ1XTO 2023-04-05 09.30 20m CW -"
                                    << "IQ1XTO 2023-04-05 09.30 40m CW -" << false << false;
    // Prefix, suffix and case do not matter.
    QTest::newRow("prefisso e suffisso") << "IT9/IQ1XTO/P 2023-04-05 09.30 20m CW -"
                                         << "iq1xto 2023-04-05 09.30 20m CW -" << true << true;
    QTest::newRow("un altro nominativo") << "IQ1XTO 2023-04-05 09.30 20m CW -"
                                         << "IQ1XCN 2023-04-05 09.30 20m CW -" << false << false;
    // Without a time, the same day is enough.
    QTest::newRow("senza ora, lo stesso giorno") << "IQ1XTO 2023-04-05 - 20m CW -"
                                                 << "IQ1XTO 2023-04-05 - 20m CW -" << true << true;
}

void TestAdif::stessoCollegamento()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, stesso);
    QFETCH(bool, nellaFonte);
    // Parses "call date time band mode submode", where "-" stands for an empty time or submode.
    const auto collegamento = [](const QString &t) {
        const QStringList p = t.split(u' ');
        store::Collegamento k;
        k.call = p[0];
        k.data = p[1];
        k.ora = p[2] == u"-" ? QString() : p[2];
        k.banda = p[3];
        k.modo = p[4];
        k.sottomodo = p[5] == u"-" ? QString() : p[5];
        return k;
    };
    // Both orders are checked, so each relation must be symmetric.
    QCOMPARE(adif::stessoCollegamento(collegamento(a), collegamento(b)), stesso);
    QCOMPARE(adif::stessoCollegamento(collegamento(b), collegamento(a)), stesso);
    QCOMPARE(adif::stessoNellaFonte(collegamento(a), collegamento(b)), nellaFonte);
    QCOMPARE(adif::stessoNellaFonte(collegamento(b), collegamento(a)), nellaFonte);
}

// LoTW's report of the paper cards it checked: each record is a card, not a LoTW
// confirmation nor a log of contacts.
void TestAdif::schedeLotw()
{
    QFile f(QStringLiteral(TARVONI_SOURCE_DIR "/tests/adif/dati/lotw-schede.adi"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const Lettura l = leggi(f.readAll());
    // A card report is not a LoTW report; each of its records gives a card.
    QCOMPARE(origine(l), Origine::SchedeLotw);
    QVERIFY(!adif::rapportoLotw(l.intestazione));
    QCOMPARE(l.record.size(), 2);
    for (const Record &r : l.record) {
        const auto c = adif::contatto(r, origine(l));
        QVERIFY(c);
        QCOMPARE(c->conferme, unsigned(ConfermaCartacea));
        QCOMPARE(statoContatto(*c, ConfermaLotw | ConfermaEqsl), QStringLiteral("L"));
        QCOMPARE(statoContatto(*c, ConfermaCartacea), QStringLiteral("C"));
    }
    // The card's date is read into dataCartacea.
    QCOMPARE(adif::contatto(l.record[0], origine(l))->dataCartacea, QDate(2024, 1, 10));
}

void TestAdif::daConservare_data()
{
    // A kept contact: IQ1XTO on 2023-04-05 at 09.30, 20m, MODE MFSK SUBMODE FT4, with a
    // LoTW confirmation. Each row brings one more contact; the result: how many new
    // contacts and which confirmations are added to the kept one.
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("nuovi");
    QTest::addColumn<QString>("aggiunte");

    const QByteArray base = "<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <BAND:3>20M ";
    // The kept contact is at 09.30 as MFSK/FT4; a record at 09.31 with FT4 as its mode is the same
    // contact and adds its card, dated by QSLRDATE.
    QTest::newRow("lo stesso, un minuto dopo, FT4 scritto come modo")
        << base + "<TIME_ON:4>0931 <MODE:3>FT4 <QSL_RCVD:1>Y <QSLRDATE:8>20240101" << 0 << "QSL 2024-01-01";
    // 09.29.55 with LoTW, a kind already kept: nothing is added.
    QTest::newRow("lo stesso, una conferma già nota")
        << base + "<TIME_ON:6>092955 <MODE:4>MFSK <SUBMODE:3>FT4 <LOTW_QSL_RCVD:1>Y" << 0 << "";
    // 10.01 is 31 minutes after 09.30: a new contact.
    QTest::newRow("31 minuti dopo: un altro collegamento") << base + "<TIME_ON:4>1001 <MODE:3>FT4" << 1 << "";
    QTest::newRow("un'altra banda") << QByteArray(
                                           "<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <BAND:3>40m <TIME_ON:4>0930 "
                                           "<MODE:3>FT4")
                                    << 1 << "";
    QTest::newRow("un altro gruppo di modi") << base + "<TIME_ON:4>0930 <MODE:2>CW" << 1 << "";
    // /P is ignored and eQSL is another source, so 25 minutes still joins it; the eQSL is added
    // with its date.
    QTest::newRow("con /P, da eQSL 25 minuti dopo: lo stesso")
        << QByteArray("<CALL:8>IQ1XTO/P <QSO_DATE:8>20230405 <BAND:3>20m <TIME_ON:4>0955 <MODE:3>FT4 "
                      "<EQSL_QSL_RCVD:1>Y <EQSL_QSLRDATE:8>20230410")
        << 0 << "EQSL 2023-04-10";
    // Two records of one file at 09.40, USB and SSB: one new contact, and nothing added to the
    // kept FT4 one.
    QTest::newRow("MODE USB nel log, SSB da LoTW: uno solo")
        << base + "<TIME_ON:4>0940 <MODE:3>USB <EOR>" + base + "<TIME_ON:4>0940 <MODE:3>SSB <QSL_RCVD:1>Y"
        << 1 << "";
    // The same contact twice in one file makes one new contact carrying both eQSL and card,
    // checked at the end of daConservare.
    QTest::newRow("due volte nel file: uno solo, le conferme insieme")
        << base + "<TIME_ON:4>0940 <MODE:3>SSB <EQSL_QSL_RCVD:1>Y <EOR>" + base +
               "<TIME_ON:4>0940 <MODE:3>SSB <SUBMODE:3>USB <QSL_RCVD:1>Y"
        << 1 << "";
}

void TestAdif::daConservare()
{
    QFETCH(QByteArray, record);
    QFETCH(int, nuovi);
    QFETCH(QString, aggiunte);
    // The kept contact has id 7, so every added confirmation must name 7.
    store::Collegamento kept;
    kept.id = 7;
    kept.codice = QStringLiteral("0101");
    kept.call = QStringLiteral("IQ1XTO");
    kept.data = QStringLiteral("2023-04-05");
    kept.ora = QStringLiteral("09.30");
    kept.banda = QStringLiteral("20m");
    kept.modo = QStringLiteral("MFSK");
    kept.sottomodo = QStringLiteral("FT4");
    kept.conferme = {{store::CONFERMA_LOTW, QStringLiteral("2023-05-01"), QStringLiteral("lotw.adi"), {}}};
    const Lettura l = leggi(record + " <EOR>");
    QList<store::Collegamento> arrivati;
    for (const Record &r : l.record) {
        const auto c = adif::contatto(r, Origine::Log);
        QVERIFY(c);
        // Each record is read as from a log and converted for section 0101, with the file name as
        // its source.
        arrivati << collegamento(*c, QStringLiteral("0101"), QStringLiteral("log.adi"), QDateTime());
    }
    const store::ScritturaCollegamenti s = adif::daConservare({kept}, arrivati);
    QCOMPARE(s.nuovi.size(), nuovi);
    QStringList a;
    for (const store::NuoveConferme &n : s.conferme) {
        QCOMPARE(n.collegamento, qint64(7));
        a << n.conferma.tipo + u' ' + n.conferma.data;
    }
    QCOMPARE(a.join(u','), aggiunte);
    // Only this row checks the merged confirmations.
    if (QTest::currentDataTag() == QByteArray("due volte nel file: uno solo, le conferme insieme"))
        QCOMPARE(s.nuovi.first().conferme.size(), 2);
}

namespace {

// The files of a row of unaFonte, imported one after the other: kept contacts as
// "call mode hh.mm kinds", in the order kept.
QStringList conservaInSequenza(const QStringList &nomi, const QByteArrayList &testi)
{
    // kept grows across the files; ids are given 1, 2, 3 in kept order, which lets a confirmation
    // find its contact at index id - 1.
    QList<store::Collegamento> kept;
    for (qsizetype f = 0; f < nomi.size(); ++f) {
        const Lettura l = leggi(testi[f]);
        QList<store::Collegamento> arrivati;
        // Records that give no contact are skipped.
        for (const Record &r : l.record)
            if (const auto c = adif::contatto(r, origine(l)))
                arrivati << collegamento(*c, QStringLiteral("0101"), nomi[f], QDateTime());
        const store::ScritturaCollegamenti s = adif::daConservare(kept, arrivati);
        for (const store::NuoveConferme &n : s.conferme)
            kept[n.collegamento - 1].conferme << n.conferma;
        for (store::Collegamento k : s.nuovi) {
            k.id = kept.size() + 1;
            kept << k;
        }
    }
    QStringList esito;
    for (const store::Collegamento &k : kept) {
        QStringList tipi;
        for (const store::ConfermaConservata &c : k.conferme)
            tipi << c.tipo;
        // The submode if there is one, else the mode; trimmed, so a contact with no kind ends
        // without a blank.
        esito << QStringList{k.call, k.sottomodo.isEmpty() ? k.modo : k.sottomodo, k.ora, tipi.join(u'+')}
                     .join(u' ')
                     .trimmed();
    }
    return esito;
}

}  // namespace

void TestAdif::unaFonte_data()
{
    // Columns: the source names, one per file, the files' contents imported in that order, and the
    // kept contacts expected.
    QTest::addColumn<QStringList>("nomi");
    QTest::addColumn<QByteArrayList>("testi");
    QTest::addColumn<QStringList>("conservati");

    // As WSJT-X logs them: MW0HMV on 60 m, in FT4 at 20:56 and in FT8 at 21:11.
    const QByteArray ft4 = "<call:6>MW0HMV <gridsquare:4>IO81 <mode:4>MFSK <submode:3>FT4 <rst_sent:3>-10 "
                           "<rst_rcvd:3>-13 <qso_date:8>20231106 <time_on:6>205630 <band:3>60m "
                           "<freq:8>5.357000 <station_callsign:6>IZ0XYZ <eor>\n";
    const QByteArray ft8 = "<call:6>MW0HMV <gridsquare:4>IO81 <mode:3>FT8 <rst_sent:3>-07 <rst_rcvd:3>-12 "
                           "<qso_date:8>20231106 <time_on:6>211115 <band:3>60m <freq:8>5.357000 "
                           "<station_callsign:6>IZ0XYZ <eor>\n";
    const QByteArray wsjtx = "WSJT-X ADIF Export<eoh>\n";
    // FT4 at 20:56 and FT8 at 21:11 differ in mode and by 15 minutes, so inside one log they are
    // two contacts.
    QTest::newRow("FT4 e FT8 un quarto d'ora dopo, in un log")
        << QStringList{"wsjtx_log.adi"} << QByteArrayList{wsjtx + ft4 + ft8}
        << QStringList{"MW0HMV FT4 20.56", "MW0HMV FT8 21.11"};
    // Two imports under the same name still keep both.
    QTest::newRow("FT4 e FT8 registrati in diretta, uno alla volta")
        << QStringList{"WSJT-X", "WSJT-X"} << QByteArrayList{ft4, ft8}
        << QStringList{"MW0HMV FT4 20.56", "MW0HMV FT8 21.11"};
    // A second import of the same log adds nothing.
    QTest::newRow("lo stesso log importato due volte") << QStringList{"wsjtx_log.adi", "wsjtx_log.adi"}
                                                       << QByteArrayList{wsjtx + ft4 + ft8, wsjtx + ft4 + ft8}
                                                       << QStringList{"MW0HMV FT4 20.56", "MW0HMV FT8 21.11"};
    // 20:57:45 is within two minutes of 20:56:30: one contact.
    QTest::newRow("lo stesso QSO registrato di nuovo un minuto dopo")
        << QStringList{"wsjtx_log.adi"}
        << QByteArrayList{wsjtx + ft4 + QByteArray(ft4).replace("205630", "205745")}
        << QStringList{"MW0HMV FT4 20.56"};
    // 20:59:45 is more than two minutes later: two contacts.
    QTest::newRow("tre minuti dopo: un altro QSO")
        << QStringList{"wsjtx_log.adi"}
        << QByteArrayList{wsjtx + ft4 + QByteArray(ft4).replace("205630", "205945")}
        << QStringList{"MW0HMV FT4 20.56", "MW0HMV FT4 20.59"};
    // Between sources the half hour stays: the other log wrote the end of the QSO.
    QTest::newRow("un altro log, 20 minuti dopo: lo stesso")
        << QStringList{"wsjtx_log.adi", "altro.adi"}
        << QByteArrayList{wsjtx + ft4, QByteArray(ft4).replace("205630", "211630").replace("-10", "-11")}
        << QStringList{"MW0HMV FT4 20.56"};

    // AC2QY worked in three data modes within half an hour; LoTW confirms each.
    const QByteArray log =
        "<PROGRAMID:6>LogXYZ <EOH>\n"
        "<CALL:5>AC2QY <QSO_DATE:8>20220312 <TIME_ON:4>1802 <BAND:3>20m <MODE:4>HELL "
        "<SUBMODE:6>FMHELL <EOR>\n"
        "<CALL:5>AC2QY <QSO_DATE:8>20220312 <TIME_ON:4>1815 <BAND:3>20m <MODE:4>THRB <EOR>\n"
        "<CALL:5>AC2QY <QSO_DATE:8>20220312 <TIME_ON:4>1827 <BAND:3>20m <MODE:6>OLIVIA "
        "<SUBMODE:12>OLIVIA 8/250 <EOR>\n";
    // LoTW confirms each one at its own time, a minute after the log's for OLIVIA and THRB.
    const QByteArray lotw =
        "ARRL Logbook of the World Status Report\n<PROGRAMID:4>LoTW\n<eoh>\n"
        "<CALL:5>AC2QY <BAND:3>20M <MODE:6>OLIVIA <APP_LoTW_MODEGROUP:4>DATA "
        "<QSO_DATE:8>20220312 <TIME_ON:6>182800 <QSL_RCVD:1>Y <QSLRDATE:8>20220401 <eor>\n"
        "<CALL:5>AC2QY <BAND:3>20M <MODE:4>THRB <APP_LoTW_MODEGROUP:4>DATA "
        "<QSO_DATE:8>20220312 <TIME_ON:6>181600 <QSL_RCVD:1>Y <QSLRDATE:8>20220401 <eor>\n"
        "<CALL:5>AC2QY <BAND:3>20M <MODE:4>HELL <APP_LoTW_MODEGROUP:4>DATA "
        "<QSO_DATE:8>20220312 <TIME_ON:6>180200 <QSL_RCVD:1>Y <QSLRDATE:8>20220401 <eor>\n";
    // Each confirmation goes to the nearest contact of its mode: OLIVIA at 18:28 to 18.27, THRB at
    // 18:16 to 18.15, HELL at 18:02 to FMHELL at 18.02; none makes a new contact.
    QTest::newRow("tre modi di dati nel log, tre conferme LoTW")
        << QStringList{"log.adi", "lotw.adi"} << QByteArrayList{log, lotw}
        << QStringList{"AC2QY FMHELL 18.02 LOTW", "AC2QY THRB 18.15 LOTW", "AC2QY OLIVIA 8/250 18.27 LOTW"};
    // Both forms of the call share the key K5PI and are a minute apart, so LoTW's confirmation
    // joins the log's contact.
    QTest::newRow("K5PI/VP2V nel log, VP2V/K5PI da LoTW")
        << QStringList{"log.adi", "lotw.adi"}
        << QByteArrayList{"<PROGRAMID:6>LogXYZ <EOH>\n<CALL:9>K5PI/VP2V <QSO_DATE:8>20230118 <TIME_ON:4>2210 "
                          "<BAND:3>40m <MODE:2>CW <EOR>\n",
                          "<PROGRAMID:4>LoTW <EOH>\n<CALL:9>VP2V/K5PI <BAND:3>40M <MODE:2>CW "
                          "<QSO_DATE:8>20230118 <TIME_ON:6>221100 <QSL_RCVD:1>Y <EOR>\n"}
        << QStringList{"K5PI/VP2V CW 22.10 LOTW"};
    // With LoTW first, its three contacts are kept with its modes and times; the log's unconfirmed
    // records then join them and add nothing.
    QTest::newRow("LoTW prima del log")
        << QStringList{"lotw.adi", "log.adi"} << QByteArrayList{lotw, log}
        << QStringList{"AC2QY OLIVIA 18.28 LOTW", "AC2QY THRB 18.16 LOTW", "AC2QY HELL 18.02 LOTW"};
}

// Inside one source a contact is written once: records apart in mode or by more than two
// minutes are contacts of their own; across sources the half hour joins a confirmation to
// its contact, the nearest of the same mode.
void TestAdif::unaFonte()
{
    QFETCH(QStringList, nomi);
    QFETCH(QByteArrayList, testi);
    QFETCH(QStringList, conservati);
    QCOMPARE(conservaInSequenza(nomi, testi), conservati);
}

void TestAdif::contatto_data()
{
    // A leading '!' means the record must be refused with an error containing the rest.
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("atteso");  // call|date|time|mode|MHz|sent|rcvd|locator|kinds|own status

    // Traced: the call is upper-cased with its /P, 0930 becomes 09.30, 14.250 becomes 14.25, "57+"
    // reads 57, the locator is upper-cased and cut to six characters, and QSL_RCVD Y gives kind 1.
    QTest::newRow("completo") << QByteArray(
                                     "<CALL:8>iq1xto/p <QSO_DATE:8>20230405 <TIME_ON:4>0930 <MODE:3>ssb "
                                     "<FREQ:6>14.250 <BAND:3>20m <RST_SENT:2>59 <RST_RCVD:3>57+ "
                                     "<GRIDSQUARE:8>jn35ub12 <QSL_RCVD:1>Y")
                              << "IQ1XTO/P|2023-04-05|09.30|SSB|14.25|59|57|JN35UB|1|";
    // SUBMODE FT8 is the mode, the seconds are dropped, no FREQ or BAND gives 0 MHz, and a
    // lower-case "y" in LOTW_QSL_RCVD gives kind 2.
    QTest::newRow("FT8 sotto MFSK, rapporti negativi")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <TIME_ON:6>093015 <MODE:4>MFSK <SUBMODE:3>FT8 "
                      "<RST_SENT:3>-10 <RST_RCVD:3>+05 <LOTW_QSL_RCVD:1>y")
        << "IQ1XTO|2023-04-05|09.30|FT8|0|-10|5||2|";
    // A band gives its lower edge in MHz: 30M is 10.
    QTest::newRow("SSB/USB resta SSB, banda 30m")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <MODE:3>SSB <SUBMODE:3>USB <BAND:3>30M")
        << "IQ1XTO|2023-04-05||SSB|10|0|0||0|";
    QTest::newRow("MODE USB di una volta: SSB")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <MODE:3>USB <BAND:3>20m")
        << "IQ1XTO|2023-04-05||SSB|14|0|0||0|";
    QTest::newRow("MODE LSB di una volta: SSB")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <MODE:3>lsb <BAND:3>40m")
        << "IQ1XTO|2023-04-05||SSB|7|0|0||0|";
    // A band without a unit is read in metres: 40 is 7 MHz, 1.25 is 222, and 41, no band, is 0.
    QTest::newRow("BAND senza unità")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <BAND:2>40") << "IQ1XTO|2023-04-05|||7|0|0||0|";
    QTest::newRow("BAND senza unità, decimale")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <BAND:4>1.25")
        << "IQ1XTO|2023-04-05|||222|0|0||0|";
    QTest::newRow("BAND senza unità che non è una banda")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <BAND:2>41") << "IQ1XTO|2023-04-05|||0|0|0||0|";
    // PKT reads as PACKET, and an eQSL confirmation gives kind 4.
    QTest::newRow("PKT, banda 70cm")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <MODE:3>PKT <BAND:4>70cm <EQSL_QSL_RCVD:1>Y")
        << "IQ1XTO|2023-04-05||PACKET|430|0|0||4|";
    QTest::newRow("PSK31, banda 23cm")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <MODE:3>PSK <SUBMODE:5>PSK31 <BAND:4>23cm")
        << "IQ1XTO|2023-04-05||PSK31|1200|0|0||0|";
    // SAT propagation with no mode gives SAT as the mode.
    QTest::newRow("satellite senza modo")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <PROP_MODE:3>SAT <BAND:2>2m")
        << "IQ1XTO|2023-04-05||SAT|144|0|0||0|";
    // FREQ inside its BAND is kept; outside it, or unreadable (1e308, or a decimal comma even
    // under the Italian default locale), BAND wins.
    QTest::newRow("FREQ nella sua BAND")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <FREQ:9>14.074500 <BAND:3>20M")
        << "IQ1XTO|2023-04-05|||14.0745|0|0||0|";
    QTest::newRow("FREQ fuori dalla sua BAND: vale BAND")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <FREQ:9>7.0745000 <BAND:3>20m")
        << "IQ1XTO|2023-04-05|||14|0|0||0|";
    QTest::newRow("FREQ 1e308: vale BAND")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <FREQ:5>1e308 <BAND:3>20m")
        << "IQ1XTO|2023-04-05|||14|0|0||0|";
    QTest::newRow("FREQ con la virgola: vale BAND")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <FREQ:6>14,074 <BAND:3>20m")
        << "IQ1XTO|2023-04-05|||14|0|0||0|";
    // FREQ in no band and no BAND gives 0; FREQ alone in a band is kept.
    QTest::newRow("FREQ fuori da ogni banda, senza BAND")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <FREQ:4>12.5") << "IQ1XTO|2023-04-05|||0|0|0||0|";
    QTest::newRow("FREQ senza BAND") << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <FREQ:6>14.074")
                                     << "IQ1XTO|2023-04-05|||14.074|0|0||0|";
    // Two records: the first, in the unknown band 99m, reads 0; the second, 60m, is checked at the
    // end of contatto.
    QTest::newRow("banda sconosciuta, 60m")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <BAND:3>99m <EOR><CALL:6>IQ1XTO "
                      "<QSO_DATE:8>20230405 <BAND:3>60m")
        << "IQ1XTO|2023-04-05|||0|0|0||0|";
    // QSL_RCVD R and LOTW_QSL_RCVD N confirm nothing, while V does.
    QTest::newRow("QSL richiesta non conta")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <QSL_RCVD:1>R <LOTW_QSL_RCVD:1>N")
        << "IQ1XTO|2023-04-05|||0|0|0||0|";
    QTest::newRow("QSL verificata conta")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <QSL_RCVD:1>V") << "IQ1XTO|2023-04-05|||0|0|0||1|";
    // The program's own fields win: APP_TARVONI_MODE gives USB over SSB, and the status "a" reads
    // as A; a status N is not kept.
    QTest::newRow("stato proprio e modo proprio")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <MODE:3>SSB <APP_TARVONI_MODE:3>usb "
                      "<APP_TARVONI_STATUS:1>a")
        << "IQ1XTO|2023-04-05||USB|0|0|0||0|A";
    QTest::newRow("stato proprio sconosciuto ignorato")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <APP_TARVONI_STATUS:1>N")
        << "IQ1XTO|2023-04-05|||0|0|0||0|";
    // The locator stops at the blank, giving JN35B.
    QTest::newRow("locatore con uno spazio")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <GRIDSQUARE:7>JN35b u")
        << "IQ1XTO|2023-04-05|||0|0|0|JN35B|0|";
    // Found by fuzzing: a letter that grows when upper-cased ("ß" is "SS") made seven characters.
    QTest::newRow("locatore con una lettera che cresce")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <GRIDSQUARE:7>JN35\xC3\x9Fx")
        << "IQ1XTO|2023-04-05|||0|0|0|JN35SS|0|";
    // Refusals: no date, an empty call, 30 February, a six-digit date, 24:60 and a three-digit
    // time.
    QTest::newRow("senza data") << QByteArray("<CALL:6>IQ1XTO <TIME_ON:4>0930 <BAND:3>20m")
                                << "!manca la data";
    QTest::newRow("senza nominativo") << QByteArray("<QSO_DATE:8>20230405 <CALL:0>") << "!nominativo";
    QTest::newRow("data impossibile")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230230") << "!data non valida";
    QTest::newRow("data corta") << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:6>230405") << "!data non valida";
    QTest::newRow("ora impossibile") << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <TIME_ON:4>2460")
                                     << "!ora non valida";
    QTest::newRow("ora di tre cifre")
        << QByteArray("<CALL:6>IQ1XTO <QSO_DATE:8>20230405 <TIME_ON:3>930") << "!ora non valida";
}

void TestAdif::contatto()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, atteso);
    // " <EOR>" closes the row's fields into a record.
    const Lettura l = leggi(record + " <EOR>");
    QVERIFY(!l.record.isEmpty());
    QString errore;
    const auto c = adif::contatto(l.record.first(), adif::Origine::Log, &errore);
    if (atteso.startsWith(u'!')) {
        QVERIFY(!c);
        QVERIFY2(errore.contains(atteso.mid(1)), qPrintable(errore));
        return;
    }
    QVERIFY2(c, qPrintable(errore));
    const QString letto = QStringList{c->call,
                                      c->data.toString(Qt::ISODate),
                                      c->ora,
                                      c->modo,
                                      QString::number(c->frequenza),
                                      QString::number(c->rstDato),
                                      QString::number(c->rstRicevuto),
                                      c->locatore,
                                      QString::number(c->conferme),
                                      c->statoProprio}
                              .join(u'|');
    QCOMPARE(letto, atteso);

    // Exported as the program exports a record, the contact reads back as itself.
    Esportato e;
    e.call = c->call;
    e.data = c->data.toString(Qt::ISODate);
    e.ora = c->ora;
    e.modo = c->modo;
    e.frequenza = c->frequenza;
    e.rstDato = c->rstDato;
    e.rstRicevuto = c->rstRicevuto;
    e.locatore = c->locatore;
    // The exported status is the one the contact gives with every kind counting; on reading back
    // it is the contact's own status.
    e.stato = statoContatto(*c, TutteLeConferme);
    const auto indietro = adif::contatto(recordEsportato(e), adif::Origine::Log);
    QVERIFY(indietro);
    QCOMPARE(
        QStringList({indietro->call, indietro->data.toString(Qt::ISODate), indietro->ora, indietro->modo,
                     QString::number(indietro->frequenza), QString::number(indietro->rstDato),
                     QString::number(indietro->rstRicevuto), indietro->locatore, indietro->statoProprio}),
        QStringList({c->call, c->data.toString(Qt::ISODate), c->ora, c->modo, QString::number(c->frequenza),
                     QString::number(c->rstDato), QString::number(c->rstRicevuto), c->locatore, e.stato}));
    if (l.record.size() > 1) {  // the 60m row: a band outside the list reads as its lower edge
        const auto secondo = adif::contatto(l.record[1], adif::Origine::Log);
        QVERIFY(secondo);
        QCOMPARE(secondo->frequenza, 5.06);
    }
}

void TestAdif::rapportiVuoti_data()
{
    // Columns: the record's report fields, and the sent and received reports expected, a null
    // QVariant for none.
    QTest::addColumn<QByteArray>("rapporti");
    QTest::addColumn<QVariant>("dato");
    QTest::addColumn<QVariant>("ricevuto");
    // WSJT-X logs a QSO whose reports were not exchanged with empty fields.
    QTest::newRow("vuoti, come da WSJT-X")
        << QByteArray("<rst_sent:0> <rst_rcvd:0>") << QVariant() << QVariant();
    QTest::newRow("assenti") << QByteArray() << QVariant() << QVariant();
    // "+00" is a report of 0, not an empty one.
    QTest::newRow("+00 è un rapporto")
        << QByteArray("<rst_sent:3>+00 <rst_rcvd:3>-13") << QVariant(0) << QVariant(-13);
    QTest::newRow("uno solo") << QByteArray("<rst_sent:2>59") << QVariant(59) << QVariant();
}

// The record takes an empty report as Null, as the record form stores it, not as 0.
void TestAdif::rapportiVuoti()
{
    QFETCH(QByteArray, rapporti);
    QFETCH(QVariant, dato);
    QFETCH(QVariant, ricevuto);
    // The call matches section 0101, which has no contact, so abbina proposes one and
    // aggiornamenti gives one update.
    const Lettura l = leggi("<call:6>IQ1XTO <gridsquare:4>JN35 <mode:3>FT8 " + rapporti +
                            " <qso_date:8>20240105 <time_on:6>101500 <band:3>20m <eor>");
    const auto c = adif::contatto(l.record.value(0), Origine::Log);
    QVERIFY(c);
    const QList<Sezione> sezioni = sezioniProva();
    const QList<store::Aggiornamento> a =
        adif::aggiornamenti(sezioni, adif::abbina(sezioni, {*c}, Opzioni{}));
    QCOMPARE(a.size(), 1);
    // Null and value are checked apart, since a null QVariant also gives 0 from toInt.
    QCOMPARE(a[0].rstDato.isNull(), dato.isNull());
    QCOMPARE(a[0].rstRicevuto.isNull(), ricevuto.isNull());
    QCOMPARE(a[0].rstDato.toInt(), dato.toInt());
    QCOMPARE(a[0].rstRicevuto.toInt(), ricevuto.toInt());
}

void TestAdif::chiaveCall_data()
{
    // The key drops case, blanks, portable suffixes and country prefixes.
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("chiave");
    QTest::newRow("semplice") << "IQ1XTO"
                              << "IQ1XTO";
    QTest::newRow("minuscolo e spazi") << " iq1xto "
                                       << "IQ1XTO";
    // Each listed suffix is dropped.
    for (const char *s : {"P", "M", "MM", "AM", "QRP", "A", "7"})
        QTest::addRow("suffisso /%s", s) << QStringLiteral("IQ1XTO/") + QLatin1String(s) << "IQ1XTO";
    QTest::newRow("due suffissi") << "IQ1XTO/P/QRP"
                                  << "IQ1XTO";
    QTest::newRow("prefisso I/") << "I/IQ1XTO"
                                 << "IQ1XTO";
    QTest::newRow("prefisso IT9/") << "IT9/IQ1XTO/P"
                                   << "IQ1XTO";
    // When a prefix is close to the call in length, the part that looks like a call is kept on
    // either side: HB9/I1A gives I1A, VP2V/K5PI and K5PI/VP2V give K5PI.
    QTest::newRow("prefisso HB9/, call corto") << "HB9/I1AB"
                                               << "I1AB";
    QTest::newRow("prefisso lungo quanto il call") << "HB9/I1A"
                                                   << "I1A";
    QTest::newRow("prefisso lungo quanto il call, VP2V") << "VP2V/K5PI"
                                                         << "K5PI";
    QTest::newRow("prefisso lungo quanto il call, dopo") << "K5PI/VP2V"
                                                         << "K5PI";
    QTest::newRow("prefisso con lettera dopo, /P") << "VP2V/K5PI/P"
                                                   << "K5PI";
    QTest::newRow("prefisso EA8 prima") << "EA8/IQ1XAO"
                                        << "IQ1XAO";
    QTest::newRow("prefisso EA8 dopo") << "IQ1XAO/EA8"
                                       << "IQ1XAO";
    QTest::newRow("prefisso KH6 dopo") << "W1AW/KH6"
                                       << "W1AW";
    QTest::newRow("suffisso /P") << "IQ1XBI/P"
                                 << "IQ1XBI";
    QTest::newRow("prefisso lungo quanto il call, VK9X") << "VK9X/W1AW"
                                                         << "W1AW";
    QTest::newRow("call dopo il suffisso numerico") << "IQ1XTO/9"
                                                    << "IQ1XTO";
    // When no part looks like a call, the text stays whole.
    QTest::newRow("nessuna parte da call") << "ABC/P"
                                           << "ABC/P";
    // Empty parts between slashes are ignored.
    QTest::newRow("barre vuote") << "/IQ1XTO//"
                                 << "IQ1XTO";
}

void TestAdif::chiaveCall()
{
    QFETCH(QString, call);
    QFETCH(QString, chiave);
    QCOMPARE(adif::chiaveCall(call), chiave);
    // A key is its own key.
    QCOMPARE(adif::chiaveCall(chiave), chiave);
    // The order of the parts never decides.
    if (!chiave.contains(u'/')) {
        // Reversed parts must give the same key; keys that still hold a '/' are skipped.
        QStringList parti = call.split(u'/');
        std::reverse(parti.begin(), parti.end());
        QCOMPARE(adif::chiaveCall(parti.join(u'/')), chiave);
    }
}

void TestAdif::abbina_data()
{
    QTest::addColumn<QList<Contatto>>("contatti");
    QTest::addColumn<unsigned>("conferme");
    QTest::addColumn<bool>("sostituisci");
    // code:action:status:date of the proposed contact:contacts in the file, one per section
    QTest::addColumn<QStringList>("atteso");

    // n is the empty own status for contacts given an index.
    const QString n;
    // The /P suffix still reaches 0101 by key; the section is not worked, so a new contact with
    // status L.
    QTest::newRow("nuovo, con suffisso")
        << QList<Contatto>{c("iq1xto/p", "2023-03-01")} << unsigned(TutteLeConferme) << false
        << QStringList{"0101:nuovo:L:2023-03-01:1"};
    // 0101's special call II1XTO, with a prefix, matches it too.
    QTest::newRow("nominativo speciale confermato")
        << QList<Contatto>{c("IT9/II1XTO", "2023-03-01", ConfermaCartacea)} << unsigned(TutteLeConferme)
        << false << QStringList{"0101:nuovo:C:2023-03-01:1"};
    // 0102 was worked on 2023-05-01: the same day with a LoTW confirmation confirms it.
    QTest::newRow("conferma dello stesso collegamento")
        << QList<Contatto>{c("IQ1XCN", "2023-05-01", ConfermaLotw)} << unsigned(TutteLeConferme) << false
        << QStringList{"0102:conferma:C:2023-05-01:1"};
    // The same day without a confirmation leaves nothing to do.
    QTest::newRow("stesso collegamento senza conferma")
        << QList<Contatto>{c("IQ1XCN", "2023-05-01")} << unsigned(TutteLeConferme) << false
        << QStringList{"0102:gia:L:2023-05-01:1"};
    // A LoTW confirmation that does not count acts as none.
    QTest::newRow("conferma di un tipo che non conta")
        << QList<Contatto>{c("IQ1XCN", "2023-05-01", ConfermaLotw)}
        << unsigned(ConfermaCartacea | ConfermaEqsl) << false << QStringList{"0102:gia:L:2023-05-01:1"};
    // A section is confirmed by any of its contacts: an unconfirmed held contact gives way
    // to a confirmed one; an unconfirmed one, or a confirmed record, is left alone.
    QTest::newRow("altro collegamento confermato al posto di quello non confermato")
        << QList<Contatto>{c("IQ1XCN", "2023-06-01", ConfermaCartacea)} << unsigned(TutteLeConferme) << false
        << QStringList{"0102:sostituzione:C:2023-06-01:1"};
    QTest::newRow("altro collegamento non confermato lasciato")
        << QList<Contatto>{c("IQ1XCN", "2023-06-01")} << unsigned(TutteLeConferme) << false
        << QStringList{"0102:altro:L:2023-06-01:1"};
    QTest::newRow("altro confermato di un tipo che non conta lasciato")
        << QList<Contatto>{c("IQ1XCN", "2023-06-01", ConfermaLotw)} << unsigned(ConfermaCartacea) << false
        << QStringList{"0102:altro:L:2023-06-01:1"};
    // Two contacts for 0102: the unconfirmed one of its own day gives way to the confirmed one of
    // another day; nelFile counts both.
    QTest::newRow("stesso giorno non confermato, un altro confermato")
        << QList<Contatto>{c("IQ1XCN", "2023-05-01", 0, n, 0), c("IQ1XCN", "2023-06-01", ConfermaEqsl, n, 1)}
        << unsigned(TutteLeConferme) << false << QStringList{"0102:sostituzione:C:2023-06-01:2"};
    QTest::newRow("record confermato: il suo collegamento resta")
        << QList<Contatto>{c("IQ1YCN", "2023-06-01", ConfermaLotw)} << unsigned(TutteLeConferme) << false
        << QStringList{"0103:altro:C:2023-06-01:1"};
    QTest::newRow("record accreditato: il suo collegamento resta")
        << QList<Contatto>{c("IQ1XAL", "2023-06-01", ConfermaLotw)} << unsigned(TutteLeConferme) << false
        << QStringList{"0104:altro:A:2023-06-01:1"};
    QTest::newRow("altro collegamento sostituito")
        << QList<Contatto>{c("IQ1XCN", "2023-06-01", ConfermaCartacea)} << unsigned(TutteLeConferme) << true
        << QStringList{"0102:sostituzione:C:2023-06-01:1"};
    // With replacing on, 0103 takes the new date and keeps C.
    QTest::newRow("sostituito, C resta C")
        << QList<Contatto>{c("IQ1YCN", "2023-06-01")} << unsigned(TutteLeConferme) << true
        << QStringList{"0103:sostituzione:C:2023-06-01:1"};
    // On 0104's own day A stays A, whatever the second contact's own L.
    QTest::newRow("stesso giorno, A resta A")
        << QList<Contatto>{c("IQ1XAL", "2022-01-01", ConfermaCartacea), c("IQ1XAL", "2022-01-01", 0, "L", 1)}
        << unsigned(TutteLeConferme) << false << QStringList{"0104:gia:A:2022-01-01:2"};
    // An own status L never lowers a C.
    QTest::newRow("stato proprio L non fa scendere C")
        << QList<Contatto>{c("IQ1YCN", "2023-05-01", 0, "L")} << unsigned(TutteLeConferme) << false
        << QStringList{"0103:gia:C:2023-05-01:1"};
    QTest::newRow("stato proprio A sullo stesso collegamento")
        << QList<Contatto>{c("IQ1YCN", "2023-05-01", 0, "A")} << unsigned(TutteLeConferme) << false
        << QStringList{"0103:conferma:A:2023-05-01:1"};
    // With no kind counting, an own status C still gives C.
    QTest::newRow("stato proprio C senza conferme che contano")
        << QList<Contatto>{c("IQ1XTO", "2023-03-01", 0, "C")} << 0u << false
        << QStringList{"0101:nuovo:C:2023-03-01:1"};
    // 0105 is L without a date: it takes the contact and, confirmed, becomes C.
    QTest::newRow("L senza data riceve il collegamento")
        << QList<Contatto>{c("IQ1XAT", "2023-03-01", ConfermaEqsl)} << unsigned(TutteLeConferme) << false
        << QStringList{"0105:nuovo:C:2023-03-01:1"};
    // Of three contacts for 0101, the earliest confirmed one, 1 April, wins over the unconfirmed 1
    // March.
    QTest::newRow("il primo confermato prima del primo")
        << QList<Contatto>{c("IQ1XTO", "2023-05-01", ConfermaCartacea, n, 0),
                           c("IQ1XTO", "2023-03-01", 0, n, 1),
                           c("IQ1XTO/P", "2023-04-01", ConfermaEqsl, n, 2)}
        << unsigned(TutteLeConferme) << false << QStringList{"0101:nuovo:C:2023-04-01:3"};
    // None confirmed: the earliest dated wins, 1 April through the special call, while the undated
    // one goes last.
    QTest::newRow("nessuno confermato: il primo, senza data per ultimo")
        << QList<Contatto>{c("IQ1XTO", "", 0, n, 0), c("IQ1XTO", "2023-05-01", 0, n, 1),
                           c("II1XTO", "2023-04-01", 0, n, 2)}
        << unsigned(TutteLeConferme) << false << QStringList{"0101:nuovo:L:2023-04-01:3"};
    // With LoTW not counting, the earliest, 1 March, wins with status L.
    QTest::newRow("conferme escluse: il primo")
        << QList<Contatto>{c("IQ1XTO", "2023-05-01", ConfermaLotw, n, 0), c("IQ1XTO", "2023-03-01", 0, n, 1)}
        << unsigned(ConfermaCartacea) << false << QStringList{"0101:nuovo:L:2023-03-01:2"};
    // The contact on 0102's own day is preferred to an earlier confirmed one.
    QTest::newRow("stesso giorno preferito anche se un altro è confermato")
        << QList<Contatto>{c("IQ1XCN", "2023-01-01", ConfermaCartacea, n, 0),
                           c("IQ1XCN", "2023-05-01", ConfermaLotw, n, 1)}
        << unsigned(TutteLeConferme) << false << QStringList{"0102:conferma:C:2023-05-01:2"};
    // A prefix as long as the call does not hide it.
    QTest::newRow("prefisso lungo quanto il call")
        << QList<Contatto>{c("SV9ABC/IQ1XTO", "2023-03-01")} << unsigned(TutteLeConferme) << false
        << QStringList{"0101:nuovo:L:2023-03-01:1"};
    QTest::newRow("call prima di una parte lunga quanto lui")
        << QList<Contatto>{c("II1XTO/SV9ABC/P", "2023-03-01")} << unsigned(TutteLeConferme) << false
        << QStringList{"0101:nuovo:L:2023-03-01:1"};
    // Proposals come in section-code order; IK1ABC matches no section.
    QTest::newRow("più sezioni in ordine di codice")
        << QList<Contatto>{c("IQ1XAT", "2023-03-01"), c("IQ1XTO", "2023-03-02"), c("IK1ABC", "2023-03-03")}
        << unsigned(TutteLeConferme) << false
        << QStringList{"0101:nuovo:L:2023-03-02:1", "0105:nuovo:L:2023-03-01:1"};
}

void TestAdif::abbina()
{
    QFETCH(QList<Contatto>, contatti);
    QFETCH(unsigned, conferme);
    QFETCH(bool, sostituisci);
    QFETCH(QStringList, atteso);
    const QList<Sezione> sezioni = sezioniProva();
    // Opzioni is built from the kinds that count and the replace flag, in that order.
    const Abbinamento a = adif::abbina(sezioni, contatti, {conferme, sostituisci});
    QStringList letto;
    // p.sezione indexes the list of sections.
    for (const Proposta &p : a.proposte)
        letto << QStringLiteral("%1:%2:%3:%4:%5")
                     .arg(sezioni[p.sezione].codice, nomeAzione(p.azione), p.stato,
                          p.contatto.data.toString(Qt::ISODate))
                     .arg(p.nelFile);
    QCOMPARE(letto, atteso);
}

void TestAdif::nonAbbinati()
{
    QList<Sezione> sezioni = sezioniProva();
    sezioni[0].locatore.clear();
    Contatto conLocatore = c("IQ1XTO", "2023-03-01");
    conLocatore.locatore = QStringLiteral("JN35UB");
    // Five contacts, two matched (IQ1XTO to 0101, IQ1XCN to 0102); unmatched calls come sorted,
    // IK1ABC once; only 0101's new contact is to be written, as 0102 already holds its contact of
    // 1 May.
    const Abbinamento a = adif::abbina(sezioni,
                                       {c("IK1ABC", "2023-03-01"), c("DL1XYZ/P", "2023-03-02"),
                                        c("IK1ABC", "2023-03-03"), conLocatore, c("IQ1XCN", "2023-01-01")},
                                       {});
    QCOMPARE(a.contatti, 5);
    QCOMPARE(a.abbinati, 2);
    QCOMPARE(a.nonAbbinati, (QStringList{"DL1XYZ/P", "IK1ABC"}));
    QCOMPARE(a.daScrivere(), 1);
    // The file's locator goes only into a record that has none, and only with a write.
    QCOMPARE(a.proposte[0].locatore, QStringLiteral("JN35UB"));
    QVERIFY(a.proposte[1].locatore.isEmpty());
    // descrizione writes the date in the Italian locale's form.
    QCOMPARE(descrizione(a.proposte[1], sezioni[1]),
             QStringLiteral("Invariata: c'è già il collegamento del 01/05/2023"));
}

void TestAdif::esportato_data()
{
    QTest::addColumn<QString>("modo");
    QTest::addColumn<double>("frequenza");
    QTest::addColumn<QString>("stato");
    QTest::addColumn<QString>("campi");  // the record's fields after CALL, QSO_DATE and TIME_ON

    // A frequency that starts a listed band is written as BAND alone.
    QTest::newRow("SSB 20m in lista: la banda, non una frequenza")
        << "SSB" << 14.0 << "L"
        << "MODE=SSB;BAND=20m;RST_SENT=59;RST_RCVD=57;GRIDSQUARE=JN35UB;"
           "APP_TARVONI_STATUS=L";
    // C and A also write QSL_RCVD=Y.
    QTest::newRow("30m: la banda, non la frequenza") << "CW" << 10.0 << "C"
                                                     << "MODE=CW;BAND=30m;RST_SENT=59;RST_RCVD=57;"
                                                        "GRIDSQUARE=JN35UB;QSL_RCVD=Y;APP_TARVONI_STATUS=C";
    // 60m reads as 5.06, and export writes BAND 60m back.
    QTest::newRow("60m, fuori lista: la banda, non il suo inizio")
        << "CW" << 5.06 << "L"
        << "MODE=CW;BAND=60m;RST_SENT=59;RST_RCVD=57;GRIDSQUARE=JN35UB;APP_TARVONI_STATUS=L";
    // An exact frequency writes both FREQ and its BAND.
    QTest::newRow("frequenza esatta")
        << "FT8" << 14.074 << "A"
        << "MODE=FT8;FREQ=14.074;BAND=20m;RST_SENT=59;RST_RCVD=57;GRIDSQUARE=JN35UB;QSL_RCVD=Y;"
           "APP_TARVONI_STATUS=A";
    // PACKET is written as PKT; FT4 as MFSK with SUBMODE; SAT as PROP_MODE.
    QTest::newRow("PACKET, 70cm") << "PACKET" << 430.0 << "L"
                                  << "MODE=PKT;BAND=70cm;RST_SENT=59;RST_RCVD=57;GRIDSQUARE=JN35UB;"
                                     "APP_TARVONI_STATUS=L";
    QTest::newRow("FT4 sotto MFSK, 23cm") << "FT4" << 1200.0 << "L"
                                          << "MODE=MFSK;SUBMODE=FT4;BAND=23cm;RST_SENT=59;RST_RCVD=57;"
                                             "GRIDSQUARE=JN35UB;APP_TARVONI_STATUS=L";
    QTest::newRow("SAT") << "SAT" << 144.0 << "L"
                         << "PROP_MODE=SAT;BAND=2m;RST_SENT=59;RST_RCVD=57;GRIDSQUARE=JN35UB;"
                            "APP_TARVONI_STATUS=L";
    // USB is written as SSB with SUBMODE USB and the program's own mode field.
    QTest::newRow("USB: SSB più il modo proprio") << "USB" << 3.5 << "L"
                                                  << "MODE=SSB;SUBMODE=USB;BAND=80m;RST_SENT=59;"
                                                     "RST_RCVD=57;GRIDSQUARE=JN35UB;APP_TARVONI_MODE=USB;"
                                                     "APP_TARVONI_STATUS=L";
    // A frequency in no band is not written (and would not be read).
    QTest::newRow("modo libero, frequenza fuori banda") << "Prova 1" << 12.5 << "L"
                                                        << "RST_SENT=59;RST_RCVD=57;GRIDSQUARE=JN35UB;"
                                                           "APP_TARVONI_MODE=PROVA 1;APP_TARVONI_STATUS=L";
    QTest::newRow("senza modo né frequenza")
        << "" << 0.0 << "L"
        << "RST_SENT=59;RST_RCVD=57;GRIDSQUARE=JN35UB;APP_TARVONI_STATUS=L";
}

// Each exported record has the expected fields and reads back as the same contact.
void TestAdif::esportato()
{
    QFETCH(QString, modo);
    QFETCH(double, frequenza);
    QFETCH(QString, stato);
    QFETCH(QString, campi);
    Esportato e;
    e.call = QStringLiteral("IQ1XTO");
    e.data = QStringLiteral("2023-04-05");
    // "09.05" is written as TIME_ON 0905.
    e.ora = QStringLiteral("09.05");
    e.modo = modo;
    e.frequenza = frequenza;
    e.rstDato = 59;
    e.rstRicevuto = 57;
    // The locator is upper-cased on export.
    e.locatore = QStringLiteral("jn35ub");
    e.stato = stato;
    const Record r = recordEsportato(e);
    QCOMPARE(testo({r}), QStringLiteral("CALL=IQ1XTO;QSO_DATE=20230405;TIME_ON=0905;") + campi);

    // Written as a file and read back.
    const Lettura l = leggi(scriviAdi(QStringLiteral("prova"), {}, {r}));
    QCOMPARE(l.record.size(), 1);
    const auto c = adif::contatto(l.record.first(), adif::Origine::Log);
    QVERIFY(c);
    QCOMPARE(c->call, e.call);
    QCOMPARE(c->data, QDate(2023, 4, 5));
    QCOMPARE(c->ora, e.ora);
    QCOMPARE(c->modo, e.modo.toUpper());
    // The out-of-band 12.5 is not exported, so it reads back as 0.
    QCOMPARE(c->frequenza, frequenza == 12.5 ? 0.0 : e.frequenza);
    QCOMPARE(c->rstDato, e.rstDato);
    QCOMPARE(c->rstRicevuto, e.rstRicevuto);
    QCOMPARE(c->locatore, QStringLiteral("JN35UB"));
    // With no kind counting, the status still reads back through APP_TARVONI_STATUS.
    QCOMPARE(statoContatto(*c, 0), stato);
    // Confirmed by hand means a card: it reads back as one.
    QCOMPARE(c->conferme, rango(stato) >= 2 ? unsigned(ConfermaCartacea) : 0u);
}

void TestAdif::fileEsportato()
{
    Esportato e;
    e.call = QStringLiteral("IQ1XTO");
    e.stato = QStringLiteral("C");
    // The time given sets CREATED_TIMESTAMP in UTC.
    const QByteArray f =
        adif::fileEsportato({e, e}, QDateTime(QDate(2024, 3, 2), QTime(10, 11, 12), QTimeZone::utc()));
    // The file begins with banner text before its first tag.
    QVERIFY(!f.startsWith('<'));
    const Lettura l = leggi(f);
    QCOMPARE(testo({l.intestazione}),
             QStringLiteral("ADIF_VER=3.1.8;PROGRAMID=Tarvoni;CREATED_TIMESTAMP=20240302 101112"));
    // A record confirmed by hand is a card: C means the QSL arrived.
    QCOMPARE(testo(l.record), QStringLiteral("CALL=IQ1XTO;QSL_RCVD=Y;APP_TARVONI_STATUS=C|"
                                             "CALL=IQ1XTO;QSL_RCVD=Y;APP_TARVONI_STATUS=C"));
    // Each header field is on its own line before <EOH>.
    QVERIFY(
        f.contains("<ADIF_VER:5>3.1.8\n<PROGRAMID:7>Tarvoni\n<CREATED_TIMESTAMP:15>20240302 101112\n<EOH>"));
}

// No GUI is needed here, unlike the window of the progress checks.
QTEST_GUILESS_MAIN(TestAdif)
#include "test_adif.moc"
