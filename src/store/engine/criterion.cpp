/*
 * Parses a one-condition find criterion, written as field, operator, value, against a list of
 * columns. The value is checked against the field's type and kept as text, number or date; a
 * refused criterion comes back with an Italian reason. parseCriterion runs its steps in order on
 * one shared Cursor and stops at the first non-empty reason. The file also provides the case
 * folding used for field names and LIKE. LikePattern compiles *, ?, [set] and literal characters
 * into tokens and matches them against folded text by going back to the last star. likeLiteral
 * escapes text so that a pattern made from it matches only that text.
 */
#include "store/engine/criterion.h"

#include <QStringConverter>

#include "store/engine/localeformat.h"

#include <cmath>

namespace store {

namespace {

// Field type codes (engine.h), repeated here so that the parser stands alone.
constexpr int typeBoolean = 1;
constexpr int typeInteger = 3;
constexpr int typeLong = 4;
constexpr int typeDouble = 7;
constexpr int typeDate = 8;
constexpr int typeText = 10;
constexpr int typeMemo = 12;

// Accepts only ASCII 0–9, unlike QChar::isDigit, because plainNumber converts with the C locale.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
// Letters of any script, digits and underscore. Used for bare field names and to check that LIKE
// ends as a whole word.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

bool isTextType(int type)
{
    return type == typeText || type == typeMemo;
}
bool isNumberType(int type)
{
    return type == typeInteger || type == typeLong || type == typeDouble;
}

// The user's locale form is tried first. The ISO form is accepted only when the trimmed text is
// exactly ten characters, so a longer text is refused even when Qt reads a date from it.
std::optional<QDate> parseDateValue(const QString &text, const QLocale &locale)
{
    if (auto date = parseUserDate(text, locale))
        return date;
    // The stored form, which a program may also write.
    const QDate iso = QDate::fromString(text.trimmed(), Qt::ISODate);
    if (iso.isValid() && text.trimmed().size() == 10)
        return iso;
    return std::nullopt;
}

// The steps of parseCriterion return an empty text, or why the criterion is refused.

// The criterion's text and how far it has been read.
struct Cursor
{
    // A view of the text passed to parseCriterion; it lives only while that call runs.
    QStringView s;
    // Index of the next unread character; each step moves it forward.
    qsizetype i = 0;

