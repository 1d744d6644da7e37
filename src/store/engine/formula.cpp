/*
 * Turns the selection, sort and formula texts into SQL pieces. A Lexer splits the text into tokens
 * and resolves each {tabella.campo} against the given table and columns. A recursive-descent
 * Parser then builds the condition from or, and, not and parentheses down to comparisons. It
 * replaces every constant with '?' and collects the constant as a value to bind. Every error
 * message ends with a 1-based character position, and the three limits below cap the text length,
 * the nesting and the number of constants.
 */
#include "store/engine/formula.h"

#include <QDate>

#include <vector>

namespace store {

namespace {

// Far beyond any real formula; they keep a hostile text from exhausting the stack or
// SQLite's limits.
constexpr qsizetype kMaxLength = 10000;
// One level is counted for each open parenthesis and for each not, so 51 nested levels of either
// kind are refused.
constexpr int kMaxDepth = 50;
// Counts the constants bound across the whole selection: the 501st constant is refused.
constexpr int kMaxValues = 500;

// The lexer always ends its vector with an End token; the parser relies on that last token being
// there.
struct Token
{
    enum Kind {
        End,
        Field,
        Text,
        Number,
        Date,
        Op,
        LParen,
        RParen,
        Comma,
        Minus,
        And,
        Or,
        Not,
        DateFn,
        IsNull
    };
    Kind kind = End;
    QString text;  // Field: the column; Text: the value; Op: the operator
    double number = 0;
    QDate date;
    qsizetype pos = 0;  // 1-based character position, for messages
};

// Doubles any double quote inside the name, so a"b becomes "a""b"; the names come only from the
// columns list, never from the typed text.
QString quoted(const QString &column)
{
    QString q = column;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

class Lexer
{
public:
    Lexer(const QString &text, const QString &table, const QStringList &columns)
        : m_s(text)
        , m_table(table)
        , m_columns(columns)
    {}

    // After skipping blanks, the first character picks the token kind. On success the last token
    // is End, positioned one past the text. It stops at the first bad token, leaving the tokens
    // read so far in out.
    bool run(std::vector<Token> *out, QString *error)
    {
        qsizetype i = 0;
        const qsizetype n = m_s.size();
        while (true) {
            while (i < n && m_s[i].isSpace())
                ++i;
            Token t;
            t.pos = i + 1;
            if (i >= n) {
                out->push_back(t);
                return true;
            }
            const QChar c = m_s[i];
            if (c == u'{') {
                // There is no nesting: the first '}' after the '{' closes the reference.
                const qsizetype close = m_s.indexOf(u'}', i + 1);
                if (close < 0)
                    return fail(error, QStringLiteral("riferimento a un campo senza la '}' di chiusura"), i);
                const QString ref = m_s.mid(i, close - i + 1);
                QString column;
                if (!resolve(ref, &column, error))
                    return false;
                t.kind = Token::Field;
                t.text = column;
                i = close + 1;
            } else if (c == u'\'' || c == u'"') {
                // Not a null QString: that would be bound as NULL, not as empty text.
                QString value = QStringLiteral("");
                qsizetype j = i + 1;
                bool closed = false;
                while (j < n) {
                    if (m_s[j] == c) {
                        // A doubled quote of the same kind stands for one quote, so 'O''NEIL'
                        // gives O'NEIL. A quote of the other kind is an ordinary character, as in
                        // "it's".
                        if (j + 1 < n && m_s[j + 1] == c) {
                            value += c;
                            j += 2;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    value += m_s[j++];
                }
                if (!closed)
                    return fail(error, QStringLiteral("costante di testo senza la virgoletta di chiusura"),
                                i);
                t.kind = Token::Text;
                t.text = value;
                i = j + 1;
            } else if (c.isDigit() && c.unicode() < 128) {
                qsizetype j = i;
                while (j < n && m_s[j].unicode() >= u'0' && m_s[j].unicode() <= u'9')
                    ++j;
                if (j < n && m_s[j] == u'.') {
                    ++j;
                    const qsizetype decimals = j;
                    while (j < n && m_s[j].unicode() >= u'0' && m_s[j].unicode() <= u'9')
                        ++j;
                    // A dot must be followed by digits, so "5." is refused.
                    if (j == decimals)
                        return fail(error, QStringLiteral("numero non valido"), i);
                }
                // A number glued to a letter, digit or underscore, such as 3x, is refused rather
                // than read as two tokens.
                if (j < n && (m_s[j].isLetterOrNumber() || m_s[j] == u'_'))
                    return fail(error, QStringLiteral("numero non valido"), i);
                bool ok = false;
                t.number = m_s.mid(i, j - i).toDouble(&ok);
                if (!ok)
                    return fail(error, QStringLiteral("numero non valido"), i);
                t.kind = Token::Number;
                i = j;
            } else if (c == u'#') {
                const qsizetype close = m_s.indexOf(u'#', i + 1);
                const QString inner = close < 0 ? QString() : m_s.mid(i + 1, close - i - 1);
                const QDate d = QDate::fromString(inner, QStringLiteral("yyyy-MM-dd"));
                // Exactly ten characters must sit between the hashes, so #2005-2-1# (nine
                // characters) is refused even though the date exists.
                if (close < 0 || inner.size() != 10 || !d.isValid())
                    return fail(error, QStringLiteral("data non valida: si scrive #aaaa-mm-gg#"), i);
                t.kind = Token::Date;
                t.date = d;
                i = close + 1;
            } else if (c == u'<' || c == u'>' || c == u'=') {
                // Only <=, >= and <> take two characters. '=' is always alone, so "=<" lexes as
                // '=' then '<', and the parser refuses the second operator.
                qsizetype len = 1;
                if (c != u'=' && i + 1 < n && (m_s[i + 1] == u'=' || (c == u'<' && m_s[i + 1] == u'>')))
                    len = 2;
                t.kind = Token::Op;
                t.text = m_s.mid(i, len);
                i += len;
            } else if (c == u'(' || c == u')' || c == u',' || c == u'-') {
                t.kind = c == u'('   ? Token::LParen
                         : c == u')' ? Token::RParen
                         : c == u',' ? Token::Comma
                                     : Token::Minus;
                ++i;
            } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
                qsizetype j = i;
                while (j < n && ((m_s[j] >= u'a' && m_s[j] <= u'z') || (m_s[j] >= u'A' && m_s[j] <= u'Z')))
                    ++j;
                const QString word = m_s.mid(i, j - i).toLower();
                if (word == u"and")
                    t.kind = Token::And;
                else if (word == u"or")
                    t.kind = Token::Or;
                else if (word == u"not")
                    t.kind = Token::Not;
                else if (word == u"date")
                    t.kind = Token::DateFn;
                else if (word == u"isnull")
                    t.kind = Token::IsNull;
                else
                    return fail(error, QStringLiteral("parola non riconosciuta «%1»").arg(m_s.mid(i, j - i)),
                                i);
                i = j;
            } else {
                return fail(error, QStringLiteral("carattere non previsto «%1»").arg(c), i);
            }
            out->push_back(t);
        }
    }

    // {tabella.campo}: the table must be ours and the field one of its columns.
    bool resolve(const QString &ref, QString *column, QString *error) const
    {
        // The text is split at the first dot, so {tarvoni.a.b} looks for a field named a.b. A
        // match returns the column as the list spells it.
        const QString inner = ref.mid(1, ref.size() - 2);
        const qsizetype dot = inner.indexOf(u'.');
        if (dot < 0)
            return fail(error,
                        QStringLiteral("riferimento %1 senza il nome della tabella ({%2.campo})")
                            .arg(ref, m_table.toLower()),
                        m_s.indexOf(ref));
        const QString tab = inner.left(dot);
        const QString field = inner.mid(dot + 1);
        if (tab.compare(m_table, Qt::CaseInsensitive) != 0)
            return fail(error, QStringLiteral("tabella sconosciuta nel riferimento %1").arg(ref),
                        m_s.indexOf(ref));
        for (const QString &c : m_columns)
            if (c.compare(field, Qt::CaseInsensitive) == 0) {
                *column = c;
                return true;
            }
        return fail(error, QStringLiteral("campo sconosciuto %1").arg(ref), m_s.indexOf(ref));
    }

    // index is 0-based, and the message shows it plus one.
    static bool fail(QString *error, const QString &message, qsizetype index)
    {
        if (error)
            *error = QStringLiteral("%1 (al carattere %2)").arg(message).arg(index + 1);
        return false;
    }

private:
    // These are references: a Lexer must not outlive the strings it was built from, which is why
    // the callers use it only as a temporary.
    const QString &m_s;
    const QString &m_table;
    const QStringList &m_columns;
};

// The grammar is: expression = conjunction {or conjunction}; conjunction = unary {and unary};
// unary = not unary | ( expression ) | IsNull(field) | comparison. So and binds tighter than or,
// and "not a = 1 and b = 2" becomes NOT (a=1) AND (b=2).
class Parser
{
public:
    explicit Parser(const std::vector<Token> &tokens)
        : m_t(tokens)
    {}

    // All tokens must be consumed, and out is filled only on success. A stray ')' at the top level
    // gets its own message.
    bool parse(SqlCondition *out, QString *error)
    {
        QString sql;
        if (!expression(&sql, 0))
            return report(error);
        if (peek().kind != Token::End) {
            m_error = peek().kind == Token::RParen
                          ? QStringLiteral("parentesi chiusa senza quella aperta")
                          : QStringLiteral("testo in più dopo la fine della condizione");
            m_errorPos = peek().pos;
            return report(error);
        }
        out->sql = sql;
        out->values = m_values;
        return true;
    }

private:
    const Token &peek() const { return m_t[m_i]; }
    // Never advances past the last token (End), so reading beyond the end keeps returning End.
    // peek stays in range because the vector is never empty.
    const Token &take() { return m_t[m_i < m_t.size() - 1 ? m_i++ : m_i]; }

    bool fail(const QString &message, const Token &at)
    {
        m_error = message;
        m_errorPos = at.pos;
        return false;
    }
    bool report(QString *error) const
    {
        if (error)
            *error = QStringLiteral("%1 (al carattere %2)").arg(m_error).arg(m_errorPos);
        return false;
    }

    bool expression(QString *sql, int depth)
    {
        // Checked on entry, so a parenthesis that would go past the limit fails at its first inner
        // token.
        if (depth > kMaxDepth)
            return fail(QStringLiteral("troppe parentesi o negazioni una dentro l'altra"), peek());
        QString left;
        if (!conjunction(&left, depth))
            return false;
        while (peek().kind == Token::Or) {
            take();
            QString right;
            if (!conjunction(&right, depth))
                return false;
            left = left + QStringLiteral(" OR ") + right;
        }
        *sql = left;
        return true;
    }

    bool conjunction(QString *sql, int depth)
    {
        QString left;
        if (!unary(&left, depth))
            return false;
        while (peek().kind == Token::And) {
            take();
            QString right;
            if (!unary(&right, depth))
                return false;
            left = left + QStringLiteral(" AND ") + right;
        }
        *sql = left;
        return true;
    }

    bool unary(QString *sql, int depth)
    {
        if (peek().kind == Token::Not) {
            take();
            // The same limit as the parentheses, checked before recursing, so a long chain of not
            // fails instead of exhausting the stack.
            if (depth + 1 > kMaxDepth)
                return fail(QStringLiteral("troppe parentesi o negazioni una dentro l'altra"), peek());
            QString inner;
            if (!unary(&inner, depth + 1))
                return false;
            *sql = QStringLiteral("NOT ") + inner;
            return true;
        }
        if (peek().kind == Token::LParen) {
            const Token open = take();
            QString inner;
            if (!expression(&inner, depth + 1))
                return false;
            if (peek().kind != Token::RParen)
                return fail(QStringLiteral("parentesi aperta e mai chiusa"), open);
            take();
            *sql = u'(' + inner + u')';
            return true;
        }
        if (peek().kind == Token::IsNull) {
            take();
            // On failure, the position reported is that of the token after the one just taken.
            if (take().kind != Token::LParen)
                return fail(QStringLiteral("IsNull vuole un campo tra parentesi"), m_t[m_i]);
            const Token field = take();
            if (field.kind != Token::Field || take().kind != Token::RParen)
                return fail(QStringLiteral("IsNull vuole un campo tra parentesi"), field);
            *sql = u'(' + quoted(field.text) + QStringLiteral(" IS NULL)");
            return true;
        }
        return comparison(sql);
    }

    // Only one operator is accepted per comparison, so "a = b = c" fails at the second one as
    // extra text. Comparing two constants, such as 1 = 1, is refused. The output is wrapped in
    // parentheses so that SQL precedence follows the parse.
    bool comparison(QString *sql)
    {
        const Token start = peek();
        QString left, right;
        bool leftField = false, rightField = false;
        if (!operand(&left, &leftField))
            return false;
        const Token op = peek();
        if (op.kind != Token::Op)
            return fail(QStringLiteral("manca l'operatore di confronto (= <> < > <= >=)"), op);
        take();
        if (!operand(&right, &rightField))
            return false;
        if (!leftField && !rightField)
            return fail(QStringLiteral("un confronto deve riguardare almeno un campo"), start);
        *sql = u'(' + left + u' ' + op.text + u' ' + right + u')';
        return true;
    }

    bool operand(QString *sql, bool *isField)
    {
        const Token t = peek();
        *isField = false;
        switch (t.kind) {
        case Token::Field:
            take();
            *sql = quoted(t.text);
            *isField = true;
            return true;
        case Token::Text:
            take();
            return bind(t.text, t, sql);
        case Token::Number:
            take();
            return bind(t.number, t, sql);
        // A minus is only allowed before a number literal: -{f} fails. "- 2" passes because blanks
        // are skipped, and binds -2.
        case Token::Minus: {
            take();
            const Token number = take();
            if (number.kind != Token::Number)
                return fail(QStringLiteral("dopo il segno meno serve un numero"), number);
            return bind(-number.number, t, sql);
        }
        case Token::Date:
            take();
            // Dates are bound as yyyy-MM-dd text, the same form that #…# and Date(…) both produce.
            return bind(t.date.toString(Qt::ISODate), t, sql);
        case Token::DateFn: {
            take();
            int parts[3] = {0, 0, 0};
            if (take().kind != Token::LParen)
                return fail(QStringLiteral("si scrive Date(anno, mese, giorno)"), t);
            // Date(2005,2,1) reads three integers from 1 to 9999. A value like 2.0 passes because
            // it equals its int, and Date(2005,2,30) reaches the validity check and fails as
            // nonexistent.
            for (int k = 0; k < 3; ++k) {
                const Token n = take();
                if (n.kind != Token::Number || n.number < 1 || n.number > 9999 || n.number != int(n.number))
                    return fail(QStringLiteral("si scrive Date(anno, mese, giorno)"), t);
                parts[k] = int(n.number);
                if (take().kind != (k < 2 ? Token::Comma : Token::RParen))
                    return fail(QStringLiteral("si scrive Date(anno, mese, giorno)"), t);
            }
            const QDate d(parts[0], parts[1], parts[2]);
            if (!d.isValid())
                return fail(QStringLiteral("data inesistente"), t);
            return bind(d.toString(Qt::ISODate), t, sql);
        }
        case Token::End:
            return fail(QStringLiteral("la condizione finisce a metà"), t);
        default:
            return fail(QStringLiteral("qui serve un campo o una costante"), t);
        }
    }

    // Values are appended in the order they are read, left to right, which keeps them aligned with
    // the '?' marks in the emitted SQL.
    bool bind(const QVariant &value, const Token &at, QString *sql)
    {
        if (m_values.size() >= kMaxValues)
            return fail(QStringLiteral("più di %1 costanti").arg(kMaxValues), at);
        m_values << value;
        *sql = QStringLiteral("?");
        return true;
    }

    const std::vector<Token> &m_t;
    std::size_t m_i = 0;
    QVariantList m_values;
    QString m_error;
    qsizetype m_errorPos = 0;
};

}  // namespace

std::optional<SqlCondition> parseSelection(const QString &text, const QString &table,
                                           const QStringList &columns, QString *error)
{
    // The length is checked before trimming, so trailing blanks count too.
    if (text.size() > kMaxLength) {
        if (error)
            *error = QStringLiteral("formula troppo lunga (più di %1 caratteri)").arg(kMaxLength);
        return std::nullopt;
    }
    // A blank text is not an error: it gives an empty sql, which means no condition.
    if (text.trimmed().isEmpty())
        return SqlCondition();
    std::vector<Token> tokens;
    if (!Lexer(text, table, columns).run(&tokens, error))
        return std::nullopt;
    SqlCondition out;
    if (!Parser(tokens).parse(&out, error))
        return std::nullopt;
    return out;
}

// For example, "- {tarvoni.secall}" gives the column secall as the table spells it, with
// descending true. Blanks after the sign are allowed because the rest is trimmed.
std::optional<SortKey> parseSortEntry(const QString &text, const QString &table, const QStringList &columns,
                                      QString *error)
{
    const QString t = text.trimmed();
    auto fail = [&](const QString &message) -> std::optional<SortKey> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    if (t.size() > kMaxLength)
        return fail(QStringLiteral("voce di ordinamento troppo lunga"));
    if (!t.startsWith(u'+') && !t.startsWith(u'-'))
        return fail(QStringLiteral("una voce di ordinamento comincia con + (crescente) o - (decrescente)"));
    const QString ref = t.mid(1).trimmed();
    // There must be exactly one brace pair, with '}' only at the end, so "+{t.a}{t.b}" is refused
    // here before it reaches the lexer.
    if (!ref.startsWith(u'{') || !ref.endsWith(u'}') || ref.indexOf(u'}') != ref.size() - 1)
        return fail(QStringLiteral("dopo il segno serve un solo campo, per esempio +{%1.secall}")
                        .arg(table.toLower()));
    std::vector<Token> tokens;
    if (!Lexer(ref, table, columns).run(&tokens, error))
        return std::nullopt;
    SortKey key;
    // The first token is the Field token: the text starts with '{' and the lexer succeeded.
    key.column = tokens.front().text;
    key.descending = t.startsWith(u'-');
    return key;
}

// The name is the text before the first '='. It must start with a letter or underscore and contain
// only letters, digits and underscores. Every failure gives the same one message.
std::optional<FormulaEntry> parseFormulaEntry(const QString &text, QString *error)
{
    auto fail = [&]() -> std::optional<FormulaEntry> {
        if (error)
            *error = QStringLiteral("si scrive nome = 'valore'");
        return std::nullopt;
    };
    if (text.size() > kMaxLength)
        return fail();
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return fail();
    const QString name = text.left(eq).trimmed();
    if (name.isEmpty() || !(name[0].isLetter() || name[0] == u'_'))
        return fail();
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_'))
            return fail();
    const QString rest = text.mid(eq + 1).trimmed();
    // At least the two quotes are needed, so '' gives an empty value. The first and last
    // characters must be the same kind of quote: 'x" is refused. Doubled quotes inside are not
    // undone.
    if (rest.size() < 2 || !(rest.startsWith(u'\'') || rest.startsWith(u'"')) || rest.back() != rest.front())
        return fail();
    return FormulaEntry{name, rest.mid(1, rest.size() - 2)};
}

}  // namespace store
