#include "diretta/registrati.h"

#include <cstdlib>

namespace diretta {

namespace {

// QSO_DATE and TIME_ON (HHMM or HHMMSS) as UTC; invalid when either is not one.
QDateTime dataOra(const QString &data, const QString &ora)
{
    const QDate giorno = QDate::fromString(data, QStringLiteral("yyyyMMdd"));
    const QTime tempo = ora.size() == 4 ? QTime::fromString(ora, QStringLiteral("HHmm"))
                                        : QTime::fromString(ora, QStringLiteral("HHmmss"));
    if (!giorno.isValid() || !tempo.isValid())
        return {};
    return QDateTime(giorno, tempo, Qt::UTC);
}

bool vicini(const QDateTime &a, const QDateTime &b)
{
    return a.isValid() && b.isValid() && std::abs(a.secsTo(b)) <= CoppieRegistrate::SCARTO_S;
}

bool stessoQso(const QsoRegistrato &a, const QsoRegistrato &b)
{
    if (a.call.compare(b.call, Qt::CaseInsensitive) != 0)
        return false;
    // The start when both say it, else the end.
    if (a.inizio.isValid() && b.inizio.isValid())
        return vicini(a.inizio, b.inizio);
    return vicini(a.fine, b.fine);
}

}  // namespace

QString campoAdif(QStringView adif, QLatin1String nome)
{
    qsizetype pos = 0;
    const qsizetype intestazione = adif.indexOf(QLatin1String("<eoh>"), 0, Qt::CaseInsensitive);
    if (intestazione >= 0)
        pos = intestazione + 5;
    while (pos < adif.size()) {
        const qsizetype apre = adif.indexOf(u'<', pos);
        if (apre < 0)
            break;
        const qsizetype chiude = adif.indexOf(u'>', apre);
        if (chiude < 0)
            break;
        const QStringView etichetta = adif.mid(apre + 1, chiude - apre - 1);
        pos = chiude + 1;
        if (etichetta.compare(QLatin1String("eor"), Qt::CaseInsensitive) == 0)
            break;
        const qsizetype duepunti = etichetta.indexOf(u':');
        if (duepunti < 0)
            continue;
        const QStringView campo = etichetta.left(duepunti);
        QStringView lunghezza = etichetta.mid(duepunti + 1);
        if (const qsizetype tipoDato = lunghezza.indexOf(u':'); tipoDato >= 0)
            lunghezza = lunghezza.left(tipoDato);
        bool ok = false;
        const qlonglong n = lunghezza.toLongLong(&ok);
        if (!ok || n < 0 || n > adif.size() - pos)
            break;
        if (campo.compare(nome, Qt::CaseInsensitive) == 0)
            return adif.mid(pos, qsizetype(n)).toString();
        pos += qsizetype(n);
    }
    return {};
}

std::optional<QsoRegistrato> qsoRegistrato(const wsjtx::Messaggio &messaggio)
{
    QsoRegistrato qso;
    if (const auto *m = std::get_if<wsjtx::QsoLogged>(&messaggio)) {
        qso.call = m->dxCall;
        qso.inizio = m->dateTimeOn.toUTC();
        qso.fine = m->dateTimeOff.toUTC();
    } else if (const auto *m = std::get_if<wsjtx::LoggedAdif>(&messaggio)) {
        qso.daAdif = true;
        qso.call = campoAdif(m->adif, QLatin1String("call"));
        qso.inizio = dataOra(campoAdif(m->adif, QLatin1String("qso_date")),
                             campoAdif(m->adif, QLatin1String("time_on")));
        QString giornoFine = campoAdif(m->adif, QLatin1String("qso_date_off"));
        if (giornoFine.isEmpty())
            giornoFine = campoAdif(m->adif, QLatin1String("qso_date"));
        qso.fine = dataOra(giornoFine, campoAdif(m->adif, QLatin1String("time_off")));
    } else {
        return std::nullopt;
    }
    qso.call = qso.call.trimmed();
    if (qso.call.isEmpty())
        return std::nullopt;
    return qso;
}

bool CoppieRegistrate::secondo(const QString &mittente, const QsoRegistrato &qso)
{
    for (qsizetype i = 0; i < m_inAttesa.size(); ++i) {
        const Attesa &a = m_inAttesa.at(i);
        if (a.mittente == mittente && a.qso.daAdif != qso.daAdif && stessoQso(a.qso, qso)) {
            m_inAttesa.removeAt(i);
            return true;
        }
    }
    m_inAttesa.append({mittente, qso});
    // The second message follows the first at once; a handful of unpaired ones is plenty.
    while (m_inAttesa.size() > 16)
        m_inAttesa.removeFirst();
    return false;
}

}  // namespace diretta
