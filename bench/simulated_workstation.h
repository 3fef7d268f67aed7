// One signed-in nubora, without its windows: the datasets of the main
// window, the login dialog, the inventory window and the product edit
// window, set up as those windows set them up, on a connection of its own,
// sending the same statements in the same order as a user's clicks make
// the program send them. The load tool runs many of these, each on a
// thread of its own (a nubora runs everything on its one GUI thread), and
// tests/bench/workstation_test.cpp holds it to what the real windows send.
//
// What a user does, step by step, and what nubora does for it:
//   signIn          the server window connects; "Aceptar" in the login
//                   dialog reads the mode (accounts.h) and, in the
//                   default mode, the accounts, checks the password and
//                   writes the login record (tlog, on table log)
//   activate        the main window's first activation: the stop and
//                   suspension checks (one read of reboot), the group menus
//   tick            Timer1, every 10 s: the same checks
//   openInventory   "Inventarios" › "Ajustes de Inventario"
//   clickSearch     a click into the search box: it empties, and the
//                   empty text lists every product
//   typeKey         one more letter in the search box: a search
//   selectResult    another row of the result grid
//   saveProduct     "Editar Producto", a new stock typed, the company and
//                   supplier chosen, "Aceptar"
//   signOut         the main window's end: the login record's exit stamp
#pragma once

#include "datalayer.h"

#include <QString>

#include <memory>

namespace nubora::bench {

struct Account {
    QString host;
    QString port;
    QString database;
    QString login;
    QString password;
    // The workstation's hosts-ca.pem: the certificate the server's must be
    // signed by; empty, none checked (Connection::setTrustedCertificates).
    QString trustedCertificates = {};
};

class Workstation {
public:
    // 'user' and 'password' are typed into the login dialog; 'hostName' and
    // 'ipv4' are the workstation's, as sign-in looks them up.
    Workstation(const Account& account, const QString& user, const QString& password, const QString& hostName,
                const QString& ipv4);
    ~Workstation();
    Workstation(const Workstation&) = delete;
    Workstation& operator=(const Workstation&) = delete;

    // Throws when the account is refused, as the login dialog refuses it.
    // signIn is the three steps in a row: the server window's connect, the
    // login dialog's check of the accounts and the password, the login record.
    void signIn();
    void connect();
    void checkPassword();
    void openSessionRecord();
    // What the check found: the system stopped, the user suspended (the
    // login record then has its exit stamp, as CloseSessionRecord leaves
    // it), or neither.
    enum class Check { Clear, Stopped, Suspended };
    Check activate();
    Check tick();

    void openInventory();
    void clickSearch();
    void typeKey(QChar key);
    // The row of the search result, counting from 0; false without one.
    bool selectResult(int row);
    int resultCount() const;
    // Saves the selected product with 'stock' typed as its quantity and the
    // company and supplier of the lists' rows 'company' and 'supplier'
    // (taken modulo their sizes); false when the search found nothing.
    bool saveProduct(const QString& stock, int company, int supplier);

    // The end of the run: the exit stamp, the session closed.
    void signOut();

    const QString& user() const { return user_; }

private:
    void stampLoginRecord();
    Check checkSuspension();
    void searchProducts();

    QString user_;
    QString password_;
    QString hostName_;
    QString ipv4_;
    QString searchText_;
    bool signedIn_ = false;

    data::Connection db1;
    // The main window's, and the login dialog's.
    std::unique_ptr<data::Table> tlog;
    std::unique_ptr<data::DataSource> DataSource1;
    std::unique_ptr<data::Query> qgroup;
    std::unique_ptr<data::Query> qreboot;
    std::unique_ptr<data::Query> QUsuarios;
    std::unique_ptr<data::Query> qpassword;
    // The inventory window's.
    std::unique_ptr<data::Query> q3;
    std::unique_ptr<data::DataSource> DataSource4;
    std::unique_ptr<data::Table> t1;
    std::unique_ptr<data::DataSource> DataSource2;
    std::unique_ptr<data::Query> q1;
    std::unique_ptr<data::DataSource> DataSource1Inventory;
    std::unique_ptr<data::Query> q2;
    std::unique_ptr<data::DataSource> DataSource3;
};

} // namespace nubora::bench
