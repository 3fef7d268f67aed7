// Windows' socket library (Winsock): started for as long as the object
// lives, and cleaned up after. Each lookup of a host name or address starts
// it on its own thread; other systems' sockets need no start.
#pragma once

#ifdef _WIN32
#include <winsock2.h>

namespace nubora::data {

class SocketLibrary {
public:
    explicit SocketLibrary(WORD version)
    {
        WSADATA data{};
        status_ = WSAStartup(version, &data);
    }
    ~SocketLibrary()
    {
        if (status_ == 0)
            WSACleanup();
    }
    SocketLibrary(const SocketLibrary&) = delete;
    SocketLibrary& operator=(const SocketLibrary&) = delete;

    // 0 once started; else WSAStartup's error.
    int status() const { return status_; }

private:
    int status_ = 0;
};

} // namespace nubora::data
#endif
