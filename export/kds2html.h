// The dataset exporter (TKDataSetToHTML): every record of a dataset written
// as one HTML table into a text file. A window owns it (the login log
// window's kexport) and gives it its dataset, the lines that open and close
// the page and, if it likes, a callback that changes a cell before its line
// is written.
//
// The page, line by line, each followed by CR LF:
//   the Header lines, or "<html>", "<head> <title> DataSet </title> </head>",
//   "<body>" when Header has none;
//   <table border = "1" rows = "N" bordercolor="#000000" cellspacing="0" cellpadding="2">
//   with N the record count before the walk;
//   "<tr>", a "<th  >label </th>" line per visible field, "</tr>";
//   per record "<tr>", a "<td nowrap  >value </td>" line per visible field,
//   "</tr>";
//   "</table>"; the Footer lines, or "</body>", "</html>".
// A currency field reads as data::moneyText (NULL as zero), any other as its
// displayText (a float as the workstation writes numbers); an empty value
// is "&nbsp". Labels and values have "<", ">", "&", '"'
// and "'" written as character references, before the callback sees them,
// so that no value stored in the database makes markup of its own.
// Header, Footer and what the callback leaves are written as they are.
//
// The text is latin1, as the database keeps it; a character latin1 has no
// byte for is written as a numeric character reference ("&#10003;"). The
// page declares no character set.
//
// The walk moves the dataset's own cursor (bound controls follow it, row by
// row) and leaves it at the end. The page is written as it is built, a
// piece at a time, into a temporary file beside the target, renamed over
// it at the end: the document is never held whole in memory, and a
// failure, of the data layer, the callback or the file, leaves no file
// written and an existing one as it was. A target that cannot be created
// fails before the walk.
#pragma once

#include "datalayer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace nubora {

class TKDataSetToHTML;

// The per-cell callback: the exporter, the row (1 for the headings, 2 for
// the first record), the column (1 for the first visible field of the row),
// the field's name, the attributes to put into the cell's opening tag
// (empty on entry) and the cell's text (escaped, "&nbsp" when empty).
using TKHTMLFormatCellEvent = std::function<void(TKDataSetToHTML* Sender, int CellRow, int CellColumn,
                                                 const QString& FieldName, QString& CustomAttrs, QString& CellData)>;

class TKDataSetToHTML final : public QObject {
    Q_OBJECT
public:
    // 'owner' is the window: the exporter is destroyed with it.
    explicit TKDataSetToHTML(QObject* owner = nullptr);
    ~TKDataSetToHTML() override;

    // Not owned. The dataset is held through a QPointer, so the reference
    // becomes none by itself when that dataset is destroyed while the
    // exporter lives; assigning registers nothing with the dataset.
    data::Dataset* DataSet() const { return DataSet_.data(); }
    void SetDataSet(data::Dataset* dataset) { DataSet_ = dataset; }

    // Copies of the given lines. An empty line counts: a Header of only
    // empty lines still takes the place of the default opening.
    const QStringList& Header() const { return Header_; }
    void SetHeader(const QStringList& lines) { Header_ = lines; }
    const QStringList& Footer() const { return Footer_; }
    void SetFooter(const QStringList& lines) { Footer_ = lines; }

    const TKHTMLFormatCellEvent& OnFormatCell() const { return OnFormatCell_; }
    void SetOnFormatCell(TKHTMLFormatCellEvent callback) { OnFormatCell_ = std::move(callback); }

    // Writes the page to 'FileName' (relative to the working directory),
    // replacing a file of that name. Without a dataset, or with a closed
    // one, it raises an error and writes nothing; a file that cannot be
    // created raises "Cannot create file "<path>". <reason>".
    void ExportToFile(const QString& FileName);

private:
    // One cell's line: 'open', the callback's attributes, " >", the text
    // (as the callback left it) and 'close'.
    QString cell(int row, int column, const data::Field& field, const QString& text, QLatin1String open,
                 QLatin1String close);

    QPointer<data::Dataset> DataSet_;
    QStringList Header_;
    QStringList Footer_;
    TKHTMLFormatCellEvent OnFormatCell_;
};

} // namespace nubora
