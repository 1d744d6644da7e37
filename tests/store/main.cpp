/*
 * Entry point of the store tests. The same executable also runs as the child process of the crash
 * and killed-backup tests, chosen by the first argument. Otherwise it runs each test suite in turn
 * and returns their combined status.
 */
#include "storetests.h"

#include <QCoreApplication>
#include <QString>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Child mode returns before any suite runs; its process runs until it is killed.
    if (argc == 3 && QString::fromLocal8Bit(argv[1]) == u"--crash-child")
        return crashChild(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && QString::fromLocal8Bit(argv[1]) == u"--backup-child")
        return backupChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    // Statuses are ORed together, so every suite runs and any failure makes the exit status
    // non-zero.
    int status = 0;
    status |= runLocaleFormatTests(argc, argv);
    status |= runCriterionTests(argc, argv);
    status |= runEngineTests(argc, argv);
    status |= runModelTests(argc, argv);
    status |= runSicurezzaTests(argc, argv);
    return status;
}
