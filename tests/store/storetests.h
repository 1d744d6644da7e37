#pragma once
// The store's test classes, run one after the other by main.cpp.

#include <QLocale>
#include <QString>

int runLocaleFormatTests(int argc, char **argv);
int runCriterionTests(int argc, char **argv);
int runEngineTests(int argc, char **argv);
int runModelTests(int argc, char **argv);
int runSicurezzaTests(int argc, char **argv);
// The child of the killed-backup test: writes backups of the file in a loop until killed.
int backupChild(const QString &file, const QString &copia);
// The child of the crash test: opens the database and updates rows until killed.
int crashChild(const QString &path);

// Sets the Italian locale for the life of the object.
class ItalianLocale
{
public:
    ItalianLocale() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
    ~ItalianLocale() { QLocale::setDefault(m_previous); }
    ItalianLocale(const ItalianLocale &) = delete;
    ItalianLocale &operator=(const ItalianLocale &) = delete;

private:
    QLocale m_previous;
};
