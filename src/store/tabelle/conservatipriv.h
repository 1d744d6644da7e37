#pragma once
// The writing of kept contacts inside a transaction that the caller holds (the ADIF
// import writes the section records and the kept contacts all or nothing).

#include "store/tabelle/conservati.h"

#include <QSqlDatabase>

namespace store::detail {

// Creates the tables when missing and writes; returns the reason of a failure, or an
// empty text. The caller commits or rolls back.
QString scriviCollegamenti(QSqlDatabase &conn, const ScritturaCollegamenti &scrittura);

}  // namespace store::detail
