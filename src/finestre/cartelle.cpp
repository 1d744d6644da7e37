/*
 * Keeps, for each kind of file, the folder last chosen in the [Cartelle] section of Tarvoni.ini,
 * and wraps Qt's open and save dialogs so that they start there and record the answer.
 * ultimaCartella reads the folder back and checks it, and ricordaCartella writes it; both find the
 * file through fileIni. apriFile and salvaFile call them before and after their dialog. The save
 * dialog checks the chosen name in its accept and stays open when the name is refused.
 */
#include "finestre/cartelle.h"

#include "app/fileprogramma.h"
#include "app/messageservice.h"
#include "app/profilo.h"
#include "app/sessione.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace finestre {

namespace {

const QString SEZIONE = QStringLiteral("Cartelle");

// Tarvoni.ini as the start-up found it: a copy from Windows may spell it in capitals.
QString fileIni(const Sessione &sessione)
{
    const QString nome = QStringLiteral("Tarvoni.ini");
    const QString esatto = sessione.dirprogramma + nome;
    if (QFileInfo::exists(esatto))
        return esatto;
    // The exact spelling is missing: QDir name filters ignore case by default, so the first of the
    // name-sorted matches is taken, and an empty result means no settings file.
    const QStringList simili = QDir(sessione.dirprogramma).entryList({nome}, QDir::Files, QDir::Name);
    return simili.isEmpty() ? QString() : sessione.dirprogramma + simili.first();
}

}  // namespace

QString ultimaCartella(const Sessione &sessione, const char *tipo)
{
    const QString ini = fileIni(sessione);
    if (ini.isEmpty())
        return QString();
    const QString cartella =
        profilo::leggi(ini, SEZIONE, QString::fromLatin1(tipo), QString(), 1024).testo.trimmed();
    // A folder that is gone or is now a file counts as none, so the caller falls back to its own
    // starting folder.
    if (cartella.isEmpty() || !QFileInfo(cartella).isDir())
        return QString();
    // ricordaCartella writes the folder with native separators; it is handed back with '/'.
    return QDir::fromNativeSeparators(cartella);
}

void ricordaCartella(const Sessione &sessione, const char *tipo, const QString &file)
{
    const QString ini = fileIni(sessione);
    // With no settings file found, nothing is created.
    if (file.isEmpty() || ini.isEmpty())
        return;
    const QString cartella = QDir::toNativeSeparators(QFileInfo(file).absolutePath());
    // The file keeps Windows-1252: a folder that it cannot spell is not remembered.
    if (profilo::decodifica(profilo::codifica(cartella)) != cartella)
        return;
    profilo::scrivi(ini, SEZIONE, QString::fromLatin1(tipo), cartella);
}

QString apriFile(const Sessione &sessione, const char *tipo, QWidget *padre, const QString &titolo,
                 const QString &cartella, const QString &filtro)
{
    const QString ultima = ultimaCartella(sessione, tipo);
    const QString file =
        QFileDialog::getOpenFileName(padre, titolo, ultima.isEmpty() ? cartella : ultima, filtro);
    ricordaCartella(sessione, tipo, file);
    return file;
}

namespace {

class DialogoSalva : public QFileDialog
{
public:
    DialogoSalva(const Sessione &sessione, MessageService &messages, QWidget *padre, const QString &titolo,
                 const QString &inizio, const QString &filtro, const QString &suffisso)
        : QFileDialog(padre, titolo, inizio, filtro)
        , m_sessione(sessione)
        , m_messages(messages)
        , m_suffisso(suffisso)
    {
        setOption(QFileDialog::DontUseNativeDialog);
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
    }

    void accept() override
    {
        const QStringList scelti = selectedFiles();
        // A folder typed in the name box is opened by the dialog itself.
        if (!scelti.isEmpty() && !QFileInfo(scelti.first()).isDir()) {
            QString file = scelti.first();
            // With suffisso ".adi", "log" is checked as "log.adi", while "log.txt" is checked as
            // it stands; the dialog's own selection keeps the typed name.
            if (!m_suffisso.isEmpty() && QFileInfo(file).suffix().isEmpty())
                file += m_suffisso;
            const QString rifiuto = rifiutoSalvataggio(m_sessione, file);
            if (!rifiuto.isEmpty()) {
                m_messages.mostra(rifiuto, msg::EsclamativoOk, windowTitle(), this);
                // Returning without the base accept keeps the dialog open for another name.
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    const Sessione &m_sessione;
    MessageService &m_messages;
    QString m_suffisso;
};

}  // namespace

QString salvaFile(const Sessione &sessione, MessageService &messages, const char *tipo, QWidget *padre,
                  const QString &titolo, const QString &proposto, const QString &filtro,
                  const QString &suffisso)
{
    const QString ultima = ultimaCartella(sessione, tipo);
    const QString inizio =
        ultima.isEmpty() ? proposto : QDir(ultima).filePath(QFileInfo(proposto).fileName());
    DialogoSalva dialogo(sessione, messages, padre, titolo, inizio, filtro, suffisso);
    // A cancelled dialog gives empty text, which ricordaCartella ignores.
    const QString file = dialogo.exec() == QDialog::Accepted && !dialogo.selectedFiles().isEmpty()
                             ? dialogo.selectedFiles().first()
                             : QString();
    ricordaCartella(sessione, tipo, file);
    return file;
}

}  // namespace finestre
