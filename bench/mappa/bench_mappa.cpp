// The section map: the first paint of its window over a log of 300 sections (reading the
// table, the outline, the scene, the whole window drawn once), and one repaint of the map
// while zooming and while panning, with 300 sections and with 10,000 synthetic points; then
// the same repaints over a hostile outline, one line that zigzags across the whole view
// with 5,000 points and with 50,000 (the most a file may hold). Medians against the goals
// (50 ms and 16 ms a frame, 50 ms with the hostile outline).
//
//   bench_mappa [rounds]              (default 5 rounds)
//   bench_mappa --registro <file>     writes the real-shaped log of 300 sections and stops
//
// The log is shaped like a real one: the sections of the demonstration list at their
// towns and more around them, statuses and contact dates spread over twenty years, a few
// without a locator.

#include "mappa/contorni.h"
#include "mappa/mappa.h"
#include "mappa/proiezione.h"
#include "mappa/scena.h"
#include "mappa/vistamappa.h"
#include "shell/avvio.h"
#include "shell/menu.h"
#include "support/programdir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

class SilentMessages : public MessageService
{
public:
    int mostra(const QString &t, int, const QString &, QWidget *) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(t));
        return msg::Ok;
    }
    void beep() override {}
};

QString locatoreDi(double lon, double lat)
{
    lon += 180;
    lat += 90;
    QString s;
    s += QChar(u'A' + int(lon / 20));
    s += QChar(u'A' + int(lat / 10));
    s += QChar(u'0' + int(std::fmod(lon, 20) / 2));
    s += QChar(u'0' + int(std::fmod(lat, 10)));
    s += QChar(u'A' + int(std::fmod(lon, 2) * 12));
    s += QChar(u'A' + int(std::fmod(lat, 1) * 24));
    return s;
}

// The real-shaped log: the demonstration list, then sections near its towns up to n.
bool riempi(const QString &file, int n)
{
    QRandomGenerator rng(1965);
    struct Base
    {
        QString provincia;
        double lon, lat;
    };
    QList<Base> basi;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-mappa"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("SELECT seprovincia, sewwlocator FROM Tarvoni"));
            while (ok && q.next()) {
                const auto c = mappa::centroLocatore(q.value(1).toString());
                if (c)
                    basi.append({q.value(0).toString(), c->x(), c->y()});
            }
            int quante = 0;
            if (ok && q.exec(QStringLiteral("SELECT count(*) FROM Tarvoni")) && q.next())
                quante = q.value(0).toInt();
            db.transaction();
            q.prepare(
                QStringLiteral("INSERT INTO Tarvoni (secodice, senome, secall, seprovincia, sewwlocator, "
                               "sestatus) VALUES (?, ?, ?, ?, ?, 'N')"));
            for (int i = quante; ok && i < n && !basi.isEmpty(); ++i) {
                const Base &b = basi[rng.bounded(int(basi.size()))];
                const double lon = b.lon + (rng.generateDouble() - 0.5) * 0.9;
                const double lat = b.lat + (rng.generateDouble() - 0.5) * 0.6;
                q.addBindValue(QStringLiteral("%1").arg(2000 + i, 4, 10, QChar(u'0')));
                q.addBindValue(QStringLiteral("Sezione %1").arg(i + 1));
                q.addBindValue(QStringLiteral("IQ%1Z%2").arg(i % 10).arg(QChar(u'A' + i % 26)) +
                               QChar(u'A' + i / 26 % 26));
                q.addBindValue(b.provincia);
                // One section in forty has no usable locator, as in a list typed by hand.
                q.addBindValue(i % 40 == 7 ? QString() : locatoreDi(lon, lat));
                ok = q.exec();
                if (!ok)
                    std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            }
            // About 60% worked, dates over twenty years; of those half confirmed, of the
            // confirmed a half credited.
            QSqlQuery r(db);
            ok = ok && r.exec(QStringLiteral("SELECT rowid FROM Tarvoni"));
            QList<qint64> righe;
            while (ok && r.next())
                righe << r.value(0).toLongLong();
            r.finish();
            for (qint64 id : righe) {
                const int caso = rng.bounded(100);
                if (caso >= 60)
                    continue;
                const QString stato = caso < 15   ? QStringLiteral("A")
                                      : caso < 30 ? QStringLiteral("C")
                                                  : QStringLiteral("L");
                const QDate data = QDate(2004, 1, 1).addDays(rng.bounded(7300));
                QSqlQuery u(db);
                u.prepare(
                    QStringLiteral("UPDATE Tarvoni SET sestatus = ?, sedata = ?, seora = '18.30', semodo = "
                                   "'SSB', sefrequenza = 7 WHERE rowid = ?"));
                u.addBindValue(stato);
                u.addBindValue(data.toString(Qt::ISODate));
                u.addBindValue(id);
                ok = ok && u.exec();
            }
            ok = db.commit() && ok;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-mappa"));
    return ok;
}

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Processor time of this thread in ms: other builds on the machine disturb it less than
// the wall clock.
double cpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

