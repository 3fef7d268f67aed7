#include "uusuarios.h"

#include "dataedit.h"
#include "guard.h"
#include "mdichild.h"
#include "messagebox.h"
#include "ui_uusuarios.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>

#include <functional>

namespace nubora {

namespace {

const QString kPassword = QStringLiteral("password");

// Keys with which a line edit changes its text.
bool changesText(const QKeyEvent& event)
{
    if (event.matches(QKeySequence::Paste) || event.matches(QKeySequence::Cut) || event.key() == Qt::Key_Backspace ||
        event.key() == Qt::Key_Delete)
        return true;
    const QString text = event.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

bool isPending(const data::Dataset& d)
{
    return d.state() == data::Dataset::State::Edit || d.state() == data::Dataset::State::Insert;
}

} // namespace

Tusuarios::Tusuarios(data::Connection& db1, QWidget* parent)
    : Form(parent), ui(std::make_unique<Ui::Tusuarios>()),
      tusers(new data::UsersTable(db1, QStringLiteral("tusers"), this)), DataSource1(new data::DataSource(this))
{
    ui->setupUi(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));

    // Before a post, ahead of the edits (DataSource1 relays to them): the
    // password box's text goes in as its hash. After them: any password
    // still as typed becomes its hash.
    connect(tusers, &data::Dataset::updatingRecord, this, &Tusuarios::assignTypedPassword);
    DataSource1->setDataset(tusers);
    connect(tusers, &data::Dataset::updatingRecord, this, &Tusuarios::hashTypedPassword);
    connect(tusers, &data::Dataset::fieldChanged, this, &Tusuarios::passwordAssigned);
    connect(tusers, &data::Dataset::stateChanged, this, [this] {
        if (!isPending(*tusers))
            typedPassword_ = false;
    });

    ui->DBGrid1->setColumns({{QStringLiteral("usuario"), QStringLiteral("Usuario")}});
    ui->DBGrid1->setDataSource(DataSource1);
    ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
    const struct {
        widgets::DataEdit* edit;
        const char* field;
    } bound[] = {{ui->DBEdit1, "nombre"},
                 {ui->DBEdit2, "telefonos"},
                 {ui->DBEdit3, "email"},
                 {ui->DBEdit4, "password"},
                 {ui->DBEdit5, "grupo"}};
    for (const auto& b : bound) {
        b.edit->setDataSource(DataSource1);
        b.edit->setDataField(QString::fromLatin1(b.field));
    }
    ui->DBEdit4->setMasked(true);
    ui->DBEdit4->installEventFilter(this);

    ui->ComboBox1->addItems({QStringLiteral("Admin"), QStringLiteral("Vendedor"), QStringLiteral("Contador")});
    ui->ComboBox1->setCurrentIndex(-1);

    widgets::on(ui->Button1, &QPushButton::clicked, this, &Tusuarios::Button1Click);
    widgets::on(ui->Button4, &QPushButton::clicked, this, &Tusuarios::Button4Click);
    widgets::on(ui->Button2, &QPushButton::clicked, this, &Tusuarios::Button2Click);
    widgets::on(ui->Button3, &QPushButton::clicked, this, &Tusuarios::Button3Click);
    widgets::on(ui->Button5, &QPushButton::clicked, this, &Tusuarios::Button5Click);
}

Tusuarios::~Tusuarios() = default;

Tusuarios* Tusuarios::open(data::Connection& db1, QMdiArea& area)
{
    auto* form = new Tusuarios(db1);
    widgets::openMdiChildCentred(area, form);
    return form;
}

// The window opens browsing, even when the users cannot be read.
void Tusuarios::FormShow()
{
    ui->Panel2->hide();
    tusers->open();
}

// The password box shows the stored hash, masked: typing into it replaces
// that whole, never adds to a text the user cannot see. Leaving it, what
// was typed goes into the row as its hash (the box would assign the text).
bool Tusuarios::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->DBEdit4) {
        if (event->type() == QEvent::KeyPress && !ui->DBEdit4->isModified() && !ui->DBEdit4->isReadOnly() &&
            changesText(*static_cast<QKeyEvent*>(event)))
            ui->DBEdit4->selectAll();
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                widgets::guard([this] { assignTypedPassword(); });
        }
    }
    return Form::eventFilter(watched, event);
}

