/*
 * Parses Mustache-like template text into a tree of Node and renders that tree against
 * TemplateData. parse walks the text tag by tag, with a stack of the sections still open, merges
 * neighbouring literal text and turns any unreadable tag into an error with its line. render and
 * renderSplit both run a Renderer. It walks the tree recursively and keeps a stack of the records
 * being repeated, so names resolve innermost first. It charges every character written against one
 * limit, so output that keeps growing stops with an error. names lists the tag names for checks,
 * and escapeHtml writes five characters as entities.
 */
#include "reports/texttemplate.h"

#include "app/testovisibile.h"

namespace reports {

struct TextTemplate::Node
{
    enum Kind { Text, Variable, Section, Inverted } kind = Text;
    QString text;  // Text: the literal text; otherwise the tag name
    // Where the node starts in the source file, used in the messages for unclosed or mismatched
    // sections.
    int line = 0;
    std::vector<Node> children;
};

namespace {

// Deeper nesting than this is no template anyone writes; the limit keeps the
// recursive renderer's stack small whatever the input.
constexpr int kMaxDepth = 32;

using Node = TextTemplate::Node;

// Rejects empty names and names with whitespace or a brace; '=' and other punctuation pass, which
// is what lets a campo=testo name reach truth.
bool validName(QStringView name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name)
        if (c.isSpace() || c == u'{' || c == u'}')
            return false;
    return true;
}

// One record being repeated: the list and the index of its current row, which scalar reads fields
// from.
struct Frame
{
    const RecordList *list = nullptr;
    int row = 0;
};

class Renderer
{
public:
    Renderer(const TemplateData &data, bool escape, qsizetype maxChars)
        : m_data(data)
        , m_escape(escape)
        , m_max(maxChars)
    {}

    // Stops at the first failure, leaving whatever was already appended in out.
    bool nodes(const std::vector<Node> &list, QString *out)
    {
        for (const Node &n : list)
            if (!node(n, out))
                return false;
        return true;
    }

    bool node(const Node &n, QString *out)
    {
        switch (n.kind) {
        case Node::Text:
            return append(out, n.text);
        case Node::Variable: {
            // A value comes from the records or the station: printed without the invisible
            // characters that would turn a line around.
            const QString v = testoVisibile(scalar(n.text));
            return append(out, m_escape ? escapeHtml(v) : v);
        }
        case Node::Section:
        case Node::Inverted:
            break;
        }
        const bool inverted = n.kind == Node::Inverted;
        // A name that is a list decides by the list; otherwise the value's truth decides. An
        // inverted list section renders its body once, with no record pushed, only when the list
        // has no rows.
        if (const RecordList *list = listNamed(n.text)) {
            if (inverted)
                return list->rows.empty() ? nodes(n.children, out) : true;
            return repeat(n, *list, [&](int) { return out; });
        }
        // For example {{#stato=c}} with stato "C" makes truth true, so the body renders once;
        // {{^stato=c}} skips it.
        return truth(n.text) != inverted ? nodes(n.children, out) : true;
    }

    // Renders the section once per record; where(i) tells where record i goes.
    template <class Where> bool repeat(const Node &n, const RecordList &list, Where where)
    {
        for (std::size_t i = 0; i < list.rows.size(); ++i) {
            // A repetition counts as one character even when it writes nothing: sections
            // with no text nested in themselves would otherwise run for ever.
            if (!charge(1))
                return false;
            // The pushed frame makes this record's fields hide outer records and top-level values
            // inside the body; it is popped before ok is checked so the stack stays balanced on
            // failure.
            m_stack.push_back({&list, int(i)});
            const bool ok = nodes(n.children, where(int(i)));
            m_stack.pop_back();
            if (!ok)
                return false;
        }
        return true;
    }

    const RecordList *listNamed(const QString &name) const
    {
        const auto it = m_data.lists.constFind(name);
        return it == m_data.lists.constEnd() ? nullptr : &it.value();
    }