std::vector<double> g_cpu;  // processor time of the last measure, kept beside the wall clock

// One repaint of the view, as a paint event draws it, into an image of its size.
double ridisegna(VistaMappa *v, QImage &immagine)
{
    QElapsedTimer t;
    t.start();
    const double c0 = cpu();
    immagine.fill(Qt::transparent);
    v->render(&immagine);
    g_cpu.push_back(cpu() - c0);
    return t.nsecsElapsed() / 1e6;
}

// Frames while zooming in and out around a point, and while panning back and forth.
void movimenti(VistaMappa *v, int fotogrammi, std::vector<double> *zoom, std::vector<double> *pan,
               std::vector<double> *zoomCpu, std::vector<double> *panCpu)
{
    QImage immagine(v->size(), QImage::Format_ARGB32_Premultiplied);
    const QPointF centro(v->width() * 0.45, v->height() * 0.55);
    for (int i = 0; i < fotogrammi; ++i) {
        v->ingrandisci(i % 20 < 10 ? 1.12 : 1 / 1.12, centro);
        zoom->push_back(ridisegna(v, immagine));
        zoomCpu->push_back(g_cpu.back());
    }
    for (int i = 0; i < fotogrammi; ++i) {
        v->sposta(QPointF(i % 20 < 10 ? 9 : -9, i % 20 < 10 ? -5 : 5));
        pan->push_back(ridisegna(v, immagine));
        panCpu->push_back(g_cpu.back());
    }
}

mappa::Scena sintetica(int n)
{
    QRandomGenerator rng(77);
    QList<store::Sezione> sezioni;
    const QString stati[] = {QStringLiteral("N"), QStringLiteral("L"), QStringLiteral("C"),
                             QStringLiteral("A")};
    for (int i = 0; i < n; ++i) {
        store::Sezione s;
        s.codice = QString::number(100000 + i);
        s.nome = QStringLiteral("Punto %1").arg(i);
        s.stato = stati[rng.bounded(4)];
        s.locatore = locatoreDi(6.6 + rng.generateDouble() * 12, 36.6 + rng.generateDouble() * 10.5);
        sezioni.append(s);
    }
    const double r = 3.14159265358979323846 / 180;
    return mappa::componiScena(sezioni, true, 45.02 * r, 8.04 * r);
}

