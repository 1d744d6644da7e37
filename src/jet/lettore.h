#pragma once
// The child's side: reads table Tarvoni of a Jet file with libmdb and writes it as frames
// (trama.h). It runs in a process of its own (the program started with --leggi-jet), so
// that a damaged file that crashes or hangs libmdb ends that process only.
//
// Values as text: Text and Memo as UTF-8 (Jet 3 text read as Windows-1252); integers in
// decimal; Double, Single, Currency and Decimal with a point; Date/Time as yyyy-MM-dd, or
// yyyy-MM-ddThh:mm:ss when it has a time; Yes/No as 1 or 0; GUIDs in braces; Binary in
// hexadecimal; OLE objects as Null (pictures and documents have no place in a section).

#include <QByteArray>

#include <cstdio>
#include <functional>

namespace jet {

// The codes of the 'E' frame.
enum class Rifiuto { Apertura = 1, Catalogo = 2, SenzaTabella = 3, Tabella = 4, Tagliato = 5 };

using Scrivi = std::function<void(const QByteArray &)>;

// Reads table Tarvoni (or another, by name without regard to case) of file and hands
// every frame to scrivi. Returns 0 when the table was read whole.
int esporta(const char *file, const Scrivi &scrivi, const QByteArray &tabella = "Tarvoni");
// The same over a file's bytes in memory (the fuzz target).
int esportaMemoria(const QByteArray &dati, const Scrivi &scrivi);

// The entry of the child process: frames on stdout. Returns the exit code.
int principaleFiglio(const char *file);

}  // namespace jet
