// A login dialog that signs in as soon as it shows, so that the main
// window's first show goes on as after a sign-in.
#pragma once

#include <QDialog>
#include <QShowEvent>
#include <QTimer>

namespace nubora::test {

class SignedIn : public QDialog {
protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        QTimer::singleShot(0, this, &QDialog::accept);
    }
};

} // namespace nubora::test
