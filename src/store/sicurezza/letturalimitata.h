#pragma once
// Reading a file chosen by the user: a pipe or a device (/dev/zero) reports no size, so a
// check of the size is no bound; the read itself stops past the limit.

#include <QByteArray>

class QIODevice;

namespace store {

// The bytes of an open device, at most limite + 1 of them whatever size it reports: more
// than limite bytes returned means that the file is too big.
QByteArray leggiAlPiu(QIODevice &f, qsizetype limite);

}  // namespace store
