// The error of the server profile file and of its protected passwords.
#pragma once

#include "error.h"

namespace nubora::signin {

// Every failure of the profile file: unreadable file, refused write, a
// value the file cannot hold, a protected password that cannot be read.
class ProfileFileError : public Error {
public:
    using Error::Error;
};

} // namespace nubora::signin
