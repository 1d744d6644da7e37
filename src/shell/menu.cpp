#include "shell/menu.h"

#include "adif/collegamenti.h"
#include "adif/esportaadif.h"
#include "adif/importaadif.h"
#include "conferme/scaricaconferme.h"
#include "diretta/centro.h"
#include "editor/tarvoni.h"
#include "finestre/scala.h"
#include "finestre/tasti.h"
#include "maintenance/accredita.h"
#include "maintenance/compatta.h"
#include "maintenance/importaaccess.h"
#include "mappa/mappa.h"
#include "mappa/progressi.h"
#include "reports/qsldainviare.h"
#include "reports/situazione.h"
#include "reports/staccrediti.h"
#include "reports/stlog.h"
#include "segnalazioni/attivita.h"
#include "segnalazioni/avvisi.h"
#include "segnalazioni/importaascolti.h"
#include "segnalazioni/registraqso.h"
#include "segnalazioni/segnalazioni.h"
#include "sezioni/esportasezioni.h"
#include "sezioni/importasezioni.h"
#include "shell/aiuto.h"
#include "shell/avvio.h"
#include "shell/infomenu.h"
#include "shell/xsetup.h"
#include "ui_menu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <memory>

namespace {

// The windows of the menu: the entry's action, its handler, how the window is made and
// whether it keeps a cursor over the database while it is open (the compaction must
// wait until those are closed).
struct Finestra
{
    const char *voce;
    void (Menu::*gestore)();
    QWidget *(*crea)(Avvio &a, QWidget *parent);
    bool cursore;
};

// The download of confirmations hands its data to the ADIF import window, with its
// preview and rules; the download hears "written" only once the user's import of those
// very data was written, and "not written" when other data took their place or the
// window closed first.
QWidget *scaricaConferme(conferme::Servizio servizio, Avvio &a, QWidget *p)
{
    auto *w = new ScaricaConferme(servizio, a.sessione, a.stazione, a.messages, p);
    auto *menu = static_cast<Menu *>(p);
    w->importa = [menu](const QByteArray &dati, const QString &origine, std::function<void(bool)> fatto) {
        menu->U_importaadif_Click();
        auto *importa = qobject_cast<ImportaAdif *>(menu->finestra(QStringLiteral("U_importaadif")));
        if (!importa) {
            fatto(false);
            return;
        }
        // Shared by the three connections; the first answer ends them all.
        auto attesa = std::make_shared<std::function<void(bool)>>(std::move(fatto));
        auto collegamenti = std::make_shared<QList<QMetaObject::Connection>>();
        const auto rispondi = [attesa, collegamenti](bool scritto) {
            for (const auto &c : std::as_const(*collegamenti))
                QObject::disconnect(c);
            if (*attesa) {
                const auto f = std::move(*attesa);
                *attesa = nullptr;
                f(scritto);
            }
        };
        importa->leggiDati(dati, origine);
        *collegamenti << QObject::connect(importa, &ImportaAdif::importazioneScritta, importa, [rispondi] {
            rispondi(true);
        }) << QObject::connect(importa, &ImportaAdif::datiSostituiti, importa, [rispondi] {
            rispondi(false);
        }) << QObject::connect(importa, &QObject::destroyed, menu, [rispondi] { rispondi(false); });
    };
    return w;
}

// "Registra QSO" over the centre, filled from a row of the live window or a section's
// record; what it wrote goes to the live window's status line, when it is open.
void registraQso(Avvio &a, QWidget *padre, const QString &call, double kHz, const QString &modo)
{
    if (!a.centro) {
        a.messages.mostra(QStringLiteral("L'archivio non è aperto: il QSO non si può registrare ora."),
                          msg::EsclamativoOk, QStringLiteral("Registra QSO"), padre);
        return;
    }
    RegistraQso dialogo(a.centro.get(), a.messages, padre);
    dialogo.prepara(call, kHz, modo);
    QObject::connect(&dialogo, &RegistraQso::registrato, &dialogo, [&a](const QString &esito) {
        if (auto *w = a.menu ? qobject_cast<Segnalazioni *>(a.menu->finestra(QStringLiteral("G_segnalazioni")))
                             : nullptr)
            w->mostraMessaggio(esito);
    });
    dialogo.exec();
}

// The record form holds the QSOs from the air for the section it is modifying: they are
// written once it is saved, cancelled or closed.
QWidget *scheda(Avvio &a, QWidget *p)
{
    auto *t = new Tarvoni(a.sessione, a.messages, p);
    t->radio = [&a]() -> std::optional<Tarvoni::Radio> {
        if (!a.centro || a.centro->radio().stato().tipo != diretta::Radio::Tipo::Connessa ||
            a.centro->radio().frequenza() == 0)
            return std::nullopt;
        return Tarvoni::Radio{double(a.centro->radio().frequenza()) / 1e6,
                              diretta::modoPerRegistro(a.centro->radio().modo())};
    };
    QObject::connect(t, &Tarvoni::registraQso, t,
                     [&a, t](const QString &call) { registraQso(a, t, call, 0, QString()); });
    QObject::connect(t, &Tarvoni::modificaFinita, p, [&a] {
        if (a.centro)
            a.centro->riprovaInAttesa();
    });
    // Out of the form's destructor, and dropped if the centre goes first.
    QObject::connect(t, &QObject::destroyed, [&a] {
        if (a.centro)
            QMetaObject::invokeMethod(a.centro.get(), &diretta::CentroDiretta::riprovaInAttesa,
                                      Qt::QueuedConnection);
    });
    return t;
}

QWidget *segnalazioniInDiretta(Avvio &a, QWidget *p)
{
    auto *w = new Segnalazioni(a.centro.get(), a.sessione, a.stazione, p);
    QObject::connect(w, &Segnalazioni::apriScheda, static_cast<Menu *>(p), &Menu::apriScheda);
    QObject::connect(w, &Segnalazioni::registraQso, w, [&a, w](qint64 id) {
        const diretta::Segnalazione *s = w->centro() ? w->centro()->riga(id) : nullptr;
        registraQso(a, w, s ? s->call : QString(), s ? s->kHz : 0, s ? s->modo : QString());
    });
    if (a.avvisi) {
        QObject::connect(a.avvisi.get(), &segnalazioni::Avvisi::nonConsegnato, w,
                         [w](const QString &titolo, const QString &testo) {
                             w->mostraMessaggio(titolo + QStringLiteral(": ") + testo);
                         });
        w->mostraMancati(a.avvisi->prendiMancati());
    }
    return w;
}

const Finestra FINESTRE[] = {
    {"G_Tarvoni", &Menu::G_Tarvoni_Click, scheda, true},
    {"G_situazione", &Menu::G_situazione_Click,
     [](Avvio &a, QWidget *p) -> QWidget * { return new situazione(a.sessione, a.messages, p); }, true},
    {"G_mappa", &Menu::G_mappa_Click,
     [](Avvio &a, QWidget *p) -> QWidget * {
         auto *m = new Mappa(a.sessione, a.messages, p);
         QObject::connect(m, &Mappa::apriScheda, static_cast<Menu *>(p), &Menu::apriScheda);
         return m;
     },
     false},
    {"G_progressi", &Menu::G_progressi_Click,
     [](Avvio &a, QWidget *p) -> QWidget * { return new Progressi(a.sessione, a.messages, p); }, false},
    {"G_segnalazioni", &Menu::G_segnalazioni_Click, segnalazioniInDiretta, false},
    {"G_attivita", &Menu::G_attivita_Click,
     [](Avvio &a, QWidget *p) -> QWidget * {
         auto *w = new Attivita(a.sessione, a.messages, p);
         QObject::connect(w, &Attivita::apriScheda, static_cast<Menu *>(p), &Menu::apriScheda);
         return w;
     },
     false},
    {"G_qsl", &Menu::G_qsl_Click,
     [](Avvio &a, QWidget *p) -> QWidget * {
         return new QslDaInviare(a.sessione, a.stazione, a.messages, p);
     },
     false},
    {"U_accredita", &Menu::U_accredita_Click,
     [](Avvio &a, QWidget *p) -> QWidget * { return new Accredita(a.sessione, a.messages, p); }, true},
    {"s_accrediti", &Menu::s_accrediti_Click,
     [](Avvio &a, QWidget *p) -> QWidget * { return new staccrediti(a.sessione, a.stazione, a.messages, p); },
     true},
    {"S_log", &Menu::S_log_Click,
     [](Avvio &a, QWidget *p) -> QWidget * { return new stlog(a.sessione, a.stazione, a.messages, p); },
     false},
    {"U_compatta", &Menu::U_compatta_Click,
     [](Avvio &a, QWidget *p) -> QWidget * { return new COMPATTA(a.sessione, a.messages, p); }, false},
    {"U_importaadif", &Menu::U_importaadif_Click,
     [](Avvio &a, QWidget *p) -> QWidget * { return new ImportaAdif(a.sessione, a.messages, p); }, false},
    {"U_esportaadif", &Menu::U_esportaadif_Click,
     [](Avvio &a, QWidget *p) -> QWidget * { return new EsportaAdif(a.sessione, a.messages, p); }, false},
    {"G_collegamenti", &Menu::G_collegamenti_Click,
     [](Avvio &a, QWidget *p) -> QWidget * { return new Collegamenti(a.sessione, a.messages, p); }, false},
    {"U_importasezioni", &Menu::U_importasezioni_Click,
     [](Avvio &a, QWidget *p) -> QWidget * { return new ImportaSezioni(a.sessione, a.messages, p); }, false},
    {"U_importaaccess", &Menu::U_importaaccess_Click,
     [](Avvio &a, QWidget *p) -> QWidget * {
         return new ImportaAccess(a.sessione, a.messages, a.lettoreJet, p);
     },
     false},
    {"U_esportasezioni", &Menu::U_esportasezioni_Click,
     [](Avvio &a, QWidget *p) -> QWidget * { return new EsportaSezioni(a.sessione, a.messages, p); }, false},
    {"U_importaascolti", &Menu::U_importaascolti_Click,
     [](Avvio &a, QWidget *p) -> QWidget * {
         auto *w = new ImportaAscolti(a.sessione, a.stazione, a.messages, p);
         // The list of the sections' activity, when open, shows what was taken.
         QObject::connect(w, &ImportaAscolti::ascoltiImportati, p, [p] {
             QWidget *aperta = static_cast<Menu *>(p)->finestra(QStringLiteral("G_attivita"));
             if (auto *attivita = qobject_cast<Attivita *>(aperta))
                 attivita->aggiorna();
         });
         return w;
     },
     false},
    {"U_scaricalotw", &Menu::U_scaricalotw_Click,
     [](Avvio &a, QWidget *p) { return scaricaConferme(conferme::Servizio::LoTW, a, p); }, false},
    {"U_scaricaeqsl", &Menu::U_scaricaeqsl_Click,
     [](Avvio &a, QWidget *p) { return scaricaConferme(conferme::Servizio::eQSL, a, p); }, false},
    {"I_stazione", &Menu::I_stazione_Click,
     [](Avvio &a, QWidget *p) -> QWidget * { return new Xsetup(a.sessione, a.stazione, a.messages, p); },
     false},
    {"I_manuale", &Menu::I_manuale_Click,
     [](Avvio &a, QWidget *p) -> QWidget * {
         return new Aiuto(a.sessione, a.messages, static_cast<Menu *>(p)->fileAiuto(), p);
     },
     false},
    {"I_autore", &Menu::I_autore_Click,
     [](Avvio &a, QWidget *p) -> QWidget * { return new infomenu(a.sessione, a.stazione, p); }, false},
};

// The emblem for a box of spazio (in the screen's logical pixels) on a screen of the given
// density. Where the screen has double density, the drawing at twice the size, as long as
// emblema.jpg is the picture shipped with it: one put in its place is the user's own and is
// shown as it is. The shipped picture fits the box as it is; a larger one is scaled down,
// and where the box has grown with larger fonts the picture grows too.
QPixmap caricaEmblema(const QString &dir, qreal densita, const QSize &spazio)
{
    const QString semplice = dir + QStringLiteral("emblema.jpg");
    const QString doppio = dir + QStringLiteral("emblema@2x.jpg");
    const auto spedito = [&] {
        QFile f(semplice);
        return f.open(QIODevice::ReadOnly) &&
               QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex() ==
                   QByteArrayLiteral(TARVONI_EMBLEMA_SHA1);
    };
    QPixmap p;
    if (densita > 1.0 && QFileInfo::exists(doppio) && spedito() && p.load(doppio))
        p.setDevicePixelRatio(2.0);
    else
        p.load(semplice);
    if (p.isNull())
        return p;
    const QSize logico = (QSizeF(p.size()) / p.devicePixelRatio()).toSize();
    const bool grande = logico.width() > spazio.width() || logico.height() > spazio.height();
    const bool piccolo =
        logico.width() * 11 < spazio.width() * 10 && logico.height() * 11 < spazio.height() * 10;
    if (!grande && !piccolo)
        return p;
    QPixmap adattata = p.scaled(spazio * densita, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    adattata.setDevicePixelRatio(densita);
    return adattata;
}

}  // namespace

Menu::Menu(Avvio &avvio, QWidget *parent)
    : QMainWindow(parent)
    , m_avvio(avvio)
    , ui(new Ui::Menu)
{
    ui->setupUi(this);
    app::adattaAlloSchermo(this);
    setWindowIcon(QIcon(m_avvio.sessione.fileIcona()));
    const QPixmap emblema = caricaEmblema(m_avvio.sessione.dirprogramma, devicePixelRatioF(),
                                          ui->Picture1->contentsRect().size());
    ui->Picture1->setPixmap(emblema);

    for (const Finestra &f : FINESTRE)
        connect(findChild<QAction *>(QString::fromLatin1(f.voce)), &QAction::triggered, this, f.gestore);
    connect(ui->Mnu_esci, &QAction::triggered, this, &Menu::Mnu_esci_Click);
    qApp->installEventFilter(this);

    Form_Load();
    app::collocaNelloSchermo(this, m_avvio.stazione.fileini, QStringLiteral("Menu"));
}

Menu::~Menu()
{
    qApp->removeEventFilter(this);
    // Windows opened from the menu go with it, without their own closing handlers.
    for (auto &[voce, w] : m_finestre)
        delete w.data();
    delete ui;
}

void Menu::Form_Load()
{
    m_fileAiuto = m_avvio.sessione.dirprogramma + QStringLiteral("Tarvoni.hlp");
    m_comandoAiuto = 3;  // open at the contents
}

void Menu::impostaEtichette(const QString &versione, const QString &inUso)
{
    ui->versione->setText(versione);
    ui->lblinuso->setText(inUso);
}

QStringList Menu::voci()
{
    QStringList v;
    for (const Finestra &f : FINESTRE)
        v << QString::fromLatin1(f.voce);
    return v;
}

QWidget *Menu::finestra(const QString &voce) const
{
    const auto it = m_finestre.find(voce);
    return it == m_finestre.end() ? nullptr : it->second.data();
}

void Menu::apri(const char *voce)
{
    QWidget *w = crea(voce);
    w->show();
    w->raise();
    w->activateWindow();
}

QWidget *Menu::crea(const char *voce)
{
    const auto f = std::find_if(std::begin(FINESTRE), std::end(FINESTRE),
                                [voce](const Finestra &f) { return qstrcmp(f.voce, voce) == 0; });
    Q_ASSERT(f != std::end(FINESTRE));
    QPointer<QWidget> &w = m_finestre[QString::fromLatin1(voce)];
    if (!w) {
        w = f->crea(m_avvio, this);
        w->setWindowFlag(Qt::Window, true);
        w->setAttribute(Qt::WA_DeleteOnClose, true);
        // A record being modified or inserted is not dropped by a stray Esc.
        finestre::escChiude(w, [scheda = QPointer(qobject_cast<Tarvoni *>(w.data()))] {
            return scheda && (scheda->flaginsert || scheda->flagmodify);
        });
        if (f->cursore)
            m_avvio.sessione.registraFinestraConCursore(w, int(f - std::begin(FINESTRE)));
        // Inside the screen, where the user left it last time.
        app::collocaNelloSchermo(w, m_avvio.stazione.fileini, QString::fromLatin1(voce), this);
    }
    return w;
}

void Menu::G_Tarvoni_Click()
{
    apri("G_Tarvoni");
    if (auto *scheda = qobject_cast<Tarvoni *>(finestra(QStringLiteral("G_Tarvoni"))))
        scheda->ritornaA(nullptr);
}
void Menu::G_situazione_Click()
{
    apri("G_situazione");
}
void Menu::G_mappa_Click()
{
    apri("G_mappa");
}
void Menu::G_progressi_Click()
{
    apri("G_progressi");
}
void Menu::G_segnalazioni_Click()
{
    apri("G_segnalazioni");
}
void Menu::G_attivita_Click()
{
    apri("G_attivita");
}
void Menu::U_importaascolti_Click()
{
    apri("U_importaascolti");
}
void Menu::G_qsl_Click()
{
    apri("G_qsl");
}
void Menu::collegaDiretta(diretta::CentroDiretta &centro)
{
    centro.sezioneInModifica = [menu = QPointer<Menu>(this)](const QString &codice) {
        const auto *scheda =
            menu ? qobject_cast<Tarvoni *>(menu->finestra(QStringLiteral("G_Tarvoni"))) : nullptr;
        return scheda && !scheda->codiceInModifica().isEmpty() &&
               scheda->codiceInModifica().compare(codice.trimmed(), Qt::CaseInsensitive) == 0;
    };
    connect(&centro, &diretta::CentroDiretta::archivioCambiato, this, &Menu::mostraArchivioCambiato);
    if (auto *w = qobject_cast<Segnalazioni *>(finestra(QStringLiteral("G_segnalazioni"))))
        w->impostaCentro(&centro);
}
void Menu::mostraArchivioCambiato()
{
    if (auto *w = qobject_cast<Tarvoni *>(finestra(QStringLiteral("G_Tarvoni"))))
        w->aggiorna();
    if (auto *w = qobject_cast<situazione *>(finestra(QStringLiteral("G_situazione"))))
        w->aggiorna();
    if (auto *w = qobject_cast<Mappa *>(finestra(QStringLiteral("G_mappa"))))
        w->aggiorna();
    if (auto *w = qobject_cast<Progressi *>(finestra(QStringLiteral("G_progressi"))))
        w->aggiorna();
    if (auto *w = qobject_cast<QslDaInviare *>(finestra(QStringLiteral("G_qsl"))))
        w->aggiorna();
    if (auto *w = qobject_cast<Collegamenti *>(finestra(QStringLiteral("G_collegamenti"))))
        w->aggiorna();
}
void Menu::apriScheda(const QString &codice)
{
    apri("G_Tarvoni");
    auto *scheda = qobject_cast<Tarvoni *>(finestra(QStringLiteral("G_Tarvoni")));
    if (!scheda)
        return;
    // Closing the form goes back to the window that asked for the section (the map).
    const auto *da = qobject_cast<QWidget *>(sender());
    scheda->ritornaA(da ? da->window() : nullptr);
    if (scheda->mostraSezione(codice))
        return;
    // Typed changes are never dropped for the map's sake.
    m_avvio.messages.mostra(scheda->flaginsert || scheda->flagmodify
                                ? QStringLiteral("La scheda è in modifica: confermare o annullare prima di "
                                                 "passare alla sezione %1.")
                                      .arg(codice)
                                : QStringLiteral("Sezione %1 non trovata nella scheda.").arg(codice),
                            msg::EsclamativoOk, QString(), scheda);
}
void Menu::S_log_Click()
{
    apri("S_log");
}
void Menu::s_accrediti_Click()
{
    apri("s_accrediti");
}
void Menu::U_compatta_Click()
{
    apri("U_compatta");
}
void Menu::U_accredita_Click()
{
    apri("U_accredita");
}
void Menu::U_importaadif_Click()
{
    apri("U_importaadif");
}
void Menu::U_esportaadif_Click()
{
    apri("U_esportaadif");
}
void Menu::G_collegamenti_Click()
{
    apri("G_collegamenti");
}
void Menu::U_importasezioni_Click()
{
    apri("U_importasezioni");
}
void Menu::U_importaaccess_Click()
{
    apri("U_importaaccess");
}
void Menu::U_esportasezioni_Click()
{
    apri("U_esportasezioni");
}
void Menu::U_scaricalotw_Click()
{
    apri("U_scaricalotw");
}
void Menu::U_scaricaeqsl_Click()
{
    apri("U_scaricaeqsl");
}
void Menu::I_stazione_Click()
{
    apri("I_stazione");
}
void Menu::I_manuale_Click()
{
    aiutoDa(nullptr);
}

void Menu::aiutoDa(QWidget *origine)
{
    // The chapter of the guide for each window (by its class).
    static const std::pair<const char *, const char *> CAPITOLI[] = {
        {"Menu", "menu"},
        {"Tarvoni", "scheda"},
        {"Ricerca", "ricerca"},
        {"situazione", "situazione"},
        {"Mappa", "mappa"},
        {"Progressi", "progressi"},
        {"Segnalazioni", "segnalazioni"},
        {"Attivita", "attivita"},
        {"DettaglioAttivita", "attivita"},
        {"ImportaAscolti", "importaascolti"},
        {"stlog", "stampalog"},
        {"staccrediti", "richiesta"},
        {"Accredita", "accredita"},
        {"COMPATTA", "compatta"},
        {"ImportaAdif", "importaadif"},
        {"EsportaAdif", "esportaadif"},
        {"Collegamenti", "collegamenti"},
        {"ImportaSezioni", "sezioni"},
        {"EsportaSezioni", "sezioni"},
        {"ImportaAccess", "access"},
        {"ScaricaConferme", "scaricaconferme"},
        {"QslDaInviare", "cartoline"},
        {"Xsetup", "stazione"},
        {"infomenu", "menu"},
    };
    QString ancora;
    // A dialog without a chapter of its own (the labels' settings) opens its window's.
    const auto proprietaria = [](QWidget *w) {
        return qobject_cast<QDialog *>(w) && w->parentWidget() ? w->parentWidget()->window() : nullptr;
    };
    for (QWidget *w = origine; w && ancora.isEmpty(); w = proprietaria(w)) {
        const char *classe = w->metaObject()->className();
        for (const auto &[nome, capitolo] : CAPITOLI)
            if (qstrcmp(nome, classe) == 0)
                ancora = QString::fromLatin1(capitolo);
    }
    auto *aiuto = qobject_cast<Aiuto *>(crea("I_manuale"));
    if (!aiuto)
        return;
    // Over a modal dialog (the search) the guide is modal too, or it could not be read.
    const Qt::WindowModality modalita =
        QApplication::activeModalWidget() && QApplication::activeModalWidget() != aiuto ? Qt::ApplicationModal
                                                                                        : Qt::NonModal;
    if (aiuto->windowModality() != modalita) {
        aiuto->hide();
        aiuto->setWindowModality(modalita);
    }
    aiuto->ritornaA(origine == this ? nullptr : origine);
    aiuto->show();
    aiuto->raise();
    aiuto->activateWindow();
    aiuto->capitolo(ancora);
}
void Menu::I_autore_Click()
{
    apri("I_autore");
}

bool Menu::eventFilter(QObject *watched, QEvent *event)
{
    // One place for every window: the key reaches here before the window that has the
    // focus, also inside a modal dialog.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto *tasto = static_cast<QKeyEvent *>(event);
        if (tasto->key() == Qt::Key_F1 && tasto->modifiers() == Qt::NoModifier &&
            !QApplication::activePopupWidget()) {
            QWidget *origine = static_cast<QWidget *>(watched)->window();
            if (!qobject_cast<Aiuto *>(origine))
                aiutoDa(origine);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Menu::Mnu_esci_Click()
{
    m_chiusuraDaCodice = true;
    chiudiProgramma();
}

void Menu::closeEvent(QCloseEvent *event)
{
    // A close that the user starts from the window frame arrives as a spontaneous event.
    Form_QueryUnload(!m_chiusuraDaCodice && event->spontaneous() ? 0 : 1);
    event->accept();
}

void Menu::Form_QueryUnload(int unloadMode)
{
    if (unloadMode != 0)
        return;
    chiudiProgramma();
}

void Menu::chiudiProgramma()
{
    // The windows still open keep their place for next time, as when closed one by one.
    for (const auto &aperta : m_finestre)
        if (aperta.second)
            app::ricordaPosto(aperta.second);
    hide();
    // QSOs that WSJT-X logged while the record form held their section are kept already;
    // their records take them now, since the form's changes go with the program.
    if (diretta::CentroDiretta *centro = m_avvio.centro.get(); centro && centro->inAttesa() > 0) {
        const QStringList attesa = centro->descriviInAttesa();
        centro->scriviInAttesa();
        m_avvio.messages.mostra(
            QStringLiteral("I QSO registrati da WSJT-X mentre la scheda della loro sezione era in modifica "
                           "sono stati scritti nelle schede prima della chiusura: %1.")
                .arg(attesa.join(QStringLiteral(", "))),
            msg::InformazioneOk, QStringLiteral("Gestione Diploma delle Tarvoni"));
    }
    // Before the archive closes; the highlights set in WSJT-X go with the centre.
    m_avvio.fermaDiretta();
    if (m_avvio.sessione.dbprincipale)
        m_avvio.sessione.dbprincipale->Close();
    m_avvio.terminaProgramma();
}
