/*
 * Builds the About window: a title, fixed credits and a label with the station's call, above an
 * Esci button. The constructor lays out the widgets, wires the button and then calls Form_Load,
 * which copies the call from the Stazione into the label; chiamata reads that label back. Esci
 * closes the window and has the session show the menu again.
 */
#include "shell/infomenu.h"

#include "app/sessione.h"
#include "app/stazione.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

infomenu::infomenu(Sessione &sessione, Stazione &stazione, QWidget *parent)
    : QWidget(parent)
    , m_sessione(sessione)
    , m_stazione(stazione)
{
    setObjectName(QStringLiteral("infomenu"));
    setWindowTitle(QStringLiteral("Info"));
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    resize(759, 480);

    auto *layout = new QVBoxLayout(this);
    auto *titolo = new QLabel(QStringLiteral("Diploma delle Tarvoni A.R.I."), this);
    titolo->setStyleSheet(QStringLiteral("color: #0000ff; font: bold italic 20pt 'Times New Roman';"));
    titolo->setAlignment(Qt::AlignCenter);
    auto *crediti = new QLabel(this);
    crediti->setObjectName(QStringLiteral("lblcrediti"));
    crediti->setAlignment(Qt::AlignCenter);
    crediti->setWordWrap(true);
    crediti->setText(
        QStringLiteral("<p><b>Tarvoni</b> — Rev. 1.0</p>"
                       "<p>Gestione dei collegamenti con le sezioni locali dell'A.R.I.<br>"
                       "per il conseguimento del Diploma delle Tarvoni e dei suoi avanzamenti.</p>"
                       "<p>Programma sviluppato dalla squadra Tarvoni.<br>"
                       "Realizzato in C++ con Qt e SQLite.</p>"
                       "<p>Questa copia è in uso a:</p>"));
    // Kept as a member, unlike the other labels, because Form_Load and chiamata reach it after the
    // constructor has finished.
    infolicenza = new QLabel(this);
    infolicenza->setObjectName(QStringLiteral("infolicenza"));
    infolicenza->setAlignment(Qt::AlignCenter);
    infolicenza->setStyleSheet(QStringLiteral("color: #0000ff; font: bold italic 16pt 'Arial';"));
    cmdesci = new QPushButton(QStringLiteral("&Esci"), this);
    cmdesci->setObjectName(QStringLiteral("cmdesci"));
    cmdesci->setFixedWidth(80);

    layout->addStretch();
    layout->addWidget(titolo);
    layout->addWidget(crediti);
    layout->addWidget(infolicenza);
    layout->addStretch();
    layout->addWidget(cmdesci, 0, Qt::AlignCenter);

    connect(cmdesci, &QPushButton::clicked, this, &infomenu::cmdesci_Click);
    // Must come after infolicenza is created, since Form_Load writes straight into it.
    Form_Load();
}

void infomenu::Form_Load()
{
    // The label is set only here, so a call changed later shows only in an About window made
    // afresh.
    infolicenza->setText(m_stazione.stazcall);
}

QString infomenu::chiamata() const
{
    return infolicenza->text();
}

void infomenu::cmdesci_Click()
{
    close();
    m_sessione.mostraMenu();
}
