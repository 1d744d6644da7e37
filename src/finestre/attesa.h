#pragma once
// The wait cursor of a window that reads or writes for a while.

#include <QApplication>

// A wait cursor for as long as the object lives.
struct Attesa
{
    Attesa() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Attesa() { QApplication::restoreOverrideCursor(); }
    Attesa(const Attesa &) = delete;
    Attesa &operator=(const Attesa &) = delete;
};

// The same, turned on and off by a service that tells when it is busy.
inline void attesa(bool occupato)
{
    if (occupato)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}
