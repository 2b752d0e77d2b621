// SPDX-License-Identifier: MIT
#include "classbook/scheme/schemefile.h"

#include "classbook/atomicfile.h"
#include "classbook/messages.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace classbook::scheme {

namespace {

// Writes a grading scheme as JSON and reads it back under strict checks. SchemeToJson and NodeJson
// build the document; on the way in SchemeFromJson tests syntax, format and version, then a Reader
// fills a Scheme field by field and descends the tree through NodeOf. The scheme must also pass
// Compile before it is handed over. The spelling tables serve both directions, so a text that
// Spell takes from a table is one that Choice accepts. The first fault stops the reading with a
// message that names the file. WriteSchemeFile and ReadSchemeFile wrap the two conversions with
// file access.
constexpr qint64 MaxFileSize = 1 << 20;
// Counted from the root at depth 0, so a node may sit at depth 16. It bounds the recursion in
// NodeOf and, for schemes read from JSON, in Compile as well.
constexpr int MaxDepth = 16;

// One row of a two-way table between an enum value and its text in the file. Changing a text makes
// files already written with the old one unreadable, since Choice accepts only the texts listed.
template <typename Enum> struct Spelling
{
    Enum value;
    const char *text;
};

constexpr Spelling<RoundMode> RoundModes[] = {
    {RoundMode::HalfUp, "half-up"}, {RoundMode::Down, "down"}, {RoundMode::Up, "up"}};
constexpr Spelling<MakeUpRule> MakeUpRules[] = {{MakeUpRule::RecordPass, "record-pass"},
                                                {MakeUpRule::KeepBetter, "keep-better"},
                                                {MakeUpRule::Actual, "actual"},
                                                {MakeUpRule::AboveAtEighty, "above-pass-at-80"}};
constexpr Spelling<AbsentRule> AbsentRules[] = {{AbsentRule::Zero, "zero"},
                                                {AbsentRule::Excused, "excused"}};
constexpr Spelling<AdjustKind> AdjustKinds[] = {{AdjustKind::SquareRootTimesTen, "sqrt10"},
                                                {AdjustKind::Linear, "linear"},
                                                {AdjustKind::AddPoints, "add"},
                                                {AdjustKind::CapAtFull, "cap"}};

// A value without a row gives an empty text, which Choice refuses on reading, so a new enum value
// needs its row in the table.
template <typename Enum, size_t N> QString Spell(const Spelling<Enum> (&table)[N], Enum value)
{
    for (const Spelling<Enum> &s : table)
        if (s.value == value)
            return QString::fromLatin1(s.text);
    return {};
}

// A rational as a decimal when it has one of up to 30 places, else as "p/q".
QString ExactText(const Decimal &value)
{
    // 0.8 reads back equal and stays "0.8"; 1/3 cut to 30 places does not compare equal and goes
    // out as "1/3", which ParseExact takes apart again.
    const QString text = ShortDecimal(value, 30);
    if (ParseDecimal(text) == value)
        return text;
    return QString::fromStdString(value.get_str());
}

// The inverse of ExactText: a text with a slash is two decimals divided, so "1/3" gives exactly
// one third. A zero denominator is refused before the division.
std::optional<Decimal> ParseExact(const QString &text)
{
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return ParseDecimal(text);
    const std::optional<Decimal> num = ParseDecimal(text.left(slash));
    const std::optional<Decimal> den = ParseDecimal(text.mid(slash + 1));
    if (!num || !den || sgn(*den) == 0)
        return std::nullopt;
    return Decimal(*num / *den);
}

// Unset rounding becomes null, which RoundingOf reads the same as a missing key. SchemeToJson
// relies on this for itemRounding; NodeJson leaves the key out instead.
QJsonValue RoundingJson(const std::optional<Rounding> &rounding)
{
    if (!rounding)
        return QJsonValue::Null;
    return QJsonObject{{"mode", Spell(RoundModes, rounding->mode)}, {"places", rounding->places}};
}

// Optional keys are left out when the field holds the value a fresh Node has, and NodeOf keeps
// that default when the key is missing. Each key written here must also be in NodeOf's list for
// the same kind of node, or the file is refused on reading.
QJsonObject NodeJson(const Node &node)
{
    QJsonObject o{{"id", node.id}, {"name", node.name}};
    if (!node.weight.isEmpty())
        o["weight"] = node.weight;
    if (node.category) {
        if (!node.ratio.isEmpty())
            o["ratio"] = node.ratio;
        if (node.dropLowest)
            o["dropLowest"] = node.dropLowest;
        if (node.rounding)
            o["rounding"] = RoundingJson(node.rounding);
        QJsonArray children;
        for (const Node &child : node.children)
            children.append(NodeJson(child));
        // Written even when the list is empty: the presence of this key is what makes NodeOf treat
        // the node as a category.
        o["children"] = children;
    } else {
        o["fullMarks"] = node.fullMarks;
        if (!node.date.isEmpty())
            o["date"] = node.date;
        if (node.makeUpColumn)
            o["makeUpColumn"] = true;
    }
    if (!node.adjustments.empty()) {
        QJsonArray adjustments;
        for (const Adjustment &a : node.adjustments) {
            QJsonObject j{{"kind", Spell(AdjustKinds, a.kind)}};
            // Only the numbers the kind uses are written; the others come back as the defaults,
            // factor 1 and points 0.
            if (a.kind == AdjustKind::Linear)
                j["a"] = ExactText(a.a);
            if (a.kind == AdjustKind::Linear || a.kind == AdjustKind::AddPoints)
                j["b"] = ExactText(a.b);
            if (!a.students.empty()) {
                QJsonArray students;
                for (qint64 s : a.students)
                    students.append(s);
                j["students"] = students;
            }
            adjustments.append(j);
        }
        o["adjustments"] = adjustments;
    }
    return o;
}

// Reads a file's JSON into a scheme; the first fault ends it, with its place.
struct Reader
{
    QString fileName;
    // Stays empty until the first fault; AdjustmentsOf tests this to tell a fault already reported
    // from a missing "kind".
    QString error;

