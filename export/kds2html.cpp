#include "kds2html.h"

#include "error.h"
#include "latin1.h"
#include "messages.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <string>
#include <string_view>

namespace nubora {

namespace {

// The one text of a page that could not be written; 'path' as the user
// finds it, whatever the working directory.
Error cannotCreate(const QString& path, const QString& reason)
{
    const QString where = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    return Error(QStringLiteral("Cannot create file \"%1\". %2").arg(where, reason));
}

// The characters that mean something in HTML, as character references.
QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'&':
            out += QLatin1String("&amp;");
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

// 'line' in latin1, with CR LF; a character latin1 has no byte for becomes
// a numeric character reference.
void appendLine(std::string& page, QStringView line)
{
    std::string bytes;
    if (data::latin1::encode(line, bytes)) {
        page += bytes;
    } else {
        for (qsizetype i = 0; i < line.size(); ++i) {
            const qsizetype length =
                line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate() ? 2 : 1;
            char32_t code = 0;
            if (data::latin1::encode(line.mid(i, length), bytes, &code))
                page += bytes;
            else
                page += "&#" + std::to_string(quint32(code)) + ";";
            i += length - 1;
        }
    }
    page += "\r\n";
}

} // namespace

TKDataSetToHTML::TKDataSetToHTML(QObject* owner) : QObject(owner) {}

TKDataSetToHTML::~TKDataSetToHTML() = default;

QString TKDataSetToHTML::cell(int row, int column, const data::Field& field, const QString& text, QLatin1String open,
                              QLatin1String close)
{
    QString CustomAttrs;
    QString CellData = text;
    if (OnFormatCell_)
        OnFormatCell_(this, row, column, field.name(), CustomAttrs, CellData);
    return open + CustomAttrs + QLatin1String(" >") + CellData + close;
}

namespace {

// A stored value as a cell's text: the HTML characters as references,
// byte by byte (latin1 keeps each of them in one byte), "&nbsp" when empty.
void appendEscaped(std::string& page, std::string_view bytes)
{
    if (bytes.empty()) {
        page += "&nbsp";
        return;
    }
    for (const char c : bytes) {
        switch (c) {
        case '<':
            page += "&lt;";
            break;
        case '>':
            page += "&gt;";
            break;
        case '&':
            page += "&amp;";
            break;
        case '"':
            page += "&quot;";
            break;
        case '\'':
            page += "&#39;";
            break;
        default:
            page += c;
        }
    }
}

} // namespace

void TKDataSetToHTML::ExportToFile(const QString& FileName)
{
    data::Dataset* dataset = DataSet_.data();
    if (!dataset)
        throw Error(
            data::messages::onBehalfOf(objectName(), QStringLiteral("no hay ningún conjunto de datos que exportar")));
    if (!dataset->isActive())
        throw Error(data::messages::onBehalfOf(dataset->name(), data::messages::closedDataset()));

    std::vector<const data::Field*> visible;
    for (const data::Field* field : dataset->fields())
        if (field->visible())
            visible.push_back(field);

    // The page goes to the file as it is built, a piece at a time, through
    // a temporary file that replaces the target only when it is whole.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw cannotCreate(FileName, file.errorString());
    std::string page;
    constexpr size_t kPiece = 1 << 16;
    page.reserve(kPiece + 4096);
    const auto flush = [&] {
        if (file.write(page.data(), qint64(page.size())) != qint64(page.size()))
            throw cannotCreate(FileName, file.errorString());
        page.clear();
    };
    const auto line = [&page](QStringView text) { appendLine(page, text); };
    if (!Header_.isEmpty())
        for (const QString& text : Header_)
            line(text);
    else
        for (const char* text : {"<html>", "<head> <title> DataSet </title> </head>", "<body>"})
            line(QString::fromLatin1(text));
    line(QStringLiteral("<table border = \"1\" rows = \"") + QString::number(dataset->recordCount()) +
         QStringLiteral("\" bordercolor=\"#000000\" cellspacing=\"0\" cellpadding=\"2\">"));

    line(u"<tr>");
    int CellColumn = 1;
    for (const data::Field* field : visible)
        line(cell(1, CellColumn++, *field, escaped(field->displayLabel()), QLatin1String("<th "),
                  QLatin1String(" </th>")));
    line(u"</tr>");

    dataset->first();
    for (int CellRow = 2; !dataset->eof(); ++CellRow) {
        page += "<tr>\r\n";
        CellColumn = 1;
        for (const data::Field* field : visible) {
            if (!OnFormatCell_ && !field->currency() && field->kind() != data::FieldKind::Float) {
                // The stored bytes are the page's: no callback changes them,
                // and no number is written the workstation's way.
                const data::Cell value = dataset->cellAt(dataset->currentIndex(), *field);
                page += "<td nowrap  >";
                appendEscaped(page, value.value_or(std::string_view()));
                page += " </td>\r\n";
                ++CellColumn;
                continue;
            }
            // A NULL amount reads as zero.
            QString CellData = escaped(field->currency() && field->isNumeric() ? data::moneyText(field->asFloat())
                                                                               : field->displayText());
            if (CellData.isEmpty())
                CellData = QStringLiteral("&nbsp");
            line(cell(CellRow, CellColumn++, *field, CellData, QLatin1String("<td nowrap "), QLatin1String(" </td>")));
        }
        page += "</tr>\r\n";
        if (page.size() >= kPiece)
            flush();
        dataset->next();
    }
    line(u"</table>");
    if (!Footer_.isEmpty())
        for (const QString& text : Footer_)
            line(text);
    else
        for (const char* text : {"</body>", "</html>"})
            line(QString::fromLatin1(text));

    flush();
    if (!file.commit())
        throw cannotCreate(FileName, file.errorString());
}

} // namespace nubora
