#pragma once
// WSJT-X tells of one logged QSO twice: a QSO Logged message and a Logged ADIF message,
// one after the other. Counted as they come, every contact would count two.

#include "diretta/wsjtx.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace diretta {

// The contact a logged-QSO message speaks of: enough to tell the two messages of one
// QSO apart from two QSOs.
struct QsoRegistrato
{
    QString call;
    QDateTime inizio;  // UTC; invalid when the message does not say
    QDateTime fine;
    bool daAdif = false;  // from Logged ADIF rather than QSO Logged
    bool operator==(const QsoRegistrato &) const = default;
};

// The contact of a QSO Logged or Logged ADIF message; nothing for the other messages, or
// for an ADIF text without a call. The ADIF text is read by the program's ADIF reader;
// only CALL, QSO_DATE, TIME_ON, QSO_DATE_OFF and TIME_OFF of its first record are used.
std::optional<QsoRegistrato> qsoRegistrato(const wsjtx::Messaggio &messaggio);

class CoppieRegistrate
{
public:
    static constexpr qint64 SCARTO_S = 60;

    // True when `qso` is the second message of a pair: the other kind of message from the
    // same sender, with the same call (case aside) and a time within a minute, came
    // before and was not paired yet. Each message pairs at most once, so two QSOs with
    // the same station a minute apart still count two.
    bool secondo(const QString &mittente, const QsoRegistrato &qso);

private:
    struct Attesa
    {
        QString mittente;
        QsoRegistrato qso;
    };
    QList<Attesa> m_inAttesa;  // first halves, oldest first
};

}  // namespace diretta
