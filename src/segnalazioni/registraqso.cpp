/*
 * Dialog that logs one contact as an ADIF record through the centre. prepara fills the boxes from
 * a call, a frequency, a mode and the clock, and a connected radio's frequency and mode take
 * precedence. As the call, frequency and mode change, the section label, band label and default
 * reports follow them. On Registra the fields are checked and the record is built from the
 * non-empty ones, then handed to CentroDiretta::registraQso. On success the dialog emits
 * registrato with the centre's text and closes; on failure it shows that text and stays open.
 */
#include "segnalazioni/registraqso.h"

#include "app/messageservice.h"
#include "finestre/scala.h"
#include "registro/contatti.h"
#include "registro/diploma.h"
#include "store/engine/localeformat.h"
#include "ui_registraqso.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

const QString TITOLO = QStringLiteral("Registra QSO");

// The modes offered; any other may be typed.
const QStringList MODI = {QStringLiteral("CW"),   QStringLiteral("SSB"),   QStringLiteral("FT8"),
                          QStringLiteral("FT4"),  QStringLiteral("RTTY"),  QStringLiteral("PSK31"),
                          QStringLiteral("AM"),   QStringLiteral("FM"),    QStringLiteral("MFSK"),
                          QStringLiteral("JT65"), QStringLiteral("OLIVIA"), QStringLiteral("SAT")};

bool voce(const QString &modo)
{
    // Phone modes, compared after trimming and upper-casing. They take the report 59; every other
    // mode takes 599.
    static const QStringList voci = {QStringLiteral("SSB"), QStringLiteral("USB"), QStringLiteral("LSB"),
                                     QStringLiteral("AM"), QStringLiteral("FM"), QStringLiteral("PHONE")};
    return voci.contains(modo.trimmed().toUpper());
}

}  // namespace

RegistraQso::RegistraQso(diretta::CentroDiretta *centro, MessageService &messages, QWidget *parent)
    : QDialog(parent)
    , m_centro(centro)
    , m_messages(messages)
    , ui(new Ui::RegistraQso)
{
    ui->setupUi(this);
    ui->cbomodo->addItems(MODI);
    // No mode is chosen until prepara sets one.
    ui->cbomodo->setCurrentIndex(-1);
    app::adattaAlloSchermo(this);
    connect(ui->cmdregistra, &QPushButton::clicked, this, &RegistraQso::cmdregistra_Click);
    connect(ui->cmdannulla, &QPushButton::clicked, this, &RegistraQso::cmdannulla_Click);
    connect(ui->txtcall, &QLineEdit::textChanged, this, &RegistraQso::mostraSezione);
    connect(ui->txtfreq, &QLineEdit::textChanged, this, &RegistraQso::mostraBanda);
    connect(ui->cbomodo, &QComboBox::currentTextChanged, this, &RegistraQso::modoScelto);
}

RegistraQso::~RegistraQso()
{
    delete ui;
}

void RegistraQso::prepara(const QString &call, double kHz, const QString &modo)
{
    const QDateTime ora = adesso().toUTC();
    ui->txtcall->setText(call.trimmed().toUpper());
    ui->txtdata->setText(store::formatUserDate(ora.date()));
    ui->txtora->setText(ora.toString(QStringLiteral("hh.mm")));
    // The row's frequency in MHz, 0 when none was given.
    double mhz = kHz / 1000;
    QString m = modo.trimmed().toUpper();
    // A connected radio with a known frequency overrides the row. Its frequency is in Hz, so
    // 14025000 gives 14.025.
    if (m_centro && m_centro->radio().stato().tipo == diretta::Radio::Tipo::Connessa &&
        m_centro->radio().frequenza() > 0) {
        mhz = double(m_centro->radio().frequenza()) / 1e6;
        // A spot's digital mode says more than the radio's data mode; the radio's own
        // sideband or CW is what it is set to now.
        const QString radio = diretta::modoPerRegistro(m_centro->radio().modo());
        if (!radio.isEmpty())
            m = radio;
    }
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Six decimals with trailing zeros cut, using the locale's decimal sign. 14025 kHz gives
    // 14.025000 and then 14.025; 14000 kHz would leave 14. with a bare decimal sign, so the next
    // lines add one 0 back to make 14.0. No frequency leaves the box empty.
    ui->txtfreq->setText(mhz > 0 ? locale.toString(mhz, 'f', 6).remove(QRegularExpression(QStringLiteral("0+$")))
                                 : QString());
    if (ui->txtfreq->text().endsWith(locale.decimalPoint()))
        ui->txtfreq->setText(ui->txtfreq->text() + u'0');
    ui->cbomodo->setCurrentText(m);
    // Called directly as well, because change signals fire only when a value actually differs, and
    // the labels and reports must follow what prepara just set.
    modoScelto();
    mostraSezione();
    mostraBanda();
    ui->txtcall->setFocus(Qt::OtherFocusReason);
    ui->txtcall->selectAll();
}

