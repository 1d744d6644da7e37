// Saves a picture of every window that the main menu opens, for comparing builds and
// checking fonts: tarvoni-schermate <program dir> <output dir> [font points].
// Message boxes are answered OK without being shown.
#include "segnalazioni/registraqso.h"
#include "shell/avvio.h"
#include "shell/menu.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QWidget>

class Silenzioso : public MessageService
{
public:
    int mostra(const QString &, int, const QString &, QWidget *) override { return 1; }
    void beep() override {}
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    if (argc < 3)
        return 2;
    if (argc > 3) {
        QFont f = app.font();
        f.setPointSize(atoi(argv[3]));
        app.setFont(f);
    }
    Silenzioso z;
    Avvio a(z);
    if (!a.avvia(QString::fromLocal8Bit(argv[1])))
        return 1;
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    a.menu->grab().save(out + "/Menu.png");
    const char *voci[] = {"G_Tarvoni",        "G_situazione",     "G_collegamenti", "G_mappa",
                          "G_progressi",      "G_segnalazioni",   "S_log",          "s_accrediti",
                          "U_compatta",       "U_accredita",      "U_importaadif",  "U_esportaadif",
                          "U_importasezioni", "U_esportasezioni", "U_scaricalotw",  "U_scaricaeqsl",
                          "I_stazione",       "I_autore",         "I_manuale",      "G_qsl"};
    for (const char *v : voci) {
        QAction *act = a.menu->findChild<QAction *>(v);
        if (!act)
            continue;
        act->trigger();
        app.processEvents();
        for (QWidget *w : app.topLevelWidgets())
            if (w->isVisible() && w != a.menu.data()) {
                w->grab().save(out + "/" + v + ".png");
                w->close();
            }
        app.processEvents();
    }
    // The dialog of a QSO logged in one step, as a spot of the first section fills it.
    if (a.centro) {
        RegistraQso d(a.centro.get(), z, a.menu);
        d.prepara(QStringLiteral("IQ1XAL/P"), 14025.0, QStringLiteral("CW"));
        d.show();
        app.processEvents();
        d.grab().save(out + "/RegistraQso.png");
    }
    delete a.menu.data();
    return 0;
}
