#include "jet/lettore.h"
#include "shell/programma.h"

#include <QApplication>

#include <cstring>

int main(int argc, char *argv[])
{
    // The reader of an old Access archive, started by the program itself: no window, no
    // locale (libmdb writes numbers with the C locale's point).
    if (argc == 3 && std::strcmp(argv[1], "--leggi-jet") == 0)
        return jet::principaleFiglio(argv[2]);
    QApplication app(argc, argv);
    return programma::esegui(app, QApplication::applicationDirPath());
}
