// The connected-users window ("quien"): who is signed in and where, every
// user, and the users blocked. An administrator blocks a user with a written
// reason and lifts a block.
//
// A block is a reboot row with id "3" naming the user; every running nubora
// looks at reboot and signs its user out when such a row names them. The
// reason is written from a reason dialog (Tcomentarios), given q2 for the
// write and q4 to refresh; the window closes its dialogs when it closes, so
// that none writes on its behalf afterwards.
//
// Lifting a block deletes the first reboot row of the user selected, through
// tb1, a detail of the users list. tb1 reads reboot again at each unblock,
// so that the rows it deletes from are those stored then: a block written
// after the window's first unblock, by this window's own dialogs too, is
// lifted here. Where reboot has no key, the row is found by its values
// (all but the reason, a long text): every row equal to it in them goes
// with it.
//
// The window reads log and users and writes only reboot.
#pragma once

#include "datalayer.h"
#include "form.h"

#include <QPointer>

#include <memory>
#include <vector>

class QMdiArea;

namespace Ui {
class Tquien;
}

namespace nubora {

class Tcomentarios;

class Tquien final : public widgets::Form {
    Q_OBJECT
public:
    explicit Tquien(data::Connection& db1, QWidget* parent = nullptr);
    ~Tquien() override;

    // A new window, a maximized child of 'area'.
    static Tquien* open(data::Connection& db1, QMdiArea& area);

protected:
    void FormShow() override;
    void FormClose() override;

private:
    void Button1Click();
    void Button2Click();
    void Button3Click();

    std::unique_ptr<Ui::Tquien> ui;
    data::Query* q1; // the users signed in (log rows marked 'SI')
    data::DataSource* DataSource1;
    data::Query* q3; // every user and their group
    data::DataSource* DataSource2;
    data::Query* q4; // the blocked users
    data::DataSource* DataSource3;
    data::Table* q2; // reboot, where the reason dialogs write blocks
    data::DataSource* DataSource4;
    data::Table* tb1;                             // reboot, the rows of the user selected in q3
    std::vector<QPointer<Tcomentarios>> reasons_; // the reason dialogs opened here
};

} // namespace nubora
