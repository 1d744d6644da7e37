#pragma once
// The program started over a test program directory, with one import window opened from
// its menu as the user opens it: the fixture of the import windows' tests (ADIF and
// section list). Files to read are written to a folder of their own; the window is fed one
// through its "Scegli file..." button, as the user picks it.
#include "shell/avvio.h"
#include "shell/menu.h"
#include "support/messaggiscriptati.h"
#include "support/programdir.h"

#include <QDateTime>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

template <class Finestra> struct BancoImportazione
{
    // voce: the menu action that opens the window; adesso: the clock the window is given.
    BancoImportazione(const QList<QMap<QString, QVariant>> &righe, const char *voce, const QDateTime &adesso)
        : m_voce(voce)
        , m_adesso(adesso)
    {
        pd.iniStandard();
        pd.creaDatabase(righe);
        a.terminaProgramma = [] {};
        avviato = a.avvia(pd.path());
    }
    ~BancoImportazione() { delete a.menu.data(); }

    QString filedb() const { return pd.file(QStringLiteral("Tarvoni.mdb")); }
    QString scriviFile(const QString &nome, const QByteArray &bytes) const
    {
        const QString f = cartella.filePath(nome);
        QFile file(f);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(f));
        return f;
    }
    Finestra *importa()
    {
        const QString voce = QString::fromLatin1(m_voce);
        a.menu->findChild<QAction *>(voce)->trigger();
        auto *w = qobject_cast<Finestra *>(a.menu->finestra(voce));
        if (w) {
            const QDateTime adesso = m_adesso;
            w->adesso = [adesso] { return adesso; };
        }
        return w;
    }
    void scegli(Finestra *w, const QString &file)
    {
        w->sceglifile = [file](QWidget *) { return file; };
        w->template findChild<QPushButton *>("cmdscegli")->click();
    }

    ProgramDir pd;
    QTemporaryDir cartella;
    MessaggiScriptati m;
    Avvio a{m};
    bool avviato = false;

private:
    const char *m_voce;
    QDateTime m_adesso;
};
