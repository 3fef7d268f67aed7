#include "kds2html.h"

#include "error.h"
#include "latin1.h"
#include "messages.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// The page's bytes on their way to the file: one buffer of a piece and
// some room, written to the file whenever a piece is full, so that the
// page is never held whole.
class PageWriter {
public:
    static constexpr size_t kPiece = size_t(1) << 16;

    PageWriter(QSaveFile& file, const QString& name)
        : file_(file), name_(name), buffer_(std::make_unique_for_overwrite<char[]>(kPiece + kRoom)), at_(buffer_.get())
    {
    }

    void put(std::string_view bytes)
    {
        if (bytes.size() > kRoom) {
            putLong(bytes);
            return;
        }
        char* to = room(bytes.size());
        std::memcpy(to, bytes.data(), bytes.size());
        at_ = to + bytes.size();
    }

    // One cell's line as the stored bytes make it: 'open', the value with
    // the HTML characters as references (latin1 keeps each of them in one
    // byte), "&nbsp" when empty, and 'close'.
    template <size_t Open, size_t Close>
    void putCell(const char (&open)[Open], std::string_view value, const char (&close)[Close])
    {
        constexpr size_t kFixed = Open - 1 + Close - 1;
        if (value.empty()) {
            char* to = room(kFixed + 5);
            to = copy(to, open);
            to = copy(to, "&nbsp");
            at_ = copy(to, close);
            return;
        }
        // A long value goes a slice at a time, each with room for every
        // byte of it to become the longest reference.
        constexpr size_t kSlice = (kRoom - kFixed) / kLongest;
        char* to = room(kFixed + std::min(value.size(), kSlice) * kLongest);
        to = copy(to, open);
        for (;;) {
            const std::string_view slice = value.substr(0, kSlice);
            value.remove_prefix(slice.size());
            to = escape(to, slice);
            if (value.empty())
                break;
            at_ = to;
            to = room(std::min(value.size(), kSlice) * kLongest + kFixed);
        }
        at_ = copy(to, close);
    }

    // Writes what is held once a piece is full; flush() writes it all.
    void pieceDone()
    {
        if (size_t(at_ - buffer_.get()) >= kPiece)
            flush();
    }
    void flush()
    {
        const auto size = qint64(at_ - buffer_.get());
        if (file_.write(buffer_.get(), size) != size)
            throw cannotCreate(name_, file_.errorString());
        at_ = buffer_.get();
    }

private:
    // What one call may add beyond a full piece, and the longest reference
    // ("&quot;").
    static constexpr size_t kRoom = 4096;
    static constexpr size_t kLongest = 6;

    // Room for 'size' bytes (at most kRoom) after what is held.
    char* room(size_t size)
    {
        if (size_t(buffer_.get() + kPiece + kRoom - at_) < size)
            flush();
        return at_;
    }

    void putLong(std::string_view bytes)
    {
        for (; bytes.size() > kRoom; bytes.remove_prefix(kRoom))
            put(bytes.substr(0, kRoom));
        put(bytes);
    }

    template <size_t N>
    static char* copy(char* to, const char (&text)[N])
    {
        std::memcpy(to, text, N - 1);
        return to + N - 1;
    }

    // The bytes of 'value' with the HTML characters as references; 'to'
    // has room for each byte to become the longest.
    static char* escape(char* to, std::string_view value)
    {
        for (const char c : value) {
            if (!kSpecial[static_cast<unsigned char>(c)]) {
                *to++ = c;
                continue;
            }
            switch (c) {
            case '<':
                to = copy(to, "&lt;");
                break;
            case '>':
                to = copy(to, "&gt;");
                break;
            case '&':
                to = copy(to, "&amp;");
                break;
            case '"':
                to = copy(to, "&quot;");
                break;
            default: // '\''
                to = copy(to, "&#39;");
            }
        }
        return to;
    }

    static constexpr std::array<bool, 256> kSpecial = [] {
        std::array<bool, 256> special{};
        for (const unsigned char c : {'<', '>', '&', '"', '\''})
            special[c] = true;
        return special;
    }();

    QSaveFile& file_;
    const QString& name_;
    std::unique_ptr<char[]> buffer_;
    char* at_;
};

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
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw cannotCreate(FileName, file.errorString());
    PageWriter page(file, FileName);
    std::string bytes; // a line of text, in latin1
    const auto line = [&page, &bytes](QStringView text) {
        bytes.clear();
        appendLine(bytes, text);
        page.put(bytes);
    };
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

    // The stored bytes are the page's where no callback changes them and no
    // number is written the workstation's way.
    std::vector<bool> asStored;
    asStored.reserve(visible.size());
    for (const data::Field* field : visible)
        asStored.push_back(!OnFormatCell_ && !field->currency() && field->kind() != data::FieldKind::Float);

    dataset->first();
    for (int CellRow = 2; !dataset->eof(); ++CellRow) {
        page.put("<tr>\r\n");
        CellColumn = 1;
        const int current = dataset->currentIndex();
        for (size_t i = 0; i < visible.size(); ++i) {
            const data::Field& field = *visible[i];
            if (asStored[i]) {
                const data::Cell value = dataset->cellAt(current, field);
                page.putCell("<td nowrap  >", value.value_or(std::string_view()), " </td>\r\n");
                ++CellColumn;
                continue;
            }
            // A NULL amount reads as zero.
            QString CellData =
                escaped(field.currency() && field.isNumeric() ? data::moneyText(field.asFloat()) : field.displayText());
            if (CellData.isEmpty())
                CellData = QStringLiteral("&nbsp");
            line(cell(CellRow, CellColumn++, field, CellData, QLatin1String("<td nowrap "), QLatin1String(" </td>")));
        }
        page.put("</tr>\r\n");
        page.pieceDone();
        dataset->next();
    }
    line(u"</table>");
    if (!Footer_.isEmpty())
        for (const QString& text : Footer_)
            line(text);
    else
        for (const char* text : {"</body>", "</html>"})
            line(QString::fromLatin1(text));

    page.flush();
    if (!file.commit())
        throw cannotCreate(FileName, file.errorString());
}

} // namespace nubora