    bool Fail(const QString &place, const QString &what)
    {
        error = classbook::translate("classbook", "%1: at %2: %3").arg(fileName, place, what);
        return false;
    }

    // Refuses keys outside the list, so a misspelt setting is reported instead of silently leaving
    // its default in force.
    bool Known(const QJsonObject &o, std::initializer_list<const char *> keys, const QString &place)
    {
        for (auto it = o.begin(); it != o.end(); ++it) {
            bool known = false;
            for (const char *key : keys)
                known = known || it.key() == QLatin1String(key);
            if (!known)
                return Fail(place, classbook::translate("classbook",
                                                        "\"%1\" is not a setting of a scheme file")
                                       .arg(it.key()));
        }
        return true;
    }

    // A text; a JSON number is taken as the shortest decimal that reads back to it.
    bool Text(const QJsonObject &o, const char *key, QString *out, const QString &place,
              bool required = false)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        // A missing optional key leaves *out as it was, so the defaults of Node and Scheme hold.
        if (v.isUndefined() && !required)
            return true;
        if (v.isString()) {
            *out = v.toString();
            return true;
        }
        // Lets a file hold 60 or 0.4 without quotes: the number becomes the text "60" or "0.4" and
        // is parsed later like a written one.
        if (v.isDouble()) {
            *out = QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
            return true;
        }
        return Fail(place + QStringLiteral(" › ") + QLatin1String(key),
                    v.isUndefined() ? classbook::translate("classbook", "missing; it is needed")
                                    : classbook::translate("classbook", "must be a text"));
    }

