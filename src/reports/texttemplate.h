#pragma once
// A small Mustache-like text template: {{nome}} (the value, HTML-escaped when asked),
// {{#nome}}...{{/nome}} (repeated for each record of a list, shown once for a value
// that is not empty), {{^nome}}...{{/nome}} (shown when the list is empty or the value
// is empty) and {{! comment}}. A name of the form campo=testo is true when the value
// of campo equals testo, letter case aside. The parser accepts any input: anything it
// cannot read becomes an error with its line, never a crash.

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace reports {

// The records a template can repeat over: one value per field, by field index.
struct RecordList
{
    QHash<QString, int> fieldIndex;
    std::vector<QStringList> rows;
};

// What a template reads: values of the top level and lists of records by name.
struct TemplateData
{
    QHash<QString, QString> values;
    QHash<QString, RecordList> lists;
};

struct TemplateError
{
    QString message;
    int line = 0;  // in the file the template text comes from
};

class TextTemplate
{
public:
    struct Node;
    // One tag name and the line it stands on (for checks against the names a template may use).
    struct TagName
    {
        QString name;
        int line = 0;
    };

    // firstLine: the line number of the text's first line in its file.
    static std::optional<TextTemplate> parse(const QString &text, int firstLine = 1,
                                             TemplateError *error = nullptr);

    // The text for the data; false (with the reason in *error) when the output would grow
    // beyond maxChars, which stops templates that repeat a list inside itself.
    bool render(const TemplateData &data, bool escapeHtml, QString *out, QString *error = nullptr,
                qsizetype maxChars = 32 * 1024 * 1024) const;

    // Split rendering around the first top-level section over the list listName: the
    // text before it, the text of each of its repetitions, and the text after it.
    // Returns false when there is no such section (then only *before is filled, with
    // the whole text) or when the output grows too large.
    struct Split
    {
        QString before;
        std::vector<QString> items;
        QString after;
        bool found = false;
    };
    bool renderSplit(const TemplateData &data, const QString &listName, bool escapeHtml, Split *out,
                     QString *error = nullptr, qsizetype maxChars = 32 * 1024 * 1024) const;

    // Every name used by a tag, with its line (the part before '=' for comparisons).
    std::vector<TagName> names() const;
    bool isEmpty() const;

private:
    // Parsed once, never changed: copies share it.
    std::shared_ptr<const std::vector<Node>> m_nodes;
};

// & < > " and ' as entities.
QString escapeHtml(const QString &text);

}  // namespace reports
