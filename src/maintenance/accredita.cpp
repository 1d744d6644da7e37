/*
 * Credits, in one press, every contact that the cursor read at window load as confirmed. Each row
 * gets sestatus set to diploma::STATO_ACCREDITATO and is saved on its own. Form_Load must have
 * filled m_confermate before the button is pressed; if it failed, the button only asks for the
 * window to be reopened. Failures are reported through MessageService, and the exit button closes
 * the window and returns to the session's menu.
 */
#include "maintenance/accredita.h"

#include "app/messageservice.h"
#include "app/sessione.h"
#include "finestre/scala.h"
#include "registro/diploma.h"
#include "store/tabelle/tarvoni.h"
#include "ui_accredita.h"

namespace {
const QString TITOLO = QStringLiteral("Accredito conferme");

// Changes only the point size of the widget's current font, keeping its family and weight.
void dimensione(QWidget *w, double punti)
{
    QFont f = w->font();
    f.setPointSizeF(punti);
    w->setFont(f);
}
}  // namespace

Accredita::Accredita(Sessione &sessione, MessageService &messages, QWidget *parent)
    : QWidget(parent)
    , m_sessione(sessione)
    , m_messages(messages)
    , ui(new Ui::Accredita)
{
    ui->setupUi(this);
    app::adattaAlloSchermo(this);
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    dimensione(ui->Text1, 18);
    dimensione(ui->Text2, 13.5);
    dimensione(ui->Text3, 13.5);
    connect(ui->cmdaccredita, &QPushButton::clicked, this, &Accredita::cmdaccredita_Click);
    connect(ui->cmdesci, &QPushButton::clicked, this, &Accredita::cmdesci_Click);
    Form_Load();
}

Accredita::~Accredita()
{
    delete ui;
}

void Accredita::Form_Load()
{
    try {
        // The cursor is opened once, at load; if it throws, m_confermate stays null and
        // cmdaccredita_Click refuses to run.
        m_confermate = m_sessione.apriCursore(store::query(store::CONFERMATE_PER_CALL));
    } catch (const store::EngineError &e) {
        m_messages.mostra(QStringLiteral("Impossibile leggere i collegamenti confermati (errore %1: %2).\n\n"
                                         "Nessun collegamento sarà accreditato: chiudere la finestra e "
                                         "riaprirla.")
                              .arg(e.number())
                              .arg(e.message()),
                          msg::EsclamativoOk, TITOLO, this);
    }
}

void Accredita::cmdaccredita_Click()
{
    if (!m_confermate) {
        m_messages.mostra(QStringLiteral("I collegamenti confermati non sono stati letti: chiudere la "
                                         "finestra e riaprirla."),
                          msg::EsclamativoOk, TITOLO, this);
        return;
    }
    // Each record is written on its own: a refusal leaves the earlier ones credited and
    // this one and the later ones confirmed; a new press starts again from this one.
    QString chi;
    try {
        while (!m_confermate->eof()) {
            // chi always names the row being written, so the error message can say which contact
            // was not credited.
            chi = QStringLiteral("un collegamento");  // until the record can be read
            const QString call = m_confermate->value(QStringLiteral("secall")).toString().trimmed();
            chi = call.isEmpty() ? QStringLiteral("il collegamento della sezione %1")
                                       .arg(m_confermate->value(QStringLiteral("secodice")).toString())
                                 : QStringLiteral("il collegamento con ") + call;
            // Edit, Collect and Update write this row alone. MoveNext runs only after Update
            // succeeds, so a throw leaves the failing row as the current one.
            m_confermate->Edit();
            m_confermate->Collect(QStringLiteral("sestatus"), diploma::STATO_ACCREDITATO);
            m_confermate->Update();
            m_confermate->MoveNext();
        }
    } catch (const store::EngineError &e) {
        // A row left in edit mode by a failed Collect or Update is cancelled, so the cursor is not
        // left halfway through an edit.
        try {
            if (m_confermate->editing())
                m_confermate->CancelUpdate();
        } catch (const store::EngineError &) {
            // The cursor is already unusable; the message below says what to do.
        }
        m_messages.mostra(QStringLiteral("Impossibile accreditare %1 (errore %2: %3).\n\n"
                                         "I collegamenti precedenti sono stati accreditati; questo e i "
                                         "successivi restano confermati.")
                              .arg(chi)
                              .arg(e.number())
                              .arg(e.message()),
                          msg::EsclamativoOk, TITOLO, this);
        return;
    }
    // Success is shown through the service's message fields and messaggio() instead of mostra();
    // the style value is passed as it stands.
    m_messages.testomessaggio = QStringLiteral("Aggiornamento completato");
    m_messages.titolomessaggio = TITOLO;
    m_messages.stilemessaggio = QStringLiteral("48");
    m_messages.messaggio(this);
}

void Accredita::cmdesci_Click()
{
    // The window closes first, then the session shows the menu.
    close();
    m_sessione.mostraMenu();
}