    void skipBlanks()
    {
        while (i < s.size() && s[i].isSpace())
            ++i;
    }
};

// A bracketed name may hold blanks and any other character except '['. It is kept untrimmed, so
// blanks inside the brackets become part of the name. A bare name stops at the first character
// that is not a letter, digit or underscore, so "secall='A'" stops at '='.
QString readFieldName(Cursor &in, QString &name)
{
    in.skipBlanks();
    const QStringView s = in.s;
    qsizetype &i = in.i;
    if (i < s.size() && s[i] == u'[') {
        const qsizetype close = s.indexOf(u']', i + 1);
        if (close < 0)
            return QStringLiteral("parentesi quadra non chiusa");
        name = s.mid(i + 1, close - i - 1).toString();
        if (name.trimmed().isEmpty() || name.contains(u'['))
            return QStringLiteral("nome di campo non valido");
        i = close + 1;
    } else {
        const qsizetype start = i;
        while (i < s.size() && isNameChar(s[i]))
            ++i;
        name = s.mid(start, i - start).toString();
    }
    if (name.isEmpty())
        return QStringLiteral("manca il nome del campo");
    return {};
}

// Both sides are folded, so "SECALL" finds "secall", and the first match wins. Not-found is
// detected as c.column below zero, so a new Criterion must start with a negative column.
QString findColumn(const QString &name, const QList<ColumnInfo> &columns, Criterion &c)
{
    const QString foldedName = foldCase(name);
    for (int k = 0; k < columns.size(); ++k) {
        if (foldCase(columns[k].name) == foldedName) {
            c.column = k;
            c.field = columns[k].name;
            c.fieldType = columns[k].type;
            break;
        }
    }
    if (c.column < 0)
        return QStringLiteral("campo sconosciuto: %1").arg(name);
    return {};
}

// LIKE is matched in any letter case, and only when no name character follows it: "LIKE'A*'" is
// read as LIKE, "likex" is refused.
QString readOperator(Cursor &in, CriterionOp &op)
{
    in.skipBlanks();
    const QStringView rest = in.s.mid(in.i);
    // Two-character operators first, so that "<=" is not read as "<".
    if (rest.startsWith(u"<=")) {
        op = CriterionOp::LessEqual;
        in.i += 2;
    } else if (rest.startsWith(u">=")) {
        op = CriterionOp::GreaterEqual;
        in.i += 2;
    } else if (rest.startsWith(u"<>")) {
        op = CriterionOp::NotEqual;
        in.i += 2;
    } else if (rest.startsWith(u'=')) {
        op = CriterionOp::Equal;
        in.i += 1;
    } else if (rest.startsWith(u'<')) {
        op = CriterionOp::Less;
        in.i += 1;
    } else if (rest.startsWith(u'>')) {
        op = CriterionOp::Greater;
        in.i += 1;
    } else if (rest.startsWith(u"like", Qt::CaseInsensitive) && (rest.size() == 4 || !isNameChar(rest[4]))) {
        op = CriterionOp::Like;
        in.i += 4;
    } else {
        return QStringLiteral("operatore non valido");
    }
    return {};
}

// 'text' with doubled quotes inside, and nothing after it but blanks.
QString readQuotedValue(Cursor &in, QString &value)
{
    const QStringView s = in.s;
    qsizetype &i = in.i;
    // Skips the opening quote, which readValue has already seen. Doubled quotes become one, so
    // 'l''x' gives l'x.
    ++i;
    bool closed = false;
    while (i < s.size()) {
        if (s[i] == u'\'') {
            if (i + 1 < s.size() && s[i + 1] == u'\'') {
                value.append(u'\'');
                i += 2;
                continue;
            }
            closed = true;
            ++i;
            break;
        }
        value.append(s[i++]);
    }
    if (!closed)
        return QStringLiteral("testo non chiuso dall'apice");
    in.skipBlanks();
    // After the closing quote only blanks may follow, so 'a' b is refused.
    if (i != s.size())
        return QStringLiteral("testo in più dopo il valore");
    return {};
}

// The value as written: quoted text, or the rest of the criterion without blanks around it.
QString readValue(Cursor &in, QString &value, bool &quoted)
{
    // An unquoted value is the rest of the text, trimmed at both ends but not inside. So "= 12 34"
    // gives "12 34", which plainNumber later refuses.
    in.skipBlanks();
    if (in.i >= in.s.size())
        return QStringLiteral("manca il valore");
    quoted = in.s[in.i] == u'\'';
    if (quoted)
        return readQuotedValue(in, value);
    value = in.s.mid(in.i).trimmed().toString();
    return {};
}

// sign, digits, one decimal separator (a point or the locale's), digits
std::optional<double> plainNumber(const QString &value, const QLocale &locale)
{
    // Either a point or the locale's one-character separator is accepted and rewritten as '.',
    // then converted with the C locale. With a comma separator, "-3,5" gives -3.5. Grouping and
    // exponents are refused, "." alone has no digits, and "5." and ".5" are accepted. A value too
    // large to be finite is refused.
    const QString decimal = locale.decimalPoint();
    const QChar localeSeparator = decimal.size() == 1 ? decimal[0] : QChar(u'.');
    QString number;
    qsizetype k = 0;
    if (k < value.size() && (value[k] == u'-' || value[k] == u'+'))
        number.append(value[k++]);
    bool digits = false;
    while (k < value.size() && isAsciiDigit(value[k])) {
        number.append(value[k++]);
        digits = true;
    }
    if (k < value.size() && (value[k] == u'.' || value[k] == localeSeparator)) {
        number.append(u'.');
        ++k;
        while (k < value.size() && isAsciiDigit(value[k])) {
            number.append(value[k++]);
            digits = true;
        }
    }
    if (!digits || k != value.size())
        return std::nullopt;
    bool ok = false;
    const double result = QLocale::c().toDouble(number, &ok);
    if (!ok || !std::isfinite(result))
        return std::nullopt;
    return result;
}

// Reached for any field that is neither text nor date; only number fields and boolean fields are
// accepted. A boolean takes true as -1 and false as 0, in any letter case, or else a plain number,
// so "1" gives 1.
QString setNumberValue(Criterion &c, const QString &value, bool quoted, const QLocale &locale)
{
    if (!isNumberType(c.fieldType) && c.fieldType != typeBoolean)
        return QStringLiteral("campo non confrontabile: %1").arg(c.field);
    if (quoted)
        return QStringLiteral("il valore di un campo numerico non va tra apici");
    c.kind = Criterion::Kind::Number;
    if (c.fieldType == typeBoolean) {
        if (value.compare(u"true", Qt::CaseInsensitive) == 0) {
            c.number = -1;
            return {};
        }
        if (value.compare(u"false", Qt::CaseInsensitive) == 0) {
            c.number = 0;
            return {};
        }
    }
    const auto number = plainNumber(value, locale);
    if (!number)
        return QStringLiteral("numero non valido: %1").arg(value);
    c.number = *number;
    return {};
}

// The value checked against the field's type and kept in the form the find compares.
QString setValue(Criterion &c, const QString &value, bool quoted, const QLocale &locale)
{
    // LIKE on a non-text field is refused first, so that reason wins over a quoting error. The
    // pattern is compiled only as a check; c.text keeps the raw pattern. A date may be written
    // with or without quotes, because the date branch does not look at quoted.
    if (c.op == CriterionOp::Like && !isTextType(c.fieldType))
        return QStringLiteral("LIKE vale solo per i campi di testo");

    if (isTextType(c.fieldType)) {
        if (!quoted)
            return QStringLiteral("il valore di un campo di testo va tra apici");
        if (c.op == CriterionOp::Like && !LikePattern::compile(value))
            return QStringLiteral("modello LIKE non valido");
        c.kind = Criterion::Kind::Text;
        c.text = value;
        return {};
    }

    if (c.fieldType == typeDate) {
        const auto date = parseDateValue(value, locale);
        if (!date)
            return QStringLiteral("data non valida: %1").arg(value);
        c.kind = Criterion::Kind::Date;
        c.date = *date;
        return {};
    }

    return setNumberValue(c, value, quoted, locale);
}

}  // namespace

// Each step runs only while the reason is still empty. For example, "secall = A" reaches setValue
// and fails there because the text is not quoted. error is written only on failure, and only when
// it is not null.
std::optional<Criterion> parseCriterion(const QString &text, const QList<ColumnInfo> &columns, QString *error,
                                        const QLocale &locale)
{
    Cursor in{text};
    Criterion c;
    QString name;
    QString value;
    bool quoted = false;
    QString why = readFieldName(in, name);
    if (why.isEmpty())
        why = findColumn(name, columns, c);
    if (why.isEmpty())
        why = readOperator(in, c.op);
    if (why.isEmpty())
        why = readValue(in, value, quoted);
    if (why.isEmpty())
        why = setValue(c, value, quoted, locale);
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    return c;
}

// ASCII A–Z move to a–z. Other characters use Qt's simple case folding, but a result that would be
// ASCII is refused and the character is kept, so the Kelvin sign does not become 'k'.
char32_t foldChar(char32_t c)
{
    if (c < 0x80)
        return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    const char32_t folded = QChar::toCaseFolded(c);
    return folded < 0x80 ? c : folded;
}

// Rebuilds UTF-16, writing each code point above U+FFFF as a surrogate pair.
QString fromCodePoints(const char32_t *points, qsizetype count)
{
    QString s;
    s.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        if (QChar::requiresSurrogates(points[i])) {
            s.append(QChar(QChar::highSurrogate(points[i])));
            s.append(QChar(QChar::lowSurrogate(points[i])));
        } else {
            s.append(QChar(char16_t(points[i])));
        }
    }
    return s;
}

