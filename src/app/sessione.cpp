#include "app/sessione.h"

#include "geo/locator.h"

#include <QObject>
#include <QVariant>

#include <algorithm>
#include <cmath>

Sessione::Sessione() = default;

Sessione::~Sessione()
{
    rscorrente.reset();
    if (dbprincipale)
        dbprincipale->Close();
    dbprincipale.reset();
    wsprincipale.reset();
}

// ---------------------------------------------------------------- geometry

void Sessione::costanti()
{
    pigreco = 4.0 * std::atan(1.0);
    gradiradianti = pigreco / 180.0;
    kmradiante = 40009.0 / (pigreco + pigreco);
}

bool Sessione::locatorgradi(const QString &locator)
{
    const auto c = geo::locatorgradi(locator);
    if (!c)
        return false;
    longcampo = c->longcampo;
    latcampo = c->latcampo;
    longquadrato = c->longquadrato;
    latquadrato = c->latquadrato;
    longsottoquadrato = c->longsottoquadrato;
    latsottoquadrato = c->latsottoquadrato;
    return true;
}

bool Sessione::impostaStazione(const QString &locator)
{
    coordinatestazione = locatorgradi(locator);
    if (coordinatestazione) {
        longstazione = ((longcampo + longquadrato) + longsottoquadrato) * gradiradianti;
        latstazione = ((latcampo + latquadrato) + latsottoquadrato) * gradiradianti;
    }
    return coordinatestazione;
}

void Sessione::calcolaqrb()
{
    geo::Componenti c;
    c.longcampo = longcampo;
    c.latcampo = latcampo;
    c.longquadrato = longquadrato;
    c.latquadrato = latquadrato;
    c.longsottoquadrato = longsottoquadrato;
    c.latsottoquadrato = latsottoquadrato;
    qrbkm = static_cast<qint16>(geo::calcolaqrb(latstazione, longstazione, c).km);
}

QString Sessione::testoQrb(const QString &locator)
{
    if (locator.isEmpty())
        return QStringLiteral("0");
    if (!coordinatestazione || !locatorgradi(locator))
        return QString();
    calcolaqrb();
    return QString::number(qrbkm);
}

// ---------------------------------------------------------------- database

std::shared_ptr<store::Recordset> Sessione::apriCursore(const QString &sql)
{
    sqlcorrente = sql;
    if (!databaseAperto())
        throw store::EngineError(store::errObjectClosed, QStringLiteral("Il database non è aperto."));
    auto rs = dbprincipale->OpenRecordset(sqlcorrente, 2);
    rscorrente = rs;
    return rs;
}

bool Sessione::databaseAperto() const
{
    return dbprincipale && dbprincipale->isOpen();
}

// ---------------------------------------------------------------- windows

void Sessione::registraFinestraConCursore(QObject *finestra, int ordine)
{
    std::erase_if(m_finestreConCursore, [](const auto &f) { return f.second.isNull(); });
    m_finestreConCursore.emplace_back(ordine, finestra);
    std::stable_sort(m_finestreConCursore.begin(), m_finestreConCursore.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
}

QStringList Sessione::titoliFinestreConCursore() const
{
    QStringList titoli;
    for (const auto &[ordine, finestra] : m_finestreConCursore)
        if (finestra)
            titoli << u'"' + finestra->property("windowTitle").toString() + u'"';
    return titoli;
}

void Sessione::archivioInChiusura() const
{
    if (primaDellaChiusura)
        primaDellaChiusura();
}

void Sessione::archivioRiaperto() const
{
    if (dopoLaRiapertura)
        dopoLaRiapertura();
}

void Sessione::mostraMenu() const
{
    if (mostraPrincipale)
        mostraPrincipale();
}