    // The innermost record whose list has a field of that name wins, even when its row is shorter
    // than the field index; that case yields an empty string instead of looking further out. Only
    // when no frame knows the name does the top-level value apply, empty if absent.
    QString scalar(const QString &name) const
    {
        for (auto f = m_stack.rbegin(); f != m_stack.rend(); ++f) {
            const auto it = f->list->fieldIndex.constFind(name);
            if (it != f->list->fieldIndex.constEnd()) {
                const QStringList &row = f->list->rows[std::size_t(f->row)];
                return it.value() < row.size() ? row[it.value()] : QString();
            }
        }
        return m_data.values.value(name);
    }

    // Splits at the first '=': for "stato=C" it compares scalar("stato") with "C", and the part
    // after may itself hold '='; without '=', true means non-empty.
    bool truth(const QString &name) const
    {
        const qsizetype eq = name.indexOf(u'=');
        if (eq < 0)
            return !scalar(name).isEmpty();
        return scalar(name.left(eq)).compare(QStringView(name).mid(eq + 1), Qt::CaseInsensitive) == 0;
    }

    bool append(QString *out, const QString &text)
    {
        if (!charge(text.size()))
            return false;
        out->append(text);
        return true;
    }

    // m_total grows over the whole render, repetitions included. Passing m_max sets m_error with
    // the limit divided by 1024*1024 (32 for the default) and fails.
    bool charge(qsizetype chars)
    {
        m_total += chars;
        if (m_total > m_max) {
            m_error = QStringLiteral("il testo prodotto supera %1 milioni di caratteri (una sezione ripetuta "
                                     "dentro se stessa?)")
                          .arg(m_max / (1024 * 1024));
            return false;
        }
        return true;
    }

    QString m_error;

private:
    const TemplateData &m_data;
    bool m_escape;
    qsizetype m_max;
    qsizetype m_total = 0;
    std::vector<Frame> m_stack;
};

void collectNames(const std::vector<Node> &list, std::vector<TextTemplate::TagName> *out)
{
    for (const Node &n : list) {
        if (n.kind == Node::Text)
            continue;
        const qsizetype eq = n.text.indexOf(u'=');
        out->push_back({eq < 0 ? n.text : n.text.left(eq), n.line});
        collectNames(n.children, out);
    }
}

}  // namespace

std::optional<TextTemplate> TextTemplate::parse(const QString &text, int firstLine, TemplateError *error)
{
    auto root = std::make_shared<std::vector<Node>>();
    // The open sections, innermost last; the pointers stay valid because only the
    // innermost section's children grow while it is open.
    std::vector<Node *> open;
    // New nodes go into the innermost open section, or into the root when none is open.
    auto target = [&]() -> std::vector<Node> & { return open.empty() ? *root : open.back()->children; };
    auto fail = [&](const QString &message, int line) -> std::optional<TextTemplate> {
        if (error)
            *error = {message, line};
        return std::nullopt;
    };

    int line = firstLine;
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size) {
        const qsizetype tag = text.indexOf(QStringLiteral("{{"), pos);
        const qsizetype textEnd = tag < 0 ? size : tag;
        if (textEnd > pos) {
            std::vector<Node> &t = target();
            const QString literal = text.mid(pos, textEnd - pos);
            // Text on both sides of a skipped comment tag ends up in one text node.
            if (!t.empty() && t.back().kind == Node::Text)
                t.back().text += literal;
            else
                t.push_back({Node::Text, literal, line, {}});
            // Advancing line by the newlines of each literal and of each tag keeps every node's
            // line matching its file.
            line += int(literal.count(u'\n'));
        }
        if (tag < 0)
            break;
        // Searched from tag+2, so "{{}}" gives an empty inner that validName rejects.
        const qsizetype close = text.indexOf(QStringLiteral("}}"), tag + 2);
        if (close < 0)
            return fail(QStringLiteral("«{{» senza la chiusura «}}»"), line);
        const QStringView inner = QStringView(text).mid(tag + 2, close - tag - 2);
        const int tagLine = line;
        line += int(inner.count(u'\n'));
        pos = close + 2;

        // A comment adds no node, so the text around it merges.
        if (inner.startsWith(u'!'))
            continue;  // comment
        // The triple-brace and '&' unescaped forms are refused instead of being read as names.
        if (inner.startsWith(u'{') || inner.startsWith(u'&'))
            return fail(QStringLiteral("«{{%1» non è previsto: si usa {{nome}}").arg(inner.first(1)),
                        tagLine);
        QChar sigil;
        QStringView name = inner;
        if (inner.startsWith(u'#') || inner.startsWith(u'^') || inner.startsWith(u'/')) {
            sigil = inner.front();
            name = inner.mid(1);
        }
        // Trimmed after the sigil is removed, so "{{# nome }}" opens the section "nome".
        name = name.trimmed();
        if (!validName(name))
            return fail(QStringLiteral("nome non valido nel segnaposto «{{%1}}»").arg(inner.toString()),
                        tagLine);

        if (sigil == u'/') {
            if (open.empty())
                return fail(QStringLiteral("«{{/%1}}» chiude una sezione mai aperta").arg(name.toString()),
                            tagLine);
            // A closing tag must name the innermost open section; crossed sections fail with the
            // line of the one still open.
            if (open.back()->text != name)
                return fail(QStringLiteral("«{{/%1}}» non chiude la sezione «%2» aperta alla riga %3")
                                .arg(name.toString(), open.back()->text)
                                .arg(open.back()->line),
                            tagLine);
            open.pop_back();
            continue;
        }
        Node n;
        n.kind = sigil == u'#' ? Node::Section : sigil == u'^' ? Node::Inverted : Node::Variable;
        n.text = name.toString();
        n.line = tagLine;
        std::vector<Node> &t = target();
        t.push_back(std::move(n));
        if (sigil == u'#' || sigil == u'^') {
            // The node is already in the tree at this point, but the failure discards the whole
            // tree.
            if (int(open.size()) >= kMaxDepth)
                return fail(QStringLiteral("più di %1 sezioni una dentro l'altra").arg(kMaxDepth), tagLine);
            open.push_back(&t.back());
        }
    }
    // Of several unclosed sections, the innermost one is reported, at the line where it opens.
    if (!open.empty())
        return fail(QStringLiteral("la sezione «%1» non è chiusa da «{{/%1}}»").arg(open.back()->text),
                    open.back()->line);
    TextTemplate result;
    result.m_nodes = std::move(root);
    return result;
}