// Decodes exactly the given bytes. ConvertInitialBom makes a leading byte-order mark come out as a
// character instead of being dropped.
QString fromUtf8Exact(const char *utf8, qsizetype bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8, bytes));
}

// Folds whole code points one to one, so the number of code points is unchanged, which
// LikePattern's length counts rely on.
QString foldCase(QStringView text)
{
    QList<uint> points = text.toUcs4();
    for (uint &p : points)
        p = foldChar(p);
    return fromCodePoints(reinterpret_cast<const char32_t *>(points.constData()), points.size());
}

// The already folded characters of the leading literal tokens, up to the first wildcard or set:
// "AB*c" gives "ab", and a pattern that starts with a wildcard gives empty text.
QString LikePattern::literalPrefix() const
{
    QList<uint> points;
    for (const Token &t : m_tokens) {
        if (t.kind != Token::Char)
            break;
        points.append(t.c);
    }
    return fromCodePoints(reinterpret_cast<const char32_t *>(points.constData()), points.size());
}

// A star token answers false because matchesFolded handles stars itself; the tail check only
// covers tokens after the last star. A set accepts a character when it lies in any range, with the
// answer flipped by '!', so [!a-c] refuses 'b'.
bool LikePattern::Token::accepts(char32_t x) const
{
    switch (kind) {
    case Char:
        return x == c;
    case One:
        return true;
    case Any:
        return false;
    case Set:
        for (const auto &[low, high] : ranges) {
            if (x >= low && x <= high)
                return !negated;
        }
        return negated;
    }
    return false;
}

