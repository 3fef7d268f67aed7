#include "kds2html.h"

#include "error.h"
#include "latin1.h"
#include "messages.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <string>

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
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'&': out += QLatin1String("&amp;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case u'\'': out += QLatin1String("&#39;"); break;
        default: out += c;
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

QString TKDataSetToHTML::cell(int row, int column, const data::Field& field, const QString& text,
                              QLatin1String open, QLatin1String close)
{
    QString CustomAttrs;
    QString CellData = text;
    if (OnFormatCell_)
        OnFormatCell_(this, row, column, field.name(), CustomAttrs, CellData);
    return open + CustomAttrs + QLatin1String(" >") + CellData + close;
}

void TKDataSetToHTML::ExportToFile(const QString& FileName)
{
    data::Dataset* dataset = DataSet_.data();
    if (!dataset)
        throw Error(data::messages::onBehalfOf(
            objectName(), QStringLiteral("no hay ningún conjunto de datos que exportar")));
    if (!dataset->isActive())
        throw Error(data::messages::onBehalfOf(dataset->name(), data::messages::closedDataset()));

    std::vector<const data::Field*> visible;
    for (const data::Field* field : dataset->fields())
        if (field->visible())
            visible.push_back(field);

    QStringList lines;
    if (!Header_.isEmpty())
        lines += Header_;
    else
        lines << QStringLiteral("<html>") << QStringLiteral("<head> <title> DataSet </title> </head>")
              << QStringLiteral("<body>");
    lines << QStringLiteral("<table border = \"1\" rows = \"") + QString::number(dataset->recordCount()) +
                 QStringLiteral("\" bordercolor=\"#000000\" cellspacing=\"0\" cellpadding=\"2\">");

    lines << QStringLiteral("<tr>");
    int CellColumn = 1;
    for (const data::Field* field : visible)
        lines << cell(1, CellColumn++, *field, escaped(field->displayLabel()), QLatin1String("<th "),
                      QLatin1String(" </th>"));
    lines << QStringLiteral("</tr>");

    dataset->first();
    for (int CellRow = 2; !dataset->eof(); ++CellRow) {
        lines << QStringLiteral("<tr>");
        CellColumn = 1;
        for (const data::Field* field : visible) {
            // A NULL amount reads as zero.
            QString CellData = escaped(field->currency() && field->isNumeric() ? data::moneyText(field->asFloat())
                                                                                : field->asString());
            if (CellData.isEmpty())
                CellData = QStringLiteral("&nbsp");
            lines << cell(CellRow, CellColumn++, *field, CellData, QLatin1String("<td nowrap "),
                          QLatin1String(" </td>"));
        }
        lines << QStringLiteral("</tr>");
        dataset->next();
    }
    lines << QStringLiteral("</table>");
    if (!Footer_.isEmpty())
        lines += Footer_;
    else
        lines << QStringLiteral("</body>") << QStringLiteral("</html>");

    std::string page;
    for (const QString& line : lines)
        appendLine(page, line);

    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw cannotCreate(FileName, file.errorString());
    if (file.write(page.data(), qint64(page.size())) != qint64(page.size()) || !file.commit())
        throw cannotCreate(FileName, file.errorString());
}

} // namespace nubora
