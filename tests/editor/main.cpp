/*
 * Runs the record form suite, then the search dialog suite, in one application, and restores the
 * default locale afterwards.
 */
#include "test_editor.h"

#include <QApplication>
#include <QTest>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QLocale prima;
    int esito = 0;
    {
        TestTarvoni t;
        // OR-ing the results keeps the exit code nonzero if either suite fails.
        esito |= QTest::qExec(&t, argc, argv);
    }
    {
        TestRicerca t;
        esito |= QTest::qExec(&t, argc, argv);
    }
    QLocale::setDefault(prima);
    return esito;
}
