#include "app/messageservice.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>

int QtMessageService::mostra(const QString &testo, int stile, const QString &titolo, QWidget *parent)
{
    QMessageBox box(parent);
    box.setWindowTitle(titolo.isEmpty() ? msg::TITOLO_APPLICAZIONE : titolo);
    box.setText(testo);
    switch (stile & 0x70) {
    case 16:
        box.setIcon(QMessageBox::Critical);
        break;
    case 32:
        box.setIcon(QMessageBox::Question);
        break;
    case 48:
        box.setIcon(QMessageBox::Warning);
        break;
    case 64:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    const bool siNo = (stile & 0x0F) == 4;
    if (siNo) {
        QPushButton *si = box.addButton(QMessageBox::Yes);
        QPushButton *no = box.addButton(QMessageBox::No);
        box.setDefaultButton((stile & 0x300) == 256 ? no : si);
        box.setEscapeButton(no);
    } else {
        box.setDefaultButton(box.addButton(QMessageBox::Ok));
    }
    box.exec();
    if (!siNo)
        return msg::Ok;
    return box.clickedButton() == box.button(QMessageBox::Yes) ? msg::Si : msg::No;
}

void QtMessageService::beep()
{
    QApplication::beep();
}

void MessageService::messaggio(QWidget *parent)
{
    const int stile = stilemessaggio.trimmed().toInt();
    rispostamessaggio = static_cast<qint16>(mostra(testomessaggio, stile, titolomessaggio, parent));
}

void MessageService::chiedi(const QString &testo)
{
    testomessaggio = testo;
    rispostamessaggio = static_cast<qint16>(mostra(testomessaggio, stilemessaggio.toInt(), titolomessaggio));
}

QString conEstensione(const QString &file, const QString &suffisso, MessageService &messages,
                      const QString &titolo, QWidget *parent)
{
    if (file.isEmpty() || !QFileInfo(file).suffix().isEmpty())
        return file;
    const QString completo = file + suffisso;
    if (QFileInfo::exists(completo) &&
        messages.mostra(
            QStringLiteral("Il file %1 esiste già.\n\nSostituirlo?").arg(QDir::toNativeSeparators(completo)),
            msg::DomandaSiNo, titolo, parent) != msg::Si)
        return QString();
    return completo;
}

bool scriviOAvvisa(const QString &file, const QByteArray &testo, MessageService &messages,
                   const QString &titolo, QWidget *parent)
{
    QSaveFile f(file);
    if (f.open(QIODevice::WriteOnly) && f.write(testo) == testo.size() && f.commit())
        return true;
    messages.mostra(QStringLiteral("Impossibile scrivere il file %1: %2")
                        .arg(QDir::toNativeSeparators(file), f.errorString()),
                    msg::EsclamativoOk, titolo, parent);
    return false;
}
