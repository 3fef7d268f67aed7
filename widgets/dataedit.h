// A line edit bound to one field of a data source (the windows' DBEdit1,
// DBEdit2, ...).
//
// It shows the current row's value of the field and follows the dataset:
// another row, a state change, a value assigned, the rows replaced, the
// dataset opened, closed or swapped. Without an open dataset it is empty.
// A float shows as the workstation writes numbers (a currency field as its
// money text), and its plain digits while it has the focus or its row is
// being edited (data::Field::displayText, editText); it takes either back.
//
// A key that would change the text first puts the dataset in edit state (an
// empty dataset starts an insert). A dataset that cannot take it (closed,
// read-only, no such field) swallows the key: the text stays and no box is
// shown. The edit starts from the stored row: when that shows another text
// than the one the key was aimed at, a key for the whole text (all of it
// selected, or none there) replaces the stored text, and any other key is
// not applied. A string field takes no more characters than its width.
//
// The typed text is assigned to the field when the edit loses the focus and
// when the dataset is about to post, only if the user changed it since it
// was shown. A text the field refuses on leaving (a float field given no
// number) shows the error box and brings the focus back to the edit with the
// text selected; the row keeps its old value (an edit that went out of
// sight, its window closing, shows no box). Refused while posting, it
// stops the post. A post that finds the field empty while required gives
// the edit the focus.
#pragma once

#include "fieldcontrol.h"

#include <QLineEdit>
#include <QString>

namespace nubora::widgets {

class DataEdit : public QLineEdit, public FieldControl {
    Q_OBJECT
public:
    explicit DataEdit(QWidget* parent = nullptr);

    // Password echo with the platform's mask character.
    void setMasked(bool masked);
    bool isMasked() const { return echoMode() == Password; }

    // QLineEdit::setReadOnly(true) keeps the text from being changed; the
    // dataset is then never put in edit state from here.

    // Assigns the typed text to the field if the user changed it since it
    // was shown and the dataset is editing; throws the field's refusal.
    void updateRecord();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showField();
    bool showsEditText() const;
    bool canEdit() const;      // a field of a dataset that takes changes
    bool startEdit() noexcept; // true when the dataset takes typed text now
    void assignBeforePost();
    void takeFocusBack();

    QString refusal_; // the message of a refusal on leaving, not shown yet
};

} // namespace nubora::widgets
