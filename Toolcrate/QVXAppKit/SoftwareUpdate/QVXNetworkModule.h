#pragma once
// What needs Qt's network library, the transfer itself with its certificates and the look at
// the network interfaces, lives in the built-in plug-in QVXNetworkSupport: it is loaded the
// first time a transfer or the network's state is asked for, so that a launch that talks to no
// server loads neither that library nor the TLS, Kerberos and resolver libraries behind it.
// The module links none of the framework: what it needs of it comes through this table.
#include "SoftwareUpdate/QVXSecureTransfer.h"

#include <cstdint>

namespace QVX {

inline constexpr std::uint32_t NetworkModuleInterfaceVersion = 1;
inline constexpr char NetworkModuleName[] = "QVXNetworkSupport";
inline constexpr char NetworkModuleSymbol[] = "QVXNetworkModule";

struct NetworkModule {
    std::uint32_t interfaceVersion;
    // True when the host of `url` is a loopback address, or when a network interface other
    // than the loopback one is up and running with an address.
    bool (*reachable)(const QUrl& url);
    // Runs a request whose address has been checked to its end on the calling thread. Every
    // redirect must pass `permitted`; the request's extra authorities are parsed here.
    TransferResult (*transfer)(const TransferRequest& request, const std::atomic<bool>* cancel,
                               bool (*permitted)(const QUrl& url));
};

}  // namespace QVX
