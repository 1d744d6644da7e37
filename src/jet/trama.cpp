/*
 * Encodes and decodes the frames of the child's pipe. codifica builds the body first, so its
 * length is known before the kind byte and the length are prefixed. Decodificatore walks a
 * complete buffer, keeping each field inside its frame's body. Once a frame is malformed, it
 * returns nullopt from then on.
 */
#include "jet/trama.h"

#include <QtEndian>

namespace jet {

namespace {

constexpr quint32 NULLO = 0xFFFFFFFFu;

void aggiungi32(QByteArray &out, quint32 n)
{
    char b[4];
    qToLittleEndian(n, b);
    out.append(b, 4);
}

}  // namespace

QByteArray codifica(Tipo tipo, const QList<QByteArray> &campi)
{
    QByteArray corpo;
    for (const QByteArray &c : campi) {
        if (c.isNull()) {
            aggiungi32(corpo, NULLO);
        } else {
            aggiungi32(corpo, static_cast<quint32>(c.size()));
            corpo.append(c);
        }
    }
    QByteArray out;
    out.append(static_cast<char>(tipo));
    aggiungi32(out, static_cast<quint32>(corpo.size()));
    // Example: an 'R' frame with "ab" and a Null is 'R', 0A 00 00 00, 02 00 00 00 61 62, FF FF FF
    // FF, 15 bytes in all.
    return out + corpo;
}

std::optional<Trama> Decodificatore::prossima()
{
    if (m_guasto || m_pos >= m_dati.size())
        return std::nullopt;
    const auto guasta = [this] {
        m_guasto = true;
        return std::nullopt;
    };
    if (m_dati.size() - m_pos < 5)
        return guasta();
    const char tipo = m_dati[m_pos];
    if (tipo != 'C' && tipo != 'R' && tipo != 'T' && tipo != 'E' && tipo != 'F')
        return guasta();
    const quint32 lunghezza = qFromLittleEndian<quint32>(m_dati.constData() + m_pos + 1);
    // A length beyond the bytes left means the output was cut, so the frame is marked broken.
    if (lunghezza > static_cast<quint64>(m_dati.size() - m_pos - 5))
        return guasta();
    Trama t;
    t.tipo = static_cast<Tipo>(tipo);
    qsizetype p = m_pos + 5;
    const qsizetype fine = p + lunghezza;
    while (p < fine) {
        if (fine - p < 4)
            return guasta();
        const quint32 n = qFromLittleEndian<quint32>(m_dati.constData() + p);
        p += 4;
        if (n == NULLO) {
            t.campi.append(QByteArray());
            continue;
        }
        if (n > static_cast<quint64>(fine - p))
            return guasta();
        // A field that is present but empty must not read as Null.
        t.campi.append(n == 0 ? QByteArray("") : m_dati.mid(p, n));
        p += n;
    }
    // The position moves only after the whole frame has been parsed.
    m_pos = fine;
    return t;
}

}  // namespace jet
