#include "dataedit.h"

#include "dataset.h"
#include "field.h"
#include "fieldlink.h"
#include "guard.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>

namespace nubora::widgets {

namespace {

constexpr int kNoLimit = 32767; // QLineEdit's own maximum length

bool isEditing(const data::Dataset& d)
{
    return d.state() == data::Dataset::State::Edit || d.state() == data::Dataset::State::Insert;
}

// Keys with which QLineEdit changes its text.
bool changesText(const QKeyEvent* event)
{
    static const QKeySequence::StandardKey editing[] = {
        QKeySequence::Paste,
        QKeySequence::Cut,
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::Delete,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteCompleteLine,
        QKeySequence::Backspace,
    };
    for (QKeySequence::StandardKey key : editing)
        if (event->matches(key))
            return true;
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

} // namespace

DataEdit::DataEdit(QWidget* parent) : QLineEdit(parent), FieldControl(this, [this] { showField(); })
{
    connect(link(), &FieldLink::focusRequested, this, [this] { setFocus(Qt::OtherFocusReason); });
    connect(link(), &FieldLink::updatingRecord, this, [this] { assignBeforePost(); });
}

void DataEdit::setMasked(bool masked) { setEchoMode(masked ? Password : Normal); }

void DataEdit::showField()
{
    const data::Field* f = field();
    const bool sized = f && f->kind() == data::FieldKind::String && f->width() > 0;
    // Setting the length sets the text again: only when it differs.
    if (const int length = sized ? f->width() : kNoLimit; maxLength() != length)
        setMaxLength(length);
    // A number shows as the workstation writes it (a currency field as
    // money), and as its plain digits while it may be typed into: with the
    // focus here, or while its row is edited.
    const QString value = !f ? QString() : showsEditText() ? f->editText() : f->displayText();
    // The same text again keeps the cursor where the user put it.
    if (text() != value)
        setText(value);
    setModified(false);
}

bool DataEdit::showsEditText() const
{
    const data::Field* f = field();
    return f && (hasFocus() || isEditing(f->dataset()));
}

bool DataEdit::canEdit() const
{
    const data::Field* f = field();
    return f && !f->dataset().isReadOnly();
}

bool DataEdit::startEdit() noexcept
{
    bool ready = false;
    guard([&] {
        if (!canEdit())
            return;
        data::Dataset& d = field()->dataset();
        if (isEditing(d)) {
            ready = true;
            return;
        }
        const QString shown = text();
        const bool whole = shown.isEmpty() || (selectionStart() == 0 && selectionLength() == shown.size());
        d.edit();
        ready = isEditing(d);
        // The edit starts from the stored row, which another workstation may
        // have changed: a key aimed at the whole text replaces the stored
        // one; any other is not applied, so that nothing lands in a text
        // the user has not seen.
        if (ready && text() != shown) {
            if (whole)
                selectAll();
            else
                ready = false;
        }
    });
    return ready;
}

void DataEdit::updateRecord()
{
    if (!isModified())
        return;
    data::Field* f = field();
    if (!f || !isEditing(f->dataset()))
        return;
    f->setAsString(text());
    setModified(false);
}

void DataEdit::assignBeforePost()
{
    try {
        updateRecord();
    } catch (...) {
        // The post's caller shows this one; the refusal on leaving is the same.
        refusal_.clear();
        takeFocusBack();
        throw;
    }
}

void DataEdit::takeFocusBack()
{
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

void DataEdit::keyPressEvent(QKeyEvent* event)
{
    if (!isReadOnly() && changesText(event) && !startEdit()) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DataEdit::inputMethodEvent(QInputMethodEvent* event)
{
    const bool typing = !event->commitString().isEmpty() || !event->preeditString().isEmpty();
    if (!isReadOnly() && typing && !startEdit()) {
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void DataEdit::dropEvent(QDropEvent* event)
{
    if (!isReadOnly() && !startEdit()) {
        event->ignore();
        return;
    }
    QLineEdit::dropEvent(event);
}

void DataEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // nubora's own menu, in Spanish; its editing entries start the edit
    // first, like the keys.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool writable = !isReadOnly() && canEdit();
    const bool shown = echoMode() == Normal;
    const auto entry = [&](const char* name, const QString& text, QKeySequence::StandardKey key, bool enabled,
                           auto perform, bool edits) {
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
        QAction* action = menu->addAction(shortcut.isEmpty() ? text : text + QLatin1Char('\t') + shortcut);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, perform, edits] {
            if (!edits || startEdit())
                (this->*perform)();
        });
    };
    entry("edit-undo", tr("&Deshacer"), QKeySequence::Undo, writable && isUndoAvailable(), &QLineEdit::undo, true);
    entry("edit-redo", tr("&Rehacer"), QKeySequence::Redo, writable && isRedoAvailable(), &QLineEdit::redo, true);
    menu->addSeparator();
    entry("edit-cut", tr("Cor&tar"), QKeySequence::Cut, writable && shown && hasSelectedText(), &QLineEdit::cut, true);
    entry("edit-copy", tr("&Copiar"), QKeySequence::Copy, shown && hasSelectedText(), &QLineEdit::copy, false);
    entry("edit-paste", tr("&Pegar"), QKeySequence::Paste, writable && !QGuiApplication::clipboard()->text().isEmpty(),
          &QLineEdit::paste, true);
    entry("edit-delete", tr("&Eliminar"), QKeySequence::UnknownKey, writable && hasSelectedText(), &QLineEdit::del,
          true);
    menu->addSeparator();
    entry("select-all", tr("&Seleccionar todo"), QKeySequence::SelectAll, !text().isEmpty(), &QLineEdit::selectAll,
          false);
    menu->popup(event->globalPos());
    event->accept();
}

void DataEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (isModified())
        return;
    const QString shown = text();
    guard([this] { showField(); });
    // A money text turned into its digits: Tab still selects the whole.
    if (text() != shown && (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason))
        selectAll();
}

void DataEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Another window or a menu taking the focus for a moment is no leaving;
    // nor is the error box itself.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    try {
        updateRecord();
        if (!isModified())
            showField();
    } catch (...) {
        // The box and the way back wait until the focus has settled.
        const bool queued = !refusal_.isEmpty();
        refusal_ = currentExceptionMessage();
        if (!queued)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (refusal_.isEmpty())
                        return;
                    const QString message = std::exchange(refusal_, QString());
                    // Left because it went out of sight (its window closed):
                    // there is nothing to bring the user back to.
                    if (!isVisible())
                        return;
                    takeFocusBack();
                    errorBox(message);
                },
                Qt::QueuedConnection);
    }
}

} // namespace nubora::widgets