// '[' reads up to the first ']', so ']' cannot be a member of a set, and "[]" or "[!]" is refused.
// A '-' at either end of the list is a plain member, so "[a-]" holds 'a' and '-'. A reversed range
// such as "[z-a]" is refused.
std::optional<LikePattern> LikePattern::compile(QStringView pattern)
{
    const QList<uint> points = pattern.toUcs4();
    LikePattern result;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const char32_t p = points[i];
        Token t;
        if (p == U'*') {
            // consecutive stars are one
            if (!result.m_tokens.empty() && result.m_tokens.back().kind == Token::Any)
                continue;
            t.kind = Token::Any;
        } else if (p == U'?') {
            t.kind = Token::One;
        } else if (p == U'[') {
            qsizetype j = i + 1;
            t.kind = Token::Set;
            if (j < points.size() && points[j] == U'!') {
                t.negated = true;
                ++j;
            }
            const qsizetype first = j;
            while (j < points.size() && points[j] != U']')
                ++j;
            if (j >= points.size() || j == first)
                return std::nullopt;  // unclosed or empty list
            for (qsizetype k = first; k < j; ++k) {
                char32_t low = foldChar(points[k]);
                char32_t high = low;
                if (k + 2 < j && points[k + 1] == U'-') {
                    high = foldChar(points[k + 2]);
                    k += 2;
                    if (high < low)
                        return std::nullopt;
                }
                t.ranges.emplace_back(low, high);
            }
            i = j;
        } else {
            t.kind = Token::Char;
            t.c = foldChar(p);
        }
        result.m_tokens.push_back(std::move(t));
    }
    // m_minLength counts the tokens that are not stars, and m_tail counts those after the last
    // star. "a*b?" gives a minimum length of 3 and a tail of 2.
    for (const Token &t : result.m_tokens) {
        if (t.kind == Token::Any) {
            result.m_hasAny = true;
            result.m_tail = 0;
        } else {
            ++result.m_minLength;
            ++result.m_tail;
        }
    }
    return result;
}

bool LikePattern::matches(QStringView text) const
{
    // The text is folded the same way as the pattern, which makes matching case-insensitive.
    const QList<uint> points = foldCase(text).toUcs4();
    std::vector<char32_t> folded(points.begin(), points.end());
    return matchesFolded(folded.data(), folded.size());
}

bool LikePattern::matchesFolded(const char32_t *text, std::size_t length) const
{
    // Every token but '*' takes exactly one character, so going back to the last star
    // is enough.
    const std::size_t m = m_tokens.size();
    // Without a star, the text must have exactly as many characters as the pattern has tokens.
    // With a star, the last m_tail characters are checked first, which rejects early.
    if (length < m_minLength || (!m_hasAny && length != m_minLength))
        return false;
    if (m_hasAny) {
        for (std::size_t k = 1; k <= m_tail; ++k) {
            if (!m_tokens[m - k].accepts(text[length - k]))
                return false;
        }
    }
    // Going back works like this: "a*b" against "axb" matches a, the star notes position 1, b
    // fails on x, the star takes x, and b then matches.
    std::size_t t = 0, p = 0;
    std::size_t starP = std::size_t(-1), starT = 0;
    while (t < length) {
        if (p < m && m_tokens[p].kind == Token::Any) {
            starP = p++;
            starT = t;
        } else if (p < m && m_tokens[p].accepts(text[t])) {
            ++p;
            ++t;
        } else if (starP != std::size_t(-1)) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Stars left at the end match empty text.
    while (p < m && m_tokens[p].kind == Token::Any)
        ++p;
    return p == m;
}

// Wraps *, ? and [ in brackets, so "50*" becomes "50[*]", a one-member set. ']' needs no escape,
// because outside a set it is a literal.
QString likeLiteral(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'*' || c == u'?' || c == u'[') {
            result.append(u'[').append(c).append(u']');
        } else {
            result.append(c);
        }
    }
    return result;
}

}  // namespace store
