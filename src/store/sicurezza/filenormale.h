#pragma once
// A file the user chooses to read must be a regular file (a symbolic link to one is fine):
// opening a named pipe waits for a writer that may never come, and freezes the program; a
// device such as /dev/zero never ends; a folder or a socket holds nothing to read. They
// are refused before anything opens them.

#include <QString>

namespace store {

// Empty when file is a regular file, or is not there at all (opening it then tells why);
// else the message, in Italian, that refuses it, naming it and what it is.
QString fileNonNormale(const QString &file);

}  // namespace store
