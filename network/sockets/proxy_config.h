#pragma once

// The process's proxy setting. The library speaks no proxy protocol: while a proxy is set, the factories that consult
// the setting refuse to make a socket rather than bypass it. Nothing is locked, so set it before sockets are made.

#include <cstdint>

inline constexpr uint32_t kRuvoNoProxy = 0;

// The texts are null or blocks from malloc().
struct RUVOProxyConfig {
    uint32_t type = kRuvoNoProxy;
    char* host = nullptr;
    uint16_t port = 0;
    char* user = nullptr;
    char* password = nullptr;
};

// Zeroes the setting and returns it. Its texts are forgotten, not freed: call ruvosocket_free_proxy first.
RUVOProxyConfig* ruvosocket_reset_proxy();

// A null or empty text leaves the stored one as it was.
void ruvosocket_set_proxy(uint32_t type, const char* host, uint16_t port, const char* user, const char* password);

void ruvosocket_get_proxy_type(uint32_t* type);

// Frees the record's texts and sets them to null.
void ruvosocket_free_proxy(RUVOProxyConfig* config);

// The same for the process's setting. Runs by itself at exit.
void ruvosocket_proxy_atexit();
