#pragma once
// Every message box of the program goes through this service, with the style codes of
// the program (0, 4, 16, 36, 48, 64, 276) and its answer codes (1 OK, 6 Yes, 7 No), so that
// tests can answer them. The system beep goes through it too.

#include <QByteArray>
#include <QString>

#include <memory>

class QMessageBox;
class QWidget;
class Sessione;

namespace msg {
enum Stile : int {
    OkSolo = 0,
    SiNo = 4,
    StopOk = 16,
    DomandaSiNo = 36,
    EsclamativoOk = 48,
    InformazioneOk = 64,  // our own messages that tell of a success
    StopSiNoDefaultNo = 276,
};
enum Risposta : int { Ok = 1, Si = 6, No = 7 };

// The title of boxes that have none of their own.
inline const QString TITOLO_APPLICAZIONE = QStringLiteral("Tarvoni");
}  // namespace msg

class MessageService
{
public:
    virtual ~MessageService() = default;
    // Shows a modal box and returns the answer code. An empty title shows the
    // application title.
    virtual int mostra(const QString &testo, int stile, const QString &titolo, QWidget *parent = nullptr) = 0;
    virtual void beep() = 0;

    // The shared message routine: messaggio shows testomessaggio with the style held as
    // text in stilemessaggio and the title titolomessaggio, and keeps the answer in
    // rispostamessaggio. The values are shared by every window, as the routine's are.
    QString testomessaggio;
    QString stilemessaggio;
    QString titolomessaggio;
    qint16 rispostamessaggio = 0;
    void messaggio(QWidget *parent = nullptr);
    // Shows a text with the style and title held now, keeping the answer (start-up's
    // questions about missing keys).
    void chiedi(const QString &testo);
};

// Writes testo to file whole or not at all (on a failure the file stays as it was). On a
// failure tells the user "Impossibile scrivere il file <file>: <why>" and returns false.
bool scriviOAvvisa(const QString &file, const QByteArray &testo, MessageService &messages,
                   const QString &titolo, QWidget *parent);

// The name chosen in a save dialog, with suffisso (".csv") added when it has none (an
// empty suffisso adds nothing). A name that is a file of the program (the archive, the
// settings, a backup...: app/fileprogramma.h) is refused with a message naming it. The
// dialog asked about replacing the name as typed, not this one: when the name with the
// suffix names a file already there, the user is asked here. Empty when refused or when
// the answer is No.
QString conEstensione(const QString &file, const QString &suffisso, const Sessione &sessione,
                      MessageService &messages, const QString &titolo, QWidget *parent);

// The real one: a QMessageBox with the icon, buttons and default button of the style.
class QtMessageService : public MessageService
{
public:
    // The box that mostra shows, built and not yet shown. A text that would make it taller
    // than the screen's available height (or that has more than 25 lines) shows its first
    // lines and a line "… e altre N righe", with the whole text in the details, which
    // scroll: the buttons stay on the screen.
    static std::unique_ptr<QMessageBox> costruisci(const QString &testo, int stile, const QString &titolo,
                                                   QWidget *parent = nullptr);
    int mostra(const QString &testo, int stile, const QString &titolo, QWidget *parent = nullptr) override;
    void beep() override;
};
