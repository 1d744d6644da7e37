/*
 * Classifies the raw answers of the two services by their content, since a refusal arrives as an
 * ordinary page. A LoTW answer is first read as ADIF; only when it is not ADIF is it searched,
 * case-insensitively, for known refusal phrases. An eQSL page is matched against phrases in a
 * fixed order, and the .adi file it links to is counted separately by confermeEqsl.
 */
#include "conferme/risposte.h"

#include "registro/adif.h"

#include <QRegularExpression>

namespace conferme {

namespace {

bool contiene(const QByteArray &dati, const char *testo)
{
    return dati.toLower().contains(QByteArray(testo).toLower());
}

}  // namespace

RispostaLotw classificaLotw(const QByteArray &risposta)
{
    RispostaLotw r;
    const adif::Lettura lettura = adif::leggi(risposta);
    if (lettura.adif) {
        // Only the end marker tells a whole report from one cut short.
        r.tipo = lettura.fineLotw ? RispostaLotw::Rapporto : RispostaLotw::Incompleta;
        r.conferme = int(lettura.record.size());
        // The header's last-QSL time is read in the LoTW format and relabelled UTC; an absent or
        // malformed value leaves ultimaQsl invalid.
        QDateTime ultima = QDateTime::fromString(lettura.intestazione.valore(u"APP_LOTW_LASTQSL").trimmed(),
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

int confermeEqsl(const QByteArray &dati)
{
    const adif::Lettura lettura = adif::leggi(dati);
    return lettura.adif ? int(lettura.record.size()) : -1;
}

PaginaEqsl classificaEqsl(const QByteArray &pagina)
{
    PaginaEqsl p;
    // Credentials are tested first, so a refusal page that also mentions a QTH nickname is classed
    // as a refusal, not as MancaQth.
    if (contiene(pagina, "No such Username/Password found") || contiene(pagina, "No such Callsign found")) {
        p.tipo = PaginaEqsl::CredenzialiErrate;
    } else if (contiene(pagina, "Your ADIF log file has been built")) {
        static const QRegularExpression href(
            QStringLiteral("href\\s*=\\s*[\"']?([^\"'\\s>]+\\.adi)[\"'\\s>]"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = href.match(QString::fromUtf8(pagina));
        // Without a matching .adi link the built page stays Sconosciuta.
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
