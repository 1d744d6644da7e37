#pragma once
// The writing of cards sent inside a transaction that the caller holds (an ADIF import
// records the cards its file says were sent together with its contacts).

#include "store/tabelle/cartoline.h"

#include <QSqlDatabase>

namespace store::detail {

// Creates the tables when missing and writes; returns the reason of a failure, or an
// empty text. The caller commits or rolls back.
QString scriviCartoline(QSqlDatabase &conn, const ScritturaCartoline &scrittura);

}  // namespace store::detail