    // Checks only that the number is whole and fits an int; the ranges of dropLowest and places
    // are tested by Compile.
    bool Whole(const QJsonObject &o, const char *key, int *out, const QString &place)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        // toInt gives 0 for a number that is not a whole int, so 2.5 is compared with 0 and
        // refused.
        if (!v.isDouble() || v.toDouble() != double(v.toInt()))
            return Fail(place + QStringLiteral(" › ") + QLatin1String(key),
                        classbook::translate("classbook", "must be a whole number"));
        *out = v.toInt();
        return true;
    }

    template <typename Enum, size_t N>
    bool Choice(const QJsonObject &o, const char *key, const Spelling<Enum> (&table)[N], Enum *out,
                const QString &place)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        // The texts are gathered during the search, so when nothing matches the message can offer
        // the full list.
        QStringList choices;
        for (const Spelling<Enum> &s : table) {
            if (v.toString() == QLatin1String(s.text)) {
                *out = s.value;
                return true;
            }
            choices << QLatin1String(s.text);
        }
        return Fail(
            place + QStringLiteral(" › ") + QLatin1String(key),
            classbook::translate("classbook", "must be one of %1").arg(choices.join(u", ")));
    }

    bool RoundingOf(const QJsonObject &o, const char *key, std::optional<Rounding> *out,
                    const QString &place)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return true;
        const QString here = place + QStringLiteral(" › ") + QLatin1String(key);
        if (!v.isObject())
            return Fail(here, classbook::translate("classbook",
                                                   "must be null or { \"mode\", \"places\" }"));
        const QJsonObject r = v.toObject();
        // Both keys are optional: one that is missing keeps Rounding's own default.
        Rounding rounding;
        if (!Known(r, {"mode", "places"}, here) ||
            !Choice(r, "mode", RoundModes, &rounding.mode, here) ||
            !Whole(r, "places", &rounding.places, here))
            return false;
        *out = rounding;
        return true;
    }

    bool AdjustmentsOf(const QJsonObject &o, std::vector<Adjustment> *out, const QString &place)
    {
        const QJsonValue v = o.value(QLatin1String("adjustments"));
        if (v.isUndefined())
            return true;
        if (!v.isArray())
            return Fail(place + QStringLiteral(" › adjustments"),
                        classbook::translate("classbook", "must be a list"));
        const QJsonArray list = v.toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString here = place + QStringLiteral(" › adjustments[%1]").arg(i);
            if (!list[i].isObject())
                return Fail(here, classbook::translate("classbook", "must be { \"kind\", … }"));
            const QJsonObject j = list[i].toObject();
            Adjustment a;
            // These match Adjustment's defaults and go through ParseExact like written values, so
            // "a" may be given as 0.8, "0.8" or "4/5".
            QString factor = QStringLiteral("1"), points = QStringLiteral("0");
            // Choice accepts a missing key, so "kind" needs the contains test. That test is the
            // one step here that fails without setting error, which is why an empty error below
            // means that "kind" is missing.
            if (!Known(j, {"kind", "a", "b", "students"}, here) ||
                !j.contains(QLatin1String("kind")) ||
                !Choice(j, "kind", AdjustKinds, &a.kind, here) || !Text(j, "a", &factor, here) ||
                !Text(j, "b", &points, here))
                return error.isEmpty()
                           ? Fail(here, classbook::translate("classbook", "\"kind\" is missing"))
                           : false;
            const std::optional<Decimal> fa = ParseExact(factor), fb = ParseExact(points);
            if (!fa || !fb)
                return Fail(here,
                            classbook::translate("classbook", "\"a\" and \"b\" must be numbers"));
            a.a = *fa;
            a.b = *fb;
            const QJsonValue students = j.value(QLatin1String("students"));
            if (!students.isUndefined()) {
                if (!students.isArray())
                    return Fail(here, classbook::translate("classbook",
                                                           "\"students\" must be a list of ids"));
                for (const QJsonValue &s : students.toArray()) {
                    // The cast to qint64 cuts the fraction: 12.5 becomes 12, differs and is
                    // refused, while 12 passes.
                    if (!s.isDouble() || s.toDouble() != double(qint64(s.toDouble())))
                        return Fail(here, classbook::translate(
                                              "classbook", "\"students\" must be a list of ids"));
                    a.students.push_back(qint64(s.toDouble()));
                }
            }
            out->push_back(std::move(a));
        }
        return true;
    }

    // Fills a node from its JSON object and calls itself for each child with depth + 1. Values are
    // checked mainly for their type; empty names, duplicate ids, weights and full marks are left
    // to Compile.
    bool NodeOf(const QJsonValue &v, Node *node, const QString &place, int depth)
    {
        if (depth > MaxDepth)
            return Fail(place, classbook::translate("classbook", "categories nested deeper than %1")
                                   .arg(MaxDepth));
        if (!v.isObject())
            return Fail(place,
                        classbook::translate("classbook", "must be { \"id\", \"name\", … }"));
        const QJsonObject o = v.toObject();
        // The name joins the place as soon as it can be read, giving for example "root (Term) ›
        // children[0] (Quiz)", so a message identifies the node by name as well as by position.
        QString here = place;
        if (o.value(QLatin1String("name")).isString())
            here += QStringLiteral(" (%1)").arg(o.value(QLatin1String("name")).toString());
        // Decides which of the two key lists applies: "ratio" on an item or "fullMarks" on a
        // category is refused as unknown.
        node->category = o.contains(QLatin1String("children"));
        const bool known = node->category ? Known(o,
                                                  {"id", "name", "weight", "adjustments",
                                                   "children", "ratio", "dropLowest", "rounding"},
                                                  here)
                                          : Known(o,
                                                  {"id", "name", "weight", "adjustments",
                                                   "fullMarks", "date", "makeUpColumn"},
                                                  here);
        if (!known || !Text(o, "id", &node->id, here, true) ||
            !Text(o, "name", &node->name, here, true) || !Text(o, "weight", &node->weight, here) ||
            !AdjustmentsOf(o, &node->adjustments, here))
            return false;
        if (!node->category) {
            const QJsonValue makeUp = o.value(QLatin1String("makeUpColumn"));
            if (!makeUp.isUndefined() && !makeUp.isBool())
                return Fail(here + QStringLiteral(" › makeUpColumn"),
                            classbook::translate("classbook", "must be true or false"));
            node->makeUpColumn = makeUp.toBool(false);
            return Text(o, "fullMarks", &node->fullMarks, here) &&
                   Text(o, "date", &node->date, here);
        }
        if (!Text(o, "ratio", &node->ratio, here) ||
            !Whole(o, "dropLowest", &node->dropLowest, here) ||
            !RoundingOf(o, "rounding", &node->rounding, here))
            return false;
        const QJsonValue children = o.value(QLatin1String("children"));
        if (!children.isArray())
            return Fail(here + QStringLiteral(" › children"),
                        classbook::translate("classbook", "must be a list"));
        const QJsonArray list = children.toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            // The pointer to back() stays valid during the call, because the recursion appends
            // only to the child's own list and not to this one.
            node->children.emplace_back();
            if (!NodeOf(list[i], &node->children.back(),
                        here + QStringLiteral(" › children[%1]").arg(i), depth + 1))
                return false;
        }
        return true;
    }
};

} // namespace

