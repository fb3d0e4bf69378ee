#include "network/sockets/proxy_config.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

constinit RUVOProxyConfig g_proxy;

[[maybe_unused]] const int g_freedAtExit = std::atexit(ruvosocket_proxy_atexit);

void Replace(char*& stored, const char* text) {
    if (text && *text) {
        std::free(std::exchange(stored, _strdup(text)));
    }
}

}  // namespace

RUVOProxyConfig* ruvosocket_reset_proxy() {
    g_proxy = {};
    return &g_proxy;
}

void ruvosocket_set_proxy(uint32_t type, const char* host, uint16_t port, const char* user, const char* password) {
    g_proxy.type = type;
    g_proxy.port = port;
    Replace(g_proxy.host, host);
    Replace(g_proxy.user, user);
    Replace(g_proxy.password, password);
}

void ruvosocket_get_proxy_type(uint32_t* type) {
    if (type) {
        *type = g_proxy.type;
    }
}

void ruvosocket_free_proxy(RUVOProxyConfig* config) {
    for (char** text : {&config->host, &config->user, &config->password}) {
        std::free(std::exchange(*text, nullptr));
    }
}

void ruvosocket_proxy_atexit() {
    ruvosocket_free_proxy(&g_proxy);
}
