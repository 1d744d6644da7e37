#pragma once
// Shared by the fuzz targets: the fuzz bytes read as text in the ways text reaches the
// program, the locales the parsers are run under, and the stop on a broken property.

#include <QList>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

namespace fuzz {

// The bytes as UTF-8 (typed text, a UTF-8 file), as Latin-1 (one character a byte) and
// as raw UTF-16 units, lone surrogates included.
inline QList<QString> texts(const uint8_t *data, size_t size)
{
    const auto *bytes = reinterpret_cast<const char *>(data);
    QString utf16(qsizetype(size / 2), Qt::Uninitialized);
    if (size >= 2)
        std::memcpy(utf16.data(), data, size / 2 * 2);
    return {QString::fromUtf8(bytes, qsizetype(size)), QString::fromLatin1(bytes, qsizetype(size)), utf16};
}

// Italian (the users' settings), C (the machines' default) and English (US), whose short
// date formats put day, month and year in three different ways.
inline const QList<QLocale> &locales()
{
    static const QList<QLocale> l = {QLocale(QLocale::Italian, QLocale::Italy), QLocale::c(),
                                     QLocale(QLocale::English, QLocale::UnitedStates)};
    return l;
}

// A text with every character outside printable ASCII written as \uXXXX.
inline QString printable(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            out.append(c);
        else
            out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
    }
    return out;
}

// What an input was, put into words only when a property breaks: the words cost far more
// than a run of most parsers.
class Described
{
public:
    template <typename F>
    explicit Described(F describe)
        : m_describe(std::move(describe))
    {}
    operator QString() const { return m_describe(); }
    QString operator+(const QString &more) const { return m_describe() + more; }

private:
    std::function<QString()> m_describe;
};

inline Described describe(const QString &text)
{
    return Described([&text] { return printable(text); });
}

inline Described describe(const QString &text, const QLocale &locale)
{
    return Described(
        [&text, &locale] { return printable(text) + QStringLiteral(" (%1)").arg(locale.name()); });
}

// A property that must hold did not: says which, then stops so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char *property, const QString &detail = {})
{
    std::fprintf(stderr, "\n*** property broken: %s\n    %s\n", property, qPrintable(detail));
    std::fflush(stderr);
    __builtin_trap();
}

}  // namespace fuzz
