#include "app/messageservice.h"

#include "app/fileprogramma.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int RIGHE_MASSIME = 25;
// What a box needs besides its text: frame and title, margins, the row of buttons, and the
// details when opened (a text box of 100 pixels and its spacing).
constexpr int OLTRE_IL_TESTO = 260;

QString restanti(qsizetype n)
{
    return n == 1 ? QStringLiteral("… e un'altra riga") : QStringLiteral("… e altre %1 righe").arg(n);
}

// The text as the box shows it: whole when it fits, else its first lines (the first one cut
// when alone it is too tall) and how many lines more. A question asked on the last line
// is kept.
QString testoCheSta(const QString &testo, const QFont &font, const QRect &schermo)
{
    const QFontMetrics fm(font);
    // QMessageBox wraps its text at half the screen's width, at most 500 pixels, less its
    // icon: the narrower width makes the estimate err on the tall side.
    const int larghezza = std::max(200, std::min(schermo.width() / 2, 500) - 100);
    const int altezza = schermo.height() - OLTRE_IL_TESTO;
    const auto sta = [&](const QString &t) {
        return fm.boundingRect(QRect(0, 0, larghezza, 1 << 24), Qt::TextWordWrap, t).height() <= altezza;
    };
    const QStringList righe = testo.split(u'\n');
    if (righe.size() <= RIGHE_MASSIME && sta(testo))
        return testo;
    QString domanda;
    qsizetype tutte = righe.size();
    if (tutte > 1 && righe.last().trimmed().endsWith(u'?')) {
        domanda = QStringLiteral("\n\n") + righe.last();
        --tutte;
    }
    for (qsizetype k = std::min<qsizetype>(tutte - 1, RIGHE_MASSIME - 3); k >= 1; --k) {
        const QString corto =
            QStringList(righe.mid(0, k)).join(u'\n') + u'\n' + restanti(tutte - k) + domanda;
        if (sta(corto))
            return corto;
    }
    // Even the first line is too tall: the part of it that fits.
    const QString coda = (tutte > 1 ? u'\n' + restanti(tutte - 1) : QString()) + domanda;
    const QString &prima = righe.first();
    qsizetype dentro = 0, fuori = prima.size();
    while (fuori - dentro > 1) {
        const qsizetype m = (dentro + fuori) / 2;
        if (sta(prima.left(m) + QStringLiteral(" …") + coda))
            dentro = m;
        else
            fuori = m;
    }
    return prima.left(dentro) + QStringLiteral(" …") + coda;
}

}  // namespace

std::unique_ptr<QMessageBox> QtMessageService::costruisci(const QString &testo, int stile,
                                                          const QString &titolo, QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(titolo.isEmpty() ? msg::TITOLO_APPLICAZIONE : titolo);
    const QScreen *schermo = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QString mostrato = schermo ? testoCheSta(testo, box->font(), schermo->availableGeometry()) : testo;
    box->setText(mostrato);
    if (mostrato != testo)
        box->setDetailedText(testo);
    switch (stile & 0x70) {
    case 16:
        box->setIcon(QMessageBox::Critical);
        break;
    case 32:
        box->setIcon(QMessageBox::Question);
        break;
    case 48:
        box->setIcon(QMessageBox::Warning);
        break;
    case 64:
        box->setIcon(QMessageBox::Information);
        break;
    default:
        box->setIcon(QMessageBox::NoIcon);
        break;
    }
    if ((stile & 0x0F) == 4) {
        QPushButton *si = box->addButton(QMessageBox::Yes);
        QPushButton *no = box->addButton(QMessageBox::No);
        box->setDefaultButton((stile & 0x300) == 256 ? no : si);
        box->setEscapeButton(no);
    } else {
        box->setDefaultButton(box->addButton(QMessageBox::Ok));
    }
    return box;
}

int QtMessageService::mostra(const QString &testo, int stile, const QString &titolo, QWidget *parent)
{
    const std::unique_ptr<QMessageBox> box = costruisci(testo, stile, titolo, parent);
    box->exec();
    if ((stile & 0x0F) != 4)
        return msg::Ok;
    return box->clickedButton() == box->button(QMessageBox::Yes) ? msg::Si : msg::No;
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

QString conEstensione(const QString &file, const QString &suffisso, const Sessione &sessione,
                      MessageService &messages, const QString &titolo, QWidget *parent)
{
    if (file.isEmpty())
        return file;
    const bool aggiunto = !suffisso.isEmpty() && QFileInfo(file).suffix().isEmpty();
    const QString completo = aggiunto ? file + suffisso : file;
    if (const QString rifiuto = rifiutoSalvataggio(sessione, completo); !rifiuto.isEmpty()) {
        messages.mostra(rifiuto, msg::EsclamativoOk, titolo, parent);
        return QString();
    }
    if (aggiunto && QFileInfo::exists(completo) &&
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
