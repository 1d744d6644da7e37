#include "diretta/registrati.h"

#include "registro/adif.h"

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

std::optional<QsoRegistrato> qsoRegistrato(const wsjtx::Messaggio &messaggio)
{
    QsoRegistrato qso;
    if (const auto *m = std::get_if<wsjtx::QsoLogged>(&messaggio)) {
        qso.call = m->dxCall;
        qso.inizio = m->dateTimeOn.toUTC();
        qso.fine = m->dateTimeOff.toUTC();
    } else if (const auto *m = std::get_if<wsjtx::LoggedAdif>(&messaggio)) {
        qso.daAdif = true;
        // Read by the program's one ADIF reader: its first record is the QSO.
        const adif::Lettura lettura = adif::leggi(m->adif.toUtf8());
        if (!lettura.adif || lettura.record.isEmpty())
            return std::nullopt;
        const adif::Record &r = lettura.record.first();
        qso.call = r.valore(u"CALL");
        qso.inizio = dataOra(r.valore(u"QSO_DATE"), r.valore(u"TIME_ON"));
        QString giornoFine = r.valore(u"QSO_DATE_OFF");
        if (giornoFine.isEmpty())
            giornoFine = r.valore(u"QSO_DATE");
        qso.fine = dataOra(giornoFine, r.valore(u"TIME_OFF"));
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
