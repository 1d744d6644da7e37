#pragma once
// What the services answered. Both answer HTTP 200 to a wrong password, with an HTML
// page: only its text tells a refusal from a result, and a page that is neither is never
// taken for an empty result.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace conferme {

struct RispostaLotw
{
    enum Tipo {
        Rapporto,           // an ADIF report, whole (it ends with <APP_LoTW_EOF>)
        Incompleta,         // an ADIF report cut short
        CredenzialiErrate,  // "Username/password incorrect"
        LimiteRichieste,    // the page of the request limit
        Sconosciuta,
    };
    Tipo tipo = Sconosciuta;
    int conferme = 0;     // records of the report
    QDateTime ultimaQsl;  // APP_LoTW_LASTQSL (UTC); invalid when absent
};
RispostaLotw classificaLotw(const QByteArray &risposta);

struct PaginaEqsl
{
    enum Tipo {
        FileCostruito,      // "Your ADIF log file has been built", with the link of the .adi file
        NessunaConferma,    // "You have no log entries": an empty result
        CredenzialiErrate,  // "No such Username/Password found", "No such Callsign found"
        MancaQth,           // the account has several QTH nicknames and none was given
        Sconosciuta,
    };
    Tipo tipo = Sconosciuta;
    QString collegamento;  // the .adi link as the page writes it (often relative)
};
PaginaEqsl classificaEqsl(const QByteArray &pagina);

// The records of an eQSL file, read by the program's one ADIF reader; -1 when the
// answer is no ADIF file at all.
int confermeEqsl(const QByteArray &dati);

}  // namespace conferme
