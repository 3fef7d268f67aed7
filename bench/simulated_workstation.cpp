/*
 * Holds one user's connection and datasets and replays on them the calls that the windows' events
 * lead to. Signing in opens db1, checks the password and inserts a row through tlog, and that row
 * stays current for the rest of the session: the suspension check takes the user's name from it,
 * and the exit stamp edits it. The inventory datasets exist only after openInventory, and hang in
 * a chain from the search result q3 to the product t1, and from there to its company and supplier.
 * Searches replace q3's rows, selectResult picks one of them, and saveProduct writes through t1.
 */
#include "simulated_workstation.h"

#include "uainventario.h"

#include <QDateTime>

namespace nubora::bench {

// Only sets things up; the connection opens in connect(), and each dataset in the step that first
// needs it.
Workstation::Workstation(const Account& account, const QString& user, const QString& password, const QString& hostName,
                         const QString& ipv4)
    : user_(user), password_(password), hostName_(hostName), ipv4_(ipv4)
{
    db1.setHost(account.host);
    db1.setPort(account.port);
    db1.setDatabase(account.database);
    db1.setLogin(account.login);
    db1.setPassword(account.password);
    db1.setTrustedCertificates(account.trustedCertificates);

    // As the main window makes them.
    tlog = std::make_unique<data::Table>(db1, QStringLiteral("tlog"));
    DataSource1 = std::make_unique<data::DataSource>(tlog.get());
    qgroup = std::make_unique<data::Query>(db1, QStringLiteral("qgroup"));
    qreboot = std::make_unique<data::Query>(db1, QStringLiteral("qreboot"));
    tlog->setTableName(QStringLiteral("log"));
    tlog->setKeepReadRows(false);
    qgroup->setSql(QStringLiteral("select * from users"));
    // Ties qgroup to tlog's current row, so checkSuspension can read the group without naming the
    // user. The login record has to be in place before that.
    qgroup->setMaster(DataSource1.get(), QStringLiteral("usuario=usuario"));
    // As the login dialog makes them.
    QUsuarios = std::make_unique<data::Query>(db1, QStringLiteral("QUsuarios"));
    qpassword = std::make_unique<data::Query>(db1, QStringLiteral("qpassword"));
}

// A dataset goes before the DataSource it has as master, and a DataSource before the dataset it
// was built on: q2 and q1, then DataSource2, then t1, then DataSource4, then q3. This is also the
// reverse of the order the members are declared in, so a new member needs its place in both.
Workstation::~Workstation()
{
    // The windows' datasets go before the connection they use.
    DataSource3.reset();
    q2.reset();
    DataSource1Inventory.reset();
    q1.reset();
    DataSource2.reset();
    t1.reset();
    DataSource4.reset();
    q3.reset();
    qpassword.reset();
    QUsuarios.reset();
    qreboot.reset();
    qgroup.reset();
    DataSource1.reset();
    tlog.reset();
}

// ---- sign-in -------------------------------------------------------------

void Workstation::signIn()
{
    // The load tool calls these three steps itself, to wait its turn around the first two, so a
    // step added here is needed there as well.
    connect();
    checkPassword();
    openSessionRecord();
}

void Workstation::connect() { db1.open(); }

// The login dialog's "Aceptar".
void Workstation::checkPassword()
{
    if (data::serverAccountsMode(db1)) {
        if (data::signInWithOwnAccount(db1, user_, password_) != data::OwnSignIn::SignedIn)
            throw Error(QStringLiteral("sign-in refused for ") + user_);
        return;
    }
    QUsuarios->setSql(QStringLiteral("select usuario, password from users"));
    QUsuarios->open();
    if (!QUsuarios->locate(QStringLiteral("usuario"), user_, true))
        throw Error(QStringLiteral("no account ") + user_);
    const QString stored = QUsuarios->fieldByName(QStringLiteral("password")).asString();
    const data::PasswordCheck check = data::checkPassword(stored, password_);
    if (check == data::PasswordCheck::Refused)
        throw Error(QStringLiteral("password refused for ") + user_);
    if (check == data::PasswordCheck::MatchesKeptAsTyped) {
        // The name comes from the row that was found, not from user_, because BINARY compares byte
        // for byte and would miss a name stored with another spelling. NOT LIKE leaves a password
        // alone that already has the hash prefix, for instance after another sign-in of the same
        // account.
        qpassword->setSql(QStringLiteral("UPDATE users SET password = ? "
                                         "WHERE BINARY usuario = ? AND BINARY password NOT LIKE ? LIMIT 1"),
                          {data::hashPassword(password_), QUsuarios->fieldByName(QStringLiteral("usuario")).asString(),
                           QLatin1String(data::kPasswordHashPrefix) + u'%'});
        qpassword->execSql();
    }
}

void Workstation::openSessionRecord()
{
    tlog->open();
    // Under the user's own account, the server's stamp (as the login dialog).
    const std::optional<data::ServerStamp> stamp = data::serverStamp(db1, tlog->name());
    tlog->insert();
    const QDateTime t1Now = stamp ? stamp->at : QDateTime::currentDateTime();
    const QDateTime t2Now = stamp ? stamp->at : QDateTime::currentDateTime();
    tlog->fieldByName(QStringLiteral("usuario")).setAsString(stamp ? stamp->usuario : user_);
    tlog->fieldByName(QStringLiteral("fe_login")).setAsDateTime(t1Now);
    tlog->fieldByName(QStringLiteral("time_in")).setAsDateTime(t2Now);
    // The exit fields start out equal to the entry; stampLoginRecord puts the real ones in and
    // turns estado from SI to NO.
    tlog->fieldByName(QStringLiteral("fe_exit")).setAsDateTime(t1Now);
    tlog->fieldByName(QStringLiteral("time_out")).setAsDateTime(t2Now);
    tlog->fieldByName(QStringLiteral("nhost")).setAsString(hostName_);
    tlog->fieldByName(QStringLiteral("ip")).setAsString(stamp ? stamp->ip : ipv4_);
    tlog->fieldByName(QStringLiteral("estado")).setAsString(QStringLiteral("SI"));
    tlog->post();
    // Set only after the post, so that signOut does not try to stamp a record that was never
    // written.
    signedIn_ = true;
}

// ---- supervision ------------------------------------------------------------

Workstation::Check Workstation::activate()
{
    const Check check = checkSuspension();
    qgroup->open(); // the group menus
    qgroup->fieldByName(QStringLiteral("grupo")).asString();
    return check;
}

Workstation::Check Workstation::tick() { return checkSuspension(); }

Workstation::Check Workstation::checkSuspension()
{
    // Read afresh at each check, since the rows are written over other connections.
    qreboot->reopen(QStringLiteral("select * from reboot"));
    // A stop marker in any row (this workstation never stops the system).
    const bool stopped = qreboot->locate(QStringLiteral("rb"), QStringLiteral("nub"));
    if (stopped)
        qreboot->first();
    // Taken from the login record rather than user_, because under the user's own account the
    // record holds the name the server gave.
    const QString user = tlog->fieldByName(QStringLiteral("usuario")).asString();
    qgroup->open();
    const QString group = qgroup->fieldByName(QStringLiteral("grupo")).asString();
    // Under the user's own account the name in any letter case (as the supervision).
    const bool anyCase = db1.userAccount();
    const auto isUser = [&](const QString& name) {
        return anyCase ? data::accountName(name) == data::accountName(user) : name == user;
    };
    if (anyCase) {
        const data::Field& usuario = qreboot->fieldByName(QStringLiteral("usuario"));
        for (int row = 0; row < qreboot->recordCount(); ++row)
            if (isUser(qreboot->textAt(row, usuario))) {
                // The first matching row becomes the current one and decides the outcome.
                qreboot->moveTo(row);
                break;
            }
    } else {
        qreboot->locate(QStringLiteral("usuario"), user);
    }
    // Neither search above acts on a miss, so the current row may belong to someone else, and its
    // name is compared again below. With a single row for caja0003, caja0007 reads that row, fails
    // isUser and is not suspended.
    const QString id = qreboot->fieldByName(QStringLiteral("id")).asString();
    const QString rowUser = qreboot->fieldByName(QStringLiteral("usuario")).asString();
    // The group is compared exactly: "admin" is exempt, while the load tool's accounts, in group
    // "Admin", can be suspended. A suspension outranks a stop when both are found, and only a
    // suspension stamps the login record.
    if (group == QLatin1String("admin") || !isUser(rowUser) || id != QLatin1String("3"))
        return stopped ? Check::Stopped : Check::Clear;
    stampLoginRecord(); // CloseSessionRecord, before the message
    return Check::Suspended;
}

void Workstation::stampLoginRecord()
{
    QDateTime exitDate = QDateTime::currentDateTime();
    QDateTime exitTime = QDateTime::currentDateTime();
    tlog->edit();
    // Under the user's own account, the server's clock, once (as the supervision).
    if (const std::optional<data::ServerStamp> stamp = data::serverStamp(db1, tlog->name())) {
        // After a suspension signedIn_ is still set, so signOut comes here a second time. With a
        // server stamp the record already says NO and the edit is dropped; without one the exit is
        // written again with the later time.
        if (tlog->fieldByName(QStringLiteral("estado")).asString() != QLatin1String("SI")) {
            tlog->cancel();
            return;
        }
        exitDate = exitTime = stamp->at;
    }
    tlog->fieldByName(QStringLiteral("fe_exit")).setAsDateTime(exitDate);
    tlog->fieldByName(QStringLiteral("time_out")).setAsDateTime(exitTime);
    tlog->fieldByName(QStringLiteral("estado")).setAsString(QStringLiteral("NO"));
    tlog->post();
}

void Workstation::signOut()
{
    // Without a login record, as after a refused sign-in, only the connection is closed.
    if (signedIn_) {
        tlog->open();
        stampLoginRecord();
        tlog->close();
        signedIn_ = false;
    }
    db1.close();
}

// ---- the inventory window ------------------------------------------------------

void Workstation::openInventory()
{
    q3 = std::make_unique<data::Query>(db1, QStringLiteral("q3"));
    DataSource4 = std::make_unique<data::DataSource>(q3.get());
    t1 = std::make_unique<data::Table>(db1, QStringLiteral("t1"));
    DataSource2 = std::make_unique<data::DataSource>(t1.get());
    q1 = std::make_unique<data::Query>(db1, QStringLiteral("q1"));
    DataSource1Inventory = std::make_unique<data::DataSource>(q1.get());
    q2 = std::make_unique<data::Query>(db1, QStringLiteral("q2"));
    DataSource3 = std::make_unique<data::DataSource>(q2.get());

    // The window declares t1's fields, which checks their kinds when it
    // opens and what a save needs; the statements are the same without.
    t1->setTableName(QStringLiteral("productos"));
    // t1 follows the row selected in q3, and q1 and q2 below follow t1's company and supplier
    // keys.
    t1->setMaster(DataSource4.get(), QStringLiteral("id=id"));
    t1->setFetchMissingRows(true);
    q1->setSql(QStringLiteral("select * from empresas"));
    q1->setMaster(DataSource2.get(), QStringLiteral("cve_empresa=cve_empresa"));
    q2->setSql(QStringLiteral("select cve_prov, nombre from proveedores"));
    q2->setMaster(DataSource2.get(), QStringLiteral("cve_prov=cve_prov"));

    // FormShow. The search box holds its initial text.
    searchText_ = QStringLiteral("Buscar Producto");
    // q3 stays closed here, as its statement comes with the first search; until then resultCount
    // gives 0.
    t1->open();
    q1->open();
    q2->open();
}

// Only a change of the text searches.
void Workstation::clickSearch()
{
    // The first click finds the initial text and so always searches; a second click with nothing
    // typed in between does nothing.
    if (searchText_.isEmpty())
        return;
    searchText_.clear();
    searchProducts();
}

// Comes after clickSearch, or the letter is added to the initial text. Typing "a" and then "r"
// runs two searches, for "a" and for "ar".
void Workstation::typeKey(QChar key)
{
    searchText_ += key;
    searchProducts();
}

void Workstation::searchProducts()
{
    // Statement and pattern come from the inventory window's own class, so a change to its search
    // applies here too.
    q3->reopen(Tainventario::searchStatement(), {Tainventario::searchPattern(searchText_)});
}

// Also 0 before openInventory, when q3 is null; selectResult and saveProduct rely on this to turn
// back early.
int Workstation::resultCount() const { return q3 && q3->isActive() ? q3->recordCount() : 0; }

bool Workstation::selectResult(int row)
{
    if (row < 0 || row >= resultCount())
        return false;
    q3->moveTo(row);
    return true;
}

// The product edit window, from its show to its "Aceptar" and its close.
bool Workstation::saveProduct(const QString& stock, int company, int supplier)
{
    if (resultCount() == 0)
        return false;
    // Local to this save and separate from the members q1 and q2, whose names they share.
    data::Query lists1(db1, QStringLiteral("q1"));
    data::Query lists2(db1, QStringLiteral("q2"));
    lists1.setSql(QStringLiteral("select cve_empresa, nombre from empresas"));
    lists2.setSql(QStringLiteral("select * from proveedores"));
    lists1.open();
    lists2.open();
    t1->edit();
    // What the user picks in the two lists.
    lists1.moveTo(company % std::max(1, lists1.recordCount()));
    lists2.moveTo(supplier % std::max(1, lists2.recordCount()));
    const QString companyKey = lists1.fieldByName(QStringLiteral("cve_empresa")).asString();
    const QString supplierKey = lists2.fieldByName(QStringLiteral("cve_prov")).asString();
    // "Aceptar": the stock edit hands its text over, then the keys chosen.
    t1->fieldByName(QStringLiteral("cantidad")).setAsString(stock);
    t1->edit();
    t1->fieldByName(QStringLiteral("cve_empresa")).setAsString(companyKey);
    t1->fieldByName(QStringLiteral("cve_prov")).setAsString(supplierKey);
    t1->post();
    t1->refresh();
    lists1.close();
    lists2.close();
    return true;
}

} // namespace nubora::bench
