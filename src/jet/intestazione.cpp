#include "jet/intestazione.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cstring>

namespace jet {

namespace {

// Jet hides part of its first page with RC4 under a fixed key.
void rc4(unsigned char *dati, int lunghezza)
{
    static constexpr std::array<unsigned char, 4> chiave{0xC7, 0xDA, 0x39, 0x6B};
    std::array<unsigned char, 256> s{};
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + chiave[i % chiave.size()]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (int k = 0, i = 0, j = 0; k < lunghezza; ++k) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        dati[k] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

}  // namespace

Intestazione esamina(const QByteArray &primaPagina)
{
    Intestazione esito;
    // Magic 00 01 00 00, then the engine's name at 4 and the format at 0x14.
    if (primaPagina.size() < 0x80 || !primaPagina.startsWith(QByteArray("\x00\x01\x00\x00", 4)))
        return esito;
    const QByteArray motore = primaPagina.mid(4, 15);
    const auto versione = static_cast<unsigned char>(primaPagina[0x14]);
    if (motore == "Standard ACE DB") {
        esito.formato = Intestazione::Ace;
        return esito;
    }
    if (motore != "Standard Jet DB" || versione > 1)
        return esito;
    esito.formato = versione == 0 ? Intestazione::Jet3 : Intestazione::Jet4;

    // The password lies at 0x42 in the hidden part (0x18 on, 126 or 128 bytes); Jet 4 also
    // masks it with the creation date's whole days (at 0x72). No password: all zero.
    const bool jet4 = esito.formato == Intestazione::Jet4;
    const int nascosti = jet4 ? 128 : 126;
    if (primaPagina.size() < 0x18 + nascosti)
        return esito;
    std::array<unsigned char, 128> chiaro{};
    std::memcpy(chiaro.data(), primaPagina.constData() + 0x18, nascosti);
    rc4(chiaro.data(), nascosti);
    std::array<unsigned char, 4> maschera{};
    if (jet4) {
        double giorni = 0;
        std::memcpy(&giorni, chiaro.data() + (0x72 - 0x18), sizeof giorni);
        const qint64 interi = giorni > -1e9 && giorni < 1e9 ? static_cast<qint64>(giorni) : 0;
        for (int i = 0; i < 4; ++i)
            maschera[i] = static_cast<unsigned char>((static_cast<quint64>(interi) >> (8 * i)) & 0xFF);
    }
    const int lunghezza = jet4 ? 40 : 20;
    for (int i = 0; i < lunghezza; ++i)
        if ((chiaro[0x42 - 0x18 + i] ^ maschera[i % 4]) != 0)
            esito.password = true;
    return esito;
}

Intestazione esaminaFile(const QString &file)
{
    // A pipe or a device would keep the read waiting: only a plain file is looked at.
    if (!QFileInfo(file).isFile())
        return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return esamina(f.read(4096));
}

}  // namespace jet
