#include "diretta/wsjtx.h"

#include <QDataStream>
#include <QIODevice>
#include <QRegularExpression>

namespace diretta::wsjtx {

namespace {

QDataStream::Version versioneFlusso(quint32 schema)
{
    return schema <= 2 ? QDataStream::Qt_5_2 : QDataStream::Qt_5_4;
}

constexpr quint32 TESTO_NULLO = 0xffffffff;
constexpr quint32 MS_GIORNO = 24 * 3600 * 1000;
constexpr qint32 SCARTO_MASSIMO_S = 18 * 3600;  // the widest offset from UTC a clock shows

// QDataStream over the datagram, with the lengths checked against what is left before
// anything is read or allocated.
class Lettore
{
public:
    explicit Lettore(const QByteArray &dati)
        : m_in(dati)
    {}

    void versione(quint32 schema) { m_in.setVersion(versioneFlusso(schema)); }
    bool ok() const { return m_in.status() == QDataStream::Ok && !m_rotto; }
    // A later field is read only while bytes are left; a datagram that ends there is whole.
    bool altro() const { return ok() && !m_in.atEnd(); }

    template <typename T> Lettore &operator>>(T &valore)
    {
        if (ok())
            m_in >> valore;
        return *this;
    }

    Lettore &operator>>(QString &testo)
    {
        QByteArray byte;
        leggiByte(byte);
        // A null text stays null and an empty one empty: written back, each gives its
        // own bytes again.
        testo = byte.isNull()    ? QString()
                : byte.isEmpty() ? QString(QLatin1String(""))
                                 : QString::fromUtf8(byte);
        return *this;
    }

    Lettore &operator>>(QTime &ora)
    {
        quint32 ms = 0;
        *this >> ms;
        ora = ms < MS_GIORNO ? QTime::fromMSecsSinceStartOfDay(int(ms)) : QTime();
        return *this;
    }

    // As Qt 5.2 and later stream it: Julian day, milliseconds, kind of time (0 local,
    // 1 UTC, 2 offset with its seconds). Kind 3 is followed by a zone's name, which
    // WSJT-X never sends and which would have the system look up a file by a received
    // name: the datagram is refused. A value no clock can show is an invalid date and time.
    Lettore &operator>>(QDateTime &quando)
    {
        qint64 giorno = 0;
        QTime ora;
        quint8 tipoOra = 0;
        qint32 scarto = 0;
        *this >> giorno >> ora >> tipoOra;
        if (tipoOra == 2)
            *this >> scarto;
        else if (tipoOra > 2)
            m_rotto = true;
        quando = QDateTime();
        static const qint64 primo = QDate(1, 1, 1).toJulianDay();
        static const qint64 ultimo = QDate(9999, 12, 31).toJulianDay();
        if (!ok() || giorno < primo || giorno > ultimo || !ora.isValid())
            return *this;
        const QDate data = QDate::fromJulianDay(giorno);
        if (tipoOra == 0)
            quando = QDateTime(data, ora, Qt::LocalTime);
        else if (tipoOra == 1)
            quando = QDateTime(data, ora, Qt::UTC);
        else if (scarto >= -SCARTO_MASSIMO_S && scarto <= SCARTO_MASSIMO_S)
            quando = QDateTime(data, ora, Qt::OffsetFromUTC, scarto);
        return *this;
    }

