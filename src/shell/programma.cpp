/*
 * Runs the program. Qt's Italian translations come first, then an Italian default locale when the
 * system has only the C locale, and then Avvio starts from the program directory.
 */
#include "shell/programma.h"

#include "shell/avvio.h"
#include "shell/menu.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace programma {

void caricaTraduzioni(QApplication &app)
{
    auto *qt = new QTranslator(&app);
    if (qt->load(QLocale(QLocale::Italian, QLocale::Italy), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qt);
}

void impostaLocale()
{
    const QLocale sistema = QLocale::system();
    if (sistema.language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
}

int esegui(QApplication &app, const QString &dirprogramma)
{
    caricaTraduzioni(app);
    impostaLocale();
    QApplication::setApplicationName(QStringLiteral("Tarvoni"));
    QtMessageService messaggi;
    Avvio avvio(messaggi);
    int codice = 0;
    // The event loop runs only when start-up succeeds; otherwise the exit code stays 0.
    if (avvio.avvia(dirprogramma))
        codice = app.exec();
    // The menu goes before avvio leaves scope; when there is no menu the pointer is null and
    // deleting it does nothing.
    delete avvio.menu.data();
    return codice;
}

}  // namespace programma
