#pragma once
// The record form on a temporary program directory, opened from the main window's menu
// as the user opens it, with helpers that drive it the way a user does: clicks, typing,
// access keys, focus changes.

#include "editor/ricerca.h"
#include "editor/tarvoni.h"
#include "shell/avvio.h"
#include "shell/menu.h"
#include "support/messaggiscriptati.h"
#include "support/programdir.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using Riga = QMap<QString, QVariant>;

class Banco
{
public:
    explicit Banco(const QList<Riga> &righe = {}, const QStringList &istruzioni = {})
    {
        pd.iniStandard();
        pd.creaDatabase(righe);
        // Statements run on the file before the program opens it (extra columns, triggers).
        if (!istruzioni.isEmpty()) {
            if (const QString errore = eseguiSulFile(db(), istruzioni); !errore.isEmpty()) {
                qWarning() << errore;
                return;
            }
        }
        avvio = std::make_unique<Avvio>(m);
        if (!avvio->avvia(pd.path()))
            return;
        apri();
    }
    ~Banco()
    {
        if (avvio && avvio->menu)
            delete avvio->menu.data();
        avvio.reset();
    }

    // Opens the form from the menu (or brings it forward) and makes it the active window.
    void apri()
    {
        avvio->menu->G_Tarvoni_Click();
        form = qobject_cast<Tarvoni *>(avvio->menu->finestra(QStringLiteral("G_Tarvoni")));
        if (!form)
            return;
        form->activateWindow();
        QApplication::setActiveWindow(form);
        attivo = QTest::qWaitForWindowActive(form);
    }

    bool pronto() const { return form && attivo; }
    QString db() const { return pd.file(QStringLiteral("Tarvoni.mdb")); }
    QVariant leggi(const QString &sql) const { return leggiDalFile(db(), sql); }

    QLineEdit *campo(const char *nome) const { return form->findChild<QLineEdit *>(QString::fromUtf8(nome)); }
    QString testo(const char *nome) const { return campo(nome)->text(); }
    QPushButton *pulsante(const char *nome) const
    {
        return form->findChild<QPushButton *>(QString::fromUtf8(nome));
    }
    QRadioButton *opzione(const char *nome) const
    {
        return form->findChild<QRadioButton *>(QString::fromUtf8(nome));
    }
    QListWidget *lista(const char *nome) const
    {
        return form->findChild<QListWidget *>(QString::fromUtf8(nome));
    }
    QTableView *griglia() const { return form->findChild<QTableView *>(QStringLiteral("dblista")); }
    QString sceltaStato() const
    {
        for (const char *n : {"optlavorato", "optconfermato", "optaccreditato", "optnonlavorato"})
            if (opzione(n)->isChecked())
                return QString::fromLatin1(n);
        return QString();
    }

    // A mouse click on a button: the focus moves to it before it acts.
    void clic(const char *nome) { QTest::mouseClick(pulsante(nome), Qt::LeftButton); }
    // Alt + letter, typed wherever the focus is. A button's access key clicks it after a
    // short press animation: wait for it.
    void accesso(Qt::Key lettera)
    {
        QPointer<QAbstractButton> p;
        for (QAbstractButton *x : form->findChildren<QAbstractButton *>())
            if (x->window() == form && x->shortcut() == QKeySequence(Qt::AltModifier | lettera))
                p = x;
        QTest::keyClick(QApplication::focusWidget(), lettera, Qt::AltModifier);
        if (p)
            (void)QTest::qWaitFor([p] { return !p || !p->isDown(); }, 2000);
    }
    // A key typed wherever the focus is.
    void tasto(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }
    // Types a text, letters beyond ASCII included (QTest's own typing knows ASCII only).
    static void digita(QWidget *w, const QString &t)
    {
        for (const QChar c : t) {
            if (c.unicode() < 128) {
                QTest::keyClick(w, c.toLatin1());
                continue;
            }
            QKeyEvent giu(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent su(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &giu);
            QApplication::sendEvent(w, &su);
        }
    }
    // Clicks into a box (the focus moves there) and types over its text.
    void scrivi(const char *nome, const QString &t)
    {
        QLineEdit *e = campo(nome);
        QTest::mouseClick(e, Qt::LeftButton);
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        if (t.isEmpty())
            QTest::keyClick(e, Qt::Key_Delete);
        else
            digita(e, t);
    }
    // A click on an option button, on its round indicator.
    static void clicOpzione(QRadioButton *o)
    {
        QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(8, o->height() / 2));
    }
    // Clicks into a box without typing.
    void entra(const char *nome) { QTest::mouseClick(campo(nome), Qt::LeftButton); }
    // Clicks an entry of a list, as shown.
    static void scegli(QListWidget *l, const QString &voce)
    {
        const QList<QListWidgetItem *> trovate = l->findItems(voce, Qt::MatchExactly);
        QVERIFY2(!trovate.isEmpty(), qPrintable(voce));
        l->scrollToItem(trovate.first());
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(trovate.first()).center());
    }

    ProgramDir pd;
    MessaggiScriptati m;
    std::unique_ptr<Avvio> avvio;
    QPointer<Tarvoni> form;
    bool attivo = false;
};

