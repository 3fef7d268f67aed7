// The one exception type of nubora. Every failure that reaches the user is an
// Error carrying the text to show; the application object shows it in the
// error box. There are no error codes.
#pragma once

#include <QString>

#include <exception>
#include <string>

namespace nubora {

class Error : public std::exception {
public:
    explicit Error(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
};

} // namespace nubora