// out is cleared first; a template with no tree renders as empty text and succeeds. On failure out
// keeps the text produced up to the limit.
bool TextTemplate::render(const TemplateData &data, bool escape, QString *out, QString *error,
                          qsizetype maxChars) const
{
    out->clear();
    if (!m_nodes)
        return true;
    Renderer r(data, escape, maxChars);
    if (r.nodes(*m_nodes, out))
        return true;
    if (error)
        *error = r.m_error;
    return false;
}

// Only top-level nodes are candidates; a section over the list nested inside another node renders
// into before or after like any other. If the data has no such list, nothing splits: the whole
// text goes to before and the result is false.
bool TextTemplate::renderSplit(const TemplateData &data, const QString &listName, bool escape, Split *out,
                               QString *error, qsizetype maxChars) const
{
    *out = Split();
    if (!m_nodes)
        return false;
    Renderer r(data, escape, maxChars);
    const RecordList *list = r.listNamed(listName);
    bool ok = true;
    for (const Node &n : *m_nodes) {
        // Once the section is found, every later node, including a second section over the same
        // list, goes to after.
        QString *target = out->found ? &out->after : &out->before;
        if (!out->found && list && n.kind == Node::Section && n.text == listName) {
            out->found = true;
            // Sized beforehand so each repetition i writes into its own string.
            out->items.resize(list->rows.size());
            ok = r.repeat(n, *list, [&](int i) { return &out->items[std::size_t(i)]; });
        } else {
            ok = r.node(n, target);
        }
        if (!ok) {
            if (error)
                *error = r.m_error;
            return false;
        }
    }
    return out->found;
}

// Depth-first in template order; comments and closing tags add no node, so each section's name
// appears once.
std::vector<TextTemplate::TagName> TextTemplate::names() const
{
    std::vector<TagName> out;
    if (m_nodes)
        collectNames(*m_nodes, &out);
    return out;
}

bool TextTemplate::isEmpty() const
{
    return !m_nodes || m_nodes->empty();
}

QString escapeHtml(const QString &text)
{
    QString out;
    // Only a lower bound: each escaped character takes more than one.
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

}  // namespace reports