// An outline file of one line of `punti` points that goes from beyond the west edge of
// the view to beyond the east one and back, each time at another height: every segment
// crosses the whole view, at its own slant.
QByteArray zigzag(const VistaMappa *v, int punti)
{
    const QPointF nordOvest = mappa::inversa(v->daSchermo(QPointF(-20, -20)));
    const QPointF sudEst = mappa::inversa(v->daSchermo(QPointF(v->width() + 20, v->height() + 20)));
    QByteArray testo = "TARVONI-CONTORNI 2 1 " + QByteArray::number(punti) + "\nC";
    qint64 x0 = 0, y0 = 0;
    for (int i = 0; i < punti; ++i) {
        const double lon = i % 2 ? sudEst.x() : nordOvest.x();
        const double quota = std::fmod(i * 0.6180339887, 1.0);
        const double lat = sudEst.y() + (nordOvest.y() - sudEst.y()) * quota;
        const qint64 x = std::llround(lon * 10000), y = std::llround(lat * 10000);
        testo += ' ' + QByteArray::number(i ? x - x0 : x) + ',' + QByteArray::number(i ? y - y0 : y);
        x0 = x;
        y0 = y;
    }
    return testo + "\nFINE\n";
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));

    ProgramDir pd;
    pd.iniStandard();
    pd.creaDatabase();
    pd.copiaDaData(QStringLiteral("contorni.mappa"));
    {
        // The demonstration list as the build ships it.
        QFile::remove(pd.file(QStringLiteral("Tarvoni.mdb")));
        QProcess makedb;
        makedb.start(QStringLiteral(TARVONI_BINARY_DIR "/tools/tarvoni-makedb"),
                     {ProgramDir::dataDir() + QStringLiteral("Tarvoni.sql"),
                      ProgramDir::dataDir() + QStringLiteral("sezioni.csv"),
                      pd.file(QStringLiteral("Tarvoni.mdb"))});
        if (!makedb.waitForFinished(60000) || makedb.exitCode() != 0) {
            std::fprintf(stderr, "cannot make the demonstration database\n");
            return 1;
        }
    }
    if (!riempi(pd.file(QStringLiteral("Tarvoni.mdb")), 300)) {
        std::fprintf(stderr, "cannot fill the log\n");
        return 1;
    }
    if (argc >= 3 && qstrcmp(argv[1], "--registro") == 0) {
        QFile::remove(QString::fromLocal8Bit(argv[2]));
        return QFile::copy(pd.file(QStringLiteral("Tarvoni.mdb")), QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    const int rounds = argc >= 2 ? std::max(1, atoi(argv[1])) : 5;

    SilentMessages m;
    Avvio a(m);
    a.terminaProgramma = [] {};
    if (!a.avvia(pd.path())) {
        std::fprintf(stderr, "cannot start the program\n");
        return 1;
    }

    // First paint: the window made from the menu's table and drawn whole, each round anew.
    std::vector<double> primo, primoCpu;
    int sezioni = 0;
    for (int r = 0; r < rounds * 3; ++r) {
        QElapsedTimer t;
        t.start();
        const double c0 = cpu();
        auto w = std::make_unique<Mappa>(a.sessione, a.messages);
        w->resize(1100, 760);
        QImage immagine(w->size(), QImage::Format_ARGB32_Premultiplied);
        w->render(&immagine);
        primo.push_back(t.nsecsElapsed() / 1e6);
        primoCpu.push_back(cpu() - c0);
        sezioni = int(w->vista()->scena().sezioni.size());
    }

    Mappa w(a.sessione, a.messages);
    w.resize(1100, 760);
    QImage prima(w.size(), QImage::Format_ARGB32_Premultiplied);
    w.render(&prima);
    VistaMappa *v = w.vista();
    std::vector<double> zoom300, pan300, zoom10k, pan10k, cz300, cp300, cz10k, cp10k;
    v->adatta();
    const mappa::Scena reale = v->scena();
    for (int r = 0; r < rounds; ++r)
        movimenti(v, 40, &zoom300, &pan300, &cz300, &cp300);
    v->impostaScena(sintetica(10000));
    v->adatta();
    for (int r = 0; r < rounds; ++r)
        movimenti(v, 40, &zoom10k, &pan10k, &cz10k, &cp10k);

    // The hostile outlines, read as a file is read, over the real log.
    struct Ostile
    {
        int punti;
        std::vector<double> zoom, pan, zoomCpu, panCpu;
    };
    Ostile ostili[] = {{5000, {}, {}, {}, {}}, {int(mappa::PUNTI_MASSIMI), {}, {}, {}, {}}};
    v->impostaScena(reale);
    for (Ostile &o : ostili) {
        v->adatta();
        const mappa::Contorni c = mappa::leggiContorni(zigzag(v, o.punti));
        if (!c.errore.isEmpty()) {
            std::fprintf(stderr, "zigzag outline refused: %s\n", qPrintable(c.errore));
            return 1;
        }
        v->impostaContorni(c);
        for (int r = 0; r < rounds; ++r)
            movimenti(v, 20, &o.zoom, &o.pan, &o.zoomCpu, &o.panCpu);
    }

    std::printf("section map (%d rounds, view %dx%d)          wall clock          processor time\n", rounds,
                v->width(), v->height());
    const auto riga = [](const char *figura, const std::vector<double> &muro, const std::vector<double> &proc,
                         double obiettivo) {
        const double m = mediana(muro), c = mediana(proc);
        std::printf("  %-40s median %8.2f ms   median %8.2f ms   goal: under %.0f ms\n", figura, m, c,
                    obiettivo);
        std::printf("BENCH\t%s\t%.2f ms\tgoal\t%.1f ms\t%.2fx\t<= 1.00x\n", figura, m, obiettivo,
                    m / obiettivo);
    };
    std::printf("  (%d sections in the log)\n", sezioni);
    riga("map first paint, 300 sections", primo, primoCpu, 50);
    riga("map repaint zooming, 300 sections", zoom300, cz300, 16);
    riga("map repaint panning, 300 sections", pan300, cp300, 16);
    riga("map repaint zooming, 10000 points", zoom10k, cz10k, 16);
    riga("map repaint panning, 10000 points", pan10k, cp10k, 16);
    for (const Ostile &o : ostili) {
        const QByteArray punti = QByteArray::number(o.punti);
        riga(("map repaint zooming, zigzag outline " + punti + " pts").constData(), o.zoom, o.zoomCpu, 50);
        riga(("map repaint panning, zigzag outline " + punti + " pts").constData(), o.pan, o.panCpu, 50);
    }
    delete a.menu.data();
    return 0;
}