void Tusuarios::setPassword(const data::Secret& typed)
{
    const QString hash = data::storedPassword(tusers->connection(), typed);
    const QScopedValueRollback<bool> own(hashing_, true);
    tusers->fieldByName(kPassword).setAsString(hash);
}

void Tusuarios::assignTypedPassword()
{
    widgets::DataEdit* box = ui->DBEdit4;
    if (!box->isModified() || !box->field() || !isPending(*tusers))
        return;
    setPassword(box->text());
    box->setModified(false);
}

void Tusuarios::passwordAssigned(const data::Field* field)
{
    if (!hashing_ && field->name() == kPassword)
        typedPassword_ = true;
}

// Just before tusers writes its pending row, whichever way it is posted.
// A failure stops the post: the password stays unsent, and the next post
// tries again.
void Tusuarios::hashTypedPassword()
{
    if (!typedPassword_ || !isPending(*tusers))
        return;
    setPassword(tusers->fieldByName(kPassword).asString());
    typedPassword_ = false;
}

// "Nuevo": a new, empty row; the entry panel in place of the edit panel.
void Tusuarios::Button1Click()
{
    tusers->insert();
    ui->Panel2->show();
    ui->Edit1->setFocus();
    ui->Panel1->hide();
}

// "Aceptar Usuario": the entries into the new row, stored as they stand
// (the password as its hash). The entries stay for the next "Nuevo". A name
// the data layer refuses (taken, or one that could pass for another's)
// gets its box, with the focus on the name; the new user stays pending.
void Tusuarios::Button4Click()
{
    const QString group = ui->ComboBox1->currentIndex() < 0 ? QString() : ui->ComboBox1->currentText();
    const struct {
        const char* field;
        QString text;
    } entries[] = {{"nombre", ui->Edit1->text()},  {"telefonos", ui->Edit2->text()}, {"email", ui->Edit3->text()},
                   {"usuario", ui->Edit4->text()}, {"password", ui->Edit5->text()},  {"grupo", group}};
    const bool stored = postOrRefuseName(ui->Edit4, [&] {
        // The name as typed first: a character the table cannot hold is
        // still a name that could pass for another's.
        data::requireWellFormedUserName(ui->Edit4->text());
        for (const auto& e : entries) {
            const QString field = QString::fromLatin1(e.field);
            if (field == kPassword)
                setPassword(e.text);
            else
                tusers->fieldByName(field).setAsString(e.text);
        }
    });
    if (!stored)
        return;
    tusers->close();
    tusers->open();
    ui->Panel1->show();
    ui->Panel2->hide();
}

// "Guardar Cambios": what was typed into the edit panel, saved.
void Tusuarios::Button2Click()
{
    tusers->edit();
    if (!postOrRefuseName(ui->DBGrid1, [] {}))
        return;
    tusers->close();
    tusers->open();
}

// 'assign' and then the post of tusers. A user name refused on the way
// (data::UserNameRefused): its box, the focus on 'focus', the row still
// pending, and false.
bool Tusuarios::postOrRefuseName(QWidget* focus, const std::function<void()>& assign)
{
    try {
        assign();
        tusers->post();
    } catch (const data::UserNameRefused& refused) {
        widgets::messageBox(refused.message(), QStringLiteral("Usuario no Valido!"), widgets::BoxIcon::Warning);
        focus->setFocus();
        return false;
    }
    return true;
}

// "Eliminar": the selected user goes at once.
void Tusuarios::Button3Click()
{
    tusers->deleteRecord();
    tusers->close();
    tusers->open();
}

// "Cerrar": a change not saved goes with the window.
void Tusuarios::Button5Click() { close(); }

} // namespace nubora
