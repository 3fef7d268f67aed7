// The login dialog. For now it shows the server selection window and lets
// the user go on ("Aceptar") or end the run ("Cancelar"); checking the
// credentials comes with the server profiles.
#pragma once

#include <QDialog>

class QPushButton;

namespace nubora {

class Tlogin : public QDialog {
    Q_OBJECT
public:
    explicit Tlogin(QWidget* parent = nullptr);

    QPushButton* Button1;   // "Aceptar"
    QPushButton* Button2;   // "Cancelar"

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void Button1Click();
    void Button2Click();
};

} // namespace nubora
