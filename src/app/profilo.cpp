#include "app/profilo.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringConverter>
#include <QStringList>

namespace profilo {

namespace {

// Windows-1252 for bytes 0x80..0x9F (Latin-1 is wrong there); the rest is Latin-1.
constexpr char16_t kCp1252Alti[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

QString sezioneDellaRiga(const QString &riga)
{
    const QString t = riga.trimmed();
    if (!t.startsWith(u'['))
        return {};
    const qsizetype fine = t.indexOf(u']');
    if (fine < 0)
        return {};
    return t.mid(1, fine - 1).trimmed();
}

bool eSezione(const QString &riga)
{
    return riga.trimmed().startsWith(u'[') && riga.contains(u']');
}

// Splits "key = value" lines; comments (;) and lines without '=' give no key.
bool chiaveValore(const QString &riga, QString *chiave, QString *valore)
{
    const QString t = riga.trimmed();
    if (t.isEmpty() || t.startsWith(u';'))
        return false;
    const qsizetype uguale = t.indexOf(u'=');
    if (uguale <= 0)
        return false;
    *chiave = t.left(uguale).trimmed();
    *valore = t.mid(uguale + 1).trimmed();
    return true;
}

QStringList righe(const QString &testo, QString *acapo)
{
    *acapo = testo.contains(QStringLiteral("\r\n")) || !testo.contains(u'\n') ? QStringLiteral("\r\n")
                                                                              : QStringLiteral("\n");
    QString t = testo;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList l = t.split(u'\n');
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

}  // namespace

QString decodifica(const QByteArray &bytes)
{
    QStringDecoder dec("windows-1252");
    if (dec.isValid())
        return dec.decode(bytes);
    QString s;
    s.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        s.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252Alti[b - 0x80]) : QChar(b));
    }
    return s;
}

QByteArray codifica(const QString &testo)
{
    QStringEncoder enc("windows-1252");
    if (enc.isValid())
        return enc.encode(testo);
    QByteArray b;
    for (const QChar c : testo) {
        char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            b.append(static_cast<char>(u));
            continue;
        }
        char out = '?';
        for (int i = 0; i < 32; ++i)
            if (kCp1252Alti[i] == u && u != 0xFFFD)
                out = static_cast<char>(0x80 + i);
        b.append(out);
    }
    return b;
}

Lettura leggi(const QString &file, const QString &sezione, const QString &chiave, const QString &predefinito,
              int capacita)
{
    QString trovato = predefinito;
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) {
        QString acapo;
        bool dentro = false;
        for (const QString &riga : righe(decodifica(f.readAll()), &acapo)) {
            if (eSezione(riga)) {
                dentro = sezioneDellaRiga(riga).compare(sezione.trimmed(), Qt::CaseInsensitive) == 0;
                continue;
            }
            QString k, v;
            if (dentro && chiaveValore(riga, &k, &v) &&
                k.compare(chiave.trimmed(), Qt::CaseInsensitive) == 0) {
                trovato = v;
                break;
            }
        }
    }
    Lettura r;
    r.testo = capacita > 0 ? trovato.left(capacita - 1) : QString();
    r.conteggio = int(r.testo.size());
    r.lunghezza = trovato.size();
    return r;
}

bool scrivi(const QString &file, const QString &sezione, const QString &chiave, const QString &valore)
{
    QStringList l;
    QString acapo = QStringLiteral("\r\n");
    QFileInfo info(file);
    if (info.exists()) {
        // A read-only file stays untouched, even for a user whom the system would let write.
        if (!info.isWritable() || !(info.permissions() & QFileDevice::WriteOwner))
            return false;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        l = righe(decodifica(f.readAll()), &acapo);
    }

    const QString nuova = chiave + u'=' + valore;
    qsizetype inizio = -1;      // the line of the section header
    qsizetype fine = l.size();  // one past the section's last line
    for (qsizetype i = 0; i < l.size(); ++i) {
        if (!eSezione(l[i]))
            continue;
        if (inizio >= 0) {
            fine = i;
            break;
        }
        if (sezioneDellaRiga(l[i]).compare(sezione.trimmed(), Qt::CaseInsensitive) == 0)
            inizio = i;
    }

    if (inizio < 0) {
        if (!l.isEmpty() && !l.last().trimmed().isEmpty())
            l.append(QString());
        l.append(u'[' + sezione + u']');
        l.append(nuova);
    } else {
        bool sostituita = false;
        qsizetype ultimaChiave = inizio;
        for (qsizetype i = inizio + 1; i < fine; ++i) {
            QString k, v;
            if (!chiaveValore(l[i], &k, &v))
                continue;
            ultimaChiave = i;
            if (k.compare(chiave.trimmed(), Qt::CaseInsensitive) == 0) {
                l[i] = nuova;
                sostituita = true;
                break;
            }
        }
        if (!sostituita)
            l.insert(ultimaChiave + 1, nuova);
    }

    QSaveFile out(file);
    // A folder where no temporary file can be made still lets the file itself be written.
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray dati = codifica(l.join(acapo) + acapo);
    if (out.write(dati) != dati.size())
        return false;
    return out.commit();
}

}  // namespace profilo