// Drives the modal search dialog: each time it shows, the next step runs on it; with no
// step left it is abandoned, so that a test never hangs.
class Copione : public QObject
{
public:
    explicit Copione(Ricerca *r)
        : m_ricerca(r)
    {
        r->installEventFilter(this);
    }
    ~Copione() override
    {
        if (m_ricerca)
            m_ricerca->removeEventFilter(this);
    }

    QList<std::function<void(Ricerca *)>> passi;
    int mostrate = 0;
    int senzaPasso = 0;  // showings with no step left

    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == m_ricerca && e->type() == QEvent::Show) {
            ++mostrate;
            QPointer<Ricerca> r = m_ricerca;
            QTimer::singleShot(0, this, [this, r] {
                if (!r)
                    return;
                if (passi.isEmpty()) {
                    ++senzaPasso;
                    r->findChild<QPushButton *>(QStringLiteral("cmdannulla"))->click();
                    return;
                }
                passi.takeFirst()(r);
            });
        }
        return false;
    }

private:
    QPointer<Ricerca> m_ricerca;
};

// The controls of the dialog.
inline QListWidget *campiRK(Ricerca *r)
{
    return r->findChild<QListWidget *>(QStringLiteral("lstcampiRK"));
}
inline QListWidget *espressione(Ricerca *r)
{
    return r->findChild<QListWidget *>(QStringLiteral("lstespressione"));
}
inline QLineEdit *valore(Ricerca *r)
{
    return r->findChild<QLineEdit *>(QStringLiteral("txtvalricerca"));
}
inline QPushButton *cmdOK(Ricerca *r)
{
    return r->findChild<QPushButton *>(QStringLiteral("cmdOK"));
}
inline QRadioButton *tipo(Ricerca *r, int i)
{
    return r->findChild<QRadioButton *>(QStringLiteral("optFindType_%1").arg(i));
}

// One complete answer: field, operator, value, kind of find, then "&Ricerca".
inline std::function<void(Ricerca *)> cerca(const QString &campo, const QString &operatore,
                                            const QString &testo, int tipoRicerca = 0)
{
    return [=](Ricerca *r) {
        Banco::scegli(campiRK(r), campo);
        Banco::scegli(espressione(r), operatore);
        QLineEdit *v = valore(r);
        QTest::mouseClick(v, Qt::LeftButton);
        QTest::keyClick(v, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(v, Qt::Key_Delete);
        QTest::keyClicks(v, testo);
        Banco::clicOpzione(tipo(r, tipoRicerca));
        QTest::mouseClick(cmdOK(r), Qt::LeftButton);
    };
}

inline std::function<void(Ricerca *)> abbandona()
{
    return [](Ricerca *r) {
        QTest::mouseClick(r->findChild<QPushButton *>(QStringLiteral("cmdannulla")), Qt::LeftButton);
    };
}
