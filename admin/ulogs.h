// The login log window ("logs"): every login record of log, who signed in,
// from which machine, when, and when they left; "Exportar a HTML" writes
// the whole log as an HTML table to nubora-registro.html in the working
// directory, replacing an earlier one.
//
// q1 is read once, when the window shows: sign-ins after that appear in a
// window opened later. The page has every column of q1 (nhost too, which
// the grid leaves out), headed by the field names. Exporting walks q1, so
// the grid ends on the last row.
//
// The window only reads log.
#pragma once

#include "datalayer.h"
#include "form.h"

#include <memory>

class QMdiArea;

namespace Ui {
class Tlogs;
}

namespace nubora {

class TKDataSetToHTML;

class Tlogs final : public widgets::Form {
    Q_OBJECT
public:
    explicit Tlogs(data::Connection& db1, QWidget* parent = nullptr);
    ~Tlogs() override;

    // A new window, a maximized child of 'area'.
    static Tlogs* open(data::Connection& db1, QMdiArea& area);

protected:
    void FormShow() override;

private:
    void Button1Click();
    void Button2Click();

    std::unique_ptr<Ui::Tlogs> ui;
    data::Query* q1; // every login record
    data::DataSource* DataSource1;
    TKDataSetToHTML* kexport; // q1 as an HTML page
};

} // namespace nubora