    // QColor as streamed: colour model (1 for RGB), alpha, red, green, blue, pad (16 bits
    // each but the model). Only an invalid colour or an RGB one is read: nothing else is
    // sent in this program.
    Lettore &operator>>(std::optional<Rgb> &colore)
    {
        qint8 modello = 0;
        quint16 a = 0, r = 0, g = 0, b = 0, pad = 0;
        *this >> modello >> a >> r >> g >> b >> pad;
        colore.reset();
        if (modello == 1)
            colore = Rgb(a >> 8) << 24 | Rgb(r >> 8) << 16 | Rgb(g >> 8) << 8 | Rgb(b >> 8);
        else if (modello != 0)
            m_rotto = true;
        return *this;
    }

private:
    void leggiByte(QByteArray &byte)
    {
        byte = QByteArray();
        quint32 lunghezza = 0;
        *this >> lunghezza;
        if (!ok() || lunghezza == TESTO_NULLO)
            return;
        if (qint64(lunghezza) > m_in.device()->bytesAvailable()) {
            m_rotto = true;
            return;
        }
        byte.resize(qsizetype(lunghezza));
        if (m_in.readRawData(byte.data(), int(lunghezza)) != int(lunghezza))
            m_rotto = true;
    }

    QDataStream m_in;
    bool m_rotto = false;
};

class Scrittore
{
public:
    Scrittore(QByteArray *dati, quint32 schema)
        : m_out(dati, QIODevice::WriteOnly)
    {
        m_out.setVersion(versioneFlusso(schema));
    }

    template <typename T> Scrittore &operator<<(const T &valore)
    {
        m_out << valore;
        return *this;
    }

    Scrittore &operator<<(const QString &testo)
    {
        m_out << testo.toUtf8();
        return *this;
    }

    Scrittore &operator<<(const QDateTime &quando)
    {
        m_out << (quando.timeSpec() == Qt::TimeZone ? quando.toUTC() : quando);
        return *this;
    }

