#pragma once
// What the first page of a file says about it, read before anything opens it: whether it is
// a Jet database (Access 97 or 2000-2003), an Access 2007+ (ACE) one, and whether it is
// protected by a database password.

#include <QByteArray>
#include <QString>

namespace jet {

struct Intestazione
{
    enum Formato { Altro, Jet3, Jet4, Ace };
    Formato formato = Altro;
    bool password = false;  // a database password is set
    bool jet() const { return formato == Jet3 || formato == Jet4; }
};

// primaPagina: the first bytes of the file (a whole page, or as many as the file has).
Intestazione esamina(const QByteArray &primaPagina);
// The first page of a file; a file that cannot be read gives Altro.
Intestazione esaminaFile(const QString &file);

}  // namespace jet
