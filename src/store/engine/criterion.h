#pragma once
// Find criteria: "field operator value", parsed strictly against the columns of a
// table, so that the value never becomes SQL text; and the LIKE pattern match.

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace store {

struct ColumnInfo
{
    QString name;   // as the table spells it
    int type = 10;  // FieldType of engine.h, from the declared column type
};

enum class CriterionOp { Equal, Greater, Less, GreaterEqual, LessEqual, NotEqual, Like };

struct Criterion
{
    int column = -1;  // index into the column list given to the parser
    QString field;    // the column's name as the table spells it
    int fieldType = 10;
    CriterionOp op = CriterionOp::Equal;
    enum class Kind { Text, Number, Date } kind = Kind::Text;
    QString text;       // Text: the value, or the pattern for Like
    double number = 0;  // Number: the value (booleans: True -1, False 0)
    QDate date;         // Date
};

// Parses a criterion: a field name (bare: letters, digits and underscores; or between
// square brackets), an operator (= > < >= <= <> LIKE, the keyword in any case) and one
// value: 'text' with doubled quotes inside, a number (sign, digits, a point or the
// locale's decimal separator), for a date field a date in the user's short format
// (bare or quoted), for a yes/no field also True or False. Text fields take text,
// number and yes/no fields numbers, date fields dates; LIKE takes text fields only.
// Returns nothing, with the reason in *error, for anything else.
std::optional<Criterion> parseCriterion(const QString &text, const QList<ColumnInfo> &columns,
                                        QString *error = nullptr, const QLocale &locale = QLocale());

// Text compared without regard to letter case: Unicode simple case folding, except that
// no other character folds into plain ASCII (the Kelvin sign stays itself, not "k"), so
// that ASCII text folds exactly as SQLite's NOCASE sees it and its indexes can serve.
char32_t foldChar(char32_t c);
QString foldCase(QStringView text);

// Text from code points or UTF-8 that keeps a leading U+FEFF: Qt's own conversions take it
// for a byte-order mark and drop it, and a stored value must come back as it was.
QString fromCodePoints(const char32_t *points, qsizetype count);
QString fromUtf8Exact(const char *utf8, qsizetype bytes);

// A LIKE pattern: '*' any run of characters, '?' one character, [list] one character
// of the list ([a-z] a range, [!list] any other character); everything else, '%' and
// '_' included, stands for itself. Letter case is not significant.
class LikePattern
{
public:
    static std::optional<LikePattern> compile(QStringView pattern);
    // The folded text that every match begins with (the leading plain characters).
    QString literalPrefix() const;
    bool matches(QStringView text) const;
    // For text already case-folded into code points.
    bool matchesFolded(const char32_t *text, std::size_t length) const;

private:
    struct Token
    {
        enum Kind { Char, One, Any, Set } kind = Char;
        char32_t c = 0;
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
        bool accepts(char32_t x) const;
    };
    std::vector<Token> m_tokens;
    // Quick refusals: the least length of a match, whether any '*' is there, and how
    // many single-character tokens follow the last '*'.
    std::size_t m_minLength = 0;
    bool m_hasAny = false;
    std::size_t m_tail = 0;
};

// The pattern that matches the text literally ('*', '?' and '[' put in brackets).
QString likeLiteral(const QString &text);

}  // namespace store
