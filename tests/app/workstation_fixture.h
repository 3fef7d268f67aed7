// A workstation whose only server profile is the test server, with the
// binary's own database: what the whole program needs to reach its login.
#pragma once

#include "data_fixture.h"
#include "profiles.h"

#include <QFile>
#include <QStandardPaths>

namespace nubora::test {

// Replaces the profile file beside the executable (shared with every
// process started from it) by one holding the test server's profile.
inline void saveTestServerProfile()
{
    QStandardPaths::setTestModeEnabled(true);
    QFile::remove(signin::profilesPath());
    const auto access = ServerAccess::fromEnvironment();
    signin::ProfileFile(signin::profilesPath())
        .saveProfile({QString::fromStdString(access.host), QString::fromStdString(access.user),
                      QString::fromStdString(access.password), QString::number(access.port),
                      QString::fromStdString(TestDatabase::instance().name())});
}

} // namespace nubora::test
