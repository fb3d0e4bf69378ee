#include "network/sockets/socket_factories.h"

namespace {

uint32_t StoredProxyType() {
    uint32_t type;
    ruvosocket_get_proxy_type(&type);
    return type;
}

template <typename Socket>
Socket* CreateUnlessProxied(uint32_t proxyType) {
    return proxyType == kRuvoNoProxy ? new Socket : nullptr;
}

}  // namespace

CRUVOITCPCnnSocket* ruvosocket_create_tcp_cnn() {
    return CreateUnlessProxied<CRUVOTCPCnnSocket>(StoredProxyType());
}

CRUVOITCPCnnSocket* ruvosocket_create_tcp_cnn_direct() {
    return new CRUVOTCPCnnSocket;
}

CRUVOITCPCnnSocket* ruvosocket_create_tcp_cnn_with_proxy(uint32_t type, const char*, uint16_t, const char*,
                                                         const char*) {
    return CreateUnlessProxied<CRUVOTCPCnnSocket>(type);
}

CRUVOITCPListenSocket* ruvosocket_create_tcp_listen() {
    return CreateUnlessProxied<CRUVOTCPListenSocket>(StoredProxyType());
}

CRUVOITCPListenSocket* ruvosocket_create_tcp_listen_direct() {
    return new CRUVOTCPListenSocket;
}

CRUVOITCPListenSocket* ruvosocket_create_tcp_listen_with_proxy(uint32_t type, const char*, uint16_t, const char*,
                                                               const char*) {
    return CreateUnlessProxied<CRUVOTCPListenSocket>(type);
}

CRUVOIUDPSocket* ruvosocket_create_udp() {
    return CreateUnlessProxied<CRUVOUDPSocket>(StoredProxyType());
}

CRUVOIUDPSocket* ruvosocket_create_udp_direct() {
    return new CRUVOUDPSocket;
}

CRUVOIUDPSocket* ruvosocket_create_udp_with_proxy(uint32_t type, const char*, uint16_t, const char*, const char*) {
    return CreateUnlessProxied<CRUVOUDPSocket>(type);
}

CRUVOITCPSocket* ruvosocket_create_tcp() {
    return new CRUVOTCPSocket;
}

CRUVOICombineTCPSocket* ruvosocket_create_combine_tcp() {
    return new CRUVOCombineTCPSocket(true);
}

CRUVOICombineTCPSocket* ruvosocket_create_combine_tcp_unlocked() {
    return new CRUVOCombineTCPSocket(false);
}