    Scrittore &operator<<(const std::optional<Rgb> &colore)
    {
        // An invalid QColor streams as model 0 with alpha 0xffff; a colour's 8-bit
        // channels are widened to 16 bits as QColor holds them (x * 0x101).
        if (!colore) {
            m_out << qint8(0) << quint16(0xffff) << quint16(0) << quint16(0) << quint16(0) << quint16(0);
            return *this;
        }
        auto canale = [&](int spostamento) { return quint16(((*colore >> spostamento) & 0xff) * 0x101); };
        m_out << qint8(1) << canale(24) << canale(16) << canale(8) << canale(0) << quint16(0);
        return *this;
    }

private:
    QDataStream m_out;
};

std::optional<Messaggio> leggiCorpo(Tipo t, Lettore &in)
{
    switch (t) {
    case Tipo::Heartbeat: {
        Heartbeat m;
        if (in.altro())
            in >> m.maxSchema;
        if (in.altro())
            in >> m.version;
        if (in.altro())
            in >> m.revision;
        return m;
    }
    case Tipo::Status: {
        Status m;
        in >> m.dialFrequency >> m.mode >> m.dxCall >> m.report >> m.txMode >> m.txEnabled >>
            m.transmitting >> m.decoding >> m.rxDf >> m.txDf;
        auto dopo = [&in](auto &campo) {
            if (in.altro())
                in >> campo;
        };
        dopo(m.deCall);
        dopo(m.deGrid);
        dopo(m.dxGrid);
        dopo(m.txWatchdog);
        dopo(m.subMode);
        dopo(m.fastMode);
        dopo(m.specialOperationMode);
        dopo(m.frequencyTolerance);
        dopo(m.trPeriod);
        dopo(m.configurationName);
        dopo(m.txMessage);
        return m;
    }
    case Tipo::Decode: {
        Decode m;
        in >> m.isNew >> m.time >> m.snr >> m.deltaTime >> m.deltaFrequency >> m.mode >> m.message;
        if (in.altro())
            in >> m.lowConfidence;
        if (in.altro())
            in >> m.offAir;
        return m;
    }
    case Tipo::Clear: {
        Clear m;
        if (in.altro()) {
            quint8 finestra = 0;
            in >> finestra;
            m.window = finestra;
        }
        return m;
    }
    case Tipo::QsoLogged: {
        QsoLogged m;
        in >> m.dateTimeOff >> m.dxCall >> m.dxGrid >> m.txFrequency >> m.mode >> m.reportSent >>
            m.reportReceived >> m.txPower >> m.comments >> m.name;
        auto dopo = [&in](auto &campo) {
            if (in.altro())
                in >> campo;
        };
        dopo(m.dateTimeOn);
        dopo(m.operatorCall);
        dopo(m.myCall);
        dopo(m.myGrid);
        dopo(m.exchangeSent);
        dopo(m.exchangeReceived);
        dopo(m.propagationMode);
        return m;
    }
    case Tipo::Close:
        return Close{};
    case Tipo::LoggedAdif: {
        LoggedAdif m;
        in >> m.adif;
        return m;
    }
    case Tipo::HighlightCallsign: {
        HighlightCallsign m;
        in >> m.call >> m.background >> m.foreground >> m.highlightLast;
        return m;
    }
    case Tipo::Reply: {
        Reply m;
        in >> m.time >> m.snr >> m.deltaTime >> m.deltaFrequency >> m.mode >> m.message >> m.lowConfidence >>
            m.modifiers;
        return m;
    }
    }
    return std::nullopt;
}

bool tipoNoto(quint32 valore)
{
    switch (static_cast<Tipo>(valore)) {
    case Tipo::Heartbeat:
    case Tipo::Status:
    case Tipo::Decode:
    case Tipo::Clear:
    case Tipo::QsoLogged:
    case Tipo::Close:
    case Tipo::LoggedAdif:
    case Tipo::HighlightCallsign:
    case Tipo::Reply:
        return true;
    }
    return false;
}

}  // namespace

Tipo tipo(const Messaggio &messaggio)
{
    struct
    {
        Tipo operator()(const Heartbeat &) const { return Tipo::Heartbeat; }
        Tipo operator()(const Status &) const { return Tipo::Status; }
        Tipo operator()(const Decode &) const { return Tipo::Decode; }
        Tipo operator()(const Clear &) const { return Tipo::Clear; }
        Tipo operator()(const QsoLogged &) const { return Tipo::QsoLogged; }
        Tipo operator()(const Close &) const { return Tipo::Close; }
        Tipo operator()(const LoggedAdif &) const { return Tipo::LoggedAdif; }
        Tipo operator()(const HighlightCallsign &) const { return Tipo::HighlightCallsign; }
        Tipo operator()(const Reply &) const { return Tipo::Reply; }
    } visitatore;
    return std::visit(visitatore, messaggio);
}

std::optional<Datagramma> leggi(QByteArrayView dati)
{
    // The header alone takes 16 bytes (magic, schema, type, an id's length).
    if (dati.size() < 16 || dati.size() > DATAGRAMMA_MASSIMO)
        return std::nullopt;
    Lettore in(QByteArray::fromRawData(dati.data(), dati.size()));
    quint32 magia = 0, schema = 0, valoreTipo = 0;
    in >> magia >> schema;
    if (!in.ok() || magia != MAGIA || schema < SCHEMA_MINIMO || schema > SCHEMA_MASSIMO)
        return std::nullopt;
    in.versione(schema);
    Datagramma d;
    d.schema = schema;
    in >> valoreTipo >> d.id;
    if (!in.ok() || !tipoNoto(valoreTipo))
        return std::nullopt;
    std::optional<Messaggio> m = leggiCorpo(static_cast<Tipo>(valoreTipo), in);
    if (!m || !in.ok())
        return std::nullopt;
    d.messaggio = std::move(*m);
    return d;
}

QByteArray scrivi(const Datagramma &datagramma)
{
    QByteArray dati;
    const quint32 schema = qBound(SCHEMA_MINIMO, datagramma.schema, SCHEMA_MASSIMO);
    Scrittore out(&dati, schema);
    out << MAGIA << schema << quint32(tipo(datagramma.messaggio)) << datagramma.id;

    struct
    {
        Scrittore &out;
        void operator()(const Heartbeat &m) { out << m.maxSchema << m.version << m.revision; }
        void operator()(const Status &m)
        {
            out << m.dialFrequency << m.mode << m.dxCall << m.report << m.txMode << m.txEnabled
                << m.transmitting << m.decoding << m.rxDf << m.txDf << m.deCall << m.deGrid << m.dxGrid
                << m.txWatchdog << m.subMode << m.fastMode << m.specialOperationMode << m.frequencyTolerance
                << m.trPeriod << m.configurationName << m.txMessage;
        }
        void operator()(const Decode &m)
        {
            out << m.isNew << m.time << m.snr << m.deltaTime << m.deltaFrequency << m.mode << m.message
                << m.lowConfidence << m.offAir;
        }
        void operator()(const Clear &m)
        {
            if (m.window)
                out << *m.window;
        }
        void operator()(const QsoLogged &m)
        {
            out << m.dateTimeOff << m.dxCall << m.dxGrid << m.txFrequency << m.mode << m.reportSent
                << m.reportReceived << m.txPower << m.comments << m.name << m.dateTimeOn << m.operatorCall
                << m.myCall << m.myGrid << m.exchangeSent << m.exchangeReceived << m.propagationMode;
        }
        void operator()(const Close &) {}
        void operator()(const LoggedAdif &m) { out << m.adif; }
        void operator()(const HighlightCallsign &m)
        {
            out << m.call << m.background << m.foreground << m.highlightLast;
        }
        void operator()(const Reply &m)
        {
            out << m.time << m.snr << m.deltaTime << m.deltaFrequency << m.mode << m.message << m.lowConfidence
                << m.modifiers;
        }
    } corpo{out};
    std::visit(corpo, datagramma.messaggio);
    return dati;
}

namespace {

// A call without its portable parts: a prefix (letters, a digit and letters, or a letter
// and a digit), the area digit, then up to five letters and digits ending in a letter.
// Reports, RR73, 73 and square locators (JN34) all fail it.
bool callBase(QStringView parte)
{
    static const QRegularExpression re(
        QStringLiteral("^(?:[A-Z]{1,2}|[0-9][A-Z]{1,2}|[A-Z][0-9])[0-9][A-Z0-9]{0,4}[A-Z]$"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(parte.toString()).hasMatch();
}

// A call with its portable parts ("IQ1XCN/P", "I/HB9ABC", "EA8/IK1ABC/P"): one part is a
// call, the others short letters and digits.
bool eCall(QStringView parola)
{
    if (parola.isEmpty() || parola.size() > 20)
        return false;
    bool base = false;
    int parti = 0;
    for (QStringView parte : parola.tokenize(u'/')) {
        if (++parti > 3 || parte.isEmpty())
            return false;
        if (!base && callBase(parte)) {
            base = true;
            continue;
        }
        if (parte.size() > 4)
            return false;
        for (QChar c : parte) {
            if (!(c.unicode() < 0x80 && c.isLetterOrNumber()))
                return false;
        }
    }
    return base;
}

// A six-character locator also reads as a call (JN45AB); after a call it is the locator.
bool locatoreLungo(QStringView parola)
{
    static const QRegularExpression re(QStringLiteral("^[A-R]{2}[0-9]{2}[A-X]{2}$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(parola.toString()).hasMatch();
}

}  // namespace

QStringList chiamateNominate(QStringView messaggio)
{
    QStringList chiamate;
    for (QStringView parola : messaggio.tokenize(u' ', Qt::SkipEmptyParts)) {
        if (parola.size() >= 2 && parola.startsWith(u'<') && parola.endsWith(u'>'))
            parola = parola.mid(1, parola.size() - 2);
        if (!chiamate.isEmpty() && locatoreLungo(parola))
            continue;
        if (eCall(parola) && !chiamate.contains(parola))
            chiamate.append(parola.toString());
    }
    return chiamate;
}

}  // namespace diretta::wsjtx
