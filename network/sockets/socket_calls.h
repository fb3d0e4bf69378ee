#pragma once

// Operations on one Winsock handle. Addresses are numeric texts, never names, and ports are in host byte order. Failure
// shows in the result alone; an invalid handle fails every operation.

#include <winsock2.h>

#include <cstdint>

// A blocking IPv4 socket whose address may be reused; a time-out of 0 means none. A UDP socket may broadcast.
SOCKET ruvosocket_create(bool tcp, uint32_t send_timeout_ms, uint32_t receive_timeout_ms);

// A UDP socket may broadcast, and one of AF_INET6 is dual-stack.
SOCKET ruvosocket_create_nonblocking(bool tcp, int32_t family);

bool ruvosocket_close(SOCKET handle);
bool ruvosocket_is_valid(SOCKET handle);

bool ruvosocket_set_sendbuf(SOCKET handle, uint32_t bytes);
bool ruvosocket_set_recvbuf(SOCKET handle, uint32_t bytes);
bool ruvosocket_get_sendbuf(SOCKET handle, uint32_t* bytes);
bool ruvosocket_get_recvbuf(SOCKET handle, uint32_t* bytes);
bool ruvosocket_set_nodelay(SOCKET handle, bool on);

// Makes the system's buffer `option` (SO_SNDBUF or SO_RCVBUF) at least that large. Stores the size that the buffer then
// has, or 0 when that cannot be read, and returns whether it had to be raised.
bool ruvosocket_raise_buffer(SOCKET handle, int option, uint32_t at_least, uint32_t* size);

bool ruvosocket_noop_false();
bool ruvosocket_noop_true();

// 1 when the connection to the IPv4 address is made or under way, else 0.
int ruvosocket_connect(SOCKET handle, const char* host, uint16_t port);

// Takes an IPv4 or IPv6 address; null and the empty text mean the IPv4 wildcard.
bool ruvosocket_bind(SOCKET handle, const char* address, uint16_t port);

bool ruvosocket_listen(SOCKET handle, int32_t backlog);
SOCKET ruvosocket_accept(SOCKET listener);

// The number of bytes that can be read now.
uint32_t ruvosocket_available(SOCKET handle);

bool ruvosocket_get_peer_port(SOCKET handle, uint16_t* port);
bool ruvosocket_get_local_port(SOCKET handle, uint16_t* port);

// Sends a datagram to an IPv4 destination. A socket of AF_INET6 sends it twice, to the IPv4-mapped and to the NAT64
// form of that address, and succeeds when either goes out. Returns the bytes sent; 0 for an invalid handle, no data, a
// null destination or port 0; -1 for any other failure.
int32_t ruvosocket_sendto(SOCKET handle, int32_t family, const void* data, uint32_t length, const char* destination,
                          uint16_t port);

// Returns what recvfrom does, or 0 for an invalid handle or no buffer. With bytes, it stores the sender's port and
// address, which is dotted text for an IPv4 sender however it arrived. `address` has kRuvoNetAddressTextSize bytes.
// Both out pointers may be null.
int32_t ruvosocket_recvfrom(SOCKET handle, void* buffer, uint32_t capacity, char* address, uint16_t* port);
