/*
 * Merges spots into one pending list indexed by key through m_posto: aggiungi folds a repeat into
 * its row and starts the single-shot timer, whose timeout writes the list between the two hooks; a
 * failed write keeps the rows and rearms the timer.
 */
#include "diretta/ascolti.h"

namespace diretta {

QString chiaveAscolto(const store::Ascolto &a)
{
    // Case is normalised, so " ik2abc " and "IK2ABC" on the same band, mode and slot share one
    // row.
    return a.codice.trimmed().toUpper() + u'|' + a.banda.toLower() + u'|' + a.modo.toUpper() + u'|' +
           QString::number(store::slotDi(a.quando));
}

RegistroAscolti::RegistroAscolti(store::Database &db, QObject *parent)
    : QObject(parent)
    , m_db(db)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(INTERVALLO_MS);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (primaDiScrivere)
            primaDiScrivere();
        scrivi();
        if (dopoAverScritto)
            dopoAverScritto();
    });
}

RegistroAscolti::~RegistroAscolti()
{
    scrivi();
}

void RegistroAscolti::aggiungi(const store::Ascolto &a)
{
    if (!a.quando.isValid() || a.codice.trimmed().isEmpty())
        return;
    const QString chiave = chiaveAscolto(a);
    if (const auto it = m_posto.constFind(chiave); it != m_posto.constEnd()) {
        store::Ascolto &r = m_attesa[it.value()];
        const int volte = r.volte + std::max(1, a.volte);
        // The newer spot's fields win, but the count keeps both: 3 stored plus 1 arriving gives 4.
        if (a.quando >= r.quando)
            r = a;
        r.volte = volte;
    } else {
        if (m_attesa.size() >= MASSIMO_IN_ATTESA) {
            // The archive has refused for long: the oldest give way.
            m_attesa.remove(0, MASSIMO_IN_ATTESA / 10);
            m_posto.clear();
            for (qsizetype i = 0; i < m_attesa.size(); ++i)
                m_posto.insert(chiaveAscolto(m_attesa[i]), i);
        }
        m_posto.insert(chiave, m_attesa.size());
        m_attesa.append(a);
        m_attesa.last().volte = std::max(1, a.volte);
    }
    if (!m_timer.isActive())
        m_timer.start();
}

QString RegistroAscolti::scrivi()
{
    m_timer.stop();
    if (m_attesa.isEmpty())
        return QString();
    m_errore = store::scriviAscolti(m_db, m_attesa);
    if (m_errore.isEmpty()) {
        m_attesa.clear();
        m_posto.clear();
    } else {
        // The next attempt comes on the next interval.
        m_timer.start();  // next turn
    }
    return m_errore;
}

}  // namespace diretta