// The top-level keys must match the list in SchemeFromJson, which refuses others. QJsonObject
// keeps its keys sorted, so the order here does not set the order in the file.
QByteArray SchemeToJson(const Scheme &scheme)
{
    const QJsonObject o{
        {"format", "tallyfen-scheme"},
        {"version", SchemeFileVersion},
        {"name", scheme.name},
        {"passLine", scheme.passLine},
        {"makeUp", Spell(MakeUpRules, scheme.makeUp)},
        {"absent", Spell(AbsentRules, scheme.absent)},
        {"publishRank", scheme.publishRank},
        {"itemRounding", RoundingJson(scheme.itemRounding)},
        {"root", NodeJson(scheme.root)},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::optional<Scheme> SchemeFromJson(const QByteArray &json, const QString &fileName,
                                     QString *error)
{
    Reader reader{fileName, {}};
    // Stores the message and gives nullopt, so each check below can leave in one statement; error
    // may be null.
    const auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return std::nullopt;
    };
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError) {
        const QByteArray before = json.left(parse.offset);
        const qsizetype line = before.count('\n') + 1;
        return fail(classbook::translate("classbook", "%1: line %2: not JSON (%3)")
                        .arg(fileName)
                        .arg(line)
                        .arg(parse.errorString()));
    }
    const QJsonObject o = document.object();
    if (!document.isObject() ||
        o.value(QLatin1String("format")).toString() != QLatin1String("tallyfen-scheme"))
        return fail(
            classbook::translate(
                "classbook", "%1: not a grading scheme file (no \"format\": \"tallyfen-scheme\")")
                .arg(fileName));
    const QJsonValue version = o.value(QLatin1String("version"));
    // toInt gives 0 for a fraction, so 1.5 is turned down here along with 0 and negatives.
    if (!version.isDouble() || version.toInt() < 1)
        return fail(classbook::translate("classbook", "%1: the file has no version").arg(fileName));
    // Comes before the check for unknown keys: a later format may have settings that Known would
    // refuse, and the message would then name a stray key instead of the version.
    if (version.toInt() > SchemeFileVersion)
        return fail(classbook::translate(
                        "classbook",
                        "%1: made by a newer version (file version %2, this program reads up to "
                        "%3); update the program")
                        .arg(fileName)
                        .arg(version.toInt())
                        .arg(SchemeFileVersion));
    Scheme scheme;
    const QString top = QStringLiteral("/");
    if (!reader.Known(o,
                      {"format", "version", "name", "passLine", "makeUp", "absent", "publishRank",
                       "itemRounding", "root"},
                      top) ||
        !reader.Text(o, "name", &scheme.name, top, true) ||
        !reader.Text(o, "passLine", &scheme.passLine, top) ||
        !reader.Choice(o, "makeUp", MakeUpRules, &scheme.makeUp, top) ||
        !reader.Choice(o, "absent", AbsentRules, &scheme.absent, top) ||
        !reader.RoundingOf(o, "itemRounding", &scheme.itemRounding, top))
        return fail(reader.error);
    const QJsonValue rank = o.value(QLatin1String("publishRank"));
    if (!rank.isUndefined() && !rank.isBool())
        return fail(
            classbook::translate("classbook", "%1: at / › publishRank: must be true or false")
                .arg(fileName));
    scheme.publishRank = rank.toBool(true);
    if (!o.contains(QLatin1String("root")))
        return fail(
            classbook::translate("classbook", "%1: at /: \"root\" is missing").arg(fileName));
    if (!reader.NodeOf(o.value(QLatin1String("root")), &scheme.root, QStringLiteral("root"), 0))
        return fail(reader.error);
    // Only the verdict of Compile is used. Its result points into this local scheme and is
    // dropped; a caller has to compile the scheme it receives.
    QString problem;
    if (!Compile(scheme, &problem))
        return fail(classbook::translate("classbook", "%1: %2").arg(fileName, problem));
    return scheme;
}