void RegistraQso::mostraSezione()
{
    const QString call = ui->txtcall->text().trimmed();
    QString testo;
    if (!call.isEmpty() && m_centro) {
        const store::Sezione *s = m_centro->sezioneDi(call);
        // A blank status in the section counts as not worked.
        testo = s ? QStringLiteral("%1 %2 (%3)")
                        .arg(s->codice.trimmed(), s->nome.trimmed(),
                             diploma::nomeStato(s->stato.trimmed().isEmpty() ? diploma::STATO_NONLAVORATO
                                                                               : s->stato.trimmed()))
                  : QStringLiteral("nessuna sezione con questo nominativo");
    }
    ui->lblsezione->setText(testo);
}

void RegistraQso::mostraBanda()
{
    const double mhz = store::leadingNumber(ui->txtfreq->text());
    // Only the leading number of the text counts; none, or zero, leaves the band blank.
    ui->lblbanda->setText(mhz > 0 ? adif::bandaDaFrequenza(mhz) : QString());
}

void RegistraQso::modoScelto()
{
    // Example: switching from CW to SSB turns 599 into 59 in both boxes, while a box holding 57 is
    // left alone.
    const QString rapporto = voce(ui->cbomodo->currentText()) ? QStringLiteral("59") : QStringLiteral("599");
    // The usual report of the mode, unless the user wrote another.
    for (QLineEdit *e : {ui->txtrstdato, ui->txtrstricevuto})
        if (e->text().isEmpty() || e->text() == QLatin1String("59") || e->text() == QLatin1String("599"))
            e->setText(rapporto);
}

void RegistraQso::cmdregistra_Click()
{
    // Shows the warning, then puts the focus back in the box at fault when there is one.
    const auto avvisa = [this](const QString &testo, QWidget *campo) {
        m_messages.mostra(testo, msg::EsclamativoOk, TITOLO, this);
        if (campo)
            campo->setFocus(Qt::OtherFocusReason);
    };
    if (!m_centro) {
        avvisa(QStringLiteral("L'archivio non è aperto: il QSO non si può registrare ora."), nullptr);
        return;
    }
    const QString call = ui->txtcall->text().trimmed().toUpper();
    // A call containing a space is refused.
    if (call.isEmpty() || call.contains(u' ')) {
        avvisa(QStringLiteral("Scrivere il nominativo della stazione collegata."), ui->txtcall);
        return;
    }
    const std::optional<QDate> data = store::parseUserDate(ui->txtdata->text().trimmed());
    if (!data) {
        avvisa(QStringLiteral("Data non corretta."), ui->txtdata);
        return;
    }
    // Hour 0-23 with one or two digits, then an optional dot or colon, then minutes 00-59. 14.25,
    // 14:25, 1425 and 9.05 all pass; 24.00 and 14.7 do not.
    static const QRegularExpression formaOra(QStringLiteral("^([01]?\\d|2[0-3])[.:]?([0-5]\\d)$"));
    const QRegularExpressionMatch ora = formaOra.match(ui->txtora->text().trimmed());
    if (!ora.hasMatch()) {
        avvisa(QStringLiteral("Ora non corretta: scriverla come 14.25 (UTC)."), ui->txtora);
        return;
    }
    const double mhz = store::leadingNumber(ui->txtfreq->text());
    // The frequency is optional, but any text typed there must start with a positive number.
    if (!ui->txtfreq->text().trimmed().isEmpty() && !(mhz > 0)) {
        avvisa(QStringLiteral("Frequenza non corretta: scriverla in MHz, per esempio 14,025."), ui->txtfreq);
        return;
    }

    adif::Record r;
    // Fields whose trimmed value is empty are left out of the record.
    const auto metti = [&r](const char *nome, const QString &valore) {
        if (!valore.trimmed().isEmpty())
            r.campi.append({QString::fromLatin1(nome), valore.trimmed()});
    };
    metti("CALL", call);
    metti("QSO_DATE", data->toString(QStringLiteral("yyyyMMdd")));
    // The hour is padded to two digits, so 9.05 becomes 0905.
    metti("TIME_ON", QStringLiteral("%1%2").arg(ora.captured(1).toInt(), 2, 10, QLatin1Char('0')).arg(ora.captured(2)));
    if (mhz > 0) {
        // QString::number ignores the locale, so FREQ always uses a dot, e.g. 14.025000.
        metti("FREQ", QString::number(mhz, 'f', 6));
        metti("BAND", adif::bandaDaFrequenza(mhz));
    }
    const QString modo = ui->cbomodo->currentText().trimmed().toUpper();
    // A mode that adif::modoPerAdif does not map is kept in the program's own field.
    if (const auto m = adif::modoPerAdif(modo)) {
        metti("MODE", m->mode);
        metti("SUBMODE", m->submode);
        metti("PROP_MODE", m->propMode);
    } else {
        metti("APP_TARVONI_MODE", modo);
    }
    metti("RST_SENT", ui->txtrstdato->text());
    metti("RST_RCVD", ui->txtrstricevuto->text());

    // The centre decides where the contact goes, and its text is used in both outcomes.
    const diretta::CentroDiretta::EsitoQso esito = m_centro->registraQso(r);
    if (!esito.riuscito) {
        avvisa(esito.testo, ui->txtcall);
        return;
    }
    emit registrato(esito.testo);
    accept();
}

void RegistraQso::cmdannulla_Click()
{
    reject();
}
