#include "conferme/risposte.h"

#include <QRegularExpression>

namespace conferme {

namespace {

bool contiene(const QByteArray &dati, const char *testo)
{
    return dati.toLower().contains(QByteArray(testo).toLower());
}

// The value of an ADIF field <NAME:length[:type]>value, or empty text.
QString campoAdif(const QByteArray &dati, const QString &nome)
{
    const QRegularExpression re(QStringLiteral("<%1:(\\d{1,6})(?::[^>]*)?>").arg(nome),
                                QRegularExpression::CaseInsensitiveOption);
    const QString testo = QString::fromUtf8(dati);
    const QRegularExpressionMatch m = re.match(testo);
    if (!m.hasMatch())
        return {};
    return testo.mid(m.capturedEnd(), m.captured(1).toInt());
}

}  // namespace

bool eAdif(const QByteArray &dati)
{
    return contiene(dati, "<eoh>");
}

int contaRecord(const QByteArray &dati)
{
    const QByteArray minuscolo = dati.toLower();
    const qsizetype inizio = minuscolo.indexOf("<eoh>");
    if (inizio < 0)
        return 0;
    int n = 0;
    for (qsizetype i = minuscolo.indexOf("<eor>", inizio); i >= 0; i = minuscolo.indexOf("<eor>", i + 5))
        ++n;
    return n;
}

RispostaLotw classificaLotw(const QByteArray &risposta)
{
    RispostaLotw r;
    if (eAdif(risposta)) {
        r.tipo = contiene(risposta, "<app_lotw_eof>") ? RispostaLotw::Rapporto : RispostaLotw::Incompleta;
        r.conferme = contaRecord(risposta);
        QDateTime ultima =
            QDateTime::fromString(campoAdif(risposta, QStringLiteral("APP_LoTW_LASTQSL")).trimmed(),
                                  QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (ultima.isValid()) {
            ultima.setTimeSpec(Qt::UTC);
            r.ultimaQsl = ultima;
        }
    } else if (contiene(risposta, "Username/password incorrect")) {
        r.tipo = RispostaLotw::CredenzialiErrate;
    } else if (contiene(risposta, "request limit")) {
        r.tipo = RispostaLotw::LimiteRichieste;
    }
    return r;
}

PaginaEqsl classificaEqsl(const QByteArray &pagina)
{
    PaginaEqsl p;
    if (contiene(pagina, "No such Username/Password found") || contiene(pagina, "No such Callsign found")) {
        p.tipo = PaginaEqsl::CredenzialiErrate;
    } else if (contiene(pagina, "Your ADIF log file has been built")) {
        static const QRegularExpression href(
            QStringLiteral("href\\s*=\\s*[\"']?([^\"'\\s>]+\\.adi)[\"'\\s>]"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = href.match(QString::fromUtf8(pagina));
        if (m.hasMatch()) {
            p.tipo = PaginaEqsl::FileCostruito;
            p.collegamento = m.captured(1);
        }
    } else if (contiene(pagina, "You have no log entries")) {
        p.tipo = PaginaEqsl::NessunaConferma;
    } else if (contiene(pagina, "QTHNickname") || contiene(pagina, "QTH Nickname")) {
        p.tipo = PaginaEqsl::MancaQth;
    }
    return p;
}

}  // namespace conferme