bool WriteSchemeFile(const Scheme &scheme, const QString &path, QString *error)
{
    AtomicFile file(path);
    const QByteArray json = SchemeToJson(scheme);
    // All three steps must succeed: a short write counts as a failure, and commit is then not
    // called.
    if (file.open() && file.device()->write(json) == json.size() && file.commit())
        return true;
    const QString why =
        file.errorString().isEmpty() ? file.device()->errorString() : file.errorString();
    if (error)
        *error = classbook::translate("classbook", "%1: cannot write (%2)").arg(path, why);
    return false;
}

std::optional<Scheme> ReadSchemeFile(const QString &path, QString *error)
{
    QFile file(path);
    const QString name = QFileInfo(path).fileName();
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = classbook::translate("classbook", "%1: cannot read (%2)")
                         .arg(path, file.errorString());
        return std::nullopt;
    }
    // 1 << 20 bytes is 1 MiB, and a file of exactly that size is still read.
    if (file.size() > MaxFileSize) {
        if (error)
            *error = classbook::translate("classbook", "%1: larger than 1 MiB, not a scheme file")
                         .arg(name);
        return std::nullopt;
    }
    // The read has its own bound, so a file that grows after the size check brings in at most one
    // byte more than the limit.
    return SchemeFromJson(file.read(MaxFileSize + 1), name, error);
}

} // namespace classbook::scheme
