// The message box of the program never grows past the screen: a long text shows its first
// lines and how many more there are, the whole of it in the details, and the buttons stay
// on the screen, also with the details open.

#include "app/messageservice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextEdit>

class TestMessaggi : public QObject
{
    Q_OBJECT

private slots:
    void testoLungo_data();
    void testoLungo();
    void testoBreve();
};

namespace {

// Every button of the box, and the box itself, inside the available area.
QString fuoriDalloSchermo(const QMessageBox &box)
{
    const QRect schermo = box.screen()->availableGeometry();
    if (!schermo.contains(box.frameGeometry()))
        return QStringLiteral("box %1,%2 %3x%4 outside %5x%6")
            .arg(box.frameGeometry().x())
            .arg(box.frameGeometry().y())
            .arg(box.frameGeometry().width())
            .arg(box.frameGeometry().height())
            .arg(schermo.width())
            .arg(schermo.height());
    for (const QAbstractButton *b : box.findChildren<QAbstractButton *>()) {
        if (!b->isVisible())
            continue;
        const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
        if (!schermo.contains(r) || !box.rect().contains(QRect(b->mapTo(&box, QPoint(0, 0)), b->size())))
            return QStringLiteral("button %1 outside").arg(b->text());
    }
    return {};
}

}  // namespace

void TestMessaggi::testoLungo_data()
{
    QTest::addColumn<QString>("testo");
    QTest::addColumn<int>("stile");
    QTest::addColumn<QString>("inizio");  // what the box still shows first

    QStringList righe;
    for (int i = 1; i <= 1200; ++i)
        righe << QStringLiteral("Sezione %1: IQ%2XAB").arg(i, 4, 10, QChar(u'0')).arg(i % 10);
    QTest::newRow("1200 righe") << righe.join(u'\n') << int(msg::InformazioneOk) << righe.first();
    QTest::newRow("1200 righe e la domanda in fondo")
        << QStringLiteral("Segnare come inviate?\n\n") + righe.join(u'\n') + QStringLiteral("\n\nProcedere?")
        << int(msg::DomandaSiNo) << QStringLiteral("Segnare come inviate?");
    QStringList codici;
    for (int i = 1; i <= 1102; ++i)
        codici << QStringLiteral("%1").arg(i, 4, 10, QChar(u'0'));
    QTest::newRow("un solo paragrafo lunghissimo")
        << QStringLiteral("Segnare come inviate oggi le QSL di 1102 sezioni? ") +
               codici.join(QStringLiteral(", "))
        << int(msg::DomandaSiNo) << QStringLiteral("Segnare come inviate oggi");
    QTest::newRow("26 righe brevi") << QStringList(righe.mid(0, 26)).join(u'\n') << int(msg::EsclamativoOk)
                                    << righe.first();
}

void TestMessaggi::testoLungo()
{
    QFETCH(QString, testo);
    QFETCH(int, stile);
    QFETCH(QString, inizio);
    const std::unique_ptr<QMessageBox> box =
        QtMessageService::costruisci(testo, stile, QStringLiteral("Prova"));
    QCOMPARE(box->detailedText(), testo);
    QVERIFY2(box->text().startsWith(inizio), qPrintable(box->text().left(200)));
    QVERIFY2(box->text().count(u'\n') < 25, qPrintable(box->text()));
    if (testo.endsWith(u'?'))
        QVERIFY2(box->text().endsWith(testo.mid(testo.lastIndexOf(u'\n') + 1)), qPrintable(box->text()));
    // The lines shown and the lines told add up to the text.
    const QRegularExpressionMatch resto =
        QRegularExpression(QStringLiteral("\n… e altre (\\d+) righe")).match(box->text());
    if (testo.contains(u'\n')) {
        QVERIFY2(resto.hasMatch(), qPrintable(box->text()));
        const qsizetype mostrate = box->text().left(resto.capturedStart()).count(u'\n') + 1;
        const qsizetype domanda = testo.endsWith(u'?') ? 1 : 0;
        QCOMPARE(mostrate + resto.captured(1).toLongLong() + domanda, testo.count(u'\n') + 1);
    }

    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QVERIFY2(fuoriDalloSchermo(*box).isEmpty(), qPrintable(fuoriDalloSchermo(*box)));

    // The details open (Qt's own button): the box still fits, the whole text in a box that
    // scrolls.
    QAbstractButton *dettagli = nullptr;
    for (QAbstractButton *b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::ActionRole)
            dettagli = b;
    QVERIFY(dettagli);
    dettagli->click();
    QApplication::processEvents();
    auto *testoIntero = box->findChild<QTextEdit *>();
    QVERIFY(testoIntero && testoIntero->isVisible());
    QCOMPARE(testoIntero->toPlainText(), testo);
    QVERIFY2(fuoriDalloSchermo(*box).isEmpty(), qPrintable(fuoriDalloSchermo(*box)));
    box->close();
}

// A text that fits is shown whole, with no details.
void TestMessaggi::testoBreve()
{
    const QString testo = QStringLiteral("Esportate 4 sezioni nel file elenco.csv.\n\nFatto.");
    const std::unique_ptr<QMessageBox> box =
        QtMessageService::costruisci(testo, msg::InformazioneOk, QString());
    QCOMPARE(box->text(), testo);
    QCOMPARE(box->detailedText(), QString());
    QCOMPARE(box->windowTitle(), msg::TITOLO_APPLICAZIONE);
    QCOMPARE(box->icon(), QMessageBox::Information);
}

QTEST_MAIN(TestMessaggi)
#include "test_messaggi.moc"
