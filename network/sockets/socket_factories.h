#pragma once

// Call these on the thread of the CRUVOTaskIO that is to run the socket, and delete the socket there.
//
// Where there are three forms, the plain one gives null while the process has a proxy set (see proxy_config.h), the
// `_with_proxy` one gives null for any type but kRuvoNoProxy, and the `_direct` one never does.

#include <cstdint>

#include "network/sockets/combine_tcp_socket.h"
#include "network/sockets/proxy_config.h"
#include "network/sockets/tcp_cnn_socket.h"
#include "network/sockets/tcp_listen_socket.h"
#include "network/sockets/tcp_socket.h"
#include "network/sockets/udp_socket.h"

CRUVOITCPCnnSocket* ruvosocket_create_tcp_cnn();
CRUVOITCPCnnSocket* ruvosocket_create_tcp_cnn_direct();
CRUVOITCPCnnSocket* ruvosocket_create_tcp_cnn_with_proxy(uint32_t type, const char* host, uint16_t port,
                                                         const char* user, const char* password);

CRUVOITCPListenSocket* ruvosocket_create_tcp_listen();
CRUVOITCPListenSocket* ruvosocket_create_tcp_listen_direct();
CRUVOITCPListenSocket* ruvosocket_create_tcp_listen_with_proxy(uint32_t type, const char* host, uint16_t port,
                                                               const char* user, const char* password);

CRUVOIUDPSocket* ruvosocket_create_udp();
CRUVOIUDPSocket* ruvosocket_create_udp_direct();
CRUVOIUDPSocket* ruvosocket_create_udp_with_proxy(uint32_t type, const char* host, uint16_t port, const char* user,
                                                  const char* password);

CRUVOITCPSocket* ruvosocket_create_tcp();
CRUVOICombineTCPSocket* ruvosocket_create_combine_tcp();
CRUVOICombineTCPSocket* ruvosocket_create_combine_tcp_unlocked();
