// The profile file: reading any file gives the value or the default within capacity;
// a value written reads back as it was written; writing one key leaves every other
// key's value as it was.
//
// Input: one control byte, then as many lines as the control asks for (a section name,
// a key name, always the value to write), then the bytes of the file as it stands.
// Control bits 0-1 pick the section (3: the next line), bits 2-3 the key (3: the next
// line), bits 4-7 the capacity of the first read.

#include "fuzzsupport.h"
#include "app/profilo.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <iterator>

namespace {

const QString kSections[] = {QStringLiteral("INI_utente"), QStringLiteral("Finestra principale"),
                             QStringLiteral("Città")};
const QString kKeys[] = {QStringLiteral("INI_call"), QStringLiteral("INI_città"),
                         QStringLiteral("posizione x")};
const QString kDefault = QStringLiteral("<nessuno>");

// Characters Windows-1252 has, worked out here rather than through the program's codec.
bool representable(const QString &text)
{
    static const char16_t high[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                                    0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
            continue;
        if (std::find(std::begin(high), std::end(high), u) == std::end(high))
            return false;
    }
    return true;
}

// The next line of the input (CR dropped), decoded as UTF-8.
QString nextLine(QByteArray &rest)
{
    qsizetype end = rest.indexOf('\n');
    if (end < 0)
        end = rest.size();
    QByteArray line = rest.left(end);
    rest.remove(0, end + 1);
    line.replace('\r', QByteArray());
    return QString::fromUtf8(line);
}

// A section or key name a caller could pass: trimmed and not empty, and for a key no
// '=' and nothing that would make its line a comment or a section header.
bool usableSection(const QString &name)
{
    return !name.isEmpty() && name == name.trimmed() && !name.contains(u']');
}
bool usableKey(const QString &name)
{
    return !name.isEmpty() && name == name.trimmed() && !name.contains(u'=') && !name.startsWith(u';') &&
           !name.startsWith(u'[');
}

const QString &filePath()
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("prova.ini"));
    return path;
}

void writeFile(const QByteArray &bytes)
{
    QFile f(filePath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        fuzz::fail("cannot write the temporary file", filePath());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t control = data[0];
    QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const QString section = (control & 3) == 3 ? nextLine(rest) : kSections[control & 3];
    const QString key = ((control >> 2) & 3) == 3 ? nextLine(rest) : kKeys[(control >> 2) & 3];
    const QString value = nextLine(rest).trimmed();
    const QByteArray &file = rest;
    const int capacities[16] = {-1, 0, 1, 2, 3, 5, 8, 13, 21, 40, 80, 255, 256, 1000, 4096, 1 << 20};
    const int capacity = capacities[control >> 4];
    const fuzz::Described what([&] {
        return QStringLiteral("[%1] %2 = %3")
            .arg(fuzz::printable(section), fuzz::printable(key), fuzz::printable(value));
    });

    // Whatever the file holds, one value or the default comes back, within capacity.
    writeFile(file);
    const profilo::Lettura read = profilo::leggi(filePath(), section, key, kDefault, capacity);
    if (read.conteggio != read.testo.size() || read.testo.size() > qMax(0, capacity - 1))
        fuzz::fail("the value read exceeds the capacity or miscounts it", what);
    if (read.testo.contains(u'\n'))
        fuzz::fail("the value read spans lines", what);
    if (capacity > 1024 && read.testo != kDefault && read.testo != read.testo.trimmed())
        fuzz::fail("the value read is not trimmed", what);

    if (!usableSection(section) || !usableKey(key) || !representable(section + key + value))
        return 0;

    // The values of the other keys, before and after the write. A file the code page
    // cannot carry through unchanged (undefined bytes) is rewritten as the code page
    // allows, so only a file that survives decoding and encoding is held to it.
    const bool faithful = profilo::codifica(profilo::decodifica(file)) == file;
    QList<std::pair<QString, QString>> others;
    for (const QString &s : {kSections[0], kSections[1], kSections[2], section}) {
        for (const QString &k : {kKeys[0], kKeys[1], kKeys[2], key}) {
            if (s.compare(section, Qt::CaseInsensitive) != 0 || k.compare(key, Qt::CaseInsensitive) != 0)
                others.append({s, k});
        }
    }
    QStringList before;
    if (faithful) {
        for (const auto &[s, k] : others)
            before.append(profilo::leggi(filePath(), s, k, kDefault, 1 << 20).testo);
    }

    if (!profilo::scrivi(filePath(), section, key, value))
        fuzz::fail("a writable profile file could not be written", what);
    const profilo::Lettura back = profilo::leggi(filePath(), section, key, kDefault, int(value.size()) + 1);
    if (back.testo != value)
        fuzz::fail("a value written does not read back as written",
                   what + QStringLiteral(" read back as ") + fuzz::printable(back.testo));

    if (faithful) {
        for (qsizetype i = 0; i < others.size(); ++i) {
            const auto &[s, k] = others[i];
            const QString after = profilo::leggi(filePath(), s, k, kDefault, 1 << 20).testo;
            if (after != before[i])
                fuzz::fail("writing one key changed another",
                           what + QStringLiteral("; [%1] %2 was %3, is %4")
                                      .arg(fuzz::printable(s), fuzz::printable(k), fuzz::printable(before[i]),
                                           fuzz::printable(after)));
        }
    }
    return 0;
}
