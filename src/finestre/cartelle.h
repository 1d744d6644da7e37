#pragma once
// File dialogs that open where the user last chose a file of the same kind. The folder of
// each kind is kept in Tarvoni.ini beside the executable, section [Cartelle], like every
// other setting of the program; a folder that no longer exists is forgotten.

#include <QString>

class MessageService;
class QWidget;
class Sessione;

namespace finestre {

// The kinds of file, one remembered folder each (the key in [Cartelle]).
inline constexpr const char *CSV = "csv";
inline constexpr const char *ADIF = "adif";
inline constexpr const char *IMMAGINI = "immagini";
inline constexpr const char *TESTO = "testo";
inline constexpr const char *DOCUMENTI = "documenti";

// The folder remembered for that kind, or empty text when there is none (or it is gone).
QString ultimaCartella(const Sessione &sessione, const char *tipo);
// Remembers the folder of a chosen file; an empty choice (the dialog cancelled) changes
// nothing.
void ricordaCartella(const Sessione &sessione, const char *tipo, const QString &file);

// QFileDialog's two questions, starting in the remembered folder (else in the one given)
// and remembering the folder of the answer. A proposed name keeps its name and moves to
// the remembered folder.
QString apriFile(const Sessione &sessione, const char *tipo, QWidget *padre, const QString &titolo,
                 const QString &cartella, const QString &filtro);
// The save dialog refuses a name that is a file of the program (app/fileprogramma.h), with
// suffisso added as the caller will add it (conEstensione): the message is shown and the
// dialog stays open for another name, before it asks about replacing. It is Qt's own
// dialog, not the desktop's, which answers without letting the program look at the name.
QString salvaFile(const Sessione &sessione, MessageService &messages, const char *tipo, QWidget *padre,
                  const QString &titolo, const QString &proposto, const QString &filtro,
                  const QString &suffisso);

}  // namespace finestre
