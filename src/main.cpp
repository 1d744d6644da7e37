#include "shell/programma.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return programma::esegui(app, QApplication::applicationDirPath());
}
